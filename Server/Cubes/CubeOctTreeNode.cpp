#include "Server/Cubes/CubeOctTreeNode.h"

#include "Shared/World/CubeTreeQueries.h"
#include "Shared/World/CubeTreeStream.h"

bool CubeOctTreeNode::HasChildren() const
{
  for (int i = 0; i < 8; ++i)
    if (!IsEmpty(i))
      return true;
  return false;
}

void CubeOctTreeNode::SetLeaf(int octant, int32_t material)
{
  mChildren[octant].reset();
  mIsLeaf[octant] = true;
  mMaterials[octant] = material;
}

CubeOctTreeNode* CubeOctTreeNode::AddBranch(int octant)
{
  mIsLeaf[octant] = false;
  mChildren[octant] = std::make_unique<CubeOctTreeNode>();
  return mChildren[octant].get();
}

CubeOctTreeNode* CubeOctTreeNode::AddFilledBranch(int octant, int32_t material)
{
  CubeOctTreeNode* child = AddBranch(octant);
  for (int i = 0; i < 8; ++i)
    child->SetLeaf(i, material);
  return child;
}

void CubeOctTreeNode::DeleteChild(int octant)
{
  mChildren[octant].reset();
  mIsLeaf[octant] = false;
}

bool CubeOctTreeNode::IsUniform(int32_t& material) const
{
  for (int i = 0; i < 8; ++i)
    if (!mIsLeaf[i] || mMaterials[i] != mMaterials[0])
      return false;
  material = mMaterials[0];
  return true;
}

int CubeOctTreeNode::Read(PacketData& packet)
{
  return ReadCubeTree(packet, *this);
}

bool CubeOctTreeNode::RayCast(Fpt3 centre, float halfExtent, Fpt3 direction, Fpt3 origin, CubeRayHit& hit) const
{
  return RayCastCubeTree(*this, centre, halfExtent, direction, origin, hit);
}
