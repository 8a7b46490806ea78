#pragma once
// The live NPCs filed by the 16-unit column they stand in at the start of a step, so that each
// NPC finds the others near it without looking at all of them. A step's movement is far smaller
// than a cell, so the cells around a point still hold everything within kReach of it. Removed
// NPCs leave at once; NPCs made during the step join at the next. Engine thread only.

#include "Shared/Foundation/Fpt3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class NPC;

class NPCNeighbours
{
public:
  static constexpr float kCellSize = 16.0f;
  // The farthest a neighbour may be from the point asked about.
  static constexpr float kReach = 10.0f;

  void Build(const std::vector<std::unique_ptr<NPC>>& npcs);
  void Remove(const NPC* npc);
  void Clear() { mEntries.clear(); }

  // Calls visit(NPC&) for every filed NPC in the 3 x 3 cells around the point.
  template <class Visit>
  void ForEachNear(Fpt3 point, Visit&& visit) const
  {
    int32_t cx = Cell(point.mX);
    int32_t cy = Cell(point.mY);
    for (int32_t dx = -1; dx <= 1; ++dx)
      for (int32_t dy = -1; dy <= 1; ++dy)
      {
        int64_t key = Key(cx + dx, cy + dy);
        auto first = std::lower_bound(mEntries.begin(), mEntries.end(), key,
                                      [](const Entry& entry, int64_t wanted) { return entry.first < wanted; });
        for (auto it = first; it != mEntries.end() && it->first == key; ++it)
          visit(*it->second);
      }
  }

private:
  using Entry = std::pair<int64_t, NPC*>;

  static int32_t Cell(float coordinate)
  {
    float cell = std::floor(coordinate / kCellSize);
    return std::isfinite(cell) ? static_cast<int32_t>(std::clamp(cell, -1e8f, 1e8f)) : 0;
  }
  static int64_t Key(int32_t cx, int32_t cy) { return (int64_t(cx) << 32) + int64_t(uint32_t(cy)); }

  std::vector<Entry> mEntries; // sorted by key
};
