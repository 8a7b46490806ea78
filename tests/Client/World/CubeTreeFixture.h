#pragma once
// Helpers of the cube-tree tests: the tree's stream as bytes, the nodes that carry meshes, and
// meshes built through a real thread pool.

#include "Client/Threads/ThreadPool.h"
#include "Client/World/CubeOctTree.h"
#include "Shared/Foundation/PacketData.h"

#include <cstdint>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

template <class Tree>
std::vector<uint8_t> TreeStream(const Tree& tree)
{
  PacketData packet;
  tree.Write(packet);
  return {packet.mData.begin(), packet.mData.end()};
}

// Calls visit(node, centre) for every node 128 units across.
inline void ForEachMeshNode(CubeOctTreeNode& node, Fpt3 centre, float halfExtent,
                            const std::function<void(CubeOctTreeNode&, Fpt3)>& visit)
{
  if (halfExtent <= CubeOctTree::kMeshHalfExtent)
  {
    visit(node, centre);
    return;
  }
  for (int i = 0; i < 8; ++i)
    if (CubeOctTreeNode* child = node.Branch(i))
      ForEachMeshNode(*child, CubeChildCentre(centre, i, halfExtent * 0.5f), halfExtent * 0.5f, visit);
}

inline void ForEachMeshNode(CubeOctTree& tree, const std::function<void(CubeOctTreeNode&, Fpt3)>& visit)
{
  ForEachMeshNode(tree.Root(), tree.Centre(), tree.HalfSize(), visit);
}

// Requests every mesh of the tree, as the render walk does for what is in view.
inline void RequestAllMeshes(CubeOctTree& tree, ThreadPool& pool)
{
  ForEachMeshNode(tree, [&](CubeOctTreeNode& node, Fpt3 centre) {
    tree.RequestMesh(node, centre, CubeOctTree::kMeshHalfExtent, pool);
  });
}

// Runs the pool's frames until no mesh of the tree waits for its job (at most a few seconds).
inline bool FinishMeshJobs(CubeOctTree& tree, ThreadPool& pool)
{
  for (int frame = 0; frame < 5000; ++frame)
  {
    pool.Update();
    bool pending = false;
    ForEachMeshNode(tree, [&](CubeOctTreeNode& node, Fpt3) { pending |= node.mMesh && node.mMesh->mJobPending; });
    if (!pending && pool.GetPendingCount() == 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}
