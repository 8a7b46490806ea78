#pragma once
// Sorted lists of chunk origins: ascending z, then y, then x, without repeats, searched with
// std::lower_bound and ZyxBefore. Any thread.

#include "Shared/Foundation/Ipt3.h"

#include <algorithm>
#include <vector>

constexpr bool ZyxBefore(Ipt3 a, Ipt3 b)
{
  if (a.mZ != b.mZ)
    return a.mZ < b.mZ;
  return a.mY != b.mY ? a.mY < b.mY : a.mX < b.mX;
}

inline void SortChunkOrigins(std::vector<Ipt3>& origins)
{
  std::sort(origins.begin(), origins.end(), ZyxBefore);
  origins.erase(std::unique(origins.begin(), origins.end()), origins.end());
}

// Where origin lies in a sorted range, or last.
template <class Iterator> Iterator FindChunkOrigin(Iterator first, Iterator last, Ipt3 origin)
{
  Iterator found = std::lower_bound(first, last, origin, ZyxBefore);
  return found != last && *found == origin ? found : last;
}

// The index of origin in a sorted list, or -1.
inline int64_t FindChunkOrigin(const std::vector<Ipt3>& sorted, Ipt3 origin)
{
  auto found = FindChunkOrigin(sorted.begin(), sorted.end(), origin);
  return found == sorted.end() ? -1 : found - sorted.begin();
}
