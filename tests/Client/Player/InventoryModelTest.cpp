// The inventory model's numbers: craftable amounts, weapon cycling, the carried weight and the
// armour's resistance as it wears.
#include "Client/Player/Inventory.h"
#include "Shared/Content/AmmoData.h"
#include "Shared/Content/AmmoSubType.h"
#include "Shared/Content/ArmorData.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/RecipeData.h"
#include "Shared/Content/UsableItemData.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"

#include <gtest/gtest.h>

namespace
{
// Neither material is registered with mMaterials; the craftable amount is worked out from the
// carried and needed counts alone.
constexpr ObjectID kOre{eMaterial, 0};
constexpr ObjectID kTool{eMaterial, 1};

// The object's kind goes in twice, through the constructor and within the type id, and the two
// have to agree. The inventory id keeps its default.
InventoryObject Item(ObjectID id, float count)
{
  InventoryObject item(ObjectType(id.mType));
  item.mTypeID = id;
  item.mCount = count;
  return item;
}

WeaponObject Weapon(uint32_t type, uint32_t invID, float condition)
{
  WeaponObject weapon;
  weapon.mTypeID.mID = type;
  weapon.mInvID = invID;
  weapon.mCondition = condition;
  return weapon;
}

// The fixture fills the global content managers with a few items of round numbers, so that the
// expected sums can be checked by hand. Items are received through the inventory's own Receive
// methods, as in play, and the results are read from its compute methods.
class InventoryModelTest : public testing::Test
{
protected:
  InventoryModelTest()
  {
    gWeapons = &mWeapons;
    gArmors = &mArmors;
    gMaterials = &mMaterials;
    // Weapon type 0 weighs 5 and type 1 weighs 3; both have an encumbrance of 2 that counts only
    // while the weapon is selected.
    for (float weight : {5.0f, 3.0f})
    {
      auto* weapon = new WeaponData();
      weapon->mWeight = weight;
      weapon->mEncumbrence = 2.0f;
      mWeapons.AddWeapon(weapon);
    }
    auto* ammo = new AmmoData();
    ammo->mPowderWeight = 0.01f;
    ammo->mBulletWeight = 0.02f;
    ammo->mCaseWeight = 0.005f;
    mWeapons.AddAmmo(ammo);
    // The sub type's numbers multiply the ammunition's powder and bullet weights; the case weight
    // is added as it is.
    auto* sub = new AmmoSubType();
    sub->mPowderWeight = 1.0f;
    sub->mBulletWeight = 2.0f;
    mWeapons.AddAmmoSubType(sub);
    auto* vest = new ArmorData();
    vest->mWeight = 4.0f;
    vest->mEncumbrance = 1.5f;
    vest->mBluntResistance = 10.0f;
    vest->mPiercingResistance = 20.0f;
    vest->mSlot = ArmorData::eHead;
    mArmors.AddArmor(vest);
    auto* ration = new UsableItemData();
    ration->mWeight = 0.5f;
    mMaterials.AddUsableItem(ration);
  }
  ~InventoryModelTest() override
  {
    gWeapons = nullptr;
    gArmors = nullptr;
    gMaterials = nullptr;
  }

  // Returns the inventory's own piece, so a test can change its condition in place. Take the
  // reference from the last call, as receiving another piece may move the stored ones.
  ArmorObject& Wear(float condition, bool equipped = true)
  {
    ArmorObject armor;
    armor.mTypeID.mID = 0;
    // Counting from the pieces already held gives 100, 101 and so on, so two vests of the same
    // type stay separate objects.
    armor.mInvID = uint32_t(100 + mInventory.mArmorPieces.size());
    armor.mEquipped = equipped;
    armor.mCondition = condition;
    mInventory.ReceiveArmor(armor);
    return mInventory.mArmorPieces.back();
  }

