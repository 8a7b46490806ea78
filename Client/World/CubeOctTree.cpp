/*
 * Keeps the meshes in step with cube edits and turns cubes into faces. Removals and new lights
 * walk down the tree with CollectMeshesInBox until they meet nodes that carry meshes, to mark or
 * link them. RequestMesh turns a marked mesh into a queued job, which calls back into BuildMesh on
 * a worker. BuildFaces then recurses to the leaves, and AppendFaces emits the sides that IsCovered
 * finds open.
 */
#include "Client/World/CubeOctTree.h"

#include "Client/Lights/Light.h"
#include "Client/Threads/ThreadPool.h"
#include "Client/World/CubeJob.h"

#include <cmath>

CubeOctTree* gCubeOctTree = nullptr;

namespace
{
// The faces in their order: the axis, the side, the normal and the four corners as (x, y, z)
// choices of min (0) or max (1).
struct CubeFace
{
  int mAxis;
  float mSide;
  Fpt3 mNormal;
  uint8_t mCorners[4][3];
};

// In each row the cross product of (corner 1 - corner 0) and (corner 2 - corner 0) points along
// the normal. Reordering the corners would turn the triangles to face inward.
constexpr CubeFace kFaces[6] = {
  {0, -1, Fpt3(-1, 0, 0), {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}}},
  {0, 1, Fpt3(1, 0, 0), {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}}},
  {2, -1, Fpt3(0, 0, -1), {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}},
  {2, 1, Fpt3(0, 0, 1), {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}},
  {1, -1, Fpt3(0, -1, 0), {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}},
  {1, 1, Fpt3(0, 1, 0), {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}}},
};

Fpt3 Offset(int axis, float distance)
{
  return Fpt3(axis == 0 ? distance : 0.0f, axis == 1 ? distance : 0.0f, axis == 2 ? distance : 0.0f);
}

// Calls add(position) for every cube of the message's grid, x outermost.
template <class Add>
void ForEachGridCube(const UserMessages::CubesPacket& message, Add add)
{
  const float s = message.mSize;
  // The bounds are inclusive, so the grid holds steps rather than counts: (2, 0, 0) yields three
  // cubes, and (0, 0, 0) yields one.
  for (int32_t i = 0; i <= message.mGrid.mX; ++i)
    for (int32_t j = 0; j <= message.mGrid.mY; ++j)
      for (int32_t k = 0; k <= message.mGrid.mZ; ++k)
        add(message.mOrigin + Fpt3(float(i) * s, float(j) * s, float(k) * s));
}
} // namespace

CubeOctTree::CubeOctTree(PhysicsWorld* world)
    : mWorld(world)
{
}

// Removing a cube uncovers faces of its neighbours, which may belong to other meshes, so the box
// reaches one size to each side. With a mesh boundary at x = 128, removing size 4 at x = 126 spans
// 122 to 130 and marks the meshes on both sides.
void CubeOctTree::RemoveCube(Fpt3 position, float size)
{
  Fpt3 reach(size, size, size);
  MarkMeshesInBox(Root(), position - reach, position + reach, Centre(), HalfSize());
  CubeTree::RemoveCube(position, size);
}

void CubeOctTree::AddCubes(const UserMessages::CubesAddedPacket& message)
{
  // The server's tree refuses such cubes as well; one line for the whole grid.
  if (CubeTreeRules::CheckAddedCube(message.mSize, message.mMaterial) < 0)
    return;
  ForEachGridCube(message, [&](Fpt3 position) { AddCube(position, message.mSize, message.mMaterial); });
}

void CubeOctTree::RemoveCubes(const UserMessages::CubesRemovedPacket& message)
{
  ForEachGridCube(message, [&](Fpt3 position) { RemoveCube(position, message.mSize); });
}

template <class Collect>
void CubeOctTree::CollectMeshesInBox(CubeOctTreeNode& node, Fpt3 boxMin, Fpt3 boxMax, Fpt3 centre, float halfExtent,
                                     Collect&& collect)
{
  const float childHalf = halfExtent * 0.5f;
  for (int i = 0; i < 8; ++i)
  {
    CubeOctTreeNode* child = node.Branch(i);
    if (!child)
      continue;
    Fpt3 childCentre = CubeChildCentre(centre, i, childHalf);
    // The child index holds one bit per axis: child 5 is upper in x, lower in y and upper in z.
    // Only the centre planes are compared, not the node's outer faces, so a box beyond the node
    // still collects the meshes on its side. A box that ends exactly on the centre plane takes in
    // the upper child.
    bool upperX = (i & 1) != 0, upperY = (i & 2) != 0, upperZ = (i & 4) != 0;
    // A child on the upper side needs the box to reach above the centre, one on the lower side
    // below it.
    if ((upperX ? boxMax.mX < centre.mX : boxMin.mX >= centre.mX) ||
        (upperY ? boxMax.mY < centre.mY : boxMin.mY >= centre.mY) ||
        (upperZ ? boxMax.mZ < centre.mZ : boxMin.mZ >= centre.mZ))
      continue;
    if (child->mMesh)
      collect(*child->mMesh);
    else
      CollectMeshesInBox(*child, boxMin, boxMax, childCentre, childHalf, collect);
  }
}

