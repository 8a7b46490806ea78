/*
 * Formats fuel value and quality as tooltip text.
 */
#include "Shared/Content/FuelTooltip.h"

#include "Shared/Foundation/TextHelpers.h"

void AddFuelLines(std::vector<std::string>& lines, float fuelValue, float fuelQuality)
{
  // Written as a negation so that a NaN value adds no lines either.
  if (!(fuelValue > 0.0f))
    return;
  lines.push_back("Fuel Value: " + FloatToString(fuelValue, 2) + "\n");
  lines.push_back("Fuel Quality: " + FloatToString(fuelQuality, 0) + "\n");
}
