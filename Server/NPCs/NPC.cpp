/*
 * Runs one NPC through a simulation step and builds the messages that describe it to users. CalcAI
 * drives the step: hunger and gravity first, then either the corpse or the living behaviour, then
 * collision, movement and history. The living part searches for a target, which may change the
 * state, and the state then chooses the velocity and heading. Terrain, cubes, users and the world
 * map are reached through global pointers, and the code here tests each of these for null before
 * use.
 */
#include "Server/NPCs/NPC.h"

#include "Server/Cubes/CubeOctTree.h"
#include "Server/Engine/GameClock.h"
#include "Server/NPCs/ServerNPCManager.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/Protocol/NPCMessages.h"
#include "Shared/Protocol/UserMessages.h"
#include "Shared/World/CubeTreeQueries.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kDeadSlide = 5.0f;
constexpr float kSmallestSpeedSquared = 1.0f;
// In percent, rolled each time the state timer runs out outside eAvoid.
constexpr float kIdleChance = 5;
constexpr float kAvoidSeconds = 10.0f;
constexpr float kWatchSeconds = 1.0f;
constexpr float kWatchSearch = 0.2f;
constexpr float kSearch = 0.5f;
constexpr float kSeparationRadius = NPCNeighbours::kReach;

float Uniform(float low, float high)
{
  return low + (high - low) * UnitRandom();
}

// A scale drawn from the type's distribution; a value that is not finite and positive (broken
// content) falls back to 1 with a log line.
float DrawScale(const NPCData& type)
{
  float r1 = UnitRandom();
  float r2 = UnitRandom();
  // The exponent shapes the spread around the medium: with medium 1, maximum 2, exponent 2 and r1
  // 0.5 the scale is 1.25, and a higher exponent keeps more draws near the medium.
  float scale = type.mLargeChance > r2
                    ? type.mMedScale + (type.mMaxScale - type.mMedScale) * std::pow(r1, type.mMaxScaleExp)
                    : type.mMedScale - (type.mMedScale - type.mMinScale) * std::pow(r1, type.mMinScaleExp);
  if (std::isfinite(scale) && scale > 0.0f)
    return scale;
  LOG_WARNING("NPC type " + type.mEditorName + " drew the scale " + std::to_string(scale) + "; using 1");
  return 1.0f;
}
} // namespace

float UnitRandom()
{
  return float(Random::Next()) / float(Random::kMax);
}

int32_t WrapIndex(int64_t index, int32_t size)
{
  // The remainder takes the sign of the index, so -1 with size 8 gives -1 and is lifted to 7. The
  // size must not be zero.
  int64_t wrapped = index % size;
  return static_cast<int32_t>(wrapped < 0 ? wrapped + size : wrapped);
}

// Checks from cheap to costly: the range, then terrain, then cubes. Both points are raised to eye
// height, so low ground between them does not block the view.
bool HasLineOfSight(Fpt3 from, Fpt3 to, float range)
{
  Fpt3 eye = from + Fpt3(0.0f, 0.0f, NPC::kEyeHeight);
  Fpt3 aim = to + Fpt3(0.0f, 0.0f, NPC::kEyeHeight);
  Fpt3 d = aim - eye;
  float distanceSquared = d.Dot(d);
  // Negated so that a NaN distance counts as out of sight.
  if (!(distanceSquared <= range * range))
    return false;
  if (gVoxelTree != nullptr)
  {
    Fpt3 direction = d;
    Ipt3 hit;
    uint32_t value = 0;
    if (gVoxelTree->RayCast(direction, eye, aim, hit, value, false))
      return false;
  }
  // At almost no distance the division below has no usable direction, so the cube test is skipped.
  if (gCubeTree != nullptr && distanceSquared >= 1e-6f)
  {
    float distance = std::sqrt(distanceSquared);
    Fpt3 direction = d * (1.0f / distance);
    CubeRayHit hit;
    if (gCubeTree->RayCast(eye, direction, hit, distance) && hit.mDistance < distance)
      return false;
  }
  return true;
}

// The random starting values spread the searches of NPCs created together over different steps.
NPC::NPC()
    : mSearchTimer(2.0f * UnitRandom())
    , mFoodSearchCountdown(1 + Random::Next() % 5)
    , mWanderHeading(UnitRandom() * kTwoPi)
{
}

NPC::~NPC() = default;

