// What an NPC notices: players, other NPCs and food objects by its faction's reactions, within
// its view cone and line of sight.

#include "Server/NPCs/NPC.h"

#include "Server/NPCs/ServerNPCManager.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Foundation/Random.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;

float Square(float value)
{
  return value * value;
}

// The threshold is a fraction of a full 100: at 0.5 an NPC with food 50 is hungry and one with 51
// is not.
bool IsHungry(float food, float threshold)
{
  return food <= threshold * 100.0f;
}
} // namespace

// Players, NPCs and food are tried in turn against one shared best distance, so the nearest
// candidate wins whatever its kind. With nothing found the target stays cleared and the result is
// eNone.
NPC::Reaction NPC::SearchForTarget(ObjectRef& target)
{
  target.Clear();
  // Leaving here also skips the NPC and food passes. SearchFood uses OwnFaction() without a null
  // check, so it relies on this test.
  int32_t playerFaction = gServerNPCs != nullptr ? gServerNPCs->PlayerFaction() : -1;
  if (playerFaction < 0 || OwnFaction() == nullptr)
    return eNone;
  Reaction best = eNone;
  float bestDistance = FLT_MAX;
  // Distances are compared squared. Only a strictly farther candidate is refused, so at equal
  // distance the later one replaces the earlier.
  auto consider = [&](Reaction reaction, float distanceSquared, ObjectRef::Kind kind, ObjectRefHolder* holder) {
    if (reaction == eNone || distanceSquared > bestDistance)
      return;
    target.Set(kind, holder);
    best = reaction;
    bestDistance = distanceSquared;
  };
  if (gUsers != nullptr)
    for (const std::unique_ptr<User>& user : gUsers->GetInGameUsers())
    {
      Player* player = user->GetPlayer();
      if (player == nullptr || !player->mAlive)
        continue;
      float distanceSquared = 0.0f;
      Reaction reaction = EvaluateReaction(playerFaction, player->GetPosition(), distanceSquared);
      // Spawn protection hides a player from hunting and hatred, yet an NPC that fears players
      // still reacts to one.
      if (player->mSpawnProtection > 0.0f && reaction != eFear)
        continue;
      consider(reaction, distanceSquared, ObjectRef::ePlayer, player);
    }
  if (gServerNPCs != nullptr)
    for (const std::unique_ptr<NPC>& other : gServerNPCs->NPCs())
    {
      const NPCData* otherType = other->Type();
      if (other.get() == this || !other->mAlive || otherType == nullptr || otherType->mFactionIndex < 0)
        continue;
      float distanceSquared = 0.0f;
      Reaction reaction = EvaluateReaction(otherType->mFactionIndex, other->Position(), distanceSquared);
      consider(reaction, distanceSquared, ObjectRef::eNPC, other.get());
    }
  SearchFood(target, best, bestDistance);
  return best;
}

