// The server's item operations on object arrays: stacking, removal, inventory ids, saving.

#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/FileSystem/IDGenerator.h"
#include "Shared/Foundation/PacketData.h"

#include "Support/LogCapture.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace
{
// Exercises an object array as the server uses it: adding and removing stacks and single objects,
// saving, loading, moving, and applying recipes. The fixture lends the arrays an ID generator
// through a static setter, so arrays in a test share one pool of inventory ids. Several tests ask
// that pool whether an id is taken, which shows that removed objects give theirs back and that no
// two objects share one. The generator and the scale rule are static state and are reset, so that
// nothing leaks into the next test.
class ObjectArrayItemsTest : public testing::Test
{
protected:
  void SetUp() override { ObjectArray::SetIDGenerator(&mIDs); }
  // The generator is a member of the fixture, so the static pointer to it must be cleared before
  // the fixture is destroyed.
  void TearDown() override { ObjectArray::SetIDGenerator(nullptr); }

  // True when the id is handed out (a second AddID of it fails).
  bool InUse(uint32_t id)
  {
    // AddID succeeds only for a free id. In that case the probe has just taken it and must release
    // it again, or asking would change the answer.
    if (mIDs.AddID(int32_t(id)))
    {
      mIDs.ReleaseID(int32_t(id));
      return false;
    }
    return true;
  }

  static float Count(const ObjectArray& array, uint32_t i) { return array.GetObjectAt(i)->GetAmountFloat(); }

  LogCapture mLog;
  IDGenerator mIDs;
};

const ObjectID kIron(eMaterial, 2);
const ObjectID kBread(eUsableItem, 1);

TEST_F(ObjectArrayItemsTest, StacksMergeAndOtherKindsAppend)
{
  ObjectArray array;
  array.AddInv(kIron, 2.5f);
  array.AddInv(kIron, 5.0f);
  array.AddAmmo(AmmoRef(1, 0), 10);
  array.AddAmmo(AmmoRef(1, 0), 5);
  array.AddAmmo(AmmoRef(1, 1), 3); // another sub-type is another stack
  array.AddWeapon(4, 0.5f, 2);
  // One iron stack, two ammo stacks and two weapons make five. Weapons never merge, as each has
  // its own condition and ammo.
  ASSERT_EQ(array.GetObjectCount(), 5u);
  EXPECT_FLOAT_EQ(Count(array, 0), 7.5f);
  EXPECT_EQ(dynamic_cast<AmmoObject&>(*array.GetObjectAt(1)).mCount, 15u);
  EXPECT_EQ(dynamic_cast<AmmoObject&>(*array.GetObjectAt(2)).mCount, 3u);
  auto& weapon = dynamic_cast<WeaponObject&>(*array.GetObjectAt(3));
  EXPECT_EQ(weapon.mCondition, 0.5f);
  EXPECT_FALSE(weapon.mAmmo.Valid());
  // A set drops repeated values, so its final size of 5 proves that the ids are distinct.
  std::set<uint32_t> ids;
  for (uint32_t i = 0; i < array.GetObjectCount(); ++i)
  {
    EXPECT_TRUE(InUse(array.GetObjectAt(i)->mInvID));
    ids.insert(array.GetObjectAt(i)->mInvID);
  }
  EXPECT_EQ(ids.size(), 5u);
}

TEST_F(ObjectArrayItemsTest, InvalidAddsAreLoggedAndAddNothing)
{
  ObjectArray array;
  array.AddAmmo(AmmoRef(-1, -1), 5);
  array.AddInv(ObjectID(eMaterial, 0xFFFFFFFFu), 1.0f);
  array.AddWeapon(0xFFFFFFFFu, 1.0f, 1);
  array.AddArmor(0xFFFFFFFFu, 1.0f, 1);
  array.AddWorldObjectDetailed(0xFFFFFFFFu, 1.0f, 100.0f);
  array.AddWorldObject(0xFFFFFFFFu, 2);
  EXPECT_EQ(array.GetObjectCount(), 0u);
  for (const char* text : {"AddAmmo tried to add invalid object", "AddInv tried to add invalid object",
                           "AddWeapon tried to add invalid object", "AddArmor tried to add invalid object",
                           ":ObjectArray::AddWorldObjectDetailed:", ":ObjectArray::AddWorldObject:"})
    EXPECT_TRUE(mLog.Contains(text)) << text;
  // Both world object methods log the same text, so the count must be 2; the loop above tells them
  // apart by the method name in the log prefix.
  EXPECT_EQ(mLog.Count("Error: AddWorldObject tried to add invalid object"), 2u) << mLog.Text();
}

TEST_F(ObjectArrayItemsTest, WorldObjectsAreScaledByTheirTypesRuleAndStartWhole)
{
  ObjectArray array;
  array.AddWorldObject(3, 1); // no object types yet: scale 1
  std::vector<uint32_t> asked;
  float next = 0.5f;
  // Each call returns 0.25 more than the last, starting with 0.75. The results 0.75 and 1.0
  // therefore show that the rule is asked once for each object and not once for each call.
  ObjectArray::SetWorldObjectScaleRule([&](uint32_t type) {
    asked.push_back(type);
    return next += 0.25f;
  });
  array.AddWorldObject(7, 2);
  // A count of zero adds nothing and doesn't ask the rule, so only two requests are recorded.
  array.AddWorldObject(7, 0);
  // The rule captures local variables by reference, so it must not stay set after this test.
  ObjectArray::SetWorldObjectScaleRule(nullptr);
  ASSERT_EQ(array.GetObjectCount(), 3u);
  EXPECT_EQ(asked, (std::vector<uint32_t>{7, 7}));
  const float scales[] = {1.0f, 0.75f, 1.0f};
  std::set<uint32_t> ids;
  for (uint32_t i = 0; i < 3; ++i)
  {
    auto& object = dynamic_cast<WorldObject&>(*array.GetObjectAt(i));
    EXPECT_EQ(object.mScale, scales[i]) << i;
    EXPECT_EQ(object.mHealth, 100.0f);
    EXPECT_TRUE(InUse(object.mInvID));
    ids.insert(object.mInvID);
  }
  EXPECT_EQ(ids.size(), 3u);
}

TEST_F(ObjectArrayItemsTest, RemovingBelowAThousandthRemovesTheStackAndFreesItsId)
{
  ObjectArray array;
  array.AddInv(kIron, 1.0f);
  array.AddInv(kBread, 3.0f);
  uint32_t ironID = array.GetObjectAt(0)->mInvID;
  // Leaves 1.0 - 0.9995 = 0.0005, which is below 0.001. Such a remainder counts as an empty stack.
  array.RemoveInv(kIron, 0.9995f);
  ASSERT_EQ(array.GetObjectCount(), 1u);
  EXPECT_EQ(array.GetObjectAt(0)->mTypeID, kBread); // the last object moved into the slot
  EXPECT_FALSE(InUse(ironID));
  array.RemoveInv(kIron, 1.0f); // not there: nothing
  // Removes by inventory id instead of type: 3 - 1 leaves 2.
  array.RemoveInvByID(array.GetObjectAt(0)->mInvID, 1.0f);
  EXPECT_FLOAT_EQ(Count(array, 0), 2.0f);
}

TEST_F(ObjectArrayItemsTest, RemoveWeaponsStopsAtTheCountAndTouchesNothingElse)
{
  ObjectArray array;
  array.AddWeapon(1, 1.0f, 1);
  array.AddWeapon(2, 1.0f, 1);
  array.AddWeapon(1, 1.0f, 2);
  array.AddArmor(1, 1.0f, 1);
  // A count of zero or less removes nothing.
  array.RemoveWeapons(1, 0);
  array.RemoveWeapons(1, -4);
  EXPECT_EQ(array.GetObjectCount(), 5u);
  // Asks for ten, but there are only three of type 1. The armor with the same number 1 must stay,
  // because the kind is part of the type id.
  array.RemoveWeapons(1, 10);
  ASSERT_EQ(array.GetObjectCount(), 2u);
  for (uint32_t i = 0; i < 2; ++i)
    EXPECT_NE(array.GetObjectAt(i)->mTypeID, ObjectID(eWeapon, 1));
  array.RemoveArmor(1, 1);
  ASSERT_EQ(array.GetObjectCount(), 1u);
  EXPECT_EQ(array.GetObjectAt(0)->mTypeID, ObjectID(eWeapon, 2));
}

TEST_F(ObjectArrayItemsTest, RemoveAmmoAtZeroOrBelowRemovesTheStack)
{
  ObjectArray array;
  array.AddAmmo(AmmoRef(0, 0), 10);
  array.RemoveAmmo(AmmoRef(0, 0), 4);
  EXPECT_EQ(Count(array, 0), 6.0f);
  // Taking 60 from 6 removes the stack; the unsigned count must not wrap around to a huge number.
  array.RemoveAmmo(AmmoRef(0, 0), 60);
  EXPECT_EQ(array.GetObjectCount(), 0u);
}

TEST_F(ObjectArrayItemsTest, SavedRecordReadsBackWithEveryField)
{
  ObjectArray array;
  array.AddInv(kIron, 2.5f);
  array.AddWeapon(3, 0.75f, 1);
  dynamic_cast<WeaponObject&>(*array.GetObjectAt(1)).mAmmo = AmmoRef(1, 2);
  dynamic_cast<WeaponObject&>(*array.GetObjectAt(1)).mAmmoCount = 12;
  array.AddArmor(4, 0.5f, 1);
  dynamic_cast<ArmorObject&>(*array.GetObjectAt(2)).mEquipped = true;
  array.AddAmmo(AmmoRef(3, 1), 30);
  array.AddWorldObjectDetailed(9, 1.5f, 40.0f);
  PacketData record;
  array.Save(record);
  // Four bytes come first, then the five objects in array order: 16 for iron, 24 for the weapon,
  // 17 for the armor and 16 each for ammo and world object, 93 in all.
  EXPECT_EQ(record.Size(), 4u + 16 + 24 + 17 + 16 + 16);

  ObjectArray copy;
  // Reading starts at the record's current position, so it must be set back to the start after
  // saving.
  record.mPosition = 0;
  ASSERT_EQ(copy.Load(record), 0);
  ASSERT_EQ(copy.GetObjectCount(), 5u);
  PacketData again;
  copy.Save(again);
  // Saving the copy again and comparing the bytes covers each saved field without naming it.
  EXPECT_EQ(std::vector<uint8_t>(again.mData.begin(), again.mData.end()),
            std::vector<uint8_t>(record.mData.begin(), record.mData.end()));
  EXPECT_EQ(dynamic_cast<WorldObject&>(*copy.GetObjectAt(4)).mHealth, 100.0f); // not carried
  EXPECT_EQ(dynamic_cast<WorldObject&>(*copy.GetObjectAt(4)).mScale, 1.5f);
}

TEST_F(ObjectArrayItemsTest, LoadedIdsAreReservedAndDuplicatesRenumbered)
{
  ObjectArray array;
  array.AddInv(kIron, 1.0f);
  array.AddInv(kBread, 1.0f);
  PacketData record;
  array.Save(record);

  // Both arrays load the same record, so they hold identical ids until ReserveIDs is called.
  ObjectArray first, second;
  record.mPosition = 0;
  ASSERT_EQ(first.Load(record), 0);
  record.mPosition = 0;
  ASSERT_EQ(second.Load(record), 0);
  array.Clear(); // as after a server restart: the generator knows none of them
  // The order decides who keeps the ids. The first array finds them free and claims them; the
  // second finds them taken and gets new ones, which makes four different ids.
  first.ReserveIDs();
  second.ReserveIDs();
  std::set<uint32_t> ids;
  for (ObjectArray* loaded : {&first, &second})
    for (uint32_t i = 0; i < 2; ++i)
    {
      EXPECT_NE(loaded->GetObjectAt(i)->mInvID, 0u);
      EXPECT_TRUE(InUse(loaded->GetObjectAt(i)->mInvID));
      ids.insert(loaded->GetObjectAt(i)->mInvID);
    }
  EXPECT_EQ(ids.size(), 4u);
}

TEST_F(ObjectArrayItemsTest, MoveAllToMergesStacksAndGivesClonesNewIds)
{
  ObjectArray from, to;
  from.AddInv(kIron, 2.0f);
  from.AddArmor(5, 0.25f, 1);
  dynamic_cast<ArmorObject&>(*from.GetObjectAt(1)).mEquipped = true;
  uint32_t armorID = from.GetObjectAt(1)->mInvID;
  to.AddInv(kIron, 1.0f);
  // Iron merges into the existing stack, 2 + 1 = 3. Armor can't merge, so a clone with its own id
  // is added that keeps its condition and equipped state.
  from.MoveAllTo(to);
  EXPECT_EQ(from.GetObjectCount(), 0u);
  ASSERT_EQ(to.GetObjectCount(), 2u);
  EXPECT_FLOAT_EQ(Count(to, 0), 3.0f);
  auto& armor = dynamic_cast<ArmorObject&>(*to.GetObjectAt(1));
  EXPECT_NE(armor.mInvID, armorID);
  EXPECT_TRUE(armor.mEquipped);
  EXPECT_EQ(armor.mCondition, 0.25f);
}

TEST_F(ObjectArrayItemsTest, ReceiptNoticeDecimalsFollowTheAmount)
{
  InventoryObject item(eMaterial);
  item.mTypeID = kIron;
  struct Case
  {
    float mAmount, mTotal;
    const char* mText;
  };
  // The larger the amount, the fewer the decimals: 2.5 shows two, 12 shows one and 150 shows none.
  for (const Case& c : {Case{2.5f, 7.5f, " x 2.50 (Total: 7.50)"}, Case{12.0f, 99.0f, " x 12.0 (Total: 99.0)"},
                        Case{150.0f, 1000.0f, " x 150 (Total: 1000)"}})
  {
    item.mCount = c.mAmount;
    std::string notice = ObjectArray::ReceiptNotice(item, c.mTotal);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(notice.rfind("You have received: ", 0), 0u) << notice;
    EXPECT_NE(notice.find(c.mText), std::string::npos) << notice;
  }
  WeaponObject weapon;
  // A weapon's notice has no amount, only a total. 2.9995 is shown as 3, so the total is rounded
  // and not cut off.
  EXPECT_EQ(ObjectArray::ReceiptNotice(weapon, 2.9995f), "You have received: " + GetObjectName(weapon.mTypeID) + " (Total: 3)");
  AmmoObject ammo;
  ammo.mCount = 30;
  EXPECT_EQ(ObjectArray::ReceiptNotice(ammo, 45.0f), "You have received: " + GetObjectName(ammo.mTypeID) + " x 30 (Total: 45)");
}
} // namespace

