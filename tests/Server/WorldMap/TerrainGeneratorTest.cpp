/*
 * Tests terrain generation at three scales: a whole world built from source files, single chunks
 * and columns over a flat map made in memory, and the fractal noise on its own. The whole-world
 * tests go through GenerateWorld, which loads the map, places the region seeds, generates into a
 * ChunkMap and folds chunks and column heights into one digest. The flat tests go through
 * MakeFlatMap, so ground, sediment and water are known in advance at any point. Both helpers seed
 * Random right before PlaceRegionSeeds, because the seeds are repeatable only from a fixed state.
 */
#include "Server/WorldMap/TerrainGenerator.h"

#include "Server/Engine/EngineThread.h"
#include "Server/WorldMap/TestWorld.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/NoiseHash.h"
#include "Shared/World/VoxelChunk.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>

namespace
{
using ChunkMap = std::map<std::tuple<int32_t, int32_t, int32_t>, std::unique_ptr<VoxelChunk>>;

// A map of uniform columns built in memory: every pixel has the given height, sediment and water.
void MakeFlatMap(WorldMap& map, float height, float sediment, float water)
{
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(map.SetMapSize(256, 256, 1024));
  map.mImageWidth = 8;
  map.mImageHeight = 8;
  // Set by hand because Initialize is not run here: 2 * 8 / 256 = 0.0625, so one pixel spans 16
  // cells.
  map.mPixelsPerCell[0] = map.mPixelsPerCell[1] = 2.0f * 8.0f / 256.0f;
  map.mHeightMap.assign(64, height);
  map.mSedimentMap.assign(64, sediment);
  map.mWaterMap.assign(64, water);
  map.mRegionNoise.assign(WorldMap::kRegionNoiseSize, 0.5f);
  map.mSubRegionDensity = 4;
  TestWorld::AddRegions(map);
  Random::Seed(1);
  map.PlaceRegionSeeds();
}

// Builds every chunk the column pass asks for and returns the digest of all records in order.
uint64_t GenerateWorld(const std::filesystem::path& folder, ChunkMap& chunks, size_t quitAfter = 0)
{
  WorldMap map;
  EXPECT_EQ(map.Initialize(folder.string() + "/"), 0);
  TestWorld::AddRegions(map);
  EXPECT_EQ(map.CheckRegions(), 0);
  Random::Seed(12345);
  map.PlaceRegionSeeds();
  TerrainGenerator generator(map);
  EngineThread engine;
  std::lock_guard lock(engine.mLock);
  int result = generator.GenerateTerrain(
    [&](Ipt3 o) -> VoxelChunk* {
      auto& chunk = chunks[{o.mX, o.mY, o.mZ}];
      // The look-up above inserts an empty pointer for a new origin, so a filled one means a
      // repeated request; null refuses to build it twice.
      if (chunk)
        return nullptr;
      chunk = std::make_unique<VoxelChunk>();
      chunk->mOrigin = o;
      // The size already counts the chunk being handed out, so with quitAfter 10 the quit is
      // requested during the tenth, which is still returned.
      if (quitAfter && chunks.size() == quitAfter)
        engine.RequestQuit();
      return chunk.get();
    },
    engine, nullptr);
  EXPECT_EQ(result, quitAfter ? -1 : 0);
  uint64_t digest = 14695981039346656037ull;
  auto mix = [&](uint64_t value) { digest = (digest ^ value) * 1099511628211ull; };
  // The mixing depends on order, but the map iterates sorted by origin, so the order in which
  // chunks were requested does not change the digest.
  for (auto& [key, chunk] : chunks)
    mix(chunk->GetHash());
  for (int32_t height : map.mColumnHeights)
    mix(uint64_t(uint32_t(height)));
  return digest;
}

TEST(TerrainGeneratorTest, SameSourcesGiveTheSameWorldTwice)
{
  TempFolder folder;
  LogCapture log;
  const std::filesystem::path program = folder.Path() / "program";
  TestWorld::WriteSources(program, TestWorld::MakeSources(), TestWorld::SettingsText(256, 256, 1024));
  ChunkMap first;
  ChunkMap second;
  uint64_t a = GenerateWorld(program, first);
  uint64_t b = GenerateWorld(program, second);
  EXPECT_EQ(a, b);
  // Must stop the test on a mismatch, since the loop below advances j in step with i and would run
  // past the end of a smaller map.
  ASSERT_EQ(first.size(), second.size());
  EXPECT_GT(first.size(), 100u);
  auto j = second.begin();
  bool water = false;
  bool rockA = false;
  bool rockB = false;
  for (auto i = first.begin(); i != first.end(); ++i, ++j)
  {
    EXPECT_EQ(i->second->GetHash(), j->second->GetHash());
    for (uint32_t value : i->second->mPalette)
    {
      water |= value >= 1 && value <= 4;
      rockA |= value == TestWorld::eRockA;
      rockB |= value == TestWorld::eRockB;
    }
  }
  EXPECT_TRUE(water);
  EXPECT_TRUE(rockA);
  EXPECT_TRUE(rockB);
}

TEST(TerrainGeneratorTest, QuitStopsWithinAFewChunks)
{
  TempFolder folder;
  LogCapture log;
  const std::filesystem::path program = folder.Path() / "program";
  TestWorld::WriteSources(program, TestWorld::MakeSources(), TestWorld::SettingsText(256, 256, 1024));
  ChunkMap chunks;
  GenerateWorld(program, chunks, 10);
  EXPECT_GE(chunks.size(), 10u);
  // Leaves room for at most four more chunks after the quit was requested at the tenth.
  EXPECT_LE(chunks.size(), 14u);
}

TEST(TerrainGeneratorTest, WaterLevelsAboveGround)
{
  WorldMap map;
  MakeFlatMap(map, 5.0f, 10.0f, 1.6f);
  TerrainGenerator generator(map);
  VoxelChunk chunk;
  generator.FillChunk(chunk);
  // Ground ends at 5 and water at 5 + 1.6 = 6.6: cell 4 is ground, cell 5 is full at level 4, cell
  // 6 is partly filled at level 2, and cell 7 is empty.
  EXPECT_NE(chunk.Get(3, 3, 4), 0u);
  EXPECT_EQ(chunk.Get(3, 3, 5), 4u);
  EXPECT_EQ(chunk.Get(3, 3, 6), 2u);
  EXPECT_EQ(chunk.Get(3, 3, 7), 0u);
}

struct LayerCase
{
  float mWater;
  float mSediment;
  int mDepth; // l, cells below the surface
  uint32_t mExpected;
};

TEST(TerrainGeneratorTest, GroundLayersFollowWaterAndSediment)
{
  const uint32_t rock = 0; // any rock: checked separately
  // The pairs of depths sit on both sides of each layer's edge: riverbed ends after 4 cells,
  // topsoil after 2, and sediment of 10 gives soil down to depth 10 and rock at 11.
  const LayerCase cases[] = {
    {0.5f, 10.0f, 1, TestWorld::eRiverbed},
    {0.5f, 10.0f, 4, TestWorld::eRiverbed},
    {0.5f, 10.0f, 5, TestWorld::eSoil},
    {0.2f, 10.0f, 1, TestWorld::eTopsoil},
    {0.2f, 10.0f, 2, TestWorld::eTopsoil},
    {0.2f, 10.0f, 3, TestWorld::eSoil},
    {0.2f, 10.0f, 10, TestWorld::eSoil},
    {0.2f, 10.0f, 11, rock},
    {0.2f, 2.0f, 1, rock}, // thin sediment reads as -15: bare rock
  };
  for (const LayerCase& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "water " << c.mWater << " sediment " << c.mSediment << " depth " << c.mDepth);
    // A fresh map for each case, as MakeFlatMap adds two more regions on every call.
    WorldMap map;
    // The water map holds depth above the ground; below 0.3 it counts as dry.
    MakeFlatMap(map, 15.0f, c.mSediment, c.mWater > 0.3f ? c.mWater : 0.0f);
    TerrainGenerator generator(map);
    VoxelChunk chunk;
    generator.FillChunk(chunk);
    // Depth 1 is the topmost ground cell, z 14 under a height of 15; the deepest case, 11, reads z
    // 4.
    uint32_t value = chunk.Get(2, 2, 15 - c.mDepth);
    if (c.mExpected == rock)
    {
      EXPECT_TRUE(value == TestWorld::eRockA || value == TestWorld::eRockB) << value;
    }
    else
      EXPECT_EQ(value, c.mExpected);
  }
}

