#include "ServerProcess.h"
#include "Support/ServerTestWorld.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <regex>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kSave = "data/private/Default Map.dat";

// The inflated image of a save file; empty when it does not inflate.
std::string Inflate(const std::string& file)
{
  z_stream stream = {};
  if (inflateInit(&stream) != Z_OK)
    return {};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data()));
  stream.avail_in = uInt(file.size());
  std::string image;
  int result = Z_OK;
  while (result == Z_OK)
  {
    char window[65536];
    stream.next_out = reinterpret_cast<Bytef*>(window);
    stream.avail_out = sizeof(window);
    result = inflate(&stream, Z_NO_FLUSH);
    image.append(window, sizeof(window) - stream.avail_out);
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END ? image : std::string();
}

class ServerWorldProgramTest : public testing::Test
{
protected:
  // The time of day stands still, so a world saved twice without players is saved the same.
  void SetUp() override { mFolder.Write("Server.cfg", "Frame Time=10\nPort=0\nTime Progress=0\nStart Time=0.4\n"); }

  // Starts the server, waits for the line in this run's part of the log and stops it; that part.
  std::string RunUntil(const std::string& line)
  {
    const size_t start = ServerProcess::ReadFile(mFolder.Path() / "Server.log").size();
    ServerProcess server(mFolder.Path());
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (server.Log().find(line, start) == std::string::npos && server.Running() &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string log = server.Log();
    EXPECT_NE(log.find(line, start), std::string::npos) << log;
    server.Signal(SIGINT);
    EXPECT_EQ(server.WaitForExit(std::chrono::seconds(60)), 0);
    return server.Log().substr(start);
  }

  TempFolder mFolder;
};
} // namespace

TEST_F(ServerWorldProgramTest, NewWorldIsGeneratedSavedAndLoadedBackTheSame)
{
  ServerTestWorld::Write(mFolder.Path());
  // A dry map: water flowing in the frames would change chunks between the two saves.
  TestWorld::Sources sources = TestWorld::MakeSources();
  std::fill(sources.mWaterMap.begin(), sources.mWaterMap.end(), 0.0f);
  TestWorld::WriteSources(mFolder.Path(), sources, TestWorld::SettingsText(256, 256, 1024));
  std::string log = RunUntil("World saved");
  size_t generated = log.find("Map Generation Complete. Running scripts");
  size_t scripts = log.find("Generation Scripts Complete");
  ASSERT_NE(generated, std::string::npos) << log;
  ASSERT_NE(scripts, std::string::npos) << log;
  EXPECT_LT(generated, scripts);
  EXPECT_LT(scripts, log.find("World saved"));
  std::string generatedImage = Inflate(mFolder.Read(kSave));
  ASSERT_FALSE(generatedImage.empty());
  // The world map is saved with its sources.
  const std::vector<float>& heights = TestWorld::MakeSources().mHeightMap;
  std::string heightBytes(reinterpret_cast<const char*>(heights.data()), heights.size() * sizeof(float));
  EXPECT_NE(generatedImage.find(heightBytes), std::string::npos);

  log = RunUntil("World loaded from");
  EXPECT_EQ(log.find("Generation Scripts Complete"), std::string::npos) << log;
  EXPECT_NE(log.find("Loading "), std::string::npos);
  // Map, region seeds, chunks and rules come back exactly as they were made.
  EXPECT_TRUE(Inflate(mFolder.Read(kSave)) == generatedImage);
}

