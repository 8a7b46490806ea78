// Armor declared by a content script: storage, look-ups and tooltips.

#include "ContentTestSupport.h"

#include "Shared/Content/ObjectName.h"

#include <gtest/gtest.h>

namespace
{
// Runs the armor script afresh for every test, so a piece added by one test is not there for the
// next.
class ArmorContentTest : public ContentTest
{
protected:
  // The base set-up has to come first, as Install works on what it prepares.
  void SetUp() override
  {
    ContentTest::SetUp();
    Install("armor.as", {"void InstallArmor()"});
  }
  // A null instance describes the armor type alone. The index must be a stored one, because the
  // result of GetArmor is used unchecked.
  std::string Tooltip(uint32_t index, const ArmorObject* instance) const
  {
    std::vector<std::string> lines;
    mArmors->GetArmor(index)->GetTooltip(lines, instance);
    return Joined(lines);
  }
};
} // namespace

TEST_F(ArmorContentTest, RepeatedEditorNamesAreStoredAndTheFirstIsFound)
{
  ASSERT_EQ(mArmors->GetArmorCount(), 4u);
  EXPECT_EQ(mArmors->GetArmor(0)->mEditorName, "helmet");
  EXPECT_EQ(mArmors->GetArmor(1)->mEditorName, "helmet");
  EXPECT_EQ(mArmors->GetArmor(1)->mIndex, 1);
  // Both helmets keep their own index, and a look-up by name returns the lower one.
  EXPECT_EQ(mArmors->GetArmorID("helmet"), 0);
  EXPECT_EQ(mArmors->GetArmorID("WINCH"), 2);
  // Indices run from 0 to 3, so the count itself is already out of range and gives null.
  EXPECT_EQ(mArmors->GetArmor(4), nullptr);

  EXPECT_EQ(mArmors->GetArmorID("Gauntlet"), -1);
  EXPECT_TRUE(LoggedBy("ArmorManager::GetArmorID", "Error: Could not find armor type: Gauntlet"));
}

TEST_F(ArmorContentTest, AddArmorResetsTheScriptsRecord)
{
  ASSERT_EQ(Call("bool AddArmorResetsTheRecord()"), 0) << LogText();
  EXPECT_TRUE(ReturnedBool());
  // The new piece lands at index 4, after the four from the script, and keeps its values although
  // the script's record was reset.
  EXPECT_EQ(mArmors->GetArmor(4)->mSlot, 4u);
  EXPECT_EQ(mArmors->GetArmor(4)->mDurability, 1.0f);
}

TEST_F(ArmorContentTest, TooltipOfACarriedPiece)
{
  ArmorObject worn;
  worn.mCondition = 0.5f;
  // Condition is shown as a percentage, 0.5 as 50%, and weight with two decimals, while the other
  // numbers drop trailing zeros.
  EXPECT_EQ(Tooltip(0, &worn),
            "Armor: Steel Helmet\n"
            "Slot: Head\n"
            "Layer: Armor\n"
            "Condition: 50%\n"
            "Durability: 1000\n"
            "Piercing Resistance: 0.35\n"
            "Blunt Resistance: 0.2\n"
            "Encumbrance: 1.5\n"
            "Weight: 2.50kg\n");
  // Condition belongs to a carried piece, so without an instance the line is left out.
  EXPECT_EQ(Tooltip(0, nullptr).find("Condition"), std::string::npos);
}

TEST_F(ArmorContentTest, TooltipOfAWinchShowsItsMotorInstead)
{
  ArmorObject worn;
  worn.mCondition = 0.25f;
  // The condition of 0.25 is passed in but must not show: the winch lines replace condition,
  // durability and both resistances.
  EXPECT_EQ(Tooltip(2, &worn),
            "Armor: Cable Winch\n"
            "Slot: Winch\n"
            "Layer: Accessory\n"
            "Winch Max Speed: 30 Mph\n"
            "Winch Max Length: 150 feet\n"
            "Winch Motor Torque: 800\n"
            "Winch Brake Torque: 1200.5\n"
            "Encumbrance: 3\n"
            "Weight: 12.00kg\n");
}

TEST_F(ArmorContentTest, SlotAndLayerOutsideTheTables)
{
  // Armor 3 has a slot and a layer beyond the name tables, and each must read as Unknown.
  std::string text = Tooltip(3, nullptr);
  EXPECT_NE(text.find("Slot: Unknown\nLayer: Unknown\n"), std::string::npos);
}

TEST_F(ArmorContentTest, ObjectNamesOfArmor)
{
  EXPECT_EQ(GetObjectName(ObjectID(eArmor, 2)), "Cable Winch");
  EXPECT_EQ(GetObjectName(ObjectID(eArmor, 4)), "Invalid Object");
}
