#pragma once
// One node of a placed-cube tree: per octant nothing, a leaf (a solid cube of one material filling
// the octant) or a child node. The node owns its children; deleting a node deletes its subtree.
// Octant bits: 1 for x, 2 for y, 4 for z above the node's centre (strictly).
//
// Server and client nodes share these rules; the client's carries render data as well, so the
// node is a base over the derived node type. A derived node may hide OnEdit, which every edit
// calls on each node of its path before it changes anything below.
//
// Only the thread that owns the tree calls these.

#include <array>
#include <cstdint>
#include <memory>

template <class Node>
class CubeTreeNode
{
public:
  bool IsEmpty(int octant) const { return !mIsLeaf[octant] && !mChildren[octant]; }
  bool IsLeaf(int octant) const { return mIsLeaf[octant]; }
  int32_t Material(int octant) const { return mMaterials[octant]; }
  const Node* Branch(int octant) const { return mChildren[octant].get(); }
  Node* Branch(int octant) { return mChildren[octant].get(); }

  bool HasChildren() const
  {
    for (int i = 0; i < 8; ++i)
      if (!IsEmpty(i))
        return true;
    return false;
  }

  // Each replaces whatever the octant held.
  void SetLeaf(int octant, int32_t material)
  {
    mChildren[octant].reset();
    mIsLeaf[octant] = true;
    mMaterials[octant] = material;
  }
  Node* AddBranch(int octant)
  {
    mIsLeaf[octant] = false;
    mChildren[octant] = std::make_unique<Node>();
    return mChildren[octant].get();
  }
  // A new child node whose eight octants are leaves of the material.
  Node* AddFilledBranch(int octant, int32_t material)
  {
    Node* child = AddBranch(octant);
    for (int i = 0; i < 8; ++i)
      child->SetLeaf(i, material);
    return child;
  }
  // Frees a leaf or deletes a child's whole subtree; the octant becomes empty.
  void DeleteChild(int octant)
  {
    mChildren[octant].reset();
    mIsLeaf[octant] = false;
  }
  // True when all eight octants are leaves of one material, which is then stored in material.
  bool IsUniform(int32_t& material) const
  {
    for (int i = 0; i < 8; ++i)
      if (!mIsLeaf[i] || mMaterials[i] != mMaterials[0])
        return false;
    material = mMaterials[0];
    return true;
  }

  void OnEdit() {}

private:
  std::array<std::unique_ptr<Node>, 8> mChildren;
  std::array<int32_t, 8> mMaterials{};
  std::array<bool, 8> mIsLeaf{};
};

// A node with nothing beside its cubes: the server's.
class PlainCubeNode final : public CubeTreeNode<PlainCubeNode>
{
};
