#pragma once
// The fuel lines that material and product tooltips share. Any thread.

#include <string>
#include <vector>

// "Fuel Value: " and "Fuel Quality: " lines, only for a fuel value above 0.
void AddFuelLines(std::vector<std::string>& lines, float fuelValue, float fuelQuality);
