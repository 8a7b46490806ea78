#pragma once
// The edits and queries of a placed-cube tree, which server and client run alike so that their
// copies stay equal after every cube message: a sparse octree centred on the origin with a half
// edge of 8192 whose leaves are solid cubes of one material each. The node type is a parameter
// (a CubeTreeNode); AddCube calls OnEdit on every node of its path, and deleting a node is the
// node type's business (the client's frees its mesh).
//
// A cube of size e fills the octant of edge e that holds its position; a size that is not a
// power of two takes the largest octant edge <= size when adding and < 2 x size when removing.
// Positions outside the root cube are not refused here (callers keep cube centres inside).
// Point walks put a point on a centre plane on the lower side.
//
// Edits and reads on the thread that owns the tree; queries may also run on threads that hold
// the owner's lock shared.

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/CubeTreeQueries.h"
#include "Shared/World/CubeTreeStream.h"

namespace CubeTreeRules
{
constexpr float kHalfSize = 8192.0f;
// The smallest cube edge a tree holds (the stream's depth limit).
constexpr float kMinCubeSize = 16384.0f / float(1 << kCubeTreeMaxDepth);
// The stream keeps one byte of a material.
constexpr int32_t kMaxMaterial = 255;
// Merges only inside nodes of edge 32 and less: 9 path entries put the merged node at depth 9.
constexpr size_t kMergePathLength = 9;

// 0, or -1 with a log line for a material outside 0 to kMaxMaterial or a size below kMinCubeSize.
int CheckAddedCube(float size, int32_t material);
// Logs a stream that could not be read.
void ReportDamagedStream();
} // namespace CubeTreeRules

// What FindCell found: the slot (the node and its octant), the cell's edge and whether the slot is
// a leaf.
template <class Node>
struct CubeCell
{
  const Node* mNode = nullptr;
  int mOctant = 0;
  float mEdge = 0.0f;
  bool mLeaf = false;
};

template <class Node>
class CubeTree
{
public:
  static constexpr float kHalfSize = CubeTreeRules::kHalfSize;
  static constexpr float kMinCubeSize = CubeTreeRules::kMinCubeSize;
  static constexpr int32_t kMaxMaterial = CubeTreeRules::kMaxMaterial;

  // Makes the octant of that size at the position one cube of the material, whatever was there.
  // Below edge 32, eight equal cubes on the insertion path merge into one. -1 with a log line,
  // and no change, for a material outside 0 to 255 or a size below kMinCubeSize.
  int AddCube(Fpt3 position, float size, int32_t material)
  {
    if (CubeTreeRules::CheckAddedCube(size, material) < 0)
      return -1;
    Node* node = &mRoot;
    Fpt3 centre = mCentre;
    float half = mHalfSize;
    Path path;
    int octant = 0;
    for (;;)
    {
      node->OnEdit();
      octant = CubeOctant(position, centre);
      half *= 0.5f;
      bool split = node->IsLeaf(octant);
      int32_t splitMaterial = node->Material(octant);
      if (split)
        node->DeleteChild(octant);
      if (half <= size * 0.5f)
      {
        node->DeleteChild(octant);
        break;
      }
      Node* child = node->Branch(octant);
      if (!child)
        child = split ? node->AddFilledBranch(octant, splitMaterial) : node->AddBranch(octant);
      path.emplace_back(node, octant);
      node = child;
      centre = CubeChildCentre(centre, octant, half);
    }
    node->SetLeaf(octant, material);
    MergeUniformNodes(path);
    return 0;
  }

  // Empties the octant of that size at the position, splitting larger cubes around it and
  // deleting the nodes it leaves empty (never the root). Nothing placed there: no change.
  void RemoveCube(Fpt3 position, float size)
  {
    if (!(size >= kMinCubeSize))
      size = kMinCubeSize;
    Node* node = &mRoot;
    Fpt3 centre = mCentre;
    float half = mHalfSize * 0.5f;
    Path path;
    for (;;)
    {
      int octant = CubeOctant(position, centre);
      path.emplace_back(node, octant);
      if (size > half)
      {
        node->DeleteChild(octant);
        Prune(path);
        return;
      }
      if (node->IsLeaf(octant))
        node->AddFilledBranch(octant, node->Material(octant));
      Node* child = node->Branch(octant);
      if (!child)
        return;
      node = child;
      centre = CubeChildCentre(centre, octant, half);
      half *= 0.5f;
    }
  }

