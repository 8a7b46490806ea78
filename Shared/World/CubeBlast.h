#pragma once
// The placed cubes an explosion carves away: cells of one size around the blast's centre, each
// removed when it lies inside a sphere whose radius the noise lattice roughens. The server
// carves its tree and tells every client the blast (extent, strength, centre), which carve
// theirs the same way, so the trees stay equal. Any thread that owns the tree it carves.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/World/CubeTreeQueries.h"

#include <cstdint>
#include <vector>

class NoiseVolume;

class CubeBlast
{
public:
  // The widest blast: the terrain edit's own limit, which keeps the noise block and the cell
  // count bounded whatever content and rules ask for.
  static constexpr int32_t kMaxExtent = 64;
  static constexpr float kSmallestCell = 0.5f;

  // A blast reaching `extent` units (capped at kMaxExtent) out from the centre on each axis.
  CubeBlast(int32_t extent, float strength, Fpt3 centre);

  // Whether the blast carves anything at all (a positive extent and strength, a finite centre).
  bool IsEmpty() const { return mCells <= 0; }
  int32_t GetExtent() const { return mExtent; }
  // The edge of the cube cells it removes: 0.5, doubled while below a tenth of the strength.
  float GetCellSize() const { return mCellSize; }
  int32_t GetCellsPerAxis() const { return mCells; }

  // Appends the positions of the cells to remove (each GetCellSize() wide). The lattice must be
  // built; an unbuilt one carves nothing.
  void Collect(const NoiseVolume& noise, std::vector<Fpt3>& cells) const;
  // Removes those cells from a cube tree. Cells whose removal cannot touch a cube of the tree are
  // left out, and a tree with no cube within the blast's reach is left as it is at once.
  template <class Tree>
  void Carve(Tree& tree, const NoiseVolume& noise) const
  {
    if (IsEmpty())
      return;
    const float reach = float(mExtent) + mCellSize;
    const Fpt3 corner(reach, reach, reach);
    std::vector<CubeBox> cubes;
    bool few = tree.CubesInBox(mCentre - corner, mCentre + corner, kMostCubesTested, cubes);
    if (cubes.empty())
      return;
    std::vector<Fpt3> cells;
    CollectNear(noise, few ? &cubes : nullptr, cells);
    for (Fpt3 cell : cells)
      tree.RemoveCube(cell, mCellSize);
  }

private:
  // Carve tests each cell against this many cubes at most; beyond, it removes every cell.
  static constexpr size_t kMostCubesTested = 16;

  // Collect, less the cells whose removal cannot reach any of the cubes (none left out without a
  // list); the noise is worked out for the rows that hold the rest only.
  void CollectNear(const NoiseVolume& noise, const std::vector<CubeBox>* cubes, std::vector<Fpt3>& cells) const;

  int32_t mExtent = 0;
  float mStrength = 0.0f;
  Fpt3 mCentre;
  float mCellSize = kSmallestCell;
  int32_t mCells = 0;
};
