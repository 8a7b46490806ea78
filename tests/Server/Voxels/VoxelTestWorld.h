#pragma once
// A small voxel world for the tests: a tree sized for a 256-unit map (root level 5, cells -128
// to 127 inside the root, guard extent 256), a terrain source whose chunks are solid material 5
// below cell z = 0 and air above, and a water queue that records what it is given.

#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/VoxelTerrainSource.h"
#include "Server/Voxels/VoxelWaterQueue.h"
#include "Shared/World/VoxelChunk.h"
#include "Support/ChunkFill.h"

#include <vector>

#include <gtest/gtest.h>

class FlatTerrain : public VoxelTerrainSource
{
public:
  void FillChunk(VoxelChunk& chunk) override
  {
    ++mFilled;
    FillChunkCells(chunk, [this](Ipt3 cell) { return cell.mZ < mGroundCell ? 5u : 0u; });
  }
  int32_t GetColumnHeight(int32_t, int32_t) const override { return mGroundCell * 2 - 2; }

  int32_t mGroundCell = 0;
  int mFilled = 0;
};

class RecordingWater : public VoxelWaterQueue
{
public:
  void AddChunk(ServerVoxelOctTreeBranch* leaf) override { mQueued.push_back(leaf); }
  std::vector<ServerVoxelOctTreeBranch*> mQueued;
};

class VoxelTestWorld : public testing::Test
{
protected:
  static constexpr int32_t kMapSize = 256;

  void SetUp() override
  {
    ASSERT_EQ(mTree.SetWorldSize(kMapSize), 0);
    mTree.SetTerrainSource(&mTerrain);
    mTree.SetWaterQueue(&mWater);
  }

  // Builds the chunks of a world box and writes one voxel at a world position.
  void Put(Ipt3 world, uint32_t value)
  {
    ASSERT_EQ(mTree.UpdateRegion(world, world), 0);
    mTree.SetVoxelAt(world, value);
  }

  ServerVoxelOctTree mTree;
  FlatTerrain mTerrain;
  RecordingWater mWater;
};