  // Whether any cube lies inside the octant of that size at the position.
  bool IsSolid(Fpt3 position, float size) const
  {
    CubeCell<Node> cell;
    return FindCell(position, size, cell);
  }
  // Whether the point lies inside a placed cube.
  bool IsSolid(Fpt3 point) const
  {
    CubeCell<Node> cell;
    return FindCell(point, 0.0f, cell) && cell.mLeaf;
  }

  // The slot of the cell of edge `size` that holds the point, or of the larger leaf that holds
  // it. False when the walk meets an empty slot first.
  bool FindCell(Fpt3 point, float size, CubeCell<Node>& cell) const
  {
    return FindCellBelow(mRoot, mCentre, mHalfSize, point, size, cell);
  }
  // The same walk started at a node (centre, half extent) whose cell holds the point, which gives
  // the root's answer in fewer steps. A cell holds the points above its lower faces up to and
  // including its upper ones (see CubeCellHolds).
  static bool FindCellBelow(const Node& start, Fpt3 centre, float halfExtent, Fpt3 point, float size,
                            CubeCell<Node>& cell)
  {
    const Node* node = &start;
    float half = halfExtent;
    for (;;)
    {
      int octant = CubeOctant(point, centre);
      if (node->IsEmpty(octant))
        return false;
      half *= 0.5f;
      if (half <= size * 0.5f || node->IsLeaf(octant))
      {
        cell = {node, octant, 2.0f * half, node->IsLeaf(octant)};
        return true;
      }
      node = node->Branch(octant);
      centre = CubeChildCentre(centre, octant, half);
    }
  }

  // Adds (material, volume) of the cubes inside the cell of that size at the position to the
  // list, one entry per material. A larger cube holding the whole cell counts as the cell's volume.
  void CollectMaterials(Fpt3 position, float size, std::vector<CubeMaterialVolume>& list) const
  {
    CollectCubeMaterials(mRoot, mCentre, mHalfSize, position, size, list);
  }

  // The first cube along the ray origin + t * direction (see RayCastCubeTree); with a
  // maxDistance, only one the ray enters before it.
  bool RayCast(Fpt3 origin, Fpt3 direction, CubeRayHit& hit,
               float maxDistance = std::numeric_limits<float>::infinity()) const
  {
    return RayCastCubeTree(mRoot, mCentre, mHalfSize, direction, origin, hit, maxDistance);
  }
  // Appends the boxes of the cubes that meet the box between the corners, faces included; false,
  // with most + 1 boxes listed, when there are more than `most`.
  bool CubesInBox(Fpt3 boxMin, Fpt3 boxMax, size_t most, std::vector<CubeBox>& cubes) const
  {
    return ::CubesInBox(mRoot, mCentre, mHalfSize, boxMin, boxMax, most, cubes);
  }

  // Appends the whole tree's cube-tree stream.
  void Write(PacketData& packet) const { WriteCubeTree(mRoot, packet); }
  // Replaces the tree with the stream at the buffer's position. 0, or -1 with a log line, the
  // buffer bad and the tree left empty.
  int Read(PacketData& packet)
  {
    Clear();
    if (ReadCubeTree(packet, mRoot) < 0)
    {
      CubeTreeRules::ReportDamagedStream();
      Clear();
      return -1;
    }
    return 0;
  }
  // Removes every cube.
  void Clear()
  {
    for (int i = 0; i < 8; ++i)
      mRoot.DeleteChild(i);
  }

  const Node& Root() const { return mRoot; }
  Node& Root() { return mRoot; }
  Fpt3 Centre() const { return mCentre; }
  float HalfSize() const { return mHalfSize; }

private:
  using Path = std::vector<std::pair<Node*, int>>;

  static void MergeUniformNodes(Path& path)
  {
    while (path.size() >= CubeTreeRules::kMergePathLength)
    {
      auto [parent, octant] = path.back();
      int32_t material = 0;
      if (parent->IsLeaf(octant) || !parent->Branch(octant)->IsUniform(material))
        return;
      parent->SetLeaf(octant, material);
      path.pop_back();
    }
  }

  static void Prune(Path& path)
  {
    for (size_t k = path.size() - 1; k > 0; --k)
    {
      if (path[k].first->HasChildren())
        return;
      path[k - 1].first->DeleteChild(path[k - 1].second);
    }
  }

  Fpt3 mCentre;
  float mHalfSize = kHalfSize;
  Node mRoot;
};
