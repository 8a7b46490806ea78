/*
 * Tallies values by a linear search, so cost grows with distinct values.
 */
#include "Shared/World/MaterialCount.h"

void MaterialCount::Add(std::vector<MaterialCount>& list, uint32_t value)
{
  for (MaterialCount& entry : list)
  {
    if (entry.mValue == value)
    {
      ++entry.mCount;
      return;
    }
  }
  list.push_back({value, 1});
}
