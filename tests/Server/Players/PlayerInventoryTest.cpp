// The player's possessions: stack changes and their messages, single pieces, lookups, removals,
// the item arrays' give and take, and experience.

#include "PlayerFixture.h"

#include "Shared/Protocol/GameMessages.h"
#include "Shared/Protocol/PlayerMessages.h"
#include "Shared/Content/RecipeData.h"

#include <limits>
#include <set>

namespace PlayerInventoryTests
{

namespace
{
using namespace PlayerMessages;
// Ahead of the client packet of that name, which files compiled with this one may see.
using PlayerMessages::eInventory;

// Each test drives the fixture's player through inventory or experience calls, then checks the
// player's own lists and fields together with the messages and log lines the calls left behind.
// mSent keeps collecting while calls are made, and Sent picks messages out of it by id and sub-id,
// so a test that cares only about later traffic clears mSent first. A message is read field by
// field, which makes the order of the Get calls part of what is checked. Tests that also need a
// player without a user detach it last, because their earlier steps rely on that user.
constexpr ObjectID kIron(eMaterial, 3);
constexpr ObjectID kBandage(eUsableItem, 1);
constexpr AmmoRef kNineMm(2, 1);

class PlayerInventoryTest : public PlayerFixture
{
protected:
  // The count and inventory id of each 7/2 message, in order.
  std::vector<std::pair<float, uint32_t>> ItemMessages() const
  {
    std::vector<std::pair<float, uint32_t>> found;
    for (const SentMessage& message : Sent(eInventory, eItem))
    {
      PacketData reader = message.Reader();
      float count = reader.GetFloat();
      // These two fields are read only to move the reader on to the inventory id behind them.
      reader.GetByte();
      reader.GetInt();
      found.emplace_back(count, reader.GetUInt());
    }
    return found;
  }
  // Reads just the leading count of each ammunition message, so that a run of changes can be
  // compared with one list.
  std::vector<uint32_t> AmmoCounts() const
  {
    std::vector<uint32_t> found;
    for (const SentMessage& message : Sent(eInventory, eAmmoItem))
      found.push_back(message.Reader().GetUInt());
    return found;
  }
  // Asks by trying to take the id: AddID succeeds only if the id was free. The probe must then
  // release it at once, or the question itself would leave the id in use.
  bool InUse(uint32_t id)
  {
    if (mUsers->mInventoryIds.AddID(int32_t(id)))
    {
      mUsers->mInventoryIds.ReleaseID(int32_t(id));
      return false;
    }
    return true;
  }
};

TEST_F(PlayerInventoryTest, StacksMergeAndAnAlmostEmptyStackGoes)
{
  mPlayer->ChangeInventory(kIron, 1.0f);
  mPlayer->ChangeInventory(kIron, 2.5f);
  ASSERT_EQ(mPlayer->mItems.size(), 1u);
  uint32_t invID = mPlayer->mItems[0].mInvID;
  EXPECT_NE(invID, 0u);
  EXPECT_TRUE(InUse(invID));
  // The stack holds 1 + 2.5 = 3.5, so this leaves 0.0005. That counts as empty: the stack is
  // erased and its id can be given out again.
  mPlayer->ChangeInventory(kIron, -3.4995f);
  EXPECT_TRUE(mPlayer->mItems.empty());
  EXPECT_FALSE(InUse(invID));
  std::vector<std::pair<float, uint32_t>> messages = ItemMessages();
  // One message for each change, the last one included, and that one carries the tiny remainder
  // instead of a removal.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_FLOAT_EQ(messages[1].first, 3.5f);
  // The tolerance is wide because 3.4995 is not exact as a float; near 3.5 the rounding error is
  // far larger than EXPECT_FLOAT_EQ would allow for a result this small.
  EXPECT_NEAR(messages[2].first, 0.0005f, 1e-6f); // the client drops it on its own
  EXPECT_EQ(messages[2].second, invID);
  EXPECT_TRUE(Sent(eInventory, eItemRemoved).empty());
}

TEST_F(PlayerInventoryTest, TakingFromAMissingStackIsLoggedOnly)
{
  // A negative change may shrink a stack but not create one, so neither list gains an entry and no
  // message goes out.
  mPlayer->ChangeInventory(kIron, -1.0f);
  mPlayer->ChangeAmmo(kNineMm, -10);
  EXPECT_TRUE(mPlayer->mItems.empty());
  EXPECT_TRUE(mPlayer->mAmmoStacks.empty());
  EXPECT_TRUE(mSent.empty());
  EXPECT_TRUE(mLog.Contains("attempted to change non existant resources to negative amount: user7"));
  EXPECT_TRUE(mLog.Contains("attempted to change non existant ammo to negative amount: user7"));
  // The name in the log line comes from the user, so without one the same refusal is logged for an
  // unknown player.
  mUser->DetachPlayer();
  mPlayer->ChangeInventory(kIron, -1.0f);
  EXPECT_TRUE(mLog.Contains("unknown player attempted to change non existant resources to negative amount"));
}

TEST_F(PlayerInventoryTest, ChangesThatAreNotNumbersAreRefused)
{
  mPlayer->ChangeInventory(kIron, 2.0f);
  // These must be stopped before the addition. 2 + NaN is NaN, which compares false with every
  // limit, so such a stack could never be found empty again.
  mPlayer->ChangeInventory(kIron, std::numeric_limits<float>::quiet_NaN());
  mPlayer->ChangeInventory(kIron, std::numeric_limits<float>::infinity());
  ASSERT_EQ(mPlayer->mItems.size(), 1u);
  EXPECT_EQ(mPlayer->mItems[0].mCount, 2.0f);
}

TEST_F(PlayerInventoryTest, AmmunitionNeverGoesBelowZero)
{
  mPlayer->ChangeAmmo(kNineMm, 4);
  mPlayer->ChangeAmmo(AmmoRef(2, 2), 1); // another sub-type is another stack
  EXPECT_EQ(mPlayer->mAmmoStacks.size(), 2u);
  // 4 - 10 stops at 0. The count travels as an unsigned number, so a wrapped result would show up
  // below as a huge value.
  mPlayer->ChangeAmmo(kNineMm, -10);
  EXPECT_EQ(AmmoCounts(), (std::vector<uint32_t>{4, 1, 0}));
  ASSERT_EQ(mPlayer->mAmmoStacks.size(), 1u);
  // The stack that went is the emptied one; the other sub-type keeps its single round.
  EXPECT_EQ(mPlayer->mAmmoStacks[0].GetAmmo(), AmmoRef(2, 2));
}

TEST_F(PlayerInventoryTest, QuantityCountsEveryListAndEachPieceAsOne)
{
  mPlayer->AddWeapon(5, 0.5f);
  mPlayer->AddWeapon(5, 1.0f);
  mPlayer->AddWeapon(6, 1.0f);
  mPlayer->AddArmor(5, true);
  mPlayer->ChangeInventory(kIron, 2.25f);
  // Two weapons of type 5 make 2, whatever their condition (0.5 + 1.0 would be 1.5). The armor
  // shares the number 5 but not the kind, so it is counted apart.
  EXPECT_EQ(mPlayer->GetInventoryQuantity(ObjectID(eWeapon, 5)), 2.0f);
  EXPECT_EQ(mPlayer->GetInventoryQuantity(ObjectID(eArmor, 5)), 1.0f);
  // A stack adds its amount with the fraction kept, unlike the pieces above.
  EXPECT_EQ(mPlayer->GetInventoryQuantity(kIron), 2.25f);
  EXPECT_EQ(mPlayer->GetInventoryQuantity(kBandage), 0.0f);
}

TEST_F(PlayerInventoryTest, PiecesAreSentWithTheirFields)
{
  mPlayer->AddWeapon(5, 0.75f);
  mPlayer->AddArmor(9, true);
  mPlayer->AddWorldObject(4, 1.5f, 80.0f);
  std::vector<SentMessage> weapons = Sent(eInventory, eWeaponItem);
  ASSERT_EQ(weapons.size(), 1u);
  PacketData weapon = weapons[0].Reader();
  EXPECT_EQ(weapon.GetInt(), 5);
  EXPECT_EQ(weapon.GetUInt(), mPlayer->mWeapons[0].mInvID);
  EXPECT_EQ(weapon.GetInt(), -1); // nothing loaded
  EXPECT_EQ(weapon.GetUInt(), 0u);
  EXPECT_EQ(weapon.GetFloat(), 0.75f);
  // at(0) throws when no such message was sent, so the test fails there instead of reading past
  // the end.
  PacketData armor = Sent(eInventory, eArmorItem).at(0).Reader();
  EXPECT_EQ(armor.GetInt(), 9);
  EXPECT_EQ(armor.GetByte(), 1);
  EXPECT_EQ(armor.GetUInt(), mPlayer->mArmorPieces[0].mInvID);
  // AddArmor is given no condition, and the piece starts at 1.
  EXPECT_EQ(armor.GetFloat(), 1.0f);
  PacketData object = Sent(eInventory, eWorldObjectItem).at(0).Reader();
  EXPECT_EQ(object.GetInt(), 4);
  // The scale comes before the inventory id here, while weapons and armor send their id ahead of
  // the condition.
  EXPECT_EQ(object.GetFloat(), 1.5f);
  EXPECT_EQ(object.GetUInt(), mPlayer->mWorldObjects[0].mInvID);
}

TEST_F(PlayerInventoryTest, RemovalAnnouncesFirstAndGivesTheIdBack)
{
  mPlayer->AddWeapon(5, 1.0f);
  // Copied now, because the weapon is gone from the list after the removal.
  uint32_t invID = mPlayer->mWeapons[0].mInvID;
  ASSERT_NE(mPlayer->FindObjectById(invID), nullptr);
  mPlayer->RemoveObject(invID);
  EXPECT_TRUE(mPlayer->mWeapons.empty());
  EXPECT_FALSE(InUse(invID));
  // The message goes out before the lookup, so removing the same id again announces it a second
  // time, although nothing is found and the failure is logged.
  mPlayer->RemoveObject(invID);
  std::vector<SentMessage> removed = Sent(eInventory, eItemRemoved);
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[1].Reader().GetUInt(), invID);
  EXPECT_TRUE(mLog.Contains("Could not find object to remove: " + std::to_string(invID)));
}

TEST_F(PlayerInventoryTest, AddedObjectsTakeNewIdsAndArmorComesOff)
{
  ArmorObject armor;
  armor.mTypeID.mID = 2;
  // An id from elsewhere, which the player must not adopt: it was never drawn from the pool and
  // might belong to another object.
  armor.mInvID = 12345;
  armor.mEquipped = true;
  armor.mCondition = 0.25f;
  mPlayer->AddObject(armor);
  InventoryObject iron(eMaterial);
  iron.mTypeID = kIron;
  iron.mCount = 3.0f;
  mPlayer->AddObject(iron);
  AmmoObject rounds;
  // An ammunition object carries type and sub-type packed into one number. FindAmmo with the plain
  // reference must still reach the stack made from it.
  rounds.mTypeID.mID = kNineMm.Packed();
  rounds.mCount = 30;
  mPlayer->AddObject(rounds);
  ASSERT_EQ(mPlayer->mArmorPieces.size(), 1u);
  EXPECT_NE(mPlayer->mArmorPieces[0].mInvID, 12345u);
  EXPECT_FALSE(mPlayer->mArmorPieces[0].mEquipped);
  // Condition travels with the piece, while the id and the equipped flag do not.
  EXPECT_EQ(mPlayer->mArmorPieces[0].mCondition, 0.25f);
  EXPECT_EQ(mPlayer->GetInventoryQuantity(kIron), 3.0f);
  ASSERT_NE(mPlayer->FindAmmo(kNineMm), nullptr);
  EXPECT_EQ(mPlayer->FindAmmo(kNineMm)->mCount, 30u);
}

TEST_F(PlayerInventoryTest, TakeNeverHandsOutMoreThanIsHeld)
{
  mPlayer->ChangeInventory(kIron, 2.0f);
  mPlayer->ChangeAmmo(kNineMm, 4);
  mPlayer->AddWeapon(5, 0.5f);
  ObjectArray taken;
  // Each request exceeds what is there: 5 of 2 iron gives 2, 10 of 4 rounds gives 4, and 3 weapons
  // of 1 gives 1.
  taken.TakeInvFromPlayer(*mPlayer, kIron, 5.0f);
  taken.TakeAmmoFromPlayer(*mPlayer, kNineMm, 10);
  taken.TakeWeaponsFromPlayer(*mPlayer, 5, 3);
  taken.TakeInvFromPlayer(*mPlayer, kIron, 1.0f); // nothing left
  // The fourth call adds no empty object, so the array stays at three, in the order of the calls.
  ASSERT_EQ(taken.GetObjectCount(), 3u);
  EXPECT_EQ(taken.GetObjectAt(0)->GetAmountFloat(), 2.0f);
  EXPECT_EQ(taken.GetObjectAt(1)->GetAmountInt(), 4);
  // The cast holds because index 2 was filled by the weapon call.
  EXPECT_EQ(static_cast<WeaponObject*>(taken.GetObjectAt(2))->mCondition, 0.5f);
  // What enters the array has left the player; otherwise the goods would exist twice.
  EXPECT_EQ(mPlayer->GetInventoryQuantity(kIron), 0.0f);
  EXPECT_EQ(mPlayer->FindAmmo(kNineMm), nullptr);
  EXPECT_TRUE(mPlayer->mWeapons.empty());
}

TEST_F(PlayerInventoryTest, TakeRefusesAmountsThatAreNotAboveZero)
{
  mPlayer->ChangeInventory(kIron, 2.0f);
  mPlayer->ChangeAmmo(kNineMm, 4);
  ObjectArray taken;
  // NaN is neither above zero nor at or below it, so a check that only rejects amounts of zero or
  // less would let it through.
  for (float amount : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    taken.TakeInvFromPlayer(*mPlayer, kIron, amount);
  // A negative take must not turn into a gift: subtracting -5 would raise the stack from 4 to 9.
  taken.TakeAmmoFromPlayer(*mPlayer, kNineMm, -5);
  taken.TakeArmorFromPlayer(*mPlayer, 1, -1);
  EXPECT_EQ(taken.GetObjectCount(), 0u);
  EXPECT_EQ(mPlayer->GetInventoryQuantity(kIron), 2.0f);
  EXPECT_EQ(mPlayer->FindAmmo(kNineMm)->mCount, 4u);
}

TEST_F(PlayerInventoryTest, GivenObjectsArriveWithTheReceiptNotice)
{
  ObjectArray array;
  array.AddInv(kIron, 2.5f);
  array.AddAmmo(kNineMm, 12);
  // Iron already held makes the total in the notice differ from the amount received.
  mPlayer->ChangeInventory(kIron, 1.0f);
  mSent.clear();
  array.GiveAllToUser(*mPlayer, true);
  EXPECT_EQ(array.GetObjectCount(), 2u); // the caller clears
  EXPECT_EQ(mPlayer->GetInventoryQuantity(kIron), 3.5f);
  EXPECT_EQ(mPlayer->FindAmmo(kNineMm)->mCount, 12u);
  std::vector<std::string> texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  // Both numbers are printed with two decimals: 2.5 received, and 1 + 2.5 = 3.5 held.
  EXPECT_EQ(texts[0], "You have received: Invalid Object x 2.50 (Total: 3.50)");
  // The array still holds its objects, so the player's stack needs its own id; a shared one would
  // stand for two objects.
  EXPECT_NE(mPlayer->FindAmmo(kNineMm)->mInvID, array.GetObjectAt(1)->mInvID);
}

TEST_F(PlayerInventoryTest, RecipeInputsLeaveTheRequiredToolOnce)
{
  RecipeData recipe;
  InventoryObject input(eMaterial);
  input.mTypeID = kIron;
  // Iron is both the input and the required tool here, so the two demands overlap.
  input.mCount = 2.0f;
  recipe.mInputObjects.push_back(input);
  InventoryObject tool(eMaterial);
  tool.mTypeID = kIron;
  tool.mCount = 1.0f;
  recipe.mRequiredObjects.push_back(tool);
  mPlayer->ChangeInventory(kIron, 10.0f);
  ObjectArray inputs;
  inputs.TakeRecipeInputs(*mPlayer, recipe, 3.0f);
  // The tool once (1), then 3 x 2 less the 1 the tool already took.
  ASSERT_EQ(inputs.GetObjectCount(), 2u);
  EXPECT_EQ(inputs.GetObjectAt(0)->GetAmountFloat(), 1.0f);
  EXPECT_EQ(inputs.GetObjectAt(1)->GetAmountFloat(), 5.0f);
  // Six pieces leave the player, not seven, because the tool counts towards the 3 x 2 inputs: 10 -
  // 6 = 4.
  EXPECT_EQ(mPlayer->GetInventoryQuantity(kIron), 4.0f);
}

TEST_F(PlayerInventoryTest, InventoryIsSentInOrderAtGameStart)
{
  // The lists are filled in the reverse of the order expected below, so that order cannot come
  // from the order of adding.
  mPlayer->ChangeInventory(kIron, 1.0f);
  mPlayer->ChangeAmmo(kNineMm, 3);
  mPlayer->AddArmor(1, false);
  mPlayer->AddWeapon(2, 1.0f);
  // The selection is kept as an inventory id, not as a weapon type. The last message sends this
  // id, while GetEquippedWeaponType follows it to the weapon and returns type 2.
  mPlayer->mSelectedWeapon = mPlayer->mWeapons[0].mInvID;
  mSent.clear();
  mPlayer->SendInventory();
  std::vector<std::pair<uint8_t, uint8_t>> order;
  for (const SentMessage& message : mSent)
    order.emplace_back(message.Id(), message.Sub());
  EXPECT_EQ(order, (std::vector<std::pair<uint8_t, uint8_t>>{
                       {eInventory, eWeaponItem}, {eInventory, eArmorItem}, {eInventory, eAmmoItem},
                       {eInventory, eItem}, {UserMessages::eQuestEvents, GameMessages::eQuestList},
                       {ePlayerStatus, eSpawnPoint}, {ePlayerStatus, eSelectedWeapon}}));
  EXPECT_EQ(mSent.back().Reader().GetUInt(), mPlayer->mWeapons[0].mInvID);
  EXPECT_EQ(mPlayer->GetEquippedWeaponType(), 2);
}

TEST_F(PlayerInventoryTest, ClearingTheInventoryGivesEveryIdBack)
{
  mPlayer->ChangeInventory(kIron, 1.0f);
  mPlayer->AddWeapon(2, 1.0f);
  // Noted before the call, since the lists can no longer tell them afterwards.
  std::vector<uint32_t> ids{mPlayer->mItems[0].mInvID, mPlayer->mWeapons[0].mInvID};
  mPlayer->ClearInventory();
  for (uint32_t id : ids)
    EXPECT_FALSE(InUse(id));
}

// One row of the experience table: the starting state, the change applied, and the state and texts
// expected after it.
struct ExperienceCase
{
  const char* mName;
  uint32_t mLevel;
  float mExperience;
  float mAmount;
  uint32_t mLevelAfter;
  float mExperienceAfter;
  std::vector<std::string> mTexts;
};

TEST_F(PlayerInventoryTest, ExperienceMovesLevelsAndSaysSo)
{
  // Going up costs 321, 689 and 1108 for levels 1 to 3, and experience counts from the start of
  // the current level. A gain of 2119 thus passes 2118 and leaves 1 at level 3. A loss pays back
  // the same way: 100 + 1108 + 689 + 321 - 2000 = 218 at level 0. Below level 0 the loss is cut to
  // what was there, so 30 - 50 reports 30 lost.
  const ExperienceCase cases[] = {
      {"one level gained", 0, 0, 321.25f, 1, 0.25f,
       {"You have gained 321 EXP!", "Level gained! You are now level 1"}},
      {"reaching the requirement is not enough", 0, 0, 321, 0, 321, {"You have gained 321 EXP!"}},
      {"no level below 0", 0, 30, -50, 0, 0, {"You have lost 30 EXP!"}},
      {"nothing is a loss of 0", 4, 10, 0, 4, 10, {"You have lost 0 EXP!"}},
      {"three levels lost", 3, 100, -2000, 0, 218, {"You have lost 2000 EXP!", "3 levels lost! You are now level 0"}},
      {"one level lost", 2, 0, -1, 1, 688, {"You have lost 1 EXP!", "Level lost! You are now level 1"}},
      {"several levels gained", 0, 0, 2119, 3, 1, {"You have gained 2119 EXP!", "3 levels gained! You are now level 3"}},
  };
  for (const ExperienceCase& c : cases)
  {
    SCOPED_TRACE(c.mName);
    // All rows share one player, so messages, level and experience are set anew each time.
    mSent.clear();
    mPlayer->mLevel = c.mLevel;
    mPlayer->mExperience = c.mExperience;
    mPlayer->ChangeExperience(c.mAmount, true);
    EXPECT_EQ(mPlayer->mLevel, c.mLevelAfter);
    EXPECT_FLOAT_EQ(mPlayer->mExperience, c.mExperienceAfter);
    EXPECT_EQ(Texts(), c.mTexts);
    std::vector<SentMessage> experience = Sent(1, 8);
    // However many levels are crossed, the result is sent once, with the final experience and
    // level.
    ASSERT_EQ(experience.size(), 1u);
    PacketData reader = experience[0].Reader();
    EXPECT_FLOAT_EQ(reader.GetFloat(), c.mExperienceAfter);
    EXPECT_EQ(reader.GetUInt(), c.mLevelAfter);
  }
}

TEST_F(PlayerInventoryTest, LevelRequirementsAreWholeNumbers)
{
  // The floats are compared exactly, so a requirement with any fraction left in it would fail.
  const std::pair<uint32_t, float> requirements[] = {{1, 321}, {2, 689}, {3, 1108}, {5, 2121}, {10, 6000}, {20, 24000}};
  for (auto [level, requirement] : requirements)
    EXPECT_EQ(Player::LevelRequirement(level), requirement) << level;
  // The next level is the one asked about: at level 1 the answer is the requirement of level 2.
  mPlayer->mLevel = 1;
  EXPECT_EQ(mPlayer->GetExpForNextLevel(), 689.0f);
}

TEST_F(PlayerInventoryTest, LevelTextsDoNotNeedNoticeAndBadAmountsAreRefused)
{
  // 400 - 321 = 79 at level 1. Passing false silences the text about the gain but not the one
  // about the level.
  mPlayer->ChangeExperience(400, false);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Level gained! You are now level 1"});
  // Once stored, a NaN would survive every later sum, so level and experience must stay as they
  // were.
  mPlayer->ChangeExperience(std::numeric_limits<float>::quiet_NaN(), true);
  EXPECT_EQ(mPlayer->mLevel, 1u);
  EXPECT_FLOAT_EQ(mPlayer->mExperience, 79.0f);
}

TEST_F(PlayerInventoryTest, KillsAreToldCountedAndEarnExperience)
{
  mPlayer->KillAction("Wolf", 50.0f, true);
  mPlayer->KillAction("Wolf", 50.0f, false);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"user7 killed a Wolf", "user7 killed a Wolf"}));
  // Two kills at 50 stay below the 321 of level 1, so no level text joins the kill texts.
  EXPECT_EQ(mPlayer->mExperience, 100.0f);
  EXPECT_EQ(mPlayer->mLifetimeStats.mNPCKills, 2);
  // The last argument picks the counter: true counts as melee, false as projectile, and both add
  // to the NPC kills.
  EXPECT_EQ(mPlayer->mRoundStats.mMeleeKills, 1);
  EXPECT_EQ(mPlayer->mRoundStats.mProjectileKills, 1);
  mUser->DetachPlayer();
  // Without a user the kill is not counted.
  mPlayer->KillAction("Wolf", 50.0f, true);
  EXPECT_EQ(mPlayer->mLifetimeStats.mNPCKills, 2);
}
} // namespace

