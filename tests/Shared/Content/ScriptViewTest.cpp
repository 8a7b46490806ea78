// The script view of the content records, checked from script.

#include "ContentTestSupport.h"

#include "Shared/Content/ObjectName.h"

#include <gtest/gtest.h>

namespace
{
// The checks are written in the script, because they are about what a script sees. The C++ side
// calls them and then looks at what they left in the managers.
class ScriptViewTest : public ContentTest
{
protected:
  void SetUp() override
  {
    ContentTest::SetUp();
    mModule = BuildFixture("checks", "records.as");
    ASSERT_NE(mModule, nullptr) << LogText();
  }
  // Takes a full script declaration of a function without parameters. A call that fails is
  // reported together with the log, so a script exception is not mistaken for a check that
  // returned false.
  bool Holds(const char* function)
  {
    EXPECT_EQ(Call(function), 0) << function << "\n" << LogText();
    return ReturnedBool();
  }
};
} // namespace

TEST_F(ScriptViewTest, RecordsAndValues)
{
  for (const char* check : {"bool NewRecordsHaveTheirDefaults()", "bool DamageTakesPiercingFirst()",
                            "bool CastsFollowTheKind()", "bool AmmoRefAndObjectIDValues()"})
    EXPECT_TRUE(Holds(check)) << check;
}

// The script adds two weapons from one record. The first must keep its attack and trait after the
// record is reset, and the second must not inherit them.
TEST_F(ScriptViewTest, AddWeaponStoresACopyAndResetsTheRecord)
{
  EXPECT_TRUE(Holds("bool AddWeaponResetsTheRecord()"));
  ASSERT_EQ(mWeapons->GetWeaponCount(), 2u);
  // The first keeps its attack mode and trait; the reset record added none.
  EXPECT_EQ(mWeapons->GetWeapon(0)->mAttacks.GetCount(), 1u);
  EXPECT_EQ(mWeapons->GetWeapon(0)->mTraits.size(), 1u);
  EXPECT_EQ(mWeapons->GetWeapon(0)->mEditorName, "club");
  EXPECT_EQ(mWeapons->GetWeapon(1)->mName, "Second Club");
  EXPECT_TRUE(mWeapons->GetWeapon(1)->mAttacks.IsEmpty());
  EXPECT_TRUE(mWeapons->GetWeapon(1)->mTraits.empty());
}

// The same rule for ammunition: the second type has no sub-type names, so resolving gives it a
// count of 0, while "fmj" is found in the first whatever its case.
TEST_F(ScriptViewTest, AddAmmoEmptiesTheScriptsSubTypeNames)
{
  EXPECT_TRUE(Holds("bool AddAmmoResetsSubTypeNames()"));
  ASSERT_EQ(mWeapons->GetAmmotypeCount(), 2u);
  EXPECT_EQ(mWeapons->GetAmmo(0)->mSubTypeNames.size(), 1u);
  EXPECT_TRUE(mWeapons->GetAmmo(1)->mSubTypeNames.empty());
  mWeapons->ResolveAmmoNames();
  EXPECT_EQ(mWeapons->GetAmmoSubtype(0, "fmj"), 0);
  EXPECT_EQ(mWeapons->GetAmmoSubtypeCount(1), 0);
}

TEST_F(ScriptViewTest, InventoryObjectHalvesAreTheTypeID)
{
  InventoryObject item;
  AngelScript::asIScriptFunction* fill = mModule->GetFunctionByDecl("void FillItem(InventoryObject@)");
  ASSERT_NE(fill, nullptr);
  // The function has to be prepared before its arguments are set. The script gets the address of a
  // local object, so it must not keep the handle after the call.
  mScripts.Context()->Prepare(fill);
  mScripts.Context()->SetArgObject(0, &item);
  ASSERT_EQ(mScripts.Execute(), 0);
  EXPECT_EQ(item.mTypeID, ObjectID(eProduct, 12));
  EXPECT_EQ(item.mCount, 2.5f);
  EXPECT_EQ(item.mInvID, 99u);
}

// Each value differs from its default, so a property bound to the wrong member shows. The
// comparison is in the script, and only its verdict comes back.
TEST_F(ScriptViewTest, CarriedObjectsAsScriptsSeeThem)
{
  AmmoObject stack;
  stack.mTypeID.mID = AmmoRef(2, 1).Packed();
  stack.mCount = 30;
  WeaponObject weapon;
  weapon.mTypeID.mID = 1;
  weapon.mAmmo = AmmoRef(0, 4);
  weapon.mAmmoCount = 6;
  ArmorObject armor;
  armor.mCondition = 0.5f;
  WorldObject placed;
  placed.mScale = 2.0f;
  AngelScript::asIScriptFunction* read =
    mModule->GetFunctionByDecl("bool ReadCarried(AmmoObject@, WeaponObject@, ArmorObject@, WorldObject@)");
  ASSERT_NE(read, nullptr);
  mScripts.Context()->Prepare(read);
  mScripts.Context()->SetArgObject(0, &stack);
  mScripts.Context()->SetArgObject(1, &weapon);
  mScripts.Context()->SetArgObject(2, &armor);
  mScripts.Context()->SetArgObject(3, &placed);
  ASSERT_EQ(mScripts.Execute(), 0);
  EXPECT_TRUE(ReturnedBool());
}
