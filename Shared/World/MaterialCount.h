#pragma once
// A count of voxel values met by a terrain scan: one (value, count) pair per distinct value, in
// the order the values were first met. The mining cost of the edit mode, the server's mining
// yields and each user's mining tally are such lists. Plain data: the owner's thread.

#include <cstdint>
#include <vector>

struct MaterialCount
{
  uint32_t mValue;
  int32_t mCount;

  // Adds one to the pair of `value`, or appends (value, 1).
  static void Add(std::vector<MaterialCount>& list, uint32_t value);
};

using MaterialCountList = std::vector<MaterialCount>;
