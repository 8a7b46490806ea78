#pragma once
// One node of the server's placed-cube tree: per octant nothing, a leaf (a solid cube of one
// material filling the octant) or a child node. The node owns its children; deleting a node
// deletes its subtree. Octant bits: 1 for x, 2 for y, 4 for z above the node's centre (strictly).
// Engine thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/PacketData.h"

struct CubeRayHit;

class CubeOctTreeNode
{
public:
  bool IsEmpty(int octant) const { return !mIsLeaf[octant] && !mChildren[octant]; }
  bool IsLeaf(int octant) const { return mIsLeaf[octant]; }
  bool HasChildren() const;
  int32_t Material(int octant) const { return mMaterials[octant]; }
  const CubeOctTreeNode* Branch(int octant) const { return mChildren[octant].get(); }
  CubeOctTreeNode* Branch(int octant) { return mChildren[octant].get(); }

  // Each replaces whatever the octant held.
  void SetLeaf(int octant, int32_t material);
  CubeOctTreeNode* AddBranch(int octant);
  // A new child node whose eight octants are leaves of the material.
  CubeOctTreeNode* AddFilledBranch(int octant, int32_t material);
  // Frees a leaf or deletes a child's whole subtree; the octant becomes empty.
  void DeleteChild(int octant);
  // True when all eight octants are leaves of one material, which is then stored in material.
  bool IsUniform(int32_t& material) const;

  // Fills this empty node, and below it a whole subtree, from the cube-tree stream. 0, or -1
  // with the buffer bad; the node may then hold part of the stream.
  int Read(PacketData& packet);

  // The first cube below this node (centre, half edge) that the ray origin + t * direction
  // enters, t in lengths of the direction (shots, sight and object motion pass a unit direction
  // and compare t with their own reach). Called on the root with the tree's centre and half edge.
  bool RayCast(Fpt3 centre, float halfExtent, Fpt3 direction, Fpt3 origin, CubeRayHit& hit) const;

private:
  std::array<std::unique_ptr<CubeOctTreeNode>, 8> mChildren;
  std::array<int32_t, 8> mMaterials{};
  std::array<bool, 8> mIsLeaf{};
};
