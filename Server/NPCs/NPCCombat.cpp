// An NPC's fights: the chase and strike of its target, the damage it takes, its death.

#include "Server/NPCs/NPC.h"

#include "Server/Objects/Object.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Model/Model.h"
#include "Shared/Protocol/NPCMessages.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kAttackSeconds = 10.0f;
constexpr float kSeenRecently = 0.5f;
constexpr float kApproachSoftness = 5.0f;
constexpr float kSlowestApproach = 1e-4f;

// The armor's share of piercing damage: armor / armor piercing, all of it when the hit cannot
// pierce at all (armor piercing 0 or less), none without armor.
float AbsorbedPiercing(float piercing, float armor, float armorPiercing)
{
  // The negated test also treats an armor that is not a number as no armor.
  if (!(armor > 0.0f))
    return 0.0f;
  if (!(armorPiercing > 0.0f))
    return piercing;
  // Armor 20 against armor piercing 2 absorbs 10 of a piercing hit of 50; the minimum keeps armor
  // from absorbing more than the hit carries.
  return std::min(piercing, armor / armorPiercing);
}

// Blunt armor's factor; armor of -100 or less (broken content) never divides by zero.
float BluntFactor(float bluntArmor)
{
  // Blunt armor 100 halves the damage, 0 leaves it whole and -50 doubles it; the floor of 1 caps
  // the factor at 100.
  return 100.0f / std::max(bluntArmor + 100.0f, 1.0f);
}
} // namespace

// Clears mTarget as a side effect when the player or NPC no longer counts; an object is taken as
// it is, with no check of its state.
bool NPC::TargetPosition(Fpt3& position)
{
  if (Player* player = mTarget.Get<Player>(ObjectRef::ePlayer))
  {
    if (!player->mAlive || player->mUser == nullptr || player->mUser->mState != User::eInGame)
    {
      mTarget.Clear();
      return false;
    }
    position = player->GetPosition();
    return true;
  }
  if (NPC* npc = mTarget.Get<NPC>(ObjectRef::eNPC))
  {
    if (!npc->mAlive)
    {
      mTarget.Clear();
      return false;
    }
    position = npc->Position();
    return true;
  }
  if (Object* object = mTarget.Get<Object>(ObjectRef::eObject))
  {
    position = object->Position();
    return true;
  }
  return false;
}

bool NPC::CalcAttack()
{
  const NPCData* type = Type();
  // Read before TargetPosition, which may clear mTarget: a lost player or NPC must still return
  // false below.
  ObjectRef::Kind kind = mTarget.GetKind();
  if (type == nullptr)
    return false;
  Fpt3 target;
  if (!TargetPosition(target))
    return kind != ObjectRef::ePlayer && kind != ObjectRef::eNPC;
  bool seen = CanSee(target, type->mSightRange) && IsInViewCone(target);
  if (seen)
  {
    // Only sight refreshes the destination and the timer, so an NPC that loses its target heads
    // for where it last saw it.
    mDestination = target;
    mTimeSinceSeen = 0.0f;
    mStateTimer = kAttackSeconds;
  }
  if (mTimeSinceSeen < kSeenRecently)
  {
    Fpt3 d = target - Position();
    // Heading 0 faces -y: an offset of (0, -1) gives 0 and (1, 0) gives pi/2.
    mHeading = d.mX == 0.0f && d.mY == 0.0f ? 0.0f : std::atan2(d.mX, -d.mY);
    mHeadingSet = true;
  }
  Fpt3 d = mDestination - Position();
  float horizontal = d.mX * d.mX + d.mY * d.mY;
  const NPC* npc = mTarget.Get<NPC>(ObjectRef::eNPC);
  const NPCData* targetType = npc != nullptr ? npc->Type() : nullptr;
  float standoff = targetType != nullptr ? targetType->mAttackStandoff : 0.0f;
  // A square, like horizontal: standoff 3 and attack range 4 give 25, a reach of 5 units.
  float reach = standoff * standoff + type->mAttackRange * type->mAttackRange;
  float speedFactor = 1.0f;
  if (horizontal < reach)
  {
    float closest = standoff + type->mAttackStandoff;
    // With closest 2, a squared distance of 7 gives (7 - 4) / 5 = 0.6; at 2 units or nearer, the
    // floor leaves only a crawl.
    float q = (horizontal - closest * closest) / kApproachSoftness;
    if (q < 1.0f)
      speedFactor = std::max(q, kSlowestApproach);
  }
  if (MoveToDestination(5.0f, speedFactor))
    mMoving = true;
  // When seen holds, mDestination is the target's current position, so d.mZ is the target's height
  // relative to the NPC.
  if (mAttackCooldown <= 0.0f && seen && horizontal < reach && d.mZ > type->mAttackRangeHeightMin &&
      d.mZ < type->mAttackRangeHeightMax)
    Strike(DamageData(type->mAttackDamagePeircing, type->mAttackDamageBlunt, 1.0f, 2.0f));
  return true;
}

