// Display names of the kinds whose lists other managers own, through the looked-up names.

#include "Shared/Content/ObjectName.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
const std::vector<std::string> kMaterials = {"Iron Ore", "Copper Ore"};

const std::string* MaterialName(uint32_t index)
{
  return index < kMaterials.size() ? &kMaterials[index] : nullptr;
}

class ObjectNameTest : public testing::Test
{
protected:
  void TearDown() override { SetObjectNameLookup(eMaterial, nullptr); }
};
} // namespace

TEST_F(ObjectNameTest, KindsWithALookupAreNamedByIt)
{
  SetObjectNameLookup(eMaterial, MaterialName);
  EXPECT_EQ(GetObjectName(ObjectID(eMaterial, 1)), "Copper Ore");
  EXPECT_EQ(GetObjectName(ObjectID(eMaterial, 2)), "Invalid Object");
  EXPECT_EQ(GetObjectName(ObjectID(eProduct, 0)), "Invalid Object"); // no lookup registered
}

TEST_F(ObjectNameTest, TypesOutsideTheKindsAreInvalid)
{
  SetObjectNameLookup(eMaterial, MaterialName);
  for (int32_t type : {-1, 7, 1000, INT32_MIN})
    EXPECT_EQ(GetObjectName(ObjectID(static_cast<ObjectType>(type), 0)), "Invalid Object") << type;
  // Weapons, armor and ammunition with no manager yet.
  EXPECT_EQ(GetObjectName(ObjectID(eWeapon, 0)), "Invalid Object");
  EXPECT_EQ(GetObjectName(ObjectID(eAmmo, 0)), "Invalid Object");
}