  WeaponManager mWeapons;
  ArmorManager mArmors;
  MaterialManager mMaterials;
  Inventory mInventory;
};

struct CraftCase
{
  const char* mName;
  float mHeldOre;
  float mNeededOre;    // 0: no input
  float mHeldTool;
  float mNeededTool;   // 0: nothing required
  uint32_t mRounds;    // carried
  uint32_t mRoundsNeeded; // 0: no ammunition input
  bool mIntegral;
  float mAmount;
};

class CraftableTest : public InventoryModelTest, public testing::WithParamInterface<CraftCase>
{
};

TEST_P(CraftableTest, AmountFromWhatIsCarried)
{
  const CraftCase& c = GetParam();
  if (c.mHeldOre > 0)
    mInventory.ReceiveItem(Item(kOre, c.mHeldOre));
  if (c.mHeldTool > 0)
    mInventory.ReceiveItem(Item(kTool, c.mHeldTool));
  if (c.mRounds > 0)
  {
    AmmoObject rounds;
    // The carried rounds name ammunition and sub type packed into one id, while the recipe below
    // names them in two fields; both must mean the pair 0, 0 for the rounds to count.
    rounds.mTypeID.mID = AmmoRef(0, 0).Packed();
    rounds.mCount = c.mRounds;
    mInventory.ReceiveAmmo(rounds);
  }
  RecipeData recipe;
  if (c.mNeededOre > 0)
    recipe.mInputObjects.push_back(Item(kOre, c.mNeededOre));
  if (c.mNeededTool > 0)
    recipe.mRequiredObjects.push_back(Item(kTool, c.mNeededTool));
  if (c.mRoundsNeeded > 0)
  {
    RecipeBullet bullet;
    bullet.mAmmoID = 0;
    bullet.mSubTypeID = 0;
    bullet.mCount = c.mRoundsNeeded;
    recipe.mInputBullets.push_back(bullet);
  }
  recipe.mIsIntegralRecipe = c.mIntegral;
  // The tolerance covers expected values written with four decimals: 2.5 / 3 is 0.83333, about
  // 0.00003 away from 0.8333.
  EXPECT_NEAR(mInventory.ComputeCraftableAmount(recipe), c.mAmount, 1e-4f) << c.mName;
}

// An input limits the amount by held over needed: 2.5 of 3 gives 0.8333, or 0 when the recipe is
// integral. Rounds go down to whole crafts even without that flag, so 7 for 2 gives 3 and not 3.5.
// A required tool is only a gate: 0.999995 of 1 passes and leaves 10 / 1 = 10, while 0.9999 gives
// 0. With no demands at all the amount is 1.
INSTANTIATE_TEST_SUITE_P(
  Cases, CraftableTest,
  testing::Values(CraftCase{"nothing to take", 0, 0, 0, 0, 0, 0, false, 1.0f},
                  CraftCase{"2.5 of 3", 2.5f, 3, 0, 0, 0, 0, false, 0.8333f},
                  CraftCase{"2.5 of 3 integral", 2.5f, 3, 0, 0, 0, 0, true, 0.0f},
                  CraftCase{"tool a hair short passes", 10, 1, 0.999995f, 1, 0, 0, false, 10.0f},
                  CraftCase{"tool short", 10, 1, 0.9999f, 1, 0, 0, false, 0.0f},
                  CraftCase{"7 rounds for 2", 0, 0, 0, 0, 7, 2, false, 3.0f},
                  CraftCase{"no rounds", 0, 0, 0, 0, 0, 2, false, 0.0f}));

struct CycleCase
{
  uint32_t mSelected;
  uint32_t mType;
  uint32_t mChosen;
};

class CycleTest : public InventoryModelTest, public testing::WithParamInterface<CycleCase>
{
};

// Three weapons of type 0 at conditions 0.9 (id 1), 0.5 (id 2), 0.2 (id 3), one of type 1 (id 4).
TEST_P(CycleTest, NextBestBelowTheSelectedThenWrapsToTheBest)
{
  mInventory.ReceiveWeapon(Weapon(0, 1, 0.9f));
  mInventory.ReceiveWeapon(Weapon(0, 2, 0.5f));
  mInventory.ReceiveWeapon(Weapon(0, 3, 0.2f));
  // This weapon is in better condition than the other three, so a choice that ignored the type
  // would land on it.
  mInventory.ReceiveWeapon(Weapon(1, 4, 1.0f));
  mInventory.mSelectedWeapon = GetParam().mSelected;
  EXPECT_TRUE(mInventory.CycleWeapon(int32_t(GetParam().mType)));
  EXPECT_EQ(mInventory.mSelectedWeapon, GetParam().mChosen);
}

// From id 2 (0.5) the next lower is id 3 (0.2); from id 3 nothing is lower, so it wraps to id 1. A
// selected weapon of another type (4), or none (0), starts at the best, id 1. The last case goes
// from type 0 to the only weapon of type 1.
INSTANTIATE_TEST_SUITE_P(Cases, CycleTest,
                         testing::Values(CycleCase{2, 0, 3}, CycleCase{3, 0, 1}, CycleCase{4, 0, 1},
                                         CycleCase{0, 0, 1}, CycleCase{1, 1, 4}));

TEST_F(InventoryModelTest, CyclingATypeNotCarriedKeepsTheSelection)
{
  mInventory.ReceiveWeapon(Weapon(0, 1, 0.9f));
  mInventory.mSelectedWeapon = 1;
  EXPECT_FALSE(mInventory.CycleWeapon(1));
  // Type 1 is known but not carried, while type 7 is not even in the weapon list; both must fail
  // without touching the selection.
  EXPECT_FALSE(mInventory.CycleWeapon(7));
  EXPECT_EQ(mInventory.mSelectedWeapon, 1u);
}

TEST_F(InventoryModelTest, EncumbranceAddsArmourWeaponsRoundsAndUsableItems)
{
  EXPECT_EQ(mInventory.GetEncumbrance(), 0.0f);
  Wear(1.0f, true);
  // The vest that is not worn still adds its weight, giving 2 x 4 = 8, but not its encumbrance,
  // which stays at 1.5.
  Wear(1.0f, false);
  mInventory.ReceiveWeapon(Weapon(0, 1, 1.0f));
  mInventory.ReceiveWeapon(Weapon(1, 2, 1.0f));
  mInventory.mSelectedWeapon = 2;
  AmmoObject rounds;
  rounds.mTypeID.mID = AmmoRef(0, 0).Packed();
  rounds.mCount = 100;
  mInventory.ReceiveAmmo(rounds);
  mInventory.ReceiveItem(Item(ObjectID{eUsableItem, 0}, 4));
  mInventory.ReceiveItem(Item(kOre, 1000)); // materials weigh nothing here
  EXPECT_FLOAT_EQ(mInventory.GetArmorWeight(), 8.0f);
  EXPECT_FLOAT_EQ(mInventory.GetArmorEncumbrance(), 1.5f);
  // A round: 1 x 0.01 + 2 x 0.02 + 0.005.
  EXPECT_FLOAT_EQ(mInventory.GetAmmoWeight(), 5.5f);
  EXPECT_FLOAT_EQ(mInventory.GetAmmoTypeWeight(0), 5.5f);
  EXPECT_EQ(mInventory.GetAmmoTypeWeight(1), 0.0f);
  // In order: both vests, the worn vest's encumbrance, the two weapons, the selected weapon's
  // encumbrance, 100 rounds, and 4 rations of 0.5. The sum is 27.
  EXPECT_FLOAT_EQ(mInventory.GetEncumbrance(), 8.0f + 1.5f + 5.0f + 3.0f + 2.0f + 5.5f + 2.0f);
  mInventory.mSelectedWeapon = 99; // not carried: no weapon's encumbrance
  EXPECT_FLOAT_EQ(mInventory.GetEncumbrance(), 8.0f + 1.5f + 5.0f + 3.0f + 5.5f + 2.0f);
}

TEST_F(InventoryModelTest, ArmourResistsFullyToHalfConditionThenDownToAFifth)
{
  EXPECT_EQ(mInventory.GetArmorResistance(ArmorData::eHead, true), 0.0f);
  Wear(1.0f, false); // not worn: no resistance
  // The reference stays valid because no further armour is received, so each change below reaches
  // the inventory's own piece.
  ArmorObject& vest = Wear(1.0f);
  EXPECT_FLOAT_EQ(mInventory.GetArmorResistance(ArmorData::eHead, true), 10.0f);
  vest.mCondition = 0.5f;
  // The flag picks the kind of damage: true reads the blunt resistance of 10, false the piercing
  // one of 20.
  EXPECT_FLOAT_EQ(mInventory.GetArmorResistance(ArmorData::eHead, false), 20.0f);
  vest.mCondition = 0.25f;
  // Below half condition the share falls in a straight line from 1 to 0.2: at 0.25 it is 0.2 + 0.8
  // x 0.25 / 0.5 = 0.6, and 10 x 0.6 = 6.
  EXPECT_FLOAT_EQ(mInventory.GetArmorResistance(ArmorData::eHead, true), 6.0f);
  vest.mCondition = 0.0f;
  // Worn out armour keeps a fifth, 20 x 0.2 = 4, and does not drop to nothing.
  EXPECT_FLOAT_EQ(mInventory.GetArmorResistance(ArmorData::eHead, false), 4.0f);
  EXPECT_EQ(mInventory.GetArmorResistance(ArmorData::eHead + 1, false), 0.0f);
}
} // namespace
