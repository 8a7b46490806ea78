/*
 * Appends a material's tooltip: four lines, or six when AddFuelLines finds a fuel value above 0.
 */
#include "Shared/Content/MaterialData.h"

#include "Shared/Content/FuelTooltip.h"
#include "Shared/Foundation/TextHelpers.h"

void MaterialData::GetTooltip(std::vector<std::string>& lines) const
{
  lines.push_back("Material: " + mName + "\n");
  lines.push_back("Mining Level: " + ToString(static_cast<uint32_t>(mMiningLevel)) + "\n");
  lines.push_back("Experiance Gained: " + ToString(mExperienceGain) + "\n");
  AddFuelLines(lines, mFuelValue, mFuelQuality);
  lines.push_back(mDescription);
}
