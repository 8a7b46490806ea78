/*
 * Advances one player character step by step and handles its death, revival, spawn point, crafting
 * job and statistics. Calc drives it: the vitals pass builds the rates, lets effects and drowning
 * adjust them and integrates them once; then the death checks judge the result and the position
 * moves on. Environmental deaths meet in DieOfEnvironment, and a dead body keeps zero vitals until
 * Revive refills them. Messages go through mUser, which may be null, so the send helpers do
 * nothing without one. Buildings can be dropped only after SetObjectDropper has installed the
 * function that places them.
 */
#include "Server/Players/Player.h"

#include "Server/Objects/Object.h"
#include "Server/Quests/ServerQuest.h"
#include "Shared/Protocol/PlayerMessages.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/Faction.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Content/RecipeData.h"
#include "Shared/Content/UsableItemData.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"

#include <algorithm>
#include <cmath>

namespace
{
// Shared by all players. While it is null, DropObject logs and refuses, so the building stays with
// its owner.
Player::ObjectDropper gObjectDropper = nullptr;

// Breath samples a column of this many units above the feet.
constexpr int32_t kBreathSamples = 7;
// Breath is lost when more than this share of the open samples is water.
constexpr float kDrowningWaterShare = 0.9f;
// Below this breath an environmental death counts as drowning.
constexpr float kDrowningBreath = 5.0f;
// Health below this after a step is death.
constexpr float kDeathHealth = 0.99f;
// The void begins this far below the feet's test point.
constexpr float kVoidHeadroom = 5.0f;
// Progress is a fraction of the recipe's time and has to exceed this, so a job at exactly 1 waits
// one more step.
constexpr float kCraftCompleteProgress = 1.0f;
// Endurance between this and full neither regenerates nor is topped up.
constexpr float kEnduranceRegenLimit = 99.9f;

// Stricter than HasNaN: infinities fail too, because CalcBreath casts the coordinates to int and
// that is undefined for values an int cannot hold.
bool IsFinite(Fpt3 v)
{
  return std::isfinite(v.mX) && std::isfinite(v.mY) && std::isfinite(v.mZ);
}

bool HasNaN(Fpt3 v)
{
  return std::isnan(v.mX) || std::isnan(v.mY) || std::isnan(v.mZ);
}

float Clamp(float value)
{
  return std::clamp(value, 0.0f, Player::kMaxVital);
}
} // namespace

void Player::SetObjectDropper(ObjectDropper dropper)
{
  gObjectDropper = dropper;
}

Player::Player(int32_t accountId, int32_t avatar)
    : mAccountId(accountId)
    , mAvatar(avatar)
{
  ResetFactionStanding();
}

Player::~Player()
{
  ClearInventory();
}

// Without a user only the two countdowns run; crafting, vitals and movement stand still.
void Player::Calc(float dt)
{
  mRespawnTimer = std::max(mRespawnTimer - dt, 0.0f);
  mSpawnProtection = std::max(mSpawnProtection - dt, 0.0f);
  if (mUser == nullptr)
    return;
  CalcCrafting(dt);
  CalcPeriodicCallbacks(dt);
  // The cast is needed because Count deduces one Field type from both arguments, and a float would
  // conflict with the double counter.
  Count(&PlayerStatBlock::mTimePlayed, static_cast<double>(dt));
  bool poisoned = false;
  if (mAlive)
    CalcVitals(dt, poisoned);
  else
  {
    mHealthRate = mFoodRate = mEnduranceRate = 0.0f;
    mBreath = kMaxVital;
    mBreathRate = 0.0f;
    mHealth = mFood = mEndurance = 0.0f;
  }
  mVitalsTimer += dt;
  // The timer restarts at 0 and drops the excess, so the interval is a minimum: steps of 0.15 s
  // send every 0.3 s.
  if (mVitalsTimer > kVitalsInterval)
  {
    mVitalsTimer = 0.0f;
    mUser->SendVitals(GetVitals());
  }
  // The death check runs on the health just integrated, before anything caps it at the top.
  CheckEnvironmentalDeath(poisoned);
  mHealth = std::min(mHealth, kMaxVital);
  CheckVoid();
  Integrate(dt);
}

