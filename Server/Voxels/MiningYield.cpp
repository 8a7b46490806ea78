/*
 * Adds up mined voxel counts, credits them through a callback and sorts them in place with a
 * quicksort. Merge keeps a tally free of repeated values if it starts so, while Grant and the sort
 * treat each entry separately and accept repeats.
 */
#include "Server/Voxels/MiningYield.h"

#include <utility>

namespace MiningYield
{
namespace
{
bool Before(const MaterialCount& a, const MaterialCount& b)
{
  return a.mValue != b.mValue ? a.mValue < b.mValue : a.mCount < b.mCount;
}
} // namespace

void Merge(MaterialCountList& tally, const MaterialCountList& yield)
{
  for (const MaterialCount& entry : yield)
  {
    bool found = false;
    for (MaterialCount& held : tally)
    {
      if (held.mValue == entry.mValue)
      {
        held.mCount += entry.mCount;
        found = true;
        break;
      }
    }
    if (!found)
      tally.push_back(entry);
  }
}

void Grant(const MaterialCountList& yield, float scaler, const ChangeInventory& changeInventory)
{
  for (const MaterialCount& entry : yield)
  {
    // Ten voxels of level 3 at scaler 1 credit 3 x 0.25 x 10 = 7.5 of material 4.
    if (entry.mValue >= 1 && entry.mValue <= kWaterMaterial)
      changeInventory(int32_t(kWaterMaterial), float(entry.mValue) * 0.25f * float(entry.mCount) * scaler);
    else
      changeInventory(int32_t(entry.mValue), float(entry.mCount) * scaler);
  }
}

int PartitionById(std::span<MaterialCount> list, int first, int last)
{
  std::swap(list[first + (last - first) / 2], list[last]);
  // Held by value, because the swaps below move elements about. Entries before `store` always sort
  // below it.
  const MaterialCount pivot = list[last];
  int store = first;
  for (int i = first; i < last; ++i)
  {
    if (Before(list[i], pivot))
      std::swap(list[i], list[store++]);
  }
  std::swap(list[store], list[last]);
  return store;
}

void SortById(std::span<MaterialCount> list, int first, int last)
{
  // An empty or one-entry range ends here, so an empty list may pass last = -1.
  while (first < last)
  {
    int pivot = PartitionById(list, first, last);
    // Recurse into the smaller side so the depth stays logarithmic.
    if (pivot - first < last - pivot)
    {
      SortById(list, first, pivot - 1);
      first = pivot + 1;
    }
    else
    {
      SortById(list, pivot + 1, last);
      last = pivot - 1;
    }
  }
}
} // namespace MiningYield
