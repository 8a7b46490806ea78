#pragma once
// The water automaton's queue as the voxel tree sees it: every leaf an edit touches is handed
// over, since water next to it may now flow. Engine thread only.

class ServerVoxelOctTreeBranch;

class VoxelWaterQueue
{
public:
  virtual ~VoxelWaterQueue() = default;

  // Queues a leaf that holds a chunk; a leaf already queued stays queued once.
  virtual void AddChunk(ServerVoxelOctTreeBranch* leaf) = 0;
};
