#pragma once
// The cubes players build with, apart from the voxel terrain. The server's tree is the
// authoritative one: the world save stores it, every joining user receives it, and the cube
// edits and explosions change it with the rules of CubeTree, which the client applies to its
// copy, so both stay equal after every cube message.
//
// One global instance, created empty at start-up. Engine thread only, under the engine lock.

#include "Shared/World/CubeTree.h"
#include "Shared/World/CubeTreeNode.h"

class CubeOctTree : public CubeTree<PlainCubeNode>
{
};

extern CubeOctTree* gCubeTree;