void CubeOctTree::MarkMeshesInBox(CubeOctTreeNode& node, Fpt3 boxMin, Fpt3 boxMax, Fpt3 centre, float halfExtent)
{
  CollectMeshesInBox(node, boxMin, boxMax, centre, halfExtent, [](CubeMesh& mesh) { mesh.mMeshCurrent = false; });
}

void CubeOctTree::OnLightAdded(Light& light)
{
  // Truncation goes toward zero: a light at x = 10.7 with distance 5.5 gives position 10 and reach
  // 6, so the box runs from 4 to 16.
  const float reach = std::trunc(light.mDistance + 1.0f);
  const Fpt3 p(std::trunc(light.mPosition.mX), std::trunc(light.mPosition.mY), std::trunc(light.mPosition.mZ));
  const Fpt3 r(reach, reach, reach);
  CollectMeshesInBox(Root(), p - r, p + r, Centre(), HalfSize(), [&](CubeMesh& mesh) { mesh.mLights.Link(light); });
}

CubeMesh& CubeOctTree::RequestMesh(CubeOctTreeNode& node, Fpt3 centre, float halfExtent, ThreadPool& pool)
{
  if (!node.mMesh)
    node.mMesh.reset(new CubeMesh(&node, centre, halfExtent));
  CubeMesh& mesh = *node.mMesh;
  if (!mesh.mMeshCurrent && !mesh.mJobPending)
  {
    // The mesh counts as current from the request on, not from the job's end. An edit during the
    // build clears the flag again, and the first request after the job ends then queues another
    // build.
    mesh.mMeshCurrent = true;
    mesh.mJobPending = true;
    auto job = std::make_unique<CubeJob>(mesh, *this, pool.VoxelLock());
    mesh.mJob = job.get();
    pool.QueueJob(std::move(job));
  }
  return mesh;
}

void CubeOctTree::BuildMesh(const CubeOctTreeNode& node, Fpt3 centre, float halfExtent,
                            std::vector<CubeVertex>& vertices, std::vector<uint32_t>& indices) const
{
  BuildFaces({node, centre, halfExtent}, node, centre, halfExtent, vertices, indices);
}

void CubeOctTree::AppendCubeFaces(std::vector<CubeVertex>& vertices, std::vector<uint32_t>& indices, Fpt3 centre,
                                  float edge, int32_t material) const
{
  AppendFaces({Root(), Centre(), HalfSize()}, vertices, indices, centre, edge, material);
}

void CubeOctTree::BuildFaces(const BuildStart& start, const CubeOctTreeNode& node, Fpt3 centre, float halfExtent,
                             std::vector<CubeVertex>& vertices, std::vector<uint32_t>& indices) const
{
  const float childHalf = halfExtent * 0.5f;
  for (int i = 0; i < 8; ++i)
  {
    if (node.IsEmpty(i))
      continue;
    Fpt3 childCentre = CubeChildCentre(centre, i, childHalf);
    // A child's edge equals its parent's half extent: below a node of half extent 64, a leaf is 64
    // across and its centre is found with childHalf 32.
    if (node.IsLeaf(i))
      AppendFaces(start, vertices, indices, childCentre, halfExtent, node.Material(i));
    else
      BuildFaces(start, *node.Branch(i), childCentre, childHalf, vertices, indices);
  }
}

bool CubeOctTree::IsCovered(const BuildStart& start, Fpt3 point, float edge) const
{
  CubeCell<CubeOctTreeNode> cell;
  // Most neighbours of a mesh's cubes can be found from the start node, which saves the descent
  // from the root; a point across the mesh's border needs the whole tree.
  bool found = CubeCellHolds(start.mCentre, start.mHalfExtent, point)
                 ? FindCellBelow(start.mNode, start.mCentre, start.mHalfExtent, point, edge, cell)
                 : FindCell(point, edge, cell);
  // A cell divided into smaller cubes is not a leaf, so it hides nothing, even if those cubes fill
  // the shared side together.
  return found && cell.mLeaf;
}

void CubeOctTree::AppendFaces(const BuildStart& start, std::vector<CubeVertex>& vertices,
                              std::vector<uint32_t>& indices, Fpt3 centre, float edge, int32_t material) const
{
  const float half = edge * 0.5f;
  const Fpt3 low = centre - Fpt3(half, half, half);
  const Fpt3 high = low + Fpt3(edge, edge, edge);
  for (const CubeFace& face : kFaces)
  {
    // The neighbour is probed at its centre, one edge away: for a cube of edge 2 at (5, 5, 5), the
    // +x face asks about (7, 5, 5).
    if (IsCovered(start, centre + Offset(face.mAxis, face.mSide * edge), edge))
      continue;
    // Faces share no vertices, as each has its own normal; the indices count from here, so one
    // array can take many cubes.
    const uint32_t first = uint32_t(vertices.size());
    CubeVertex vertex;
    vertex.mMaterial = int16_t(material & 0xFFFF);
    face.mNormal.ToHalf3(vertex.mNormal);
    for (const auto& corner : face.mCorners)
    {
      vertex.mPosition = Fpt3(corner[0] ? high.mX : low.mX, corner[1] ? high.mY : low.mY, corner[2] ? high.mZ : low.mZ);
      vertices.push_back(vertex);
    }
    // The two triangles share the diagonal between corners 1 and 2 and wind the same way.
    indices.insert(indices.end(), {first, first + 1, first + 2, first + 2, first + 1, first + 3});
  }
}