// Carries on from the best target so far: food replaces it only when it is no farther away, and
// the caller's three values change together.
void NPC::SearchFood(ObjectRef& target, Reaction& reaction, float& best)
{
  const Faction* own = OwnFaction();
  const NPCData* type = Type();
  if (own->mFood.empty() || type == nullptr)
    return;
  // Becomes the widest reach among the foods the NPC is hungry enough for, and stays 0 when there
  // are none, which ends the search below.
  float range = 0.0f;
  for (const FactionFood& food : own->mFood)
    if (IsHungry(mFood, food.mFoodThreshold))
      range = std::max(range, food.mRangeFactor * mEatRange);
  range = std::min(range, type->mSightRange);
  // The countdown lets every few searches look for food, and starts again after each.
  if (--mFoodSearchCountdown > 0)
    return;
  // A value of 1 lets the very next search look for food; a value of 5 makes four searches pass
  // first.
  mFoodSearchCountdown = 1 + Random::Next() % 5;
  if (!(range > 0.0f) || gObjects == nullptr)
    return;
  Fpt3 position = Position();
  Fpt3 half(range, range, range);
  std::vector<Object*> objects;
  // The box only gathers candidates: its corners lie beyond the range, and a food may have a
  // shorter reach than the widest one. The exact distance test follows for each object.
  gObjects->Root().FindObjectsInBox(objects, position + half, position - half);
  for (Object* object : objects)
  {
    // Foods whose name was not found have index -1, which must be refused before the cast would
    // turn it into a huge type number.
    auto food = std::find_if(own->mFood.begin(), own->mFood.end(), [&](const FactionFood& entry) {
      return entry.mObjectIndex >= 0 && uint32_t(entry.mObjectIndex) == object->mObjectType;
    });
    if (food == own->mFood.end() || !IsHungry(mFood, food->mFoodThreshold))
      continue;
    Fpt3 d = object->Position() - position;
    float distanceSquared = d.Dot(d);
    if (distanceSquared > best || distanceSquared > Square(mEatRange * food->mRangeFactor))
      continue;
    if (!IsInViewCone(object->Position()) || !CanSee(object->Position(), type->mSightRange))
      continue;
    target.Set(ObjectRef::eObject, object);
    reaction = ePrey;
    best = distanceSquared;
  }
}

// Sets distanceSquared before any early return, so the caller can read it whatever the reaction.
NPC::Reaction NPC::EvaluateReaction(int32_t otherFaction, Fpt3 point, float& distanceSquared)
{
  Fpt3 d = point - Position();
  distanceSquared = d.Dot(d);
  const Faction* own = OwnFaction();
  const NPCData* type = Type();
  if (own == nullptr || type == nullptr || otherFaction < 0)
    return eNone;
  const FactionReaction* entry = own->GetReaction(static_cast<uint32_t>(otherFaction));
  if (entry == nullptr)
    return eNone;
  // Hunting counts only while the NPC is hungry; hate and fear apply at any food level.
  float prey = IsHungry(mFood, entry->mHungerThreshold) ? entry->mHuntFactor : 0.0f;
  if (prey == 0.0f && entry->mHateFactor == 0.0f && entry->mFearFactor == 0.0f)
    return eNone;
  if (distanceSquared > Square(type->mSightRange))
    return eNone;
  float preyRange = Square(mEatRange * prey);
  float hateRange = Square(mHateRange * entry->mHateFactor);
  float fearRange = Square(mFearRange * entry->mFearFactor);
  if (distanceSquared > preyRange && distanceSquared > hateRange && distanceSquared > fearRange)
    return eNone;
  if (!IsInViewCone(point) || !CanSee(point, type->mSightRange))
    return eNone;
  // Where ranges overlap, prey comes before fear and fear before hate. With no prey, a fear range
  // of 10 and a hate range of 20, a point 15 away gives eHate and one 5 away gives eFear.
  if (preyRange > distanceSquared)
    return ePrey;
  return fearRange > distanceSquared ? eFear : eHate;
}

bool NPC::IsInViewCone(Fpt3 point) const
{
  Fpt3 d = point - Position();
  // Heading 0 looks along -Y and a quarter turn looks along +X. Height plays no part, and a point
  // straight above or below has no direction, so it is given angle 0.
  float angle = d.mX == 0.0f && d.mY == 0.0f ? 0.0f : std::atan2(d.mX, -d.mY);
  // Takes the short way round the circle: angle 3.0 against heading -3.0 differs by 6.0, which
  // becomes about -0.28.
  float difference = std::remainder(angle - mHeading, kTwoPi);
  // A NaN or infinite heading ends up here as NaN and counts as not seeing the point.
  if (!std::isfinite(difference))
    return false;
  return std::fabs(std::clamp(difference, -kPi, kPi)) < kHalfViewCone;
}

bool NPC::CanSee(Fpt3 point, float range) const
{
  return HasLineOfSight(Position(), point, range);
}
