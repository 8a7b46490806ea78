// The player record of the users save section: round trip, content that has gone, damage.

#include "PlayerFixture.h"

#include "Shared/Content/SavedItemIDs.h"

#include <cstring>
#include <set>

namespace PlayerRecordTests
{

namespace
{
// The tests turn a player into bytes with WriteRecord and hand them to Player::ReadRecord, which
// returns a new player or null. One path leaves the bytes whole and compares fields, ids and a
// second writing; the others translate content away, cut the record short or overwrite single
// fields. Inventory ids come from a pool shared by all players, so it matters whether the saved
// player still holds its ids at the time of reading: if it does, the loaded one has to get
// different ids.
constexpr ObjectID kIron(eMaterial, 3);
constexpr ObjectID kBandage(eUsableItem, 1);
constexpr AmmoRef kNineMm(2, 1);

class PlayerRecordTest : public PlayerFixture
{
protected:
  // A player with something in every part of the record.
  void Fill(Player& player)
  {
    // The fractions used here are exact in binary, so the tests can compare the floats with
    // EXPECT_EQ.
    player.mHealth = 42.5f;
    player.SetPosition(Fpt3(1, -2, 3.5f));
    player.mYaw = 0.75f;
    player.mExperience = 12.0f;
    player.mLevel = 3;
    player.ChangeInventory(kIron, 2.5f);
    player.ChangeInventory(kBandage, 1.0f);
    player.ChangeAmmo(kNineMm, 17);
    player.AddWeapon(4, 0.5f);
    player.mWeapons[0].mAmmo = kNineMm;
    player.mWeapons[0].mAmmoCount = 6;
    // The selection is an inventory id, which exists only once AddWeapon has run.
    player.mSelectedWeapon = player.mWeapons[0].mInvID;
    player.AddArmor(2, true);
    player.mArmorPieces[0].mCondition = 0.25f;
    player.AddWorldObject(5, 1.5f, 100.0f);
    player.mEffects.push_back(ActiveEffect{1, {2.0f, 0.5f}});
    player.mHotkeys = {HotkeySlot{true, 4}, HotkeySlot{false, -1}};
    player.mFactionStanding = {0.5f, -1.0f};
    player.mCraftRecipe = 2;
    player.mCraftProgress = 0.25f;
    player.mCraftAmount = 1.5f;
    // This iron belongs to the crafting job and is separate from the 2.5 in the inventory.
    player.mCraftInputs.AddInv(kIron, 3.0f);
    player.Count(&PlayerStatBlock::mNPCKills, 3);
    player.mLastRoundStats.mBulletsFired = 9;
  }
  PacketData Write(const Player& player, int32_t party = 11)
  {
    PacketData record;
    player.WriteRecord(record, party);
    // Writing leaves the position at the end, so it is set back for the reader to start at the
    // first byte.
    record.mPosition = 0;
    return record;
  }
  // Gathers the ids of all five lists. A set drops duplicates, so its size also tells whether two
  // pieces share an id.
  std::set<uint32_t> InventoryIDs(const Player& player)
  {
    std::set<uint32_t> ids;
    for (const InventoryObject& item : player.mItems)
      ids.insert(item.mInvID);
    for (const AmmoObject& ammo : player.mAmmoStacks)
      ids.insert(ammo.mInvID);
    for (const WeaponObject& weapon : player.mWeapons)
      ids.insert(weapon.mInvID);
    for (const ArmorObject& armor : player.mArmorPieces)
      ids.insert(armor.mInvID);
    for (const WorldObject& object : player.mWorldObjects)
      ids.insert(object.mInvID);
    return ids;
  }
};

TEST_F(PlayerRecordTest, RecordReadsBackToTheSameBytes)
{
  Player saved(9, 2);
  Fill(saved);
  PacketData record = Write(saved);
  // The ids are in use by `saved`; a fresh server would have none in use.
  std::set<uint32_t> ids = InventoryIDs(saved);
  // Clearing must follow both the writing and the noting of the ids, because it empties the lists
  // they come from.
  saved.ClearInventory();
  int32_t party = 0;
  std::unique_ptr<Player> loaded = Player::ReadRecord(record, {}, party);
  ASSERT_NE(loaded, nullptr);
  // Nothing may be left over, or the next record in a longer section would be read from the wrong
  // place.
  EXPECT_EQ(record.Remaining(), 0u);
  EXPECT_EQ(party, 11);
  EXPECT_EQ(loaded->mAccountId, 9);
  EXPECT_EQ(loaded->mAvatar, 2);
  EXPECT_EQ(loaded->GetPosition(), Fpt3(1, -2, 3.5f));
  EXPECT_EQ(loaded->mLastModelView.mPos, Fpt3(1, -2, 3.5f));
  EXPECT_EQ(loaded->mHealth, 42.5f);
  EXPECT_EQ(loaded->mLevel, 3u);
  // With the pool free again, the loaded player gets exactly the ids it was saved with.
  EXPECT_EQ(InventoryIDs(*loaded), ids);
  EXPECT_EQ(loaded->mWeapons[0].mAmmo, kNineMm);
  EXPECT_EQ(loaded->mWeapons[0].mAmmoCount, 6u);
  EXPECT_EQ(loaded->mArmorPieces[0].mCondition, 0.25f);
  EXPECT_TRUE(loaded->mArmorPieces[0].mEquipped);
  EXPECT_EQ(loaded->mWorldObjects[0].mScale, 1.5f);
  EXPECT_EQ(loaded->mWorldObjects[0].mHealth, 100.0f);
  EXPECT_EQ(loaded->mCraftRecipe, 2);
  EXPECT_EQ(loaded->mCraftInputs.GetObjectCount(), 1u);
  EXPECT_EQ(loaded->mLifetimeStats.mNPCKills, 3);
  EXPECT_EQ(loaded->mLastRoundStats.mBulletsFired, 9);
  // Comparing a second writing byte for byte also covers the fields not checked one by one above.
  PacketData again = Write(*loaded);
  EXPECT_EQ(again.mData, record.mData);
}

TEST_F(PlayerRecordTest, LoadedIdsAreNeverShared)
{
  Player saved(9, 2);
  Fill(saved);
  PacketData record = Write(saved); // `saved` keeps its ids: every loaded id is taken
  int32_t party = 0;
  std::unique_ptr<Player> loaded = Player::ReadRecord(record, {}, party);
  ASSERT_NE(loaded, nullptr);
  std::set<uint32_t> savedIDs = InventoryIDs(saved);
  for (uint32_t id : InventoryIDs(*loaded))
    EXPECT_EQ(savedIDs.count(id), 0u) << id;
  // Equal sizes show that no piece was lost and that no new id was given out twice.
  EXPECT_EQ(InventoryIDs(*loaded).size(), savedIDs.size());
}

TEST_F(PlayerRecordTest, ContentThatHasGoneIsDroppedAndTheRestLoads)
{
  Player saved(9, 2);
  Fill(saved);
  PacketData record = Write(saved);
  saved.ClearInventory();
  // Usable items and world objects were removed by a mod; the recipe too.
  struct RemovedContent : SavedItemIDs
  {
    // An empty ObjectID means that the content is gone; all other kinds keep their stored id.
    ObjectID TranslateID(ObjectID stored) const override
    {
      return stored.mType == eUsableItem || stored.mType == eWorldObject ? ObjectID() : stored;
    }
    std::string GetSavedName(ObjectID) const override { return "Removed"; }
  } removed;
  Player::RecordTranslation translation;
  translation.mItems = &removed;
  // Reports every recipe as gone, whatever its stored number.
  translation.mRecipes = [](uint32_t) { return -1; };
  int32_t party = 0;
  std::unique_ptr<Player> loaded = Player::ReadRecord(record, translation, party);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->FindInventoryObject(kBandage), nullptr);
  EXPECT_TRUE(loaded->mWorldObjects.empty());
  EXPECT_TRUE(loaded->mEffects.empty());
  EXPECT_EQ(loaded->mArmorPieces.size(), 1u);
  // Both slots stay, so the remaining hotkeys do not move to other positions.
  EXPECT_EQ(loaded->mHotkeys.size(), 2u);
  EXPECT_EQ(loaded->mFactionStanding, (std::vector<float>{0.5f, -1.0f}));
  // The job is gone; its inputs are back in the inventory.
  EXPECT_EQ(loaded->mCraftRecipe, -1);
  EXPECT_EQ(loaded->mCraftInputs.GetObjectCount(), 0u);
  // 2.5 already held plus the 3 returned from the job.
  EXPECT_EQ(loaded->GetInventoryQuantity(kIron), 5.5f);
  EXPECT_EQ(loaded->mLifetimeStats.mNPCKills, 3);
}

TEST_F(PlayerRecordTest, EveryCutRecordIsRefused)
{
  Player saved(9, 2);
  Fill(saved);
  PacketData record = Write(saved);
  // Runs from no bytes up to one short of the full record; the full length is left out because it
  // is valid. Wherever the cut falls, the result must be null and the packet marked bad, not a
  // player with missing fields.
  for (uint32_t size = 0; size < record.Size(); ++size)
  {
    PacketData cut(record.mData.data(), size);
    int32_t party = 0;
    EXPECT_EQ(Player::ReadRecord(cut, {}, party), nullptr) << size;
    EXPECT_TRUE(cut.IsBad());
  }
}

TEST_F(PlayerRecordTest, DamagedFieldsAreRefused)
{
  Player saved(9, 2);
  // A single item instead of Fill keeps the offsets below easy to work out.
  saved.ChangeInventory(kIron, 1.0f);
  PacketData record = Write(saved);
  // Offsets: 45 bytes of fixed fields, the item count, then the first item's length and type.
  constexpr size_t kFirstItemLength = 45 + 4;
  const std::pair<size_t, int32_t> damage[] = {
      {45, 1000000},                  // more items than bytes
      {kFirstItemLength, 24},         // a material record with a weapon's length
      {kFirstItemLength + 4, 9},      // no such kind
  };
  for (auto [offset, value] : damage)
  {
    // A fresh copy for each row, so that one case of damage cannot hide another.
    PacketData damaged(record.mData.data(), record.Size());
    // Offsets such as 45 are not aligned for an int32, so the value is copied in bytewise.
    std::memcpy(damaged.mData.data() + offset, &value, sizeof(value));
    int32_t party = 0;
    EXPECT_EQ(Player::ReadRecord(damaged, {}, party), nullptr) << offset;
  }
  // Three open exchanges cannot be: the count is the int32 before the carried flag.
  PacketData exchanges(record.mData.data(), record.Size());
  int32_t three = 3;
  // The flag is the last byte and the count takes the four before it, hence 5 back from the end.
  std::memcpy(exchanges.mData.data() + exchanges.Size() - 5, &three, sizeof(three));
  int32_t party = 0;
  EXPECT_EQ(Player::ReadRecord(exchanges, {}, party), nullptr);
}
} // namespace

} // namespace PlayerRecordTests
