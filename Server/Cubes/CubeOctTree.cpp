#include "Server/Cubes/CubeOctTree.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/CubeTreeQueries.h"
#include "Shared/World/CubeTreeStream.h"

#include <string>

CubeOctTree* gCubeTree = nullptr;

namespace
{
// Merges only inside nodes of edge 32 and less: 9 path entries put the merged node at depth 9.
constexpr size_t kMergePathLength = 9;
} // namespace

CubeOctTree::CubeOctTree() = default;

int CubeOctTree::AddCube(Fpt3 position, float size, int32_t material)
{
  if (material < 0 || material > kMaxMaterial)
  {
    LOG_ERROR("Cube material " + std::to_string(material) + " is outside 0 to " + std::to_string(kMaxMaterial));
    return -1;
  }
  if (!(size >= kMinCubeSize))
  {
    LOG_ERROR("Cube size " + std::to_string(size) + " is below the smallest cube");
    return -1;
  }
  CubeOctTreeNode* node = &mRoot;
  Fpt3 centre = mCentre;
  float half = mHalfSize;
  Path path;
  int octant = 0;
  for (;;)
  {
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
    CubeOctTreeNode* child = node->Branch(octant);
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

void CubeOctTree::MergeUniformNodes(Path& path)
{
  while (path.size() >= kMergePathLength)
  {
    auto [parent, octant] = path.back();
    int32_t material = 0;
    if (parent->IsLeaf(octant) || !parent->Branch(octant)->IsUniform(material))
      return;
    parent->SetLeaf(octant, material);
    path.pop_back();
  }
}

void CubeOctTree::RemoveCube(Fpt3 position, float size)
{
  if (!(size >= kMinCubeSize))
    size = kMinCubeSize;
  CubeOctTreeNode* node = &mRoot;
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
    CubeOctTreeNode* child = node->Branch(octant);
    if (!child)
      return;
    node = child;
    centre = CubeChildCentre(centre, octant, half);
    half *= 0.5f;
  }
}

void CubeOctTree::Prune(Path& path)
{
  for (size_t k = path.size() - 1; k > 0; --k)
  {
    if (path[k].first->HasChildren())
      return;
    path[k - 1].first->DeleteChild(path[k - 1].second);
  }
}

bool CubeOctTree::IsSolid(Fpt3 position, float size) const
{
  const CubeOctTreeNode* node = &mRoot;
  Fpt3 centre = mCentre;
  float half = mHalfSize;
  for (;;)
  {
    int octant = CubeOctant(position, centre);
    if (node->IsEmpty(octant))
      return false;
    half *= 0.5f;
    if (half <= size * 0.5f || node->IsLeaf(octant))
      return true;
    node = node->Branch(octant);
    centre = CubeChildCentre(centre, octant, half);
  }
}

void CubeOctTree::Write(PacketData& packet) const
{
  WriteCubeTree(mRoot, packet);
}

int CubeOctTree::Read(PacketData& packet)
{
  Clear();
  if (mRoot.Read(packet) < 0)
  {
    LOG_ERROR("The placed cubes are damaged; no cube was loaded");
    Clear();
    return -1;
  }
  return 0;
}

void CubeOctTree::Clear()
{
  for (int i = 0; i < 8; ++i)
    mRoot.DeleteChild(i);
}

void CubeOctTree::CollectMaterials(Fpt3 position, float size, std::vector<CubeMaterialVolume>& list) const
{
  CollectCubeMaterials(mRoot, mCentre, mHalfSize, position, size, list);
}
