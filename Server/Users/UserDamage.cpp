// Harm to a player: damage through worn armor and the game rules, death with its texts and
// statistics, and the respawn the player asks for.

#include "Server/NPCs/NPC.h"
#include "Server/Players/Player.h"
#include "Shared/Protocol/PlayerMessages.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Shared/Content/ArmorData.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Foundation/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
// A hit lands on one slot drawn from 0 .. 4.
constexpr int32_t kBodySlots = 5;
// Layers run from 0 to 3, and a hit meets them in that order.
constexpr int32_t kArmorLayers = 4;
// Health of 0.99 or less is death, so a player never lives on with a fraction of a point.
constexpr double kDeathHealth = 0.99;
constexpr float kFloatingTextHeight = 6.0f;
// Seconds left on the respawn timer that already count as none.
constexpr float kRespawnReady = 0.01f;

// How worn a piece is: 0 at condition 0.5 or better, 1 when worn out.
float Wear(const ArmorObject& armor)
{
  // Condition 0.25 gives (0.5 - 0.25) * 2 = 0.5; the clamp keeps any condition above 0.5 at no
  // wear.
  return std::clamp((0.5f - armor.mCondition) * 2.0f, 0.0f, 1.0f);
}

// Null for a piece that is carried but not equipped. WornPiece returns only pieces for which this
// is not null, so its callers dereference the type without a test.
const ArmorData* WornType(const ArmorObject& armor)
{
  return armor.mEquipped && gArmors != nullptr ? gArmors->GetArmor(armor.mTypeID.mID) : nullptr;
}

// The first worn piece on the slot and layer.
ArmorObject* WornPiece(Player& player, uint32_t slot, uint32_t layer)
{
  for (ArmorObject& armor : player.mArmorPieces)
    if (const ArmorData* type = WornType(armor); type != nullptr && type->mSlot == slot && type->mLayer == layer)
      return &armor;
  return nullptr;
}

// What a piece's piercing resistance stops of p; all of a hit that cannot pierce (armor piercing
// 0 or less), none without resistance.
float AbsorbedPiercing(float piercing, float resistance, float armorPiercing)
{
  // Written as negated comparisons so that a NaN also ends here and absorbs nothing.
  if (!(resistance > 0.0f) || !(piercing > 0.0f))
    return 0.0f;
  if (!(armorPiercing > 0.0f))
    return piercing;
  // Piercing 40 against resistance 30 with armor piercing 2 stops 15 and lets 25 through. With
  // armor piercing 0.5 the quotient is 60, capped at the 40 there are.
  return std::min(piercing, resistance / armorPiercing);
}
} // namespace

// Returns the share of blunt damage that gets through, not the resistance: 1 without armor or
// player, 0.5 at a total of 100. The layers of the slot add up, and a fully worn piece still
// counts for a fifth. A piece of resistance 50 at condition 0.25 counts 30, which gives 100 / 130,
// about 0.77.
float User::GetArmorResistance(uint32_t slot) const
{
  float total = 0.0f;
  if (mPlayer != nullptr)
    for (uint32_t layer = 0; layer < kArmorLayers; ++layer)
      if (const ArmorObject* armor = WornPiece(*mPlayer, slot, layer))
        total += (1.0f - 0.8f * Wear(*armor)) * WornType(*armor)->mBluntResistance;
  return 100.0f / std::max(total + 100.0f, 1.0f);
}

void User::DamagePlayer(const DamageData& damage, const ObjectRef& source, bool melee)
{
  // Ignoring the dead keeps a second hit from counting another death.
  if (mPlayer == nullptr || !mPlayer->mAlive)
    return;
  Player& player = *mPlayer;
  uint32_t slot = static_cast<uint32_t>(Random::Next() % kBodySlots);
  float piercing = damage.mPiercingDamage;
  // The armor's share is taken once here for all layers together; the loop below does not reduce
  // this blunt damage again.
  float blunt = damage.mBluntDamage > 0.0f ? GetArmorResistance(slot) * damage.mBluntDamage : 0.0f;
  const GameRules& rules = GameRules::Instance();
  float scale = source.GetKind() == ObjectRef::ePlayer ? rules.mPlayerVsPlayerDamage
                : source.GetKind() == ObjectRef::eNPC  ? rules.mEnemyVsPlayerDamage
                                                       : 1.0f;
  piercing *= scale;
  blunt *= scale;
  // Runs only while piercing damage is left, so a purely blunt hit wears no armor.
  for (uint32_t layer = 0; layer < kArmorLayers && piercing > 0.0f; ++layer)
  {
    ArmorObject* armor = WornPiece(player, slot, layer);
    if (armor == nullptr)
      continue;
    const ArmorData& type = *WornType(*armor);
    float absorbed =
        AbsorbedPiercing(piercing, type.mPiercingResistance * (1.0f - 0.8f * Wear(*armor)), damage.mArmorPiercing);
    piercing -= absorbed;
    // May take the condition below 0 for a moment; Wear clamps it for the next line, and the line
    // after that brings it back to 0.
    armor->mCondition -= blunt * type.mDurability;
    // What the piece stops turns into blunt damage, with the share reckoned anew because the piece
    // has just worn. With 15 stopped and a share of 0.5, blunt rises by 7.5.
    blunt += GetArmorResistance(slot) * absorbed;
    armor->mCondition = std::max(0.0f, armor->mCondition - absorbed * type.mDurability);
    player.SendArmorCondition(*armor);
  }
  // The multiplier applies only to piercing damage that passed every layer.
  float total = piercing * damage.mPiercedDamageMult + blunt;
  // Must come before health changes: a NaN health compares false with kDeathHealth, and the player
  // could not die any more.
  if (std::isnan(total))
  {
    LOG_WARNING("Damage to " + mName + " is not a number; ignored");
    return;
  }
  player.mHealth -= total;
  // Only the attacking player sees the number, and not for harm done to oneself.
  if (const Player* attacker = source.Get<Player>(ObjectRef::ePlayer);
      attacker != nullptr && attacker->mUser != nullptr && attacker->mUser != this)
    attacker->mUser->SendFloatingText(FloatToString(total, 0), player.GetPosition() + Fpt3(0, 0, kFloatingTextHeight),
                                      Fpt3());
  if (double(player.mHealth) <= kDeathHealth)
    Killed(source, melee);
  else
    PlaySound("Hurt", player.GetPosition(), player.mSpeed);
  // Sent after Killed, so the vitals show the state the hit left behind.
  SendVitals(player.GetVitals());
}

