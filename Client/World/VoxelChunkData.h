#pragma once
// The record a branch of the client's voxel tree holds. On a chunk leaf (level 1) it carries the
// received voxels of one 16-cell chunk and the mask of its neighbours that exist on the server;
// on a meshing region (level 2) the terrain renderer keeps its mesh results in it.
//
// Records come from one pool (Create and Destroy); main thread only, like the tree.

#include "Client/Render/ChunkMeshSource.h"
#include "Client/World/RegionMesh.h"
#include "Client/World/StaticCollision.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/World/VoxelChunk.h"

#include <cstdint>

class VoxelChunkData : public ChunkMeshSource
{
public:
  // A record from the pool: position (0, 0, 0), an empty chunk, mask 0.
  static VoxelChunkData* Create();
  // Releases the record's storage and returns it to the pool; null is ignored.
  static void Destroy(VoxelChunkData* record);

  // A region's mesh arrays, as its render chunk merges them.
  ChunkLayerData Layer(ChunkLayer layer) const override;
  // Takes the collision body out of the physics world and deletes it.
  void ReleaseCollision() { mCollision.Release(); }
  // Releases the collision body and gives every array of the record back to its pool; the
  // record stays usable and empty.
  void Release();

  // The chunk centre in cells (origin + 8), which keys the record in the tree.
  Ipt3 mPosition;
  VoxelChunk mVoxels;
  // Bit xi + 3 yi + 9 zi for each neighbour chunk (and bit 13 for this one) that the server has.
  uint32_t mNeighbourMask = 0;
  // A region's mesh layers and the static body over them.
  RegionMesh mMesh;
  StaticCollision mCollision;
};
