#pragma once
// The smallest world a test can start the real server with: the map sources of a 64 x 64 map
// below "data/private/noise sources/" and a content mod with the materials and the two regions
// that terrain generation needs, and one avatar for a new player. A server started on it
// generates a world of a few chunks.

#include "Support/FixtureScripts.h"
#include "Support/MapSources.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace ServerTestWorld
{
// Materials 0 to 4 are air and the four water levels, so that ground materials start at 5; each
// names one of the build's plain terrain textures. The regions are the server's; a client loading
// the mod skips them.
inline const std::string kContent = FixtureScripts::kTexturedMaterial + FixtureScripts::kScout + FixtureScripts::kSounds + R"(
#if SERVER
void AddRegion(const string &in rock)
{
  SubRegionData sub;
  sub.mSoilName = "Dirt";
  sub.mRiverbedName = "Sand";
  sub.mTopsoil.Add("Grass", 1.5);
  sub.mRock.Add(rock, 0.7);
  sub.mRock.Add("Stone", 1.5);
  RegionData region;
  region.AddSubRegion(sub);
  sub.mRock.Add("Stone", 1.5);
  region.AddSubRegion(sub);
  gWorldMap.AddRegion(region);
}
#endif

int InstallScript()
{
  array<string> names = {"Air", "Water Level 1", "Water Level 2", "Water Level 3", "Water", "Stone", "Slate",
                         "Dirt", "Grass", "Sand"};
  // The build's plain terrain textures, one flat colour each. Which rock and soil a new world picks
  // at a place is random, so both rocks look alike, and so do dirt and grass.
  array<string> textures = {"Sky", "Water", "Water", "Water", "Water", "Stone", "Stone", "Dirt", "Dirt", "Sand"};
  for (uint i = 0; i < names.length(); i++)
    AddMaterial(names[i], textures[i]);
#if SERVER
  AddRegion("Slate");
  AddRegion("Stone");
#endif
#if CLIENT
  AddSounds();
#endif
  AddScout();
  return 0;
}
)";

inline void WriteText(const std::filesystem::path& file, const std::string& text)
{
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The settings text of the map sources; tests that need a broken map write their own.
// The test world's map is this many units square unless a test asks for another size.
constexpr uint32_t kMapSize = 64;

inline std::string MapSettings(uint32_t mapSize = kMapSize)
{
  return TestWorld::SettingsText(int(mapSize), int(mapSize), 1024);
}

// A mod of that name below the program folder's shared data, enabled, with its install script.
inline void WriteMod(const std::filesystem::path& programFolder, const std::string& name, const std::string& script)
{
  const std::filesystem::path shared = programFolder / "data/shared";
  WriteText(shared / (name + ".ini"), "Enabled=true\nDataLocation=mods\\" + name + "\nDataFilename=" + name + ".inf\n");
  WriteText(shared / ("mods/" + name + "/" + name + ".inf"), "Version=1\nGameVersion=1\nModName=" + name +
                                                               "\nModLongName=" + name +
                                                               "\nInstallScript=World.as\nWebpage=none\n");
  WriteText(shared / ("mods/" + name + "/World.as"), script);
}

// The mod's install script; tests that need broken content write their own.
inline void WriteContent(const std::filesystem::path& programFolder, const std::string& script = kContent)
{
  WriteMod(programFolder, "testworld", script);
}

// Map sources and content below the program folder.
inline void Write(const std::filesystem::path& programFolder)
{
  TestWorld::WriteSources(programFolder, TestWorld::MakeSources(), MapSettings());
  WriteContent(programFolder);
}

// Every file of the build's folder linked, one by one, into a real folder of that name.
inline void LinkFolderFiles(const std::filesystem::path& built, const std::filesystem::path& folder)
{
  std::filesystem::create_directories(folder);
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(built))
    std::filesystem::create_symlink(entry.path(), folder / entry.path().filename());
}

// What a game start of the test world loads from the server's shared files: the shipped shaders,
// the build's plain terrain textures that the world's materials name, the terrain's noise and the
// sky's, the water's, the grass's and the cables' textures, and the
// sounds the content declares, linked file by file into a real folder, where the
// server's shared files are found.
inline void ShareClientContent(const std::filesystem::path& home)
{
  std::filesystem::copy(std::filesystem::path(VOSTREL_SOURCE_DIR) / "data/shared/Shaders", home / "data/shared/Shaders",
                        std::filesystem::copy_options::recursive);
  const std::filesystem::path built = std::filesystem::path(VOSTREL_BINARY_DIR) / "content/Textures";
  const std::filesystem::path textures = home / "data/shared/Textures";
  LinkFolderFiles(built / "Terrain", textures / "Terrain");
  for (const char* name :
       {"Noise3D.dds", "NoiseMap.dds", "NightSky.dds", "waves2.dds", "Grass.dds", "Cable.dds", "grapple_line.dds"})
    std::filesystem::create_symlink(built / name, textures / name);
  LinkFolderFiles(std::filesystem::path(VOSTREL_BINARY_DIR) / "content/sounds", home / "data/shared/Sounds");
}
} // namespace ServerTestWorld