// The inputs sit in mCraftInputs for the whole job, so finishing or cancelling needs nothing from
// the inventory. A dead player's job pauses, yet its progress is still sent.
void Player::CalcCrafting(float dt)
{
  if (mCraftRecipe < 0)
    return;
  const RecipeData* recipe = gMaterials ? gMaterials->GetRecipe(static_cast<uint32_t>(mCraftRecipe)) : nullptr;
  if (recipe == nullptr)
  {
    // The job was checked when it started; a recipe that has gone since gives the inputs back.
    LOG_ERROR("Crafting job of " + UserName() + " names no recipe: " + std::to_string(mCraftRecipe));
    CancelCrafting();
    return;
  }
  if (mAlive)
  {
    // With a recipe time of 5 s, a step of 0.1 s adds 0.02, whatever the number of runs.
    mCraftProgress += dt / recipe->mTime;
    if (mCraftProgress > kCraftCompleteProgress)
    {
      mUser->SendMessage("Crafting Completed");
      mUser->PlaySound("Crafting Complete", GetPosition(), mSpeed);
      // Inputs are swapped for outputs inside the job's own list, so GiveAllToUser hands over the
      // outputs plus whatever the recipe left unused.
      mCraftInputs.RemoveRecipeInputs(*recipe, mCraftAmount);
      mCraftInputs.AddRecipeOutputs(*recipe, mCraftAmount);
      mCraftInputs.GiveAllToUser(*this, true);
      // Emptied before the callbacks run: if one of them cancels the still visible job, there is
      // nothing left to hand out a second time.
      mCraftInputs.Clear();
      // The callbacks still see the finished job; it is cleared after them.
      FireCraftingCallbacks(static_cast<uint32_t>(mCraftRecipe), mCraftAmount);
      mCraftRecipe = -1;
      mCraftAmount = mCraftProgress = 0.0f;
      SendCraftingProgress();
      return;
    }
  }
  mCraftSendTimer += dt;
  if (mCraftSendTimer > kCraftSendInterval)
  {
    mCraftSendTimer = 0.0f;
    SendCraftingProgress();
  }
}

// The base rates are assigned first, since UpdateEffects and CalcBreath add to them; all are
// applied to the vitals once at the end.
void Player::CalcVitals(float dt, bool& poisoned)
{
  const GameRules& rules = GameRules::Instance();
  mFoodRate = -rules.mPlayerIdleFoodRate;
  mHealthRate = 0.0f;
  mEnduranceRate = -mExertion * rules.mPlayerMovementEnduranceDrain;
  // Both factors meet 1 at their thresholds without a jump. Food 20 gives 30 / 60 = 0.5 and food 0
  // still gives 1/6; health 25 gives 45 / 90 = 0.5.
  float foodFactor = mFood < 50.0f ? (mFood + 10.0f) / 60.0f : 1.0f;
  float healthFactor = mHealth < 70.0f ? (mHealth + 20.0f) / 90.0f : 1.0f;
  if (mEndurance >= kMaxVital)
    mEndurance = kMaxVital;
  else if (mEndurance < kEnduranceRegenLimit)
  {
    // Regeneration slows as endurance fills: at 50 the first term is 0.6, at 90 it is 0.2.
    float regen = (110.0f - mEndurance) / 100.0f * foodFactor * healthFactor * rules.mPlayerEnduranceRegenRate;
    // Cuts the regeneration so that this step ends at exactly full, which also keeps food from
    // being charged for the excess. A dt of 0 never gets to the division, as endurance is below
    // the limit here.
    if (mEndurance + (mEnduranceRate + regen) * dt > kMaxVital)
      regen = (kMaxVital - (mEndurance + mEnduranceRate * dt)) / dt;
    mEnduranceRate += regen;
    mFoodRate -= regen * rules.mPlayerFoodUsedPerEndurance;
  }
  if (mFood < 10.0f)
  {
    // Starvation hurts in proportion to the food rate and slows it down.
    float s = (10.0f - mFood) * 0.1f;
    // At food 4, s is 0.6: health falls at 0.6 of the food rate and food at 0.4 of it. From food 1
    // downwards the food rate stays at a tenth. Health does not regenerate in this branch.
    mHealthRate = mFoodRate * s;
    mFoodRate = s < 0.9f ? (1.0f - s) * mFoodRate : 0.1f * mFoodRate;
  }
  else if (mHealth < kMaxVital)
  {
    float regen = (110.0f - mHealth) * 0.01f * foodFactor * rules.mPlayerHealthRegenRate;
    mHealthRate = regen;
    mFoodRate -= regen * rules.mPlayerFoodUsedPerHealth;
  }
  UpdateEffects(dt, poisoned);
  CalcBreath(dt);
  // Health alone is not clamped here: CheckEnvironmentalDeath needs the low value, and Calc caps
  // the top afterwards.
  mFood = Clamp(mFood + dt * mFoodRate);
  mHealth += dt * mHealthRate;
  mEndurance = Clamp(mEndurance + dt * mEnduranceRate);
}

