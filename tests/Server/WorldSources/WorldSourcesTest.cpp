#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace
{
const fs::path kDefaultSources = fs::path(VOSTREL_TEST_SOURCE_DIR) / "../../../data/private/noise sources";

std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int RunTool(const fs::path& folder)
{
  std::string command = "'" + std::string(VOSTREL_BINARY_DIR) + "/bin/WorldSources' '" + folder.string() + "' > /dev/null";
  return std::system(command.c_str());
}
} // namespace

// The committed images are what the tool makes today, byte for byte: whoever changes the tool
// runs scripts/make-default-world and commits the new images.
TEST(WorldSourcesTest, ToolMakesExactlyTheCommittedImages)
{
  TempFolder folder;
  ASSERT_EQ(RunTool(folder.Path()), 0);
  for (const char* name : {"heightmap.dds", "SedimentMap.dds", "WaterMap.dds", "RegionNoise.dds"})
  {
    SCOPED_TRACE(name);
    std::string made = ReadFile(folder.Path() / name);
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(made == ReadFile(kDefaultSources / name));
  }
}

TEST(WorldSourcesTest, DefaultMapPassesTheServersChecks)
{
  TempFolder folder;
  fs::create_directories(folder.Path() / "data/private");
  fs::copy(kDefaultSources, folder.Path() / WorldMap::kSourceFolder, fs::copy_options::recursive);
  WorldMap map;
  ASSERT_EQ(map.Initialize(folder.Path().string() + "/"), 0) << ErrorLog::mErrorSummary;
  EXPECT_EQ(map.mMapSize[2], 1024);
  EXPECT_GE(map.mMapSize[0], 1024);
  EXPECT_EQ(map.mImageWidth, 256);
  // Some water and some bare rock, as the map promises.
  EXPECT_GT(std::count_if(map.mWaterMap.begin(), map.mWaterMap.end(), [](float w) { return w > 0.3f; }), 0);
  EXPECT_GT(std::count_if(map.mSedimentMap.begin(), map.mSedimentMap.end(), [](float s) { return s <= 2.0f; }), 0);
  // On dry land the rock lies at most four cells down: two of grass and one or two of soil.
  float deepestDrySoil = 0.0f;
  for (size_t i = 0; i < map.mSedimentMap.size(); ++i)
    if (map.mWaterMap[i] <= 0.0f)
      deepestDrySoil = std::max(deepestDrySoil, map.mSedimentMap[i]);
  EXPECT_LE(deepestDrySoil, 3.5f);
  EXPECT_GT(deepestDrySoil, 3.0f);
}
