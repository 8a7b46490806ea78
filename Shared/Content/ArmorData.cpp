/*
 * Turns an armor type's slot and layer numbers into display names and builds its tooltip text.
 * GetTooltip uses both name lookups, then branches to winch figures or protection figures, and
 * closes with encumbrance and weight for either. Text is only appended, so lines already in the
 * caller's list stay.
 */
#include "Shared/Content/ArmorData.h"

#include "Shared/Content/UniversalObject.h"
#include "Shared/Foundation/TextHelpers.h"

#include <array>

namespace
{
// Indexed by ArmorData::Slot, so the order must follow that enum: 6 gives "Winch".
constexpr std::array<const char*, 7> kSlotNames = {"Head", "Upper body", "Lower body", "Hands",
                                                   "Feet", "Shield",     "Winch"};
constexpr std::array<const char*, 5> kLayerNames = {"Cover", "Armor", "Over", "Under", "Accessory"};

template <size_t N>
const char* NameOf(const std::array<const char*, N>& names, uint32_t value)
{
  // Slot and layer are plain numbers that scripts can set; a slot of 7 ends here as "Unknown"
  // instead of reading past the table.
  return value < names.size() ? names[value] : "Unknown";
}
} // namespace

const char* ArmorData::GetSlotName() const
{
  return NameOf(kSlotNames, mSlot);
}

const char* ArmorData::GetLayerName() const
{
  return NameOf(kLayerNames, mLayer);
}

void ArmorData::GetTooltip(std::vector<std::string>& lines, const ArmorObject* instance) const
{
  lines.push_back("Armor: " + mName + "\n");
  lines.push_back(std::string("Slot: ") + GetSlotName() + "\n");
  lines.push_back(std::string("Layer: ") + GetLayerName() + "\n");
  if (mSlot == eWinch)
  {
    // Feet per second to miles per hour.
    lines.push_back("Winch Max Speed: " + FloatToString(mWinchMaxSpeed * 0.681818f, 0) + " Mph\n");
    lines.push_back("Winch Max Length: " + ToString(mWinchMaxLength) + " feet\n");
    lines.push_back("Winch Motor Torque: " + ToString(mWinchMaxTorque) + "\n");
    lines.push_back("Winch Brake Torque: " + ToString(mWinchBrakeTorque) + "\n");
  }
  else
  {
    // Without a carried piece there is no condition to show; 0.75 reads as 75%.
    if (instance)
      lines.push_back("Condition: " + FloatToString(instance->mCondition * 100.0f, 0) + "%\n");
    // The default loss of 0.001 per use shows as 1000.
    lines.push_back("Durability: " + FloatToString(1.0f / mDurability, 0) + "\n");
    lines.push_back("Piercing Resistance: " + ToString(mPiercingResistance) + "\n");
    lines.push_back("Blunt Resistance: " + ToString(mBluntResistance) + "\n");
  }
  lines.push_back("Encumbrance: " + ToString(mEncumbrance) + "\n");
  lines.push_back("Weight: " + FloatToString(mWeight, 2) + "kg\n");
}