// Sets the breath rate from the voxels around the body and, once breath is used up, lowers
// mHealthRate. It must therefore run before CalcVitals integrates health.
void Player::CalcBreath(float dt)
{
  int32_t open = 0;
  int32_t water = 0;
  Fpt3 position = GetPosition();
  // Positions beyond any tree are open air; the cast to int is only made for finite values in range.
  constexpr float kLargest = 1.0e9f;
  bool usable = gVoxelTree != nullptr && IsFinite(position) && std::fabs(position.mX) < kLargest &&
                std::fabs(position.mY) < kLargest && std::fabs(position.mZ) < kLargest;
  for (int32_t i = 0; i < kBreathSamples; ++i)
  {
    if (!usable)
    {
      ++open;
      continue;
    }
    // A cell spans two units, so neighbouring samples often share one: feet at z 10 sample cells
    // 5, 5, 6, 6, 7, 7 and 8.
    Ipt3 cell(static_cast<int32_t>(position.mX) >> 1, static_cast<int32_t>(position.mY) >> 1,
              (static_cast<int32_t>(position.mZ) + i) >> 1);
    if (!gVoxelTree->IsInsideGuard(cell))
    {
      ++open;
      continue;
    }
    // Voxel 0 counts as open air, 1 to 4 as water, and 5 upwards is not open and leaves the share
    // alone.
    uint32_t voxel = gVoxelTree->GetCellVoxel(cell);
    if (voxel >= 5)
      continue;
    ++open;
    water += voxel >= 1;
  }
  // With at most seven samples, every open one must be water: 6 of 7 is only 0.86. With no open
  // sample at all, breath regenerates.
  bool underWater = open > 0 && static_cast<float>(water) / static_cast<float>(open) > kDrowningWaterShare;
  // Full breath lasts 30 s under water and returns in about 3.3 s.
  mBreathRate = underWater ? kBreathLoss : kBreathRegen;
  mBreath += dt * mBreathRate;
  if (mBreath < 0.0f)
  {
    // Held at 0, breath drops below it again on the next step under water, so the health loss
    // applies on each such step.
    mBreath = 0.0f;
    mHealthRate -= kDrowningRate;
  }
  mBreath = std::min(mBreath, kMaxVital);
}

// An entry acts at its full rate for the whole step in which its time runs out; the record itself
// goes on the next pass, when no entry is running. A record whose item is unknown goes at once.
void Player::UpdateEffects(float dt, bool& poisoned)
{
  size_t i = 0;
  while (i < mEffects.size())
  {
    ActiveEffect& effect = mEffects[i];
    const UsableItemData* item = gMaterials ? gMaterials->GetUsableItem(effect.mItem) : nullptr;
    bool running = false;
    size_t entries = item ? std::min(item->mEffects.size(), effect.mRemaining.size()) : 0;
    for (size_t e = 0; e < entries; ++e)
    {
      float& remaining = effect.mRemaining[e];
      if (remaining <= 0.0f)
        continue;
      running = true;
      const UsableItemEffect& entry = item->mEffects[e];
      if (entry.mType == eHealth)
      {
        mHealthRate += entry.mAmount;
        poisoned = poisoned || entry.mAmount < 0.0f;
      }
      else if (entry.mType == eFood)
        mFoodRate += entry.mAmount;
      else if (entry.mType == eEndurance)
        mEnduranceRate += entry.mAmount;
      remaining = std::max(remaining - dt, 0.0f);
    }
    if (running)
      ++i;
    else
    {
      // The last record fills the gap, so order is not kept; i stays put so that the moved record
      // is handled in this step too.
      mEffects[i] = std::move(mEffects.back());
      mEffects.pop_back();
    }
  }
}

// Eating more of an item prolongs its effects but does not strengthen them: 2 units with a
// duration of 5 s add 10 s to what remains.
void Player::AddEffect(uint32_t usableItem, float amount)
{
  const UsableItemData* item = gMaterials ? gMaterials->GetUsableItem(usableItem) : nullptr;
  if (item == nullptr)
    return;
  auto found = std::find_if(mEffects.begin(), mEffects.end(),
                            [&](const ActiveEffect& effect) { return effect.mItem == usableItem; });
  if (found == mEffects.end())
  {
    mEffects.push_back(ActiveEffect{usableItem, {}});
    found = mEffects.end() - 1;
  }
  // An existing record may hold fewer times than the item has effects; the new ones start at 0.
  found->mRemaining.resize(std::max(found->mRemaining.size(), item->mEffects.size()), 0.0f);
  for (size_t e = 0; e < item->mEffects.size(); ++e)
    found->mRemaining[e] += amount * item->mEffects[e].mDuration;
}