const NPCData* NPC::Type() const
{
  return gNPCs != nullptr ? gNPCs->GetNPCType(mNPCType) : nullptr;
}

const Faction* NPC::OwnFaction() const
{
  const NPCData* type = Type();
  if (type == nullptr || type->mFactionIndex < 0)
    return nullptr;
  return gNPCs->GetFaction(static_cast<uint32_t>(type->mFactionIndex));
}

// An unknown type leaves the other fields as they were. A missing model is only logged: the NPC
// still gets its stats, and CalcAI skips the animation.
void NPC::Initialize(uint32_t typeIndex)
{
  mNPCType = typeIndex;
  const NPCData* type = Type();
  if (type == nullptr)
    return;
  mModel = gModelManager != nullptr ? gModelManager->GetModel(type->mModelName) : nullptr;
  if (mModel == nullptr)
    LOG_ERROR("Unable to open model: " + type->mModelName);
  else
  {
    mHasRunAnimation = mModel->HasAnimation("Run");
    mDeformer.mModel = mModel;
    mDeformer.SetAnimationState(mDeformer.FindAnimation("Idle"), 0.0f, 1.0f, true);
  }
  mScale = DrawScale(*type);
  mEatRange = Uniform(type->mEatRangeMin, type->mEatRangeMax);
  mHateRange = Uniform(type->mHateRangeMin, type->mHateRangeMax);
  mFearRange = Uniform(type->mFearRangeMin, type->mFearRangeMax);
  // Health and speed grow with the drawn scale, so a type with 100 health at scale 1.5 starts with
  // 150.
  mMaxHealth = mHealth = mScale * type->mHP;
  mSpeed = mScale * type->mSpeed;
  mFlags = (type->mMeatName.empty() ? 0u : uint32_t(NPCMessages::eHasMeat)) |
           (type->mSkinName.empty() ? 0u : uint32_t(NPCMessages::eHasSkin));
}

// The order matters: the flags are cleared before the state code sets them, and CalcBounds reads
// mMoving after that. The vertical speed is settled first, because CalcBounds may replace it with
// an upward push.
void NPC::CalcAI(float dt)
{
  if (mModel != nullptr)
    mDeformer.Calc(dt);
  mFood -= kFoodPerSecond * dt;
  if (mFood < 0.0f && mAlive)
  {
    // Held at zero, so the next hungry step falls below it again and damages again.
    mFood = 0.0f;
    Damage(DamageData(0.0f, dt, 1.0f, 2.0f), ObjectRef(), false);
  }
  mHeadingSet = false;
  mMoving = false;
  mTimeSinceSeen += dt;
  // Anything but an empty voxel one unit below the feet, water included, carries the NPC and stops
  // its fall.
  if (VoxelAt(Position() - Fpt3(0.0f, 0.0f, 1.0f)) != 0)
    mVelocity.mZ = 0.0f;
  else
    mVelocity.mZ -= dt * GameRules::Instance().mPlayerGravity;

  if (!mAlive)
    CalcCorpse(dt);
  else
  {
    CalcSeparation();
    CalcSearch(dt);
    CalcState(dt);
    if (mAttackCooldown > 0.0f)
      mAttackCooldown = std::max(0.0f, mAttackCooldown - dt);
    // Faces the way it moves unless the state chose a heading. At a speed of 1 or less the old
    // heading stays, as the direction of a tiny velocity means little. Heading 0 looks along
    // negative y.
    if (!mHeadingSet && mVelocity.mX * mVelocity.mX + mVelocity.mY * mVelocity.mY > kSmallestSpeedSquared)
      mHeading = std::atan2(mVelocity.mX, -mVelocity.mY);
    CalcBounds();
  }
  ResolveCollision(dt);
  // Uses the velocity as ResolveCollision leaves it, so this must come after that call.
  mModelView.mPos = Position() + mVelocity * dt;
  RecordHistory();
}

void NPC::CalcCorpse(float dt)
{
  mTimeDead += dt;
  if (mTimeDead > kCorpseSeconds)
  {
    mRemove = true;
    // SendRemoval passes this value on to the users.
    mGore = 0;
  }
  if (VoxelAt(Position() - Fpt3(0.0f, 0.0f, 1.0f)) != 0)
  {
    // Friction on the ground: a step of 0.1 s takes away half of the horizontal speed.
    mVelocity.mX -= mVelocity.mX * dt * kDeadSlide;
    mVelocity.mY -= mVelocity.mY * dt * kDeadSlide;
  }
  // A corpse inside solid ground rises straight up, and its slide is discarded.
  if (VoxelAt(Position()) > kLastWater)
    mVelocity = Fpt3(0.0f, 0.0f, kUnstickSpeed);
}