#include "Shared/Content/RecipeData.h"

namespace
{
TEST_F(ObjectArrayItemsTest, RecipeOutputsTruncateAmmunitionOverTheProductAndItemsOverTheRuns)
{
  RecipeData recipe;
  InventoryObject plank(eProduct);
  plank.mTypeID = ObjectID(eProduct, 3);
  plank.mCount = 2.0f;
  recipe.mOutputObjects.push_back(plank);
  RecipeBullet bullet;
  bullet.mAmmoID = 1;
  bullet.mSubTypeID = 0;
  bullet.mCount = 3;
  recipe.mOutputBullets.push_back(bullet);
  recipe.mOutputWeapons.push_back(RecipeItem{"knife", 2, 3});
  recipe.mOutputWorldObjects.push_back(RecipeItem{"crate", 6, 2});
  ObjectArray array;
  // With 1.5 runs, planks give 2 x 1.5 = 3 in one stack and bullets 4 in another. Weapons and
  // world objects count whole runs only, so 3 and 2 single objects follow, seven entries in all.
  array.AddRecipeOutputs(recipe, 1.5f);
  ASSERT_EQ(array.GetObjectCount(), 7u);
  EXPECT_FLOAT_EQ(Count(array, 0), 3.0f);
  EXPECT_EQ(Count(array, 1), 4.0f); // 3 x 1.5 = 4.5, truncated
  for (uint32_t i = 2; i < 5; ++i)
    EXPECT_EQ(array.GetObjectAt(i)->mTypeID, ObjectID(eWeapon, 2)); // 3 x int(1.5)
  for (uint32_t i = 5; i < 7; ++i)
    EXPECT_EQ(array.GetObjectAt(i)->mTypeID, ObjectID(eWorldObject, 6)); // 2 x int(1.5)
  // Takes the two world objects out, last one first so that the other keeps its index. The recipe
  // below doesn't have them as inputs.
  array.RemoveAt(6);
  array.RemoveAt(5);

  // Using the outputs as inputs makes the removal ask for the same kinds that were just added.
  recipe.mInputObjects = recipe.mOutputObjects;
  recipe.mInputBullets = recipe.mOutputBullets;
  recipe.mInputWeapons = recipe.mOutputWeapons;
  // Planks go from 3 to 0 and all three weapons go. Bullets are taken for whole runs, 3 x int(1.5)
  // = 3, while 4 were added, so one round is left over.
  array.RemoveRecipeInputs(recipe, 1.5f);
  EXPECT_EQ(array.GetObjectCount(), 1u); // 4 rounds less 3: one left
  EXPECT_EQ(Count(array, 0), 1.0f);
}
} // namespace
