#pragma once
// Caverns: a cloud of points scattered through an octree around the origin (10 in every 64-cell
// cube, made as the search reaches them). A path between two cave nodes is bent at random and
// marks the points nearest to it; the cavern is then every cell whose nearest point (after the
// cell's region jitter) is marked, dug with the chunk flood from the first marked point. The
// generator lives only during the cave pass.
//
// Engine thread only, holding the engine lock.

#include "Server/Caves/CaveTreeBranch.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"

#include <cstdint>
#include <vector>

class ChunkFlood;
class WorldMap;

class CaveGenerator
{
public:
  // The root covers cells -8192 to 8191 on each axis.
  static constexpr int32_t kRootLevel = 11;
  static constexpr int32_t kSearchRadius = 50;
  // The search widens (doubling its radius) only up to this radius; far outside the root no
  // point is found and nothing is dug.
  static constexpr int32_t kMaxSearchRadius = 800;

  CaveGenerator(const WorldMap& map, ChunkFlood& flood);
  CaveGenerator(const CaveGenerator&) = delete;
  CaveGenerator& operator=(const CaveGenerator&) = delete;

  // Fills list with the points within radius of the cell (creating branches and points as
  // needed), branch by branch in visiting order. When none lies within radius² - 1024 the search
  // repeats with twice the radius, up to kMaxSearchRadius.
  void FindPointsNear(std::vector<CavePoint*>& list, Ipt3 cell, int32_t radius);
  // The same search among the points already made, creating nothing: false (the list then
  // incomplete) when it reaches a cube whose points are not made yet.
  bool FindMadePointsNear(std::vector<CavePoint*>& list, Ipt3 cell, int32_t radius);
  // The candidate nearest to the cell, the first of equals; null for an empty list.
  static CavePoint* NearestPoint(const std::vector<CavePoint*>& candidates, Ipt3 cell);
  // Whether the candidate nearest to the jittered cell is marked.
  bool IsCaveCell(Ipt3 cell, const std::vector<CavePoint*>& candidates) const;
  // Bends the path from start to end at random until its pieces are at most minLength long and
  // marks the point nearest to the start of each piece, appending newly marked points to marked.
  void MarkPath(Fpt3 start, Fpt3 end, float minLength, float displacement, std::vector<CavePoint*>& marked);
  // Digs the cells of marked points, flooding from the chunk of the first of them; then clears the
  // flood marks, stamps the chunks with the game clock and removes leaves without a chunk.
  // -1 when a quit stopped the flood, else 0 (a cave that dug nothing is logged; no marked point
  // digs nothing).
  int MakeCave(const std::vector<CavePoint*>& marked);

  CaveTreeBranch& Root() { return mRoot; }

private:
  // make: create missing cubes and their points; without, false on meeting one.
  bool SearchPoints(std::vector<CavePoint*>& list, Ipt3 cell, int32_t radius, bool make);

  const WorldMap& mMap;
  ChunkFlood& mFlood;
  CaveTreeBranch mRoot;
};
