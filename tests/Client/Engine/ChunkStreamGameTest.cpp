// The terrain a single-player server streams, as the client's main loop receives it.
#include "TerrainGame.h"

#include "Client/Threads/ThreadPool.h"
#include "Client/World/ChunkReceiver.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/World/ChunkCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <memory>
#include <set>
#include <vector>

namespace
{
std::vector<VoxelOcttreeBranch*> Leaves()
{
  return TerrainGame::Branches(VoxelOcttreeBranch::kChunkLevel);
}

std::set<uint64_t> HeldDigests()
{
  std::set<uint64_t> digests;
  for (VoxelOcttreeBranch* leaf : Leaves())
    if (leaf->mData)
      digests.insert(leaf->mData->mVoxels.GetHash());
  return digests;
}

// The cache answers (17/1) the client sent.
std::vector<ChunkCacheHitsPacket> CacheAnswers(const SinglePlayerHarness& game)
{
  std::vector<ChunkCacheHitsPacket> answers;
  for (const std::vector<uint8_t>& bytes : game.SentMessages())
    if (bytes.size() > 2 && bytes[0] == eObjectRequest && bytes[1] == eChunkCacheHits)
    {
      PacketData reader(bytes.data(), uint32_t(bytes.size()));
      reader.mPosition = 2;
      ChunkCacheHitsPacket answer;
      EXPECT_EQ(Decode(reader, answer), 0);
      answers.push_back(answer);
    }
  return answers;
}

// The states of the map-flow reports (7/3) the client sent, in order.
std::vector<bool> MapFlowReports(const SinglePlayerHarness& game)
{
  std::vector<bool> reports;
  for (const std::vector<uint8_t>& bytes : game.SentMessages())
    if (bytes.size() == 3 && bytes[0] == eUserOptions && bytes[1] == eMapFlow)
      reports.push_back(bytes[2] != 0);
  return reports;
}

// Marks every region dirty whose centre lies well inside the map (16 units in from each side)
// and below the height, as if the server had just changed them all; the number marked.
size_t DirtyRegionsBelow(float height)
{
  constexpr int32_t kRegionEdge = 32; // cells
  const Fpt3 low = gWorldMap->mBoundsMin + Fpt3(16.0f, 16.0f, 16.0f);
  Fpt3 high = gWorldMap->mBoundsMax - Fpt3(16.0f, 16.0f, 16.0f);
  high.mZ = std::min(high.mZ, height);
  auto centres = [](float from, float to) {
    std::vector<int32_t> cells;
    for (int32_t c = int32_t(std::floor(from * 0.5f / kRegionEdge)) * kRegionEdge + kRegionEdge / 2; c * 2 <= to;
         c += kRegionEdge)
      if (c * 2 >= from)
        cells.push_back(c);
    return cells;
  };
  std::unique_lock lock(gThreadPool->VoxelLock());
  size_t count = 0;
  for (int32_t x : centres(low.mX, high.mX))
    for (int32_t y : centres(low.mY, high.mY))
      for (int32_t z : centres(low.mZ, high.mZ))
      {
        gVoxelOctree->FindOrCreateBranch(Ipt3(x, y, z), VoxelOcttreeBranch::kRegionLevel);
        ++count;
      }
  gVoxelOctree->MarkDirty(Ipt3(int32_t(low.mX * 0.5f), int32_t(low.mY * 0.5f), int32_t(low.mZ * 0.5f)),
                          Ipt3(int32_t(high.mX * 0.5f), int32_t(high.mY * 0.5f), int32_t(high.mZ * 0.5f)),
                          VoxelOcttreeBranch::kRegionLevel);
  return count;
}

// The folders a game leaves that the next session reads: the saves and the chunk cache. Every
// program folder of one test has the same path, so they wait beside it in between.
void CarryOver(const std::filesystem::path& from, const std::filesystem::path& to)
{
  for (const char* folder : {"data/private", "data/cache"})
    if (std::filesystem::exists(from / folder))
    {
      std::filesystem::create_directories((to / folder).parent_path());
      std::filesystem::copy(from / folder, to / folder,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
}
} // namespace

TEST(ChunkStreamGameTest, EveryStreamedChunkIsHeldAndHashesToItsDigest)
{
  SinglePlayerHarness game;
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  ASSERT_TRUE(game.RunUntil(TerrainGame::StreamRests)) << game.Home().Read("Vostrel.log");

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

  // The game start's placed cubes were read whole (the test world has none).
  EXPECT_EQ(game.Home().Read("Vostrel.log").find("CubeTreePacket"), std::string::npos);
  EXPECT_EQ(game.Home().Read("Vostrel.log").find("The placed cubes are damaged"), std::string::npos);
  ASSERT_NE(gCubeOctTree, nullptr);
  PacketData cubes;
  gCubeOctTree->Write(cubes);
  EXPECT_EQ(std::vector<uint8_t>(cubes.mData.begin(), cubes.mData.end()), (std::vector<uint8_t>{0, 0}));
}

// A client that comes back to a world it has seen reads its chunk cache: every record the server
// sends by digest alone is answered from the cache, so nothing is sent in full again, and the
// terrain is the same.
TEST(ChunkStreamGameTest, RejoinAnswersEveryDigestFromTheChunkCache)
{
  std::set<uint64_t> firstDigests;
  size_t firstLeaves = 0;
  size_t cached = 0;
  auto first = std::make_unique<SinglePlayerHarness>();
  ASSERT_EQ(first->Initialize(), 0);
  gLogin->StartNewGame("Test World", false, true); // saved when the player leaves
  ASSERT_TRUE(first->RunUntilInGame()) << first->Home().Read("Vostrel.log");
  ASSERT_TRUE(first->RunUntil(TerrainGame::StreamRests)) << first->Home().Read("Vostrel.log");
  firstDigests = HeldDigests();
  firstLeaves = Leaves().size();
  cached = gChunkReceiver->Cache().Count();
  first->Stop();
  ASSERT_TRUE(std::filesystem::exists(first->Home().Path() / "data/cache/ChunkCache.dat"));

  const std::filesystem::path kept = first->Home().Path().string() + ".kept";
  CarryOver(first->Home().Path(), kept);
  first.reset();
  SinglePlayerHarness second;
  CarryOver(kept, second.Home().Path());
  std::filesystem::remove_all(kept);
  ASSERT_EQ(second.Initialize(), 0);
  EXPECT_EQ(gChunkReceiver->Cache().Count(), cached);
  gLogin->ContinueGame("Test World.dat");
  ASSERT_TRUE(second.RunUntilInGame()) << second.Home().Read("Vostrel.log");
  ASSERT_TRUE(second.RunUntil(TerrainGame::StreamRests)) << second.Home().Read("Vostrel.log");

  EXPECT_EQ(HeldDigests(), firstDigests);
  EXPECT_EQ(Leaves().size(), firstLeaves);
  std::vector<ChunkCacheHitsPacket> answers = CacheAnswers(second);
  ASSERT_FALSE(answers.empty());
  uint32_t answered = 0;
  for (const ChunkCacheHitsPacket& answer : answers)
    for (uint32_t i = 0; i < answer.mCount; ++i, ++answered)
      EXPECT_TRUE(answer.Has(i)) << "record " << i << " of an answer was not found in the cache";
  EXPECT_EQ(answered, firstLeaves);
  // Nothing new arrived, so nothing new was cached.
  EXPECT_EQ(gChunkReceiver->Cache().Count(), cached);
}

// Hundreds of regions waiting to be meshed pause the map stream until the renderer has worked
// the queue down again.
TEST(ChunkStreamGameTest, AMeshingBacklogPausesTheMapFlowUntilItShrinks)
{
  SinglePlayerHarness game;
  TestWorld::WriteSources(game.Home().Path(), TestWorld::MakeSources(448, 448),
                          TestWorld::SettingsText(448, 448, 1024));
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  ASSERT_TRUE(game.RunUntil(TerrainGame::StreamRests)) << game.Home().Read("Vostrel.log");
  // The stream rests flowing (a report is sent only when the state changes).
  const size_t before = MapFlowReports(game).size();
  ASSERT_TRUE(before == 0 || MapFlowReports(game).back());
  // Within the camera's reach: the renderer collects regions up to the viewing range around it.
  ASSERT_GE(DirtyRegionsBelow(480.0f), ChunkReceiver::kPauseMeshingLength + 50);
  ASSERT_TRUE(game.RunUntil([&game, before] { return MapFlowReports(game).size() > before; }));
  EXPECT_FALSE(MapFlowReports(game)[before]);
  ASSERT_TRUE(game.RunUntil([&game, before] { return MapFlowReports(game).size() > before + 1; }));
  EXPECT_TRUE(MapFlowReports(game)[before + 1]);
  EXPECT_LT(gVoxelRender->Queue().size(), ChunkReceiver::kPauseMeshingLength);
}