void NPC::CalcSeparation()
{
  mSeparation = Fpt3();
  if (gServerNPCs == nullptr)
    return;
  const NPC* target = mTarget.Get<NPC>(ObjectRef::eNPC);
  Fpt3 position = Position();
  gServerNPCs->Neighbours().ForEachNear(position, [&](const NPC& other) {
    // Hunter and prey are left out on both sides, otherwise the push would keep an attacker away
    // from its target.
    if (&other == this || !other.mAlive || &other == target ||
        other.mTarget.GetTarget() == static_cast<const ObjectRefHolder*>(this))
      return;
    Fpt3 d = position - other.Position();
    float lengthSquared = d.Dot(d);
    if (lengthSquared >= kSeparationRadius * kSeparationRadius)
      return;
    float length = std::sqrt(lengthSquared);
    // The push is as long as the overlap: with a radius of 10, a neighbour 4 away adds 6. The
    // lower bound avoids dividing by zero when both stand on one spot, where the push is zero.
    mSeparation = mSeparation + d * ((kSeparationRadius - length) / std::max(length, 1e-8f));
  });
}

void NPC::CalcSearch(float dt)
{
  mSearchTimer -= dt;
  if (mSearchTimer >= 0.0f)
    return;
  ObjectRef found;
  Reaction reaction = SearchForTarget(found);
  if (reaction == ePrey || reaction == eHate)
    Attack(found);
  else if (reaction == eFear)
  {
    // A threat already targeted only has its flight time renewed; calling Avoid again would also
    // reset the destination.
    if (found.GetTarget() != mTarget.GetTarget())
      Avoid(found);
    mStateTimer = kAvoidSeconds;
  }
  // A watching NPC looks five times a second instead of twice.
  mSearchTimer = mState == eWatch ? kWatchSearch : kSearch;
}

void NPC::CalcState(float dt)
{
  mStateTimer -= dt;
  if (mStateTimer < 0.0f)
  {
    // Flight ends in a short watch, not in wandering at once. Every other state, an attack
    // included, goes to idling or a new wander target when its time is up.
    if (mState == eAvoid)
    {
      mState = eWatch;
      mStateTimer = kWatchSeconds;
    }
    else if (Random::Next() % 100 < kIdleChance)
    {
      mState = eIdle;
      mStateTimer = Uniform(5.0f, 20.0f);
    }
    else
      ChooseWanderTarget();
  }
  switch (mState)
  {
  case eAttack:
    if (!CalcAttack())
    {
      mState = eIdle;
      mStateTimer = Uniform(1.0f, 5.0f);
    }
    break;
  case eAvoid:
    // The call stands first so that it always runs, and mMoving is read after it, so a value set
    // inside the call is kept.
    mMoving = MoveToDestination(0.01f, 1.0f) || mMoving;
    break;
  case eWander:
    mMoving = MoveToDestination(5.0f, 0.3f) || mMoving;
    break;
  case eIdle:
    mVelocity.mX = mVelocity.mY = 0.0f;
    break;
  case eWatch:
  {
    mVelocity.mX = mVelocity.mY = 0.0f;
    Fpt3 d = mDestination - Position();
    // Stands still and faces mDestination, or heading 0 when it is already there; the flag stops
    // CalcAI from replacing the heading.
    mHeading = d.mX == 0.0f && d.mY == 0.0f ? 0.0f : std::atan2(d.mX, -d.mY);
    mHeadingSet = true;
    break;
  }
  }
}

// Leaving the world kills; a standing NPC inside solid ground is pushed up.
void NPC::CalcBounds()
{
  Fpt3 p = Position();
  if (!IsInsideWorld(p))
  {
    Damage(DamageData(10000.0f, 0.0f, 1.0f, 2.0f), ObjectRef(), false);
    // Stops the NPC, so this step does not carry it further out.
    mVelocity = Fpt3();
  }
  if (!mMoving && VoxelAt(p) > kLastWater)
    mVelocity.mZ = kUnstickSpeed;
}