void Player::CheckEnvironmentalDeath(bool poisoned)
{
  if (!mAlive || mHealth >= kDeathHealth)
    return;
  // The order decides the cause when several apply: lack of breath outranks poison, and starvation
  // is the fallback for other low health.
  if (mBreath < kDrowningBreath)
    DieOfEnvironment(eDrowned, " has died of drowning", " died of drowning");
  else if (poisoned)
    DieOfEnvironment(eFoodPoisoning, " has died of food poisoning", " died of food poisoning");
  else
    DieOfEnvironment(eStarved, " has starved to death", " died of starvation");
}

void Player::CheckVoid()
{
  if (!mAlive || gWorldMap == nullptr)
    return;
  // The shift applies to both height limits: with bounds from 0 to 100, the player dies below -5
  // or above 95.
  Fpt3 p = GetPosition() + Fpt3(0.0f, 0.0f, kVoidHeadroom);
  const Fpt3& low = gWorldMap->mBoundsMin;
  const Fpt3& high = gWorldMap->mBoundsMax;
  if (p.mX > high.mX || p.mY > high.mY || p.mZ > high.mZ || p.mX < low.mX || p.mY < low.mY || p.mZ < low.mZ)
    DieOfEnvironment(eVoid, " has died in the void", " died in the void");
}

void Player::DieOfEnvironment(uint32_t cause, const std::string& told, const std::string& logged)
{
  std::string name = UserName();
  LOG_DETAIL("User: " + name + logged);
  // With a user the death goes through the user object; without one the player's own Die is called
  // directly.
  if (mUser != nullptr)
    mUser->Die(cause);
  else
    Die(cause);
  if (gUsers != nullptr)
    gUsers->SendMessageToAll(name + told);
  Count(&PlayerStatBlock::mOtherDeaths);
}

// A NaN in the speed would spread into the position and stay there, so the position is left
// unchanged and the error is logged on each such step.
void Player::Integrate(float dt)
{
  if (HasNaN(mSpeed))
    LOG_ERROR("User: " + UserName() + " has NAN mSpeed");
  else if (HasNaN(GetPosition()))
    LOG_ERROR("User: " + UserName() + " has NAN mModelView.Pos()");
  else
    mModelView.mPos = GetPosition() + mSpeed * dt;
}

// Only yaw turns the body; pitch is not used and the position is kept. A yaw of a quarter turn
// gives right (0, 1, 0) and up (-1, 0, 0).
void Player::UpdateModelView()
{
  float c = std::cos(mYaw);
  float s = std::sin(mYaw);
  mModelView.mRight = Fpt3(c, s, 0.0f);
  mModelView.mUp = Fpt3(-s, c, 0.0f);
  mModelView.mForward = Fpt3(0.0f, 0.0f, 1.0f);
  mModelView.mRightW = mModelView.mUpW = mModelView.mForwardW = 0.0f;
  mModelView.mPosW = 1.0f;
}

void Player::SetPosition(Fpt3 position)
{
  mModelView.mPos = position;
}

void Player::ChangeEndurance(float delta)
{
  mEndurance = Clamp(mEndurance + delta);
}

// Standings are indexed by faction number. Without an NPC manager the list stays empty, so check
// its size before indexing.
void Player::ResetFactionStanding()
{
  mFactionStanding.clear();
  if (gNPCs == nullptr)
    return;
  for (uint32_t i = 0; i < gNPCs->GetFactionCount(); ++i)
    mFactionStanding.push_back(gNPCs->GetFaction(i)->mDefaultUserReaction);
}

// The vitals are not touched here; the next Calc with a user zeroes them. The timer is set before
// the life state message, which carries it.
void Player::Die(uint32_t cause)
{
  mDeathCause = cause;
  DropCarriedObject();
  mAlive = false;
  mRespawnTimer = GameRules::Instance().mRespawnTimeDelay;
  Send(PlayerMessages::LifeState(false, mRespawnTimer, GameRules::Instance().mRespawnTimeDelay,
                                 static_cast<uint8_t>(cause)));
  if (mUser != nullptr)
    mUser->PlaySound("Death", GetPosition(), mSpeed);
}

void Player::Revive()
{
  mAlive = true;
  // Health must be refilled along with mAlive, or the next environmental check would kill the
  // player again.
  mHealth = mFood = mEndurance = mBreath = kMaxVital;
  mEffects.clear();
  ResetFactionStanding();
  mSpawnProtection = kSpawnProtection;
  mDeathCause = eRespawned;
}