void NPC::Strike(const DamageData& damage)
{
  ObjectRef self;
  self.Set(ObjectRef::eNPC, this);
  // The user is used unchecked because CalcAttack gets here only after TargetPosition has ruled
  // out a player without one.
  if (Player* player = mTarget.Get<Player>(ObjectRef::ePlayer))
    player->mUser->DamagePlayer(damage, self, true);
  else if (NPC* npc = mTarget.Get<NPC>(ObjectRef::eNPC))
    npc->Damage(damage, self, true);
  else if (Object* object = mTarget.Get<Object>(ObjectRef::eObject))
    object->DamageObject(damage, self);
  std::string name;
  int32_t animation = PickAnimation("attack", name);
  if (animation >= 0)
  {
    // Added rather than assigned, so a cooldown already below zero shortens the next wait: -0.02
    // plus 1.5 leaves 1.48.
    mAttackCooldown += AnimationLength(animation);
    mDeformer.SetAnimationState(animation, 0.0f, 1.0f, false);
    SendAnimation(animation, 0.0f, 1.0f, false);
  }
  else if (const NPCData* type = Type())
    mAttackCooldown += type->mAttackSpeed;
}

int32_t NPC::PickAnimation(const std::string& prefix, std::string& name) const
{
  if (mModel == nullptr)
    return -1;
  int32_t count = mDeformer.CountAnimations(ToLower(prefix));
  if (count <= 0)
    return -1;
  name = prefix + std::to_string(Random::Next() % count + 1);
  return mDeformer.FindAnimation(name);
}

float NPC::AnimationLength(int32_t animation) const
{
  // Needs a model and a valid index, which a result of 0 or more from PickAnimation implies. Keys
  // from 0.5 to 2.0 give 1.5.
  const std::vector<AnimationKey>& keys = mModel->mAnimations[size_t(animation)].mKeys;
  return keys.empty() ? 0.0f : keys.back().mTime - keys.front().mTime;
}

void NPC::Damage(const DamageData& damage, const ObjectRef& attacker, bool killFlag)
{
  const NPCData* type = Type();
  if (type == nullptr)
    return;
  // Absorbed piercing is not lost but joins the blunt share: with 10 of 50 absorbed, multiplier 2,
  // blunt 30 and blunt armor 100, the amount is 40 * 2 + 40 * 0.5 = 100.
  float absorbed = AbsorbedPiercing(damage.mPiercingDamage, type->mPiercingArmor, damage.mArmorPiercing);
  float amount = (damage.mPiercingDamage - absorbed) * damage.mPiercedDamageMult +
                 (absorbed + damage.mBluntDamage) * BluntFactor(type->mBluntArmor);
  Player* killer = attacker.Get<Player>(ObjectRef::ePlayer);
  if (killer != nullptr)
    amount *= GameRules::Instance().mPlayerVsEnemyDamage;
  // Must come before the subtraction: a health that is not a number would fail every comparison
  // below, and the NPC could no longer die.
  if (std::isnan(amount))
  {
    LOG_WARNING("Damage to NPC " + std::to_string(mID) + " is not a number; ignored");
    return;
  }
  mHealth -= amount;
  if (killer != nullptr && killer->mUser != nullptr)
  {
    const std::string shown = FloatToString(amount, 0);
    LOG_DETAIL(killer->mUser->mName + " hit a " + type->mName + " for " + shown);
    killer->mUser->SendFloatingText(shown, Position() + Fpt3(0.0f, 0.0f, kEyeHeight), Fpt3());
  }
  // Starvation and the world's edge have no attacker: they do not turn the NPC from its prey.
  if (attacker.GetTarget() != nullptr)
    Attack(attacker);
  // Health of exactly 0 is still alive; Kill relies on this when it sets 0 and then deals one last
  // hit.
  if (mHealth < 0.0f)
  {
    // A corpse can still be hit, but the death message, the experience, the standing loss and the
    // feeding happen once.
    if (mAlive)
    {
      mAlive = false;
      Die();
      ObjectRef self;
      self.Set(ObjectRef::eNPC, this);
      if (killer != nullptr)
      {
        killer->KillAction(type->mName, type->mExperienceGained, killFlag, self);
        std::vector<float>& standing = killer->mFactionStanding;
        if (type->mFactionIndex >= 0 && size_t(type->mFactionIndex) < standing.size())
          standing[size_t(type->mFactionIndex)] -= 1.0f;
      }
      else if (NPC* npc = attacker.Get<NPC>(ObjectRef::eNPC))
        npc->Feed();
    }
    // Outside the mAlive test, so later hits on a corpse add up until it is gored.
    if (mHealth < -type->mGoreHP)
    {
      mRemove = true;
      mGore = 1;
    }
  }
  if (mAlive && !type->mHurtSoundName.empty())
    PlaySound3D(type->mHurtSoundName);
}

void NPC::Kill(bool gore)
{
  if (gore)
  {
    Damage(DamageData(1e8f, 1e10f, 1.0f, 2.0f), ObjectRef(), false);
    return;
  }
  if (mHealth <= 0.0f)
    return;
  mHealth = 0.0f;
  // With blunt armor 0 this leaves health at -1, so the corpse stays whole if mGoreHP is at least
  // 1. Having no attacker, it rewards nobody.
  Damage(DamageData(0.0f, 1.0f, 1.0f, 2.0f), ObjectRef(), false);
}

void NPC::Die()
{
  std::string name;
  int32_t animation = PickAnimation("Die", name);
  if (animation < 0)
  {
    // The name is set again even without a model, since it goes out in the death message.
    name = "Idle";
    animation = mModel != nullptr ? mDeformer.FindAnimation(name) : -1;
  }
  if (mModel != nullptr)
    mDeformer.SetAnimationState(animation, 0.0f, 1.0f, false);
  if (gUsers != nullptr)
    gUsers->SendToAll(NPCMessages::Encode(NPCMessages::Death{mID, name}));
  const NPCData* type = Type();
  if (type != nullptr && !type->mDeathSoundName.empty())
    PlaySound3D(type->mDeathSoundName);
}