TEST(TerrainGeneratorTest, DryColumnHasNoWaterAndItsTopIsTheGround)
{
  WorldMap map;
  // Water of exactly 0.3 still counts as dry.
  MakeFlatMap(map, 20.0f, 5.0f, 0.3f);
  ColumnSample sample = map.SampleColumn(1.0f, 1.0f);
  EXPECT_EQ(sample.mWater, 0.0f);
  TerrainGenerator generator(map);
  std::vector<Ipt3> built;
  std::vector<VoxelChunk*> made;
  // Returning null records the requested origin without giving the generator a chunk to fill, so
  // made stays empty.
  generator.GenerateColumn(0, 0, [&](Ipt3 o) { built.push_back(o); return nullptr; }, made);
  EXPECT_TRUE(made.empty());
  // The column height is twice the map's 20, while the chunk origin keeps the map's scale: 20
  // falls in the chunk that starts at 16.
  EXPECT_EQ(map.GetColumnHeight(0, 0), 40);
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0].mZ, 16);
}

TEST(TerrainGeneratorTest, NegativeColumnsBuildChunksRoundedDown)
{
  WorldMap map;
  MakeFlatMap(map, 1.0f, 5.0f, 0.0f);
  TerrainGenerator generator(map);
  std::vector<Ipt3> built;
  std::vector<VoxelChunk*> made;
  generator.GenerateColumn(-16, -32, [&](Ipt3 o) { built.push_back(o); return nullptr; }, made);
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[0].mX, -16);
  EXPECT_EQ(built[0].mY, -32);
  // The ground at height 1 reaches below zero, so the lower chunk starts at -16; rounding toward
  // zero would give 0 for both. Chunks come from the bottom up.
  EXPECT_EQ(built[0].mZ, -16);
  EXPECT_EQ(built[1].mZ, 0);
}

TEST(TerrainGeneratorTest, OneOctaveIsTheLatticeBlend)
{
  WorldMap map;
  map.mNoise.Build();
  float out[8 * 8 * 8];
  map.mNoise.FillFractal(out, 8, 8.0f, 0.5f, 1, 0, 0, 0);
  // One lattice unit per sample: the samples are the lattice values, z read with stride 64.
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
      {
        // A step in z moves 64 values along x instead of to another plane: x = y = z = 1 gives 1 +
        // 256 + 64 = 321, which is At(65, 1, 0).
        uint32_t n = uint32_t(x) + 256u * uint32_t(y) + 64u * uint32_t(z);
        float expected = map.mNoise.At(int(n % 256), int(n / 256 % 256), int(n / 65536));
        EXPECT_FLOAT_EQ(out[x + 8 * y + 64 * z], expected) << x << " " << y << " " << z;
      }
}
} // namespace
