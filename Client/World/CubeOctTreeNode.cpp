/*
 * An edit only clears a flag; RequestMesh later queues the rebuild.
 */
#include "Client/World/CubeOctTreeNode.h"

void CubeOctTreeNode::OnEdit()
{
  if (mMesh)
    mMesh->mMeshCurrent = false;
}