// Item callbacks fire only with a user, and only after the building exists, because they receive a
// reference to it.
bool Player::DropObject(const WorldObject& object, Fpt3 position, float yaw)
{
  if (gObjectDropper == nullptr)
  {
    LOG_ERROR("No world to drop a building into: " + GetObjectName(object.mTypeID));
    return false;
  }
  ObjectRefHolder* dropped = gObjectDropper(object, position, yaw);
  if (dropped == nullptr)
    return false;
  if (mUser == nullptr)
    return true;
  ObjectRef building;
  building.Set(ObjectRef::eObject, dropped);
  FireItemCallbacks(eDroppedSource, building, object.mTypeID, 1.0f);
  LOG_DETAIL("User: " + mUser->mName + " dropped building: " + GetObjectName(object.mTypeID));
  mUser->PlaySound("Drop", GetPosition(), mSpeed);
  return true;
}

void Player::DropCarriedObject()
{
  if (!mCarried || !DropObject(*mCarried, mLastModelView.mPos, 0.0f))
    return;
  // The id is read from the carried object, so it is released before the object is destroyed. A
  // failed drop returns earlier and keeps both.
  ObjectArray::ReleaseID(mCarried->mInvID);
  mCarried.reset();
}

void Player::SetSpawnPoint(const ObjectRef& spawnPoint)
{
  // Rebuilt as an object reference, so any other kind yields null and clears the spawn point.
  mSpawnPoint.Set(ObjectRef::eObject, spawnPoint.Get<Object>(ObjectRef::eObject));
  if (mUser == nullptr)
    return;
  SendSpawnPoint();
  mUser->SendMessage(GetSpawnObject() != nullptr ? "Spawn point set" : "Spawn point unset");
}

Object* Player::GetSpawnObject() const
{
  return mSpawnPoint.Get<Object>(ObjectRef::eObject);
}

std::optional<Fpt3> Player::GetSpawnPosition() const
{
  if (const Object* object = GetSpawnObject())
    return object->Position();
  return std::nullopt;
}

// Compares squares, which avoids a root: a reach of 50 plus the slack of 32 accepts squared
// distances up to 6724.
bool Player::IsWithinReach(Fpt3 point, float reach) const
{
  float most = reach + kReachSlack;
  return (point - GetPosition()).Scaler() <= most * most;
}

void Player::SendSpawnPoint()
{
  Send(PlayerMessages::SpawnPoint(GetSpawnPosition()));
}

// Does nothing when idle. The job is reset before the progress message, so the client receives
// recipe -1 with zero progress.
void Player::CancelCrafting()
{
  if (mCraftRecipe < 0)
    return;
  if (mUser != nullptr)
    mUser->SendMessage("Crafting Cancelled");
  mCraftInputs.GiveAllToUser(*this, false);
  mCraftInputs.Clear();
  mCraftRecipe = -1;
  mCraftAmount = mCraftProgress = 0.0f;
  SendCraftingProgress();
}

void Player::SendCraftingProgress()
{
  Send(PlayerMessages::CraftingProgress(mCraftRecipe, mCraftAmount, mCraftProgress));
}

// The finished round must be copied before the reset; it replaces the previous last round, and the
// lifetime block is unaffected.
void Player::EndRound()
{
  mLastRoundStats = mRoundStats;
  mRoundStats = PlayerStatBlock();
}

void Player::SendPlayerStats()
{
  if (mUser == nullptr || gUsers == nullptr)
    return;
  std::vector<UserMessages::PlayerStatsEntry> entries;
  for (const std::unique_ptr<User>& user : gUsers->GetInGameUsers())
  {
    const Player* player = user->GetPlayer();
    if (player == nullptr)
    {
      LOG_ERROR("User without player");
      return;
    }
    entries.push_back(UserMessages::PlayerStatsEntry{user->mName, player->mLifetimeStats.ToBytes(),
                                                     player->mRoundStats.ToBytes(),
                                                     player->mLastRoundStats.ToBytes()});
  }
  mUser->SendPlayerStats(entries, mLifetimeStats.ToBytes());
}

UserMessages::Vitals Player::GetVitals() const
{
  // Filled by position, each value followed by its rate, so the order must match the fields of
  // Vitals.
  return UserMessages::Vitals{mHealth, mHealthRate, mFood, mFoodRate, mEndurance, mEnduranceRate, mBreath, mBreathRate};
}

void Player::Notify(const std::string& text)
{
  if (mUser != nullptr)
    mUser->SendMessage(text);
}

void Player::Send(const PacketData& message)
{
  if (mUser != nullptr)
    mUser->Send(message);
}

std::string Player::UserName() const
{
  return mUser != nullptr ? mUser->mName : std::string("unknown player");
}
