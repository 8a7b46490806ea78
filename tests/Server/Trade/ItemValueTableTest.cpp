// The item value table: prices gathered per item kind, ammunition priced per type and sub-type,
// what a vendor charges and pays, lookups beyond the lists, and the message the vendor window
// receives, byte for byte.

#include "Server/Trade/ItemValueTable.h"

#include "Shared/Content/AmmoRef.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Protocol/InteractMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Fills the managers with a few priced items and builds the table once all of them are in. The
// tests address items by the order of adding, from 0: material 0 costs 1.5 and material 1 costs
// 2.0.
class ItemValueTableTest : public testing::Test
{
protected:
  void SetUp() override
  {
    for (float price : {1.5f, 2.0f})
    {
      auto* material = new MaterialData();
      material->mName = material->mEditorName = "m" + std::to_string(price);
      material->mBasePrice = price;
      mMaterials.AddMaterial(material);
    }
    auto* product = new ProductData();
    product->mName = "Plank";
    product->mBasePrice = 3.0f;
    mMaterials.AddProduct(product);
    auto* weapon = new WeaponData();
    weapon->mName = "Axe";
    weapon->mBasePrice = 100.0f;
    mWeapons.AddWeapon(weapon);
    auto* ammo = new AmmoData();
    ammo->mName = "Shell";
    ammo->mBasePrice = 2.0f;
    mWeapons.AddAmmo(ammo);
    // An ammunition price is the type's base price times the sub-type's multiplier, here 2.0 x 1.0
    // = 2.0 and 2.0 x 1.5 = 3.0.
    for (float multiplier : {1.0f, 1.5f})
    {
      auto* sub = new AmmoSubType();
      sub->mName = "s" + std::to_string(multiplier);
      sub->mPriceMultiplier = multiplier;
      mWeapons.AddAmmoSubType(sub);
    }
    auto* armor = new ArmorData();
    armor->mName = "Vest";
    armor->mBasePrice = 50.0f;
    mArmors.AddArmor(armor);
    mTable.Build(&mMaterials, &mWeapons, &mArmors);
  }

  MaterialManager mMaterials;
  WeaponManager mWeapons;
  ArmorManager mArmors;
  ItemValueTable mTable;
};

// An id the table has no price for is worth 0 both ways, so asking beyond a list is a valid call
// and not an error.
TEST_F(ItemValueTableTest, VendorsChargeTheValueAndPayHalf)
{
  struct Case
  {
    const char* mWhat;
    ObjectID mId;
    double mBuy;
  };
  // AmmoRef(0, 1) is type 0 with sub-type 1, hence 3.0; AmmoRef(0, 2) is one past the two
  // sub-types.
  const Case cases[] = {
    {"material", ObjectID(eMaterial, 1), 2.0},
    {"product", ObjectID(eProduct, 0), 3.0},
    {"weapon", ObjectID(eWeapon, 0), 100.0},
    {"armor", ObjectID(eArmor, 0), 50.0},
    {"ammunition sub-type", ObjectID(eAmmo, AmmoRef(0, 1).Packed()), 3.0},
    {"world object", ObjectID(eWorldObject, 0), 0.0},
    {"material beyond the list", ObjectID(eMaterial, 7), 0.0},
    {"usable item of an empty list", ObjectID(eUsableItem, 0), 0.0},
    {"ammunition type beyond the lists", ObjectID(eAmmo, AmmoRef(3, 0).Packed()), 0.0},
    {"ammunition sub-type beyond its list", ObjectID(eAmmo, AmmoRef(0, 2).Packed()), 0.0},
    {"no item", ObjectID(), 0.0},
  };
  for (const Case& c : cases)
  {
    // Exact comparison works because these prices and their halves have exact binary forms.
    EXPECT_EQ(mTable.GetBuyValue(c.mId), c.mBuy) << c.mWhat;
    EXPECT_EQ(mTable.GetSellValue(c.mId), c.mBuy / 2) << c.mWhat;
  }
}

TEST_F(ItemValueTableTest, TheVendorWindowReceivesEveryListInKindOrder)
{
  PacketData message = InteractMessages::ItemValues(mTable.Lists());
  std::vector<uint8_t> expected = {12, 10, 1};
  // Appends the low byte first: 2 becomes 2, 0, 0, 0.
  auto count = [&](uint32_t n) {
    for (int i = 0; i < 4; ++i)
      expected.push_back(uint8_t(n >> (8 * i)));
  };
  // Copies the float's bit pattern into an integer, so that it goes out in the same byte order as
  // the counts.
  auto value = [&](float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    count(bits);
  };
  // The comma operator runs left to right, which keeps the bytes in order.
  count(2), value(1.5f), value(2.0f);  // materials
  count(1), value(3.0f);                // products
  count(0);                             // usable items
  count(1), value(100.0f);              // weapons
  count(1), value(50.0f);               // armor
  count(0), count(0);                   // ammunition and world objects: never flat
  // The nested list has the number of types first, then each type's own count and values.
  count(1), count(2), value(2.0f), value(3.0f); // one ammunition type, a value per sub-type
  EXPECT_EQ(std::vector<uint8_t>(message.mData.begin(), message.mData.end()), expected);
}
} // namespace
