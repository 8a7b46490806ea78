#pragma once
// One node of the client's placed-cube tree: the shared node with the mesh of the cubes below it,
// which nodes 128 units across get when the render walk first reaches them. An edit through the
// node marks its mesh for a rebuild; deleting the node hands its mesh to CubeMesh::Discard.
// Main thread, under the voxel lock held exclusively for changes.

#include "Client/World/CubeMesh.h"
#include "Shared/World/CubeTreeNode.h"

#include <memory>

class CubeOctTreeNode final : public CubeTreeNode<CubeOctTreeNode>
{
public:
  // Asks for a rebuild of the node's mesh.
  void OnEdit();

  std::unique_ptr<CubeMesh, CubeMeshDiscard> mMesh;
};
