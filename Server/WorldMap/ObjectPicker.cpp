/*
 * Picks an id by comparing a number with each weight in turn, which gives proportional odds only
 * after MakeCumulative.
 */
#include "Server/WorldMap/ObjectPicker.h"

#include "Shared/Foundation/Random.h"

int32_t ObjectPicker::GetObject(float x) const
{
  if (mEntries.empty())
    return -1;
  for (const ObjectPickerEntry& entry : mEntries)
    if (entry.mWeight > x)
      return entry.mID;
  // Reached when x is 1, since the last running sum is not greater than 1.
  return mEntries.back().mID;
}

int32_t ObjectPicker::GetRandomObject() const
{
  return GetObject(float(Random::Next()) / float(Random::kMax));
}

ObjectPicker& ObjectPicker::operator=(const ObjectPicker& other)
{
  if (this != &other)
    mEntries = other.mEntries;
  return *this;
}

void ObjectPicker::MakeCumulative()
{
  float total = 0.0f;
  for (const ObjectPickerEntry& entry : mEntries)
    total += entry.mWeight;
  float sum = 0.0f;
  for (ObjectPickerEntry& entry : mEntries)
  {
    // Weights 1 and 3 become 0.25 and 1. Run this once per list: a second run would give 0.2 and
    // 1.
    sum += entry.mWeight;
    entry.mWeight = total != 0.0f ? sum / total : 0.0f;
  }
}
