#pragma once
// The fixed world (tests/fixed-world: a 512-unit map the real server generated once and saved)
// played in a single-player game as a player continues a save: the save and its map settings in
// the program folder's private data, the default world's content, "Continue" and "Load Save" on
// the front end. Its three places, where the frame benchmark and the picture tests look from: a
// meadow, a hillside above the lake and a cave mouth. Needs a display and the built Server.

#include "TerrainGame.h"
#include "Support/FixtureScripts.h"
#include "Support/ServerTestWorld.h"
#include "Support/SinglePlayerHarness.h"

#include "Client/FrontEnd/Login.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/World/WorldMap.h"
#include "Shared/Foundation/SettingsFile.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace FixedWorld
{
inline const std::filesystem::path kFolder = std::filesystem::path(VOSTREL_SOURCE_DIR) / "tests/fixed-world";
constexpr const char* kSaveName = "Fixed World.dat";

// Where the camera stands (world units) and the point it looks at.
struct Place
{
  const char* mName;
  Fpt3 mEye;
  Fpt3 mTarget;
};

// How high each place's eye stands above the ground (units).
constexpr float kEyeAboveGround = 4.0f;

// The world's places (the map spans -256 to 256 in x and y; the lake lies along y = -256, the
// hills rise towards x and y = 256): the eye kEyeAboveGround above the ground.
inline const Place kPlaces[] = {
  // On the flat ground between the lake and the hills, looking east along it, a little down.
  {"meadow", Fpt3(-60.0f, -40.0f, 14.0f), Fpt3(60.0f, -10.0f, 10.0f)},
  // On the hills' slope, looking down across the meadow to the lake.
  {"hillside", Fpt3(120.0f, 150.0f, 24.0f), Fpt3(0.0f, -150.0f, 4.0f)},
  // At the edge of a cave's entrance, looking down into it.
  {"cave_mouth", Fpt3(-120.0f, -8.0f, 14.0f), Fpt3(-120.0f, 26.0f, -10.0f)},
};

// The default world's content, with the avatar a new player chooses (the default world defines
// none).
inline const std::string kAvatarContent = FixtureScripts::kScout + FixtureScripts::kSounds + R"(
int InstallScript()
{
#if CLIENT
  AddSounds();
#endif
  AddScout();
  return 0;
}
)";

// The harness's program folder with the fixed world's save and map settings in place of the test
// world's sources, and the default content. Before the client starts. The save keeps its rules:
// players may fly, and the server does not save on its own.
inline void Stage(SinglePlayerHarness& game)
{
  const std::filesystem::path home = game.Home().Path();
  const std::filesystem::path data = std::filesystem::path(VOSTREL_SOURCE_DIR) / "data";
  const std::filesystem::path sources = home / "data/private/noise sources";
  std::filesystem::remove_all(sources);
  std::filesystem::create_directories(sources);
  for (const char* name : {"Map Settings.cfg", "heightmap.dds", "SedimentMap.dds", "WaterMap.dds"})
    std::filesystem::copy_file(kFolder / name, sources / name);
  std::filesystem::copy_file(data / "private/noise sources/RegionNoise.dds", sources / "RegionNoise.dds");
  std::filesystem::copy_file(kFolder / kSaveName, home / "data/private" / kSaveName);
  std::filesystem::copy_file(data / "shared/world.ini", home / "data/shared/world.ini");
  std::filesystem::copy(data / "shared/mods/world", home / "data/shared/mods/world");
  ServerTestWorld::WriteContent(home, kAvatarContent);
}

// The render chunk that holds the point, or null.
inline const VoxelOcttreeBranch* RenderChunkAt(Fpt3 point)
{
  for (const VoxelOcttreeBranch* chunk : TerrainGame::Branches(VoxelOcttreeBranch::kRenderChunkLevel))
  {
    const float half = float(int32_t(16) << (chunk->mLevel - 1));
    const Fpt3 centre(float(chunk->mCentre.mX) * 2.0f, float(chunk->mCentre.mY) * 2.0f, float(chunk->mCentre.mZ) * 2.0f);
    if (std::abs(point.mX - centre.mX) <= half && std::abs(point.mY - centre.mY) <= half &&
        std::abs(point.mZ - centre.mZ) <= half)
      return chunk;
  }
  return nullptr;
}

// Whether the render chunk that holds the point has its mesh.
inline bool MeshedAt(Fpt3 point)
{
  const VoxelOcttreeBranch* chunk = RenderChunkAt(point);
  return chunk != nullptr && chunk->mMesh != nullptr;
}

// Runs frames with the player at the place until the ground under its eye is meshed, the stream
// has all but rested (the chunk count grew by less than a hundredth in two seconds: the lake's
// flowing water keeps sending some) and every ready region inside the map's edge has a mesh;
// false when the limit came first.
inline bool RunUntilMeshed(SinglePlayerHarness& game, const Place& place, std::chrono::milliseconds limit)
{
  const Fpt3 ground = place.mEye - Fpt3(0.0f, 0.0f, kEyeAboveGround);
  size_t leaves = 0;
  auto changed = std::chrono::steady_clock::now();
  return game.RunUntil(
    [&] {
      const size_t now = TerrainGame::Branches(VoxelOcttreeBranch::kChunkLevel).size();
      if (now > leaves + leaves / 100)
      {
        leaves = now;
        changed = std::chrono::steady_clock::now();
      }
      if (!MeshedAt(ground) || std::chrono::steady_clock::now() - changed < std::chrono::seconds(2))
        return false;
      const std::vector<VoxelOcttreeBranch*> regions = TerrainGame::Branches(VoxelOcttreeBranch::kRegionLevel);
      return std::all_of(regions.begin(), regions.end(), [](const VoxelOcttreeBranch* region) {
        return !TerrainGame::Complete(*region) || !TerrainGame::InsideMapEdge(*region) || region->mData;
      });
    },
    limit);
}

// Continues the saved game as a player does: "Continue", the save's row (the only one, selected
// when the list shows), "Load Save".
inline void Continue()
{
  gLogin->OnButton(gLogin->mContinueButton);
  gLogin->mContinue.OnButton(gLogin->mContinue.mLoad);
}
} // namespace FixedWorld
