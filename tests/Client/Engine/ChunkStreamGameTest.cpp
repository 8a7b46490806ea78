// The terrain a single-player server streams, as the client's main loop receives it.
#include "Support/SinglePlayerHarness.h"

#include "Client/World/ChunkReceiver.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/World/ChunkCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace
{
std::vector<VoxelOcttreeBranch*> Leaves()
{
  std::vector<VoxelOcttreeBranch*> leaves;
  gVoxelOctree->CollectLevel(leaves, VoxelOcttreeBranch::kChunkLevel);
  return leaves;
}

// Runs the loop until nothing is queued or pending and the tree has not grown for two seconds.
bool RunUntilStreamRests(SinglePlayerHarness& game)
{
  size_t leaves = 0;
  auto changed = std::chrono::steady_clock::now();
  return game.RunUntil([&] {
    size_t now = Leaves().size();
    if (now != leaves || gChunkReceiver->QueueLength() != 0 || !gChunkReceiver->Pending().empty())
    {
      leaves = now;
      changed = std::chrono::steady_clock::now();
      return false;
    }
    return leaves > 0 && std::chrono::steady_clock::now() - changed > std::chrono::seconds(2);
  });
}
} // namespace

TEST(ChunkStreamGameTest, EveryStreamedChunkIsHeldAndHashesToItsDigest)
{
  SinglePlayerHarness game;
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  ASSERT_TRUE(RunUntilStreamRests(game)) << game.Home().Read("Vostrel.log");

  // The cache stores a chunk only under the digest it hashes to; a new client's cache holds
  // exactly the chunks it was sent, each in full after its digest missed.
  const ChunkCache& cache = gChunkReceiver->Cache();
  std::vector<VoxelOcttreeBranch*> leaves = Leaves();
  EXPECT_EQ(cache.Count(), leaves.size());
  for (VoxelOcttreeBranch* leaf : leaves)
  {
    ASSERT_NE(leaf->mData, nullptr);
    EXPECT_NE(cache.Find(leaf->mData->mVoxels.GetHash()), nullptr) << leaf->mCentre.mX << " " << leaf->mCentre.mZ;
    EXPECT_EQ(leaf->mData->mPosition, leaf->mCentre);
  }
  const auto& sent = game.Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<int, int>(eObjectRequest, eChunkCacheHits)), sent.end());
  EXPECT_EQ(game.Home().Read("Vostrel.log").find("Chunk message refused"), std::string::npos);
}
