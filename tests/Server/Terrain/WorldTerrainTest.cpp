/*
 * Builds the fixture world twice, or with a quit already requested, and compares the voxel tree's
 * saved bytes. Both tests write the world's sources to a temporary folder and pass its path to one
 * helper, which returns the save section as a byte vector.
 */
#include "Server/Terrain/WorldTerrain.h"

#include "Server/Engine/EngineThread.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/TestWorld.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/PacketData.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
// Generates the fixture world into a fresh tree and returns its save section's bytes.
std::vector<uint8_t> GenerateWorld(const std::filesystem::path& program, bool quit)
{
  WorldMap map;
  EXPECT_EQ(map.Initialize(program.string() + "/"), 0);
  TestWorld::AddRegions(map);
  // Reseeding on each call gives both runs the same random numbers for the region seeds.
  Random::Seed(4242);
  map.PlaceRegionSeeds();
  ServerVoxelOctTree tree;
  EXPECT_EQ(tree.SetWorldSize(map.mMaxMapSize), 0);
  WorldTerrain terrain(map);
  EngineThread engine;
  if (quit)
    engine.RequestQuit();
  std::lock_guard lock(engine.mLock);
  EXPECT_EQ(terrain.GenerateTerrain(tree, engine, nullptr), quit ? -1 : 0);
  PacketData packet;
  tree.Write(packet);
  // Writing moved the position to the end; GetBytes has to read from the start.
  packet.mPosition = 0;
  std::vector<uint8_t> bytes(packet.Size());
  packet.GetBytes(bytes.data(), uint32_t(bytes.size()));
  // Locals die in reverse order, so the terrain goes before the tree; the tree holds no source by
  // then.
  tree.SetTerrainSource(nullptr);
  return bytes;
}

TEST(WorldTerrainTest, TheSameSourcesBuildTheSameTreeTwice)
{
  TempFolder folder;
  LogCapture log;
  const std::filesystem::path program = folder.Path() / "program";
  TestWorld::WriteSources(program, TestWorld::MakeSources(), TestWorld::SettingsText(256, 256, 1024));
  std::vector<uint8_t> first = GenerateWorld(program, false);
  std::vector<uint8_t> second = GenerateWorld(program, false);
  EXPECT_GT(first.size(), 100000u);
  EXPECT_EQ(first, second);
}

TEST(WorldTerrainTest, AQuitBeforeTheFirstColumnBuildsNothing)
{
  TempFolder folder;
  LogCapture log;
  const std::filesystem::path program = folder.Path() / "program";
  TestWorld::WriteSources(program, TestWorld::MakeSources(), TestWorld::SettingsText(256, 256, 1024));
  std::vector<uint8_t> bytes = GenerateWorld(program, true);
  // Guard extent, root level and a leaf count of 0.
  ASSERT_EQ(bytes.size(), 12u);
  // Two four-byte values fill bytes 0 to 7, so index 8 is the count's first byte.
  EXPECT_EQ(bytes[8], 0);
}
} // namespace