// Each fault in the map sources or the content stops start-up with its own line, before any
// world is made or saved.
TEST_F(ServerWorldProgramTest, BadSourcesSettingsOrScriptsRefuseToStart)
{
  const fs::path sources = fs::path(TestWorld::kSourceFolder);
  std::string oneRegion = ServerTestWorld::kContent;
  oneRegion.replace(oneRegion.find("  AddRegion(\"Stone\");\n"), 22, "");
  std::string unknownRock = ServerTestWorld::kContent;
  unknownRock.replace(unknownRock.find("AddRegion(\"Slate\")"), 18, "AddRegion(\"Marble\")");
  struct Case
  {
    const char* mName;
    std::function<void(const fs::path& home)> mBreak;
    const char* mLine;
  };
  const Case cases[] = {
    {"no settings", [&](const fs::path& home) { fs::remove(home / sources / "Map Settings.cfg"); },
     "Could not open data/private/noise sources/Map Settings.cfg"},
    {"no height map", [&](const fs::path& home) { fs::remove(home / sources / "heightmap.dds"); },
     "Could not load data source: data/private/noise sources/heightmap.dds"},
    {"height map not a float image",
     [&](const fs::path& home) { fs::copy_file(home / sources / "RegionNoise.dds", home / sources / "heightmap.dds",
                            fs::copy_options::overwrite_existing); },
     "data source in unsupported format: data/private/noise sources/heightmap.dds"},
    {"short region noise", [&](const fs::path& home) { fs::resize_file(home / sources / "RegionNoise.dds", 4000); },
     "Could not load noise source: data/private/noise sources/RegionNoise.dds"},
    {"zero map size", [&](const fs::path& home) { ServerTestWorld::WriteText(home / sources / "Map Settings.cfg", TestWorld::SettingsText(0, 64, 1024)); },
     "Map sizes must lie between 1 and"},
    {"no sub-region density",
     [&](const fs::path& home) { ServerTestWorld::WriteText(home / sources / "Map Settings.cfg", TestWorld::SettingsText(64, 64, 1024, 0)); },
     "\"Sub Region Density\" must be above 0"},
    {"heights above the map",
     [&](const fs::path& home) { ServerTestWorld::WriteText(home / sources / "Map Settings.cfg", TestWorld::SettingsText(64, 64, 512)); },
     "heightmap.dds contains out of range information. Lower Map Import scale setting"},
    {"one region", [&](const fs::path& home) { ServerTestWorld::WriteContent(home, oneRegion); },
     "World generation needs at least two regions; the scripts added 1"},
    {"unknown rock", [&](const fs::path& home) { ServerTestWorld::WriteContent(home, unknownRock); },
     "Region 0 sub-region 0 has no rock, or a rock material that does not exist"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mName);
    const fs::path home = mFolder.Path() / c.mName;
    ServerTestWorld::WriteText(home / "Server.cfg", "Frame Time=10\nPort=0\n");
    ServerTestWorld::Write(home);
    c.mBreak(home);
    ServerProcess server(home);
    EXPECT_EQ(server.WaitForExit(std::chrono::seconds(30)), 255);
    std::string log = server.Log();
    EXPECT_NE(log.find(c.mLine), std::string::npos) << log;
    EXPECT_NE(log.find("Error: Initialization Failure"), std::string::npos) << log;
    EXPECT_EQ(log.find("Map Generation Complete"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(home / kSave));
    EXPECT_NE(server.Errors().find("Program error:\n"), std::string::npos) << server.Errors();
  }
}

// What "make run" starts from on a fresh clone: the default settings, content and map sources.
// The console tells the newcomer what happens; the log holds no error.
TEST_F(ServerWorldProgramTest, DefaultWorldGeneratesAndSaves)
{
  const fs::path data = fs::path(VOSTREL_TEST_SOURCE_DIR) / "../../data";
  // Only the port moves, so that tests running side by side do not share it.
  std::string settings = ServerProcess::ReadFile(data / "Server.cfg");
  settings.replace(settings.find("Port=27015"), 10, "Port=0");
  mFolder.Write("Server.cfg", settings);
  fs::create_directories(mFolder.Path() / "data");
  fs::copy(data / "shared", mFolder.Path() / "data/shared", fs::copy_options::recursive);
  fs::copy(data / "private", mFolder.Path() / "data/private", fs::copy_options::recursive);

  auto started = std::chrono::steady_clock::now();
  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(server.WaitForOutput("Server ready on port ")) << server.Output() << server.Log();
  double startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  server.Type("Exit\n");
  EXPECT_EQ(server.WaitForExit(), 0);

  std::smatch ready;
  std::string output = server.Output();
  ASSERT_TRUE(std::regex_search(output, ready, std::regex("Server ready on port ([0-9]+)\n"))) << output;
  EXPECT_NE(ready[1], "0");
  EXPECT_EQ(output.find("No saved world: generating a new world\n"), 0u) << output;
  // Progress in the status lines' words, at most once a second.
  std::regex progressLine("Server is generating (map|tunnels): [0-9]+%\n");
  auto progress = std::distance(std::sregex_iterator(output.begin(), output.end(), progressLine), std::sregex_iterator());
  EXPECT_LE(progress, static_cast<long>(startSeconds) + 1) << output;
  EXPECT_NE(output.find(ready.str() + "No announce service is set"), std::string::npos) << output;

  std::string log = server.Log();
  EXPECT_NE(log.find("Loading mod: world"), std::string::npos) << log;
  // The caves are dug between the terrain and the scripts.
  const size_t terrain = log.find("Map Generation Complete. Running scripts");
  const size_t tunnels = log.find("Tunnel Generation Complete");
  ASSERT_NE(tunnels, std::string::npos) << log;
  EXPECT_LT(terrain, tunnels);
  EXPECT_LT(tunnels, log.find("Generation Scripts Complete"));
  EXPECT_NE(log.find(": " + ready.str()), std::string::npos) << log;
  EXPECT_EQ(log.find("Could not find"), std::string::npos) << log;
  EXPECT_EQ(log.find("Warning: "), std::string::npos) << log;
  EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
  const size_t unlisted = log.find("the server runs unlisted");
  ASSERT_NE(unlisted, std::string::npos) << log;
  EXPECT_EQ(log.find("the server runs unlisted", unlisted + 1), std::string::npos) << log;
  EXPECT_FALSE(Inflate(mFolder.Read(kSave)).empty());
}

// A save refused after its world map was read (here: cut short in a later section) must not
// leave its map behind: the new world is built from the map sources as they are now.
TEST_F(ServerWorldProgramTest, NewWorldAfterADamagedSaveStartsFromTheSources)
{
  ServerTestWorld::Write(mFolder.Path());
  RunUntil("World saved");
  std::string image = Inflate(mFolder.Read(kSave));
  ASSERT_GT(image.size(), 16u);
  image.resize(image.size() - 8);
  uLongf size = compressBound(uLong(image.size()));
  std::string damaged(size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(damaged.data()), &size,
              reinterpret_cast<const Bytef*>(image.data()), uLong(image.size()), 5), Z_OK);
  damaged.resize(size);
  mFolder.Write(kSave, damaged);
  // No previous copy to go on with either.
  fs::remove(mFolder.Path() / "data/private/Default Map.old");
  // A larger map than the damaged save holds.
  ServerTestWorld::WriteText(mFolder.Path() / TestWorld::kSourceFolder / TestWorld::kSettingsName,
    TestWorld::SettingsText(256, 256, 1024));

  std::string log = RunUntil("Generation Scripts Complete");
  EXPECT_NE(log.find("is damaged and can not be opened"), std::string::npos) << log;
  EXPECT_LT(log.find("The new world starts again from the map sources"), log.find("Generation Scripts Complete"));

  log = RunUntil("World loaded from");
  std::smatch chunks;
  ASSERT_TRUE(std::regex_search(log, chunks, std::regex("Loading ([0-9]+) chunks"))) << log;
  // The 64-unit map of the damaged save has 22 chunks; the 256-unit map many more.
  EXPECT_GT(std::stoi(chunks[1]), 100) << log;
}