// The fatal hit's texts and statistics. A killer that is gone (a player who left, an NPC no
// longer there) is credited with nothing: the player dies of cause 6 without a text.
void User::Killed(const ObjectRef& source, bool melee)
{
  Player& player = *mPlayer;
  player.Count(melee ? &PlayerStatBlock::mMeleeDeaths : &PlayerStatBlock::mProjectileDeaths);
  if (source.GetKind() == ObjectRef::ePlayer)
  {
    // Counted before the killer is looked up, so the victim's statistic holds even if the killer
    // has left.
    player.Count(&PlayerStatBlock::mPlayerDeaths);
    const Player* killer = source.Get<Player>(ObjectRef::ePlayer);
    User* killerUser = killer != nullptr ? killer->mUser : nullptr;
    if (killerUser == nullptr)
    {
      Die(eOtherDeath);
      return;
    }
    killerUser->mPlayer->Count(&PlayerStatBlock::mPlayerKills);
    killerUser->mPlayer->Count(melee ? &PlayerStatBlock::mMeleeKills : &PlayerStatBlock::mProjectileKills);
    Announce(mName + " was killed by " + killerUser->mName);
    Die(eKilledByPlayer);
  }
  else if (NPC* npc = source.Get<NPC>(ObjectRef::eNPC))
  {
    const NPCData* type = npc->Type();
    Announce(mName + " was killed by a " + (type != nullptr ? type->mName : std::string()));
    player.Count(&PlayerStatBlock::mNPCDeaths);
    Die(eKilledByNPC);
    npc->Feed();
  }
  else if (source.GetKind() == ObjectRef::eNone && !source.IsOrphaned())
  {
    // An empty reference that is not orphaned stands for a fall. An orphaned one once had a source
    // and goes to the last branch instead.
    player.Count(&PlayerStatBlock::mOtherDeaths);
    player.mSpeed = Fpt3();
    Announce(mName + " died from hitting the ground");
    Die(eFall);
  }
  else
    Die(eOtherDeath);
}

void User::Announce(const std::string& text)
{
  LOG_DETAIL(text);
  mManager.SendMessageToAll(text);
}

void User::Die(uint32_t cause)
{
  if (mPlayer == nullptr)
    return;
  // The death scripts run last, when the player is already dead, the trade cancelled and the
  // interaction target cleared.
  mPlayer->Die(cause);
  CancelTrade();
  mInteractionTarget.Clear();
  RunDeathScripts();
}

// Nothing is read from the message; whether the player may return depends only on the server's own
// state.
void User::ReceiveRespawn(PacketData&)
{
  Respawn();
}

void User::Respawn()
{
  if (mPlayer == nullptr)
    return;
  Player& player = *mPlayer;
  // Refuses the living and those whose timer still runs, so a repeated request changes nothing.
  if (player.mAlive || player.mRespawnTimer > kRespawnReady)
  {
    LOG_DETAIL("Respawn of " + mName + " refused: " +
               (player.mAlive ? std::string("alive") : "still " + FloatToString(player.mRespawnTimer, 2) + " s to wait"));
    return;
  }
  player.Revive();
  // The client places the body before it shows the player alive.
  if (std::optional<Fpt3> spawn = player.GetSpawnPosition())
  {
    // Speed is cleared so that the body does not carry its motion from before death to the new
    // place. FindSpawnPosition does the same on its own path and also calls PlacePlayer.
    player.mSpeed = Fpt3();
    player.SetPosition(*spawn);
    PlacePlayer();
  }
  else
    FindSpawnPosition();
  SendLifeState(true);
}

void User::SendLifeState(bool alive)
{
  if (mPlayer == nullptr)
    return;
  // The message carries the full delay of the rules beside the time this player has left.
  float delay = GameRules::Instance().mRespawnTimeDelay;
  Send(PlayerMessages::LifeState(alive, mPlayer->mRespawnTimer, delay, static_cast<uint8_t>(mPlayer->mDeathCause)));
}
