#pragma once
// The client's copy of the placed cubes: the game-start tree, then the server's cube messages
// applied with the same rules as the server's tree, so the two stay equal. Each node 128 units
// across that the render walk reaches gets a CubeMesh, built by a CubeJob on a worker; edits mark
// the meshes whose faces may change (AddCube the one on its path, RemoveCube every mesh within
// one cube size of the removed cell).
//
// Edits on the main thread under the thread pool's voxel lock held exclusively; jobs read the
// tree under the same lock held shared.

#include "Client/World/CubeOctTreeNode.h"
#include "Client/World/CubeVertex.h"
#include "Shared/Protocol/UserMessages.h"
#include "Shared/World/CubeTree.h"

#include <cstdint>
#include <shared_mutex>
#include <vector>

class Frustum;
class Light;
class ThreadPool;
class PhysicsWorld;

class CubeOctTree : public CubeTree<CubeOctTreeNode>
{
public:
  // Half extent of the nodes that carry meshes (edge 128).
  static constexpr float kMeshHalfExtent = 64.0f;

  // Finished meshes put their bodies into the world; none in a tree without one.
  explicit CubeOctTree(PhysicsWorld* world = nullptr);

  // Marks the meshes around the cell, then removes it as CubeTree does.
  void RemoveCube(Fpt3 position, float size);
  // The cubes of 18/0 and 18/1: every grid position from the origin, x outermost, z innermost.
  // A material or size that AddCube refuses leaves the whole grid out, with one log line.
  void AddCubes(const UserMessages::CubesAddedPacket& message);
  void RemoveCubes(const UserMessages::CubesRemovedPacket& message);

  // Clears mMeshCurrent of every mesh of the nodes below `node` (centre, half extent) that lie on
  // the box's side on every axis; a node with a mesh is not descended.
  static void MarkMeshesInBox(CubeOctTreeNode& node, Fpt3 boxMin, Fpt3 boxMax, Fpt3 centre, float halfExtent);

  // The render walk's request for a node's mesh: makes it if the node has none and queues a job
  // when the mesh is neither current nor being built. The node's mesh.
  CubeMesh& RequestMesh(CubeOctTreeNode& node, Fpt3 centre, float halfExtent, ThreadPool& pool);

  // Appends the faces of every cube below the node (centre, half extent). Any thread holding the
  // voxel lock.
  void BuildMesh(const CubeOctTreeNode& node, Fpt3 centre, float halfExtent, std::vector<CubeVertex>& vertices,
                 std::vector<uint32_t>& indices) const;
  // Appends the faces of one cube that no solid cube of the same or a larger size covers.
  void AppendCubeFaces(std::vector<CubeVertex>& vertices, std::vector<uint32_t>& indices, Fpt3 centre, float edge,
                       int32_t material) const;

  // The main pass (CubeOctTreeRender.cpp): the meshes of the nodes in view, drawn with the
  // terrain's single-material shaders, asking for the meshes they lack. 0 or the negative result
  // of the matrices.
  int Render();
  // One shadow cascade: the meshes' depth with the light manager's light view and projection,
  // culled by the graphics' current frustum. 0 or the negative result of the matrices.
  int RenderShadow();
  // Draws the meshes below the node (centre, half extent) that the frustum holds and that lie
  // nearer the camera than the limit allows, each with its lights when lit; cubes of edge 128 or
  // more are not drawn.
  void RenderVisible(CubeOctTreeNode& node, Fpt3 centre, float halfExtent, const Frustum& frustum, Fpt3 camera,
                     float limitSquared, ThreadPool& pool, bool lit);

  // The light manager's listener: links the light with the meshes in the box around it (integer
  // position -+ the integer part of distance + 1).
  void OnLightAdded(Light& light);

  PhysicsWorld* CollisionWorld() const { return mWorld; }

private:
  // Calls collect(mesh) for the meshes of the nodes below `node` (centre, half extent) that lie on
  // the box's side on every axis; a node with a mesh is not descended.
  template <class Collect>
  static void CollectMeshesInBox(CubeOctTreeNode& node, Fpt3 boxMin, Fpt3 boxMax, Fpt3 centre, float halfExtent,
                                 Collect&& collect);

  // The node a build starts at (centre, half extent): neighbours inside it are looked up from
  // there, the others from the root.
  struct BuildStart
  {
    const CubeOctTreeNode& mNode;
    Fpt3 mCentre;
    float mHalfExtent;
  };

  void BuildFaces(const BuildStart& start, const CubeOctTreeNode& node, Fpt3 centre, float halfExtent,
                  std::vector<CubeVertex>& vertices, std::vector<uint32_t>& indices) const;
  void AppendFaces(const BuildStart& start, std::vector<CubeVertex>& vertices, std::vector<uint32_t>& indices,
                   Fpt3 centre, float edge, int32_t material) const;
  // Whether a solid cube of the same or a larger size fills the cell of edge `edge` at the point.
  bool IsCovered(const BuildStart& start, Fpt3 point, float edge) const;

  PhysicsWorld* mWorld;
};

// The placed cubes; null before start-up creates them and after shutdown.
extern CubeOctTree* gCubeOctTree;
