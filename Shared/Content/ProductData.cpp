/*
 * Builds a product's tooltip: name line first, fuel lines next, the description last.
 */
#include "Shared/Content/ProductData.h"

#include "Shared/Content/FuelTooltip.h"

void ProductData::GetTooltip(std::vector<std::string>& lines) const
{
  lines.push_back("Product: " + mName + "\n");
  AddFuelLines(lines, mFuelValue, mFuelQuality);
  lines.push_back(mDescription);
}
