#pragma once
// The queries both programs run on a placed-cube tree: the first cube along a ray and the
// materials inside a box. Server and client keep different node types, so these are templates
// over the node, which offers
//   bool IsEmpty(int octant) const, bool IsLeaf(int octant) const,
//   int32_t Material(int octant) const (leaf octants only), const Node* Branch(int octant) const.
//
// Point walks put a point on a centre plane on the lower side (octant bit set only when the
// coordinate is strictly above the centre). No state: any thread that may read the tree.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "Shared/Foundation/Fpt3.h"
#include "Shared/World/KeySort.h"
#include "Shared/World/RayPrimitives.h"

// Octant of a point in a node: bit 0 for x, bit 1 for y, bit 2 for z strictly above the centre.
inline int CubeOctant(Fpt3 point, Fpt3 centre)
{
  return (point.mX > centre.mX ? 1 : 0) | (point.mY > centre.mY ? 2 : 0) | (point.mZ > centre.mZ ? 4 : 0);
}

// Whether a point walk from the root passes through the cell (centre, half edge): the point lies
// above the cell's lower faces and at most on its upper ones.
inline bool CubeCellHolds(Fpt3 centre, float half, Fpt3 point)
{
  return point.mX > centre.mX - half && point.mX <= centre.mX + half && point.mY > centre.mY - half &&
         point.mY <= centre.mY + half && point.mZ > centre.mZ - half && point.mZ <= centre.mZ + half;
}

// Centre of a node's child in an octant, the child's half edge given.
inline Fpt3 CubeChildCentre(Fpt3 centre, int octant, float childHalf)
{
  return {centre.mX + ((octant & 1) ? childHalf : -childHalf), centre.mY + ((octant & 2) ? childHalf : -childHalf),
          centre.mZ + ((octant & 4) ? childHalf : -childHalf)};
}

// The first placed cube along a ray.
struct CubeRayHit
{
  int32_t mMaterial = 0;
  Fpt3 mCentre;         // of the cube
  float mEdge = 0.0f;   // of the cube
  float mDistance = 0;  // where the ray enters it, in lengths of the direction; negative from inside
};

// One material's volume inside a box; a list holds one entry per material.
struct CubeMaterialVolume
{
  int32_t mMaterial;
  float mVolume;

  static void Add(std::vector<CubeMaterialVolume>& list, int32_t material, float volume)
  {
    for (CubeMaterialVolume& entry : list)
      if (entry.mMaterial == material)
      {
        entry.mVolume += volume;
        return;
      }
    list.push_back({material, volume});
  }
};

// The nearest cube below a node (centre, half edge) that the ray origin + t * direction enters:
// the children whose boxes the ray meets are tried in the order it enters them, a leaf answers,
// a branch is searched the same way. False when the ray meets no cube. The ray has no end of its
// own: callers compare the distance with theirs. Children the ray enters at or beyond
// maxDistance are not searched, which only drops hits at or beyond it.
template <class Node>
bool RayCastCubeTree(const Node& node, Fpt3 centre, float halfExtent, Fpt3 direction, Fpt3 origin, CubeRayHit& hit,
                     float maxDistance = std::numeric_limits<float>::infinity())
{
  float childHalf = halfExtent * 0.5f;
  ChildHit entered[8];
  int count = 0;
  for (int i = 0; i < 8; ++i)
  {
    if (node.IsEmpty(i))
      continue;
    Fpt3 child = CubeChildCentre(centre, i, childHalf);
    Fpt3 extent(childHalf, childHalf, childHalf);
    float t = 0.0f;
    if (RayBoxIntersect(origin, direction, child - extent, child + extent, t))
      entered[count++] = {i, t};
  }
  SortChildHits(std::span<ChildHit>(entered, count), 0, count - 1);
  for (int k = 0; k < count && !(entered[k].mDistance >= maxDistance); ++k)
  {
    int octant = entered[k].mOctant;
    Fpt3 child = CubeChildCentre(centre, octant, childHalf);
    if (node.IsLeaf(octant))
    {
      hit = {node.Material(octant), child, halfExtent, entered[k].mDistance};
      return true;
    }
    if (RayCastCubeTree(*node.Branch(octant), child, childHalf, direction, origin, hit, maxDistance))
      return true;
  }
  return false;
}

// The space one placed cube fills.
struct CubeBox
{
  Fpt3 mMin;
  Fpt3 mMax;
};

// Appends the boxes of the cubes below a node (centre, half edge) that meet the box between the
// corners, faces included; false, with most + 1 boxes listed, when there are more than `most`.
template <class Node>
bool CubesInBox(const Node& node, Fpt3 centre, float halfExtent, Fpt3 boxMin, Fpt3 boxMax, size_t most,
                std::vector<CubeBox>& cubes)
{
  float childHalf = halfExtent * 0.5f;
  for (int i = 0; i < 8; ++i)
  {
    if (node.IsEmpty(i))
      continue;
    Fpt3 child = CubeChildCentre(centre, i, childHalf);
    Fpt3 extent(childHalf, childHalf, childHalf);
    CubeBox box{child - extent, child + extent};
    if (box.mMin.mX > boxMax.mX || box.mMax.mX < boxMin.mX || box.mMin.mY > boxMax.mY || box.mMax.mY < boxMin.mY ||
        box.mMin.mZ > boxMax.mZ || box.mMax.mZ < boxMin.mZ)
      continue;
    if (node.IsLeaf(i))
      cubes.push_back(box);
    else if (!CubesInBox(*node.Branch(i), child, childHalf, boxMin, boxMax, most, cubes))
      return false;
    if (cubes.size() > most)
      return false;
  }
  return true;
}

// Adds every cube below a node of edge `edge`, by material, to the list.
template <class Node>
void CollectCubeVolumes(const Node& node, float edge, std::vector<CubeMaterialVolume>& list)
{
  float childEdge = edge * 0.5f;
  for (int i = 0; i < 8; ++i)
  {
    if (node.IsEmpty(i))
      continue;
    if (node.IsLeaf(i))
      CubeMaterialVolume::Add(list, node.Material(i), childEdge * childEdge * childEdge);
    else
      CollectCubeVolumes(*node.Branch(i), childEdge, list);
  }
}

// Adds the materials of the placed cubes inside the cell of edge `size` that holds the point (the
// cell a cube of that size would fill) to the list: a larger cube that holds the whole cell gives
// the cell's volume, smaller ones their own volumes. Nothing when the cell is empty.
template <class Node>
void CollectCubeMaterials(const Node& root, Fpt3 centre, float halfExtent, Fpt3 point, float size,
                          std::vector<CubeMaterialVolume>& list)
{
  const Node* node = &root;
  float half = halfExtent;
  for (;;)
  {
    int octant = CubeOctant(point, centre);
    if (node->IsEmpty(octant))
      return;
    half *= 0.5f;
    bool cellLevel = half <= size * 0.5f;
    if (node->IsLeaf(octant))
    {
      CubeMaterialVolume::Add(list, node->Material(octant), size * size * size);
      return;
    }
    if (cellLevel)
    {
      CollectCubeVolumes(*node->Branch(octant), 2.0f * half, list);
      return;
    }
    node = node->Branch(octant);
    centre = CubeChildCentre(centre, octant, half);
  }
}
