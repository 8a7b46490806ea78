// Experience and levels, and the kills that bring them.

#include "Server/Players/Player.h"

#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"

#include <cmath>

namespace
{
// Expects two different levels. The comparison picks the order of the subtraction, so the unsigned
// difference cannot wrap: 5 to 3 gives "2 levels lost! You are now level 3".
std::string LevelText(uint32_t before, uint32_t after)
{
  std::string level = std::to_string(after);
  if (after < before)
  {
    uint32_t lost = before - after;
    return lost == 1 ? "Level lost! You are now level " + level
                     : std::to_string(lost) + " levels lost! You are now level " + level;
  }
  uint32_t gained = after - before;
  return gained == 1 ? "Level gained! You are now level " + level
                     : std::to_string(gained) + " levels gained! You are now level " + level;
}
} // namespace

// Experience needed to go from the level below to this one, not a running total: level 1 takes
// floor(2^0.1 * 300) = 321, level 2 takes 689.
float Player::LevelRequirement(uint32_t level)
{
  float n = static_cast<float>(level);
  return std::floor(std::pow(2.0f, n / 10.0f) * 300.0f * n);
}

void Player::ChangeExperience(float amount, bool notify)
{
  if (!std::isfinite(amount))
  {
    LOG_ERROR("Experience change refused for " + UserName() + ": not a number");
    return;
  }
  uint32_t before = mLevel;
  mExperience += amount;
  while (mExperience < 0.0f)
  {
    if (mLevel == 0)
    {
      // At level 0 the loss is cut to what was there, so the notice tells the real loss: 50 held
      // and -80 asked leaves -30, and the amount becomes -50.
      amount -= mExperience;
      mExperience = 0.0f;
      break;
    }
    --mLevel;
    // Borrows the cost of the level just lost: level 1 with 100, less 200, becomes level 0 with
    // 221.
    mExperience += LevelRequirement(mLevel + 1);
  }
  // Strictly greater, so exactly 321 at level 0 does not yet raise the level; 400 gives level 1
  // with 79 left over.
  while (mExperience > LevelRequirement(mLevel + 1))
  {
    ++mLevel;
    mExperience -= LevelRequirement(mLevel);
  }
  if (notify)
    Notify(amount > 0.0f ? "You have gained " + FloatToString(amount, 0) + " EXP!"
                         : "You have lost " + FloatToString(0.0f - amount, 0) + " EXP!");
  if (mUser == nullptr)
    return;
  if (mLevel != before)
    mUser->SendMessage(LevelText(before, mLevel));
  mUser->SendExperience(mExperience, mLevel);
}

// The callbacks run last, so scripts see the new experience, level and kill counts. The experience
// notice is switched off here, but a level change is still announced.
void Player::KillAction(const std::string& npcName, float experience, bool melee, const ObjectRef& victim)
{
  if (mUser == nullptr)
    return;
  std::string text = mUser->mName + " killed a " + npcName;
  LOG_DETAIL(text);
  if (gUsers != nullptr)
    gUsers->SendMessageToAll(text);
  ChangeExperience(experience, false);
  Count(&PlayerStatBlock::mNPCKills);
  Count(melee ? &PlayerStatBlock::mMeleeKills : &PlayerStatBlock::mProjectileKills);
  FireKillCallbacks(victim);
}
