#pragma once
// The cubes players build with, apart from the voxel terrain: one sparse octree centred on the
// origin with a half edge of 8192, whose leaves are solid cubes of one material each. The server's
// tree is the authoritative one: the world save stores it, every joining user receives it, and
// the cube edits and explosions change it with the same split, merge and prune rules that the
// client applies to its copy, so both stay equal after every cube message.
//
// A cube of size e fills the octant of edge e that holds its position; a size that is not a
// power of two takes the largest octant edge <= size when adding and < 2 x size when removing.
// Positions outside the root cube are not refused here (callers keep cube centres inside).
//
// One global instance, created empty at start-up. Engine thread only, under the engine lock.

#include <cstdint>
#include <utility>
#include <vector>

#include "Server/Cubes/CubeOctTreeNode.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/World/CubeTreeQueries.h"

class PacketData;

class CubeOctTree
{
public:
  static constexpr float kHalfSize = 8192.0f;
  // The smallest cube edge the tree holds (the stream's depth limit).
  static constexpr float kMinCubeSize = 16384.0f / float(1 << 20);
  // The stream keeps one byte of a material.
  static constexpr int32_t kMaxMaterial = 255;

  CubeOctTree();

  // Makes the octant of that size at the position one cube of the material, whatever was there.
  // Below edge 32, eight equal cubes on the insertion path merge into one. -1 with a log line,
  // and no change, for a material outside 0 to 255 or a size below kMinCubeSize.
  int AddCube(Fpt3 position, float size, int32_t material);
  // Empties the octant of that size at the position, splitting larger cubes around it and
  // deleting the nodes it leaves empty (never the root). Nothing placed there: no change.
  void RemoveCube(Fpt3 position, float size);
  // Whether any cube lies inside the octant of that size at the position.
  bool IsSolid(Fpt3 position, float size) const;
  // Adds (material, volume) of the cubes inside the cell of that size at the position to the
  // list, one entry per material (cube placing weighs what is already there). A larger cube
  // holding the whole cell counts as the cell's volume.
  void CollectMaterials(Fpt3 position, float size, std::vector<CubeMaterialVolume>& list) const;

  // Appends the whole tree's cube-tree stream.
  void Write(PacketData& packet) const;
  // Replaces the tree with the stream at the buffer's position. 0, or -1 with the buffer bad and
  // the tree left empty.
  int Read(PacketData& packet);
  // Removes every cube.
  void Clear();

  const CubeOctTreeNode& Root() const { return mRoot; }
  Fpt3 Centre() const { return mCentre; }
  float HalfSize() const { return mHalfSize; }

private:
  using Path = std::vector<std::pair<CubeOctTreeNode*, int>>;

  static void MergeUniformNodes(Path& path);
  static void Prune(Path& path);

  Fpt3 mCentre;
  float mHalfSize = kHalfSize;
  CubeOctTreeNode mRoot;
};

extern CubeOctTree* gCubeTree;