namespace
{
TEST_F(PlayerInventoryTest, StatisticsGoToTheUserWithEveryPlayersBlocks)
{
  mPlayer->Count(&PlayerStatBlock::mNPCKills, 2);
  // Ending the round moves its counters to the last round and starts an empty one. The 2 kills
  // therefore show in the last round and the 5 bullets in the current one, while the lifetime
  // block has both.
  mPlayer->EndRound();
  mPlayer->Count(&PlayerStatBlock::mBulletsFired, 5);
  mPlayer->SendPlayerStats();
  std::vector<SentMessage> stats = Sent(13, 1);
  ASSERT_EQ(stats.size(), 1u);
  PacketData reader = stats[0].Reader();
  // The message holds the number of players, then for each one the name and four blocks of 64
  // bytes.
  EXPECT_EQ(reader.GetUInt(), 1u);
  EXPECT_EQ(reader.GetString(), "user7");
  UserMessages::StatsBlock blocks[4]{};
  for (UserMessages::StatsBlock& block : blocks)
    EXPECT_EQ(reader.GetBytes(block.data(), 64), 0);
  EXPECT_EQ(reader.Remaining(), 0u);
  EXPECT_EQ(PlayerStatBlock::FromBytes(blocks[0]).mNPCKills, 2);      // lifetime
  EXPECT_EQ(PlayerStatBlock::FromBytes(blocks[1]).mBulletsFired, 5);  // this round
  EXPECT_EQ(PlayerStatBlock::FromBytes(blocks[2]).mNPCKills, 2);      // last round
  EXPECT_EQ(PlayerStatBlock::FromBytes(blocks[3]).mBulletsFired, 5);  // own lifetime
  mUser->DetachPlayer();
  // Set by hand, this link runs one way only: the player knows the user, but the user has no
  // player to report on.
  mPlayer->mUser = mUser; // a user in the game without its player
  mSent.clear();
  mPlayer->SendPlayerStats();
  EXPECT_TRUE(Sent(13, 1).empty());
  EXPECT_TRUE(mLog.Contains("User without player"));
  // The one-sided link is undone before the fixture is torn down.
  mPlayer->mUser = nullptr;
}
} // namespace

} // namespace PlayerInventoryTests