// A ring of the latest states: mHistoryIndex is the next slot to write and, once mHistoryFull is
// set, also the oldest entry.
void NPC::RecordHistory()
{
  mHistoryIndex = WrapIndex(mHistoryIndex, kHistorySize);
  mHistory[mHistoryIndex] = {static_cast<int32_t>(gGameClock), Position(), mVelocity, mHeading};
  if (++mHistoryIndex >= kHistorySize)
  {
    mHistoryIndex = 0;
    mHistoryFull = true;
  }
}

void NPC::Attack(const ObjectRef& target)
{
  Approach(eAttack, target);
}

void NPC::Avoid(const ObjectRef& target)
{
  Approach(eAvoid, target);
}

void NPC::Approach(State state, const ObjectRef& target)
{
  // An NPC never hunts or flees from itself.
  if (target.GetTarget() == static_cast<const ObjectRefHolder*>(this))
    return;
  mState = state;
  mStateTimer = kAvoidSeconds;
  mTimeSinceSeen = 0.0f;
  // Callers may pass mTarget itself, which needs no copy.
  if (&target != &mTarget)
    mTarget = target;
  // A target that is neither a player nor an NPC leaves the old destination in place.
  if (const Player* player = mTarget.Get<Player>(ObjectRef::ePlayer))
    mDestination = player->GetPosition();
  else if (const NPC* npc = mTarget.Get<NPC>(ObjectRef::eNPC))
    mDestination = npc->Position();
}

void NPC::Feed()
{
  mFood = std::min(kMaxFood, mFood + kFoodFromKill);
}

// Sends one user everything needed to show the NPC, stamped with the game clock; WriteMoveRecord
// adds just the changing part to a shared message.
void NPC::SendCreatePacket(User& user) const
{
  NPCMessages::Create create;
  create.mClock = static_cast<int32_t>(gGameClock);
  create.mID = mID;
  create.mType = mNPCType;
  create.mPosition = Position();
  create.mVelocity = mVelocity;
  create.mHeading = mHeading;
  create.mScale = mScale;
  create.mAlive = mAlive;
  create.mReserved = mReserved;
  create.mAnimation = {mDeformer.mCurrent.mAnimation, mDeformer.mCurrent.mTime, mDeformer.mCurrent.mSpeed,
                       mDeformer.mCurrent.mLoop};
  user.Send(NPCMessages::Encode(create));
}

void NPC::WriteMoveRecord(PacketData& message) const
{
  NPCMessages::AddMoveRecord(message, {mID, Position(), mHeading, mVelocity, mFlags});
}

void NPC::SendRemoval() const
{
  if (gUsers != nullptr)
    gUsers->SendToAll(NPCMessages::Encode(NPCMessages::Removal{mID, mGore}));
}

void NPC::SendAnimation(int32_t animation, float time, float speed, bool loops) const
{
  if (gUsers != nullptr)
    gUsers->SendToAll(NPCMessages::Encode(NPCMessages::Animation{mID, {animation, time, speed, loops}}));
}

void NPC::PlaySound3D(const std::string& name) const
{
  if (gUsers != nullptr)
    gUsers->SendToAll(UserMessages::Sound3D(name, Position(), mVelocity));
}

uint32_t NPC::VoxelAt(Fpt3 point)
{
  return gVoxelTree != nullptr ? gVoxelTree->GetVoxelOrGround(Cell(point)) : 0;
}

bool NPC::IsInsideWorld(Fpt3 p)
{
  // Without a map there are no bounds to leave. With one, a NaN coordinate fails the comparisons
  // below and counts as outside.
  if (gWorldMap == nullptr)
    return true;
  const Fpt3& low = gWorldMap->mBoundsMin;
  const Fpt3& high = gWorldMap->mBoundsMax;
  return p.mX >= low.mX && p.mY >= low.mY && p.mZ >= low.mZ && p.mX <= high.mX && p.mY <= high.mY &&
         p.mZ <= high.mZ;
}

Ipt3 NPC::Cell(Fpt3 point)
{
  // Clamped before the cast, because converting a float beyond the integer range is undefined; NaN
  // and infinity become 0. The cast cuts towards zero, so -0.5 falls in cell 0.
  auto truncate = [](float value) {
    return std::isfinite(value) ? static_cast<int32_t>(std::clamp(value, -kFarthestCell, kFarthestCell)) : 0;
  };
  return Ipt3(truncate(point.mX), truncate(point.mY), truncate(point.mZ));
}
