#pragma once
// A single-player game on a map of 128 units, whose regions next to the middle lie inside the
// map's edge, run until its terrain is streamed and meshed and its frames drawn whole: what the
// terrain program tests share.

#include "Support/CameraPlacement.h"
#include "Support/MapSources.h"
#include "Support/PictureCompare.h"
#include "Support/SdlInput.h"
#include "Support/ServerTestWorld.h"
#include "Support/SinglePlayerHarness.h"

#include "Client/Connection/Connection.h"
#include "Client/Lights/LightManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/PlayerMovement.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/ShaderManager.h"
#include "Client/Sky/SkyScene.h"
#include "Client/Terrain/VoxelRender.h"
#include "Client/World/ChunkReceiver.h"
#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Protocol/ClientMessages.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TerrainGame
{
// Lets every player fly at once ("Flight Mode" without the hold) in the game's server settings;
// before the game starts.
inline void AllowFlying(SinglePlayerHarness& game)
{
  SettingsFile settings;
  settings.LoadSettings(game.Home().File("Server.cfg"));
  settings.SetBool("Users Noclip", true);
  settings.SetBool("Users Noclip Restricted", false);
  settings.SaveSettings(game.Home().File("Server.cfg"));
}

// The player takes off or lands as a player does ("Flight Mode", Ctrl+F); flying, it hangs still
// wherever it is put, and the server lets it. In a game that allows flying.
inline bool SwitchFlight(SinglePlayerHarness& game, bool flying)
{
  PushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true);
  PushKey(SDLK_f, SDL_SCANCODE_F, true);
  PushKey(SDLK_f, SDL_SCANCODE_F, false);
  PushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
  return game.RunUntil([flying] { return gLocalPlayer->mControls.mFlying == flying; });
}

inline bool Fly(SinglePlayerHarness& game)
{
  return SwitchFlight(game, true);
}

// The flying player's eye at the position, looking along the direction: the program's own camera
// stands there from the next frame on (the renderer's camera is set at once too, for the points a
// test projects before it).
inline void PlaceCamera(Fpt3 position, Fpt3 forward)
{
  forward.Normalize();
  gLocalPlayer->mYaw = std::atan2(forward.mX, -forward.mY);
  gLocalPlayer->mPitch = std::asin(-forward.mZ);
  gLocalPlayer->SetPosition(position - Fpt3(0.0f, 0.0f, LocalPlayer::kEyeHeight));
  ::PlaceCamera(*gGraphics, position, forward);
}

// Whether a position message the client sent from the message `from` on puts the feet there.
inline bool PositionSent(const SinglePlayerHarness& game, Fpt3 feet, size_t from)
{
  const auto& sent = game.SentMessages();
  for (size_t i = from; i < sent.size(); ++i)
  {
    if (sent[i].size() < 13 || sent[i][0] != ePosition)
      continue;
    float position[3];
    std::memcpy(position, sent[i].data() + 1, sizeof(position));
    if ((Fpt3(position[0], position[1], position[2]) - feet).Length() < 0.5f)
      return true;
  }
  return false;
}

// One notch of the wheel towards the player ("Next Material").
inline void PushWheelDown()
{
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.windowID = SDL_GetWindowID(gWindow->Native().GetInternals().mWindow);
  event.wheel.y = -1;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// A new game in which the player may fly, run until the player is in it and has taken off.
inline testing::AssertionResult StartFlying(SinglePlayerHarness& game)
{
  AllowFlying(game);
  if (game.Initialize() != 0)
    return testing::AssertionFailure() << "the client does not start: " << game.Home().Read("Vostrel.log");
  game.StartNewGame();
  if (!game.RunUntilInGame())
    return testing::AssertionFailure() << "the game does not start: " << game.Home().Read("Vostrel.log");
  if (!Fly(game))
    return testing::AssertionFailure() << "the player does not take off";
  return testing::AssertionSuccess();
}

// The test world's content with more lines at the end of its install script, and more script
// (functions the lines call) before it.
inline std::string ContentWith(const std::string& installLines, const std::string& scriptBefore = "")
{
  std::string content = ServerTestWorld::kContent;
  const std::string end = "  AddScout();\n  return 0;";
  const size_t at = content.find(end);
  EXPECT_NE(at, std::string::npos);
  content.replace(at, end.size(), "  AddScout();\n" + installLines + "  return 0;");
  return scriptBefore + content;
}

// One frame, for the events pushed before it.
inline void OneFrame(SinglePlayerHarness& game)
{
  bool ran = false;
  game.RunUntil([&] { return std::exchange(ran, true); });
}

// The client's window size and cloud resolution in the game's settings file.
// Keys of the game's settings file set to these values, before the client starts.
inline void WriteSettings(SinglePlayerHarness& game, const std::vector<std::pair<std::string, std::string>>& values)
{
  SettingsFile settings;
  settings.LoadSettings(game.Home().File("Vostrel.cfg"));
  for (const auto& [key, value] : values)
    settings.SetString(key, value);
  settings.SaveSettings(game.Home().File("Vostrel.cfg"));
}

inline void WriteScreenSettings(SinglePlayerHarness& game, int width, int height, int cloudResolution)
{
  SettingsFile settings;
  settings.LoadSettings(game.Home().File("Vostrel.cfg"));
  settings.SetInt("Screen Width", width);
  settings.SetInt("Screen Height", height);
  settings.SetInt("Cloud Resolution", cloudResolution);
  settings.SaveSettings(game.Home().File("Vostrel.cfg"));
}

// "Viewing Range Grass" in the game's settings file (test homes start with 0: no grass).
inline void WriteGrassRange(SinglePlayerHarness& game, float range)
{
  SettingsFile settings;
  settings.LoadSettings(game.Home().File("Vostrel.cfg"));
  settings.SetFloat("Viewing Range Grass", range);
  settings.SaveSettings(game.Home().File("Vostrel.cfg"));
}

// The ground 8 units in from the map's west edge, half way along it: where the picture tests stand.
inline Fpt3 WestGround()
{
  const Fpt3 low = gWorldMap->mBoundsMin, high = gWorldMap->mBoundsMax;
  const float x = low.mX + 8.0f, y = (low.mY + high.mY) * 0.5f;
  return Fpt3(x, y, float(gWorldMap->GetColumnHeight(int32_t(x), int32_t(y))));
}

// The ground in the world's middle. The spawn point is random and may lie by the world's side,
// where a place a few units off lies in the void: a flying player put there dies. Tests that move
// the player around work here instead.
inline Fpt3 MiddleGround()
{
  const Fpt3 middle = (gWorldMap->mBoundsMin + gWorldMap->mBoundsMax) * 0.5f;
  return Fpt3(middle.mX, middle.mY, float(gWorldMap->GetColumnHeight(int32_t(middle.mX), int32_t(middle.mY))));
}

// Where a world point lands in a frame of that size seen by the graphics camera (row vectors:
// point x view x projection); false when it lies behind the camera or outside the frame.
inline bool ProjectToFrame(Fpt3 point, uint32_t width, uint32_t height, uint32_t& x, uint32_t& y)
{
  auto transform = [](const float v[4], const Matrix& m, float out[4]) {
    const float* rows[4] = {&m.mRight.mX, &m.mUp.mX, &m.mForward.mX, &m.mPos.mX};
    for (int column = 0; column < 4; ++column)
      out[column] = v[0] * rows[0][column] + v[1] * rows[1][column] + v[2] * rows[2][column] + v[3] * rows[3][column];
  };
  const float world[4] = {point.mX, point.mY, point.mZ, 1.0f};
  float view[4], clip[4];
  transform(world, gGraphics->mView, view);
  transform(view, gGraphics->mProjection, clip);
  if (clip[3] <= 0.0f)
    return false;
  const float fx = (clip[0] / clip[3] + 1.0f) * 0.5f * float(width);
  const float fy = (1.0f - clip[1] / clip[3]) * 0.5f * float(height);
  if (fx < 0.0f || fy < 0.0f || fx >= float(width) || fy >= float(height))
    return false;
  x = uint32_t(fx);
  y = uint32_t(fy);
  return true;
}

// The scene under plain white light: without the sky, which lights by the time of day.
inline void PlainWhiteLight()
{
  gSkyScene->Release();
  gLightManager->mSunColour = Fpt3(1.0f, 1.0f, 1.0f);
  gLightManager->mSunDirection = Fpt3(-1.0f, 1.0f, 1.0f);
  gLightManager->mAmbientColour = Fpt3(0.2f, 0.2f, 0.2f);
  gLightManager->mSkyColour = Fpt3();
}

inline void WriteMap(SinglePlayerHarness& game)
{
  TestWorld::WriteSources(game.Home().Path(), TestWorld::MakeSources(128, 128), TestWorld::SettingsText(128, 128, 1024));
}

// The height of the terrain's collision surface below a point, within depth under it; nullopt where
// there is none (ground the client has not meshed, or none that near).
inline std::optional<float> CollisionGroundBelow(Fpt3 point, float depth)
{
  const btVector3 from(point.mX, point.mY, point.mZ), to(point.mX, point.mY, point.mZ - depth);
  btCollisionWorld::ClosestRayResultCallback hit(from, to);
  hit.m_collisionFilterGroup = PhysicsWorld::ePlayerGroup;
  hit.m_collisionFilterMask = PhysicsWorld::eWorldGroup;
  gPhysicsWorld->World().rayTest(from, to, hit);
  if (!hit.hasHit())
    return std::nullopt;
  return float(hit.m_hitPointWorld.z());
}

// The local player stands still on the ground, answered by the server: its moves are accepted.
// The feet are checked against the collision surface as well: in the frame its hold ends, the
// player can still report contact where the server put it, above the ground it is to drop onto.
inline bool PlayerResting()
{
  const LocalPlayer& player = *gLocalPlayer;
  if (player.Movement().mHoldTime > 0.0f || !player.Movement().mGroundContact || player.mVelocity.Length() >= 0.5f)
    return false;
  const float reach = PlayerMovement::kStandHeight;
  const std::optional<float> ground = CollisionGroundBelow(player.mPosition + Fpt3(0, 0, 1.0f), 1.0f + reach);
  return ground && player.mPosition.mZ - *ground < reach;
}

inline std::vector<VoxelOcttreeBranch*> Branches(int level)
{
  std::vector<VoxelOcttreeBranch*> branches;
  gVoxelOctree->CollectLevel(branches, level);
  return branches;
}

// Every chunk of the region has the neighbours the server said it has, as the client's meshing
// last found when it visited the region.
inline bool Complete(const VoxelOcttreeBranch& region)
{
  for (const VoxelOcttreeBranch* leaf : region.mChildren)
    if (leaf && !leaf->mValidDataNeighbors)
      return false;
  return true;
}

inline bool InsideMapEdge(const VoxelOcttreeBranch& region)
{
  const float margin = VoxelRender::kMapEdgeMargin;
  const Fpt3 centre(float(region.mCentre.mX) * 2, float(region.mCentre.mY) * 2, float(region.mCentre.mZ) * 2);
  const Fpt3 low = gWorldMap->mBoundsMin, high = gWorldMap->mBoundsMax;
  return low.mX + margin <= centre.mX && centre.mX <= high.mX - margin && low.mY + margin <= centre.mY &&
         centre.mY <= high.mY - margin && low.mZ + margin <= centre.mZ && centre.mZ <= high.mZ - margin;
}

// The region's mesh is built and merged into its render chunk's.
inline bool Meshed(const VoxelOcttreeBranch& region)
{
  const VoxelOcttreeBranch* renderChunk = region.mParent;
  return region.mData && !region.mDirty && !region.mQueued && renderChunk && !renderChunk->mRebuildMesh;
}

// Every held chunk has all the neighbours the server said it has. The streamed terrain is one
// piece, so once no chunk misses a neighbour the client holds all of it.
inline bool NoChunkMissesANeighbour()
{
  for (VoxelOcttreeBranch* leaf : Branches(VoxelOcttreeBranch::kChunkLevel))
    if (leaf->mData)
    {
      const uint32_t required = leaf->mData->mNeighbourMask;
      if ((gVoxelOctree->GetNeighbourMask(*leaf) & required) != required)
        return false;
    }
  return true;
}

// The server has streamed all it will: it streams at the whole viewing range the client asked
// for ("Viewing Range"; the server view range trails the range the server grows by 16 units), the
// client holds chunks and none of them misses a neighbour, and nothing waits in the client's queue
// or for its cache answer.
inline bool StreamRests()
{
  const float asked = gClientSettings->GetFloat("Viewing Range");
  return gGraphics->mServerViewRange + Graphics::kServerRangeMargin >= asked &&
         gChunkReceiver->QueueLength() == 0 && gChunkReceiver->Pending().empty() && !Branches(VoxelOcttreeBranch::kChunkLevel).empty() &&
         NoChunkMissesANeighbour();
}

// Frames in which the client's meshing has visited every octant of its range: it visits one a
// frame, and only a visit brings a region's neighbour flags up to date with the chunks it holds.
inline constexpr int kMeshingOctants = 8;

// Runs until the stream rests, the meshing has visited its whole range since (every region's
// neighbour flags are up to date) and every ready region is meshed.
inline bool RunUntilMeshed(SinglePlayerHarness& game)
{
  int restingFrames = 0;
  return game.RunUntil([&restingFrames] {
    restingFrames = StreamRests() ? restingFrames + 1 : 0;
    if (restingFrames <= kMeshingOctants)
      return false;
    std::vector<VoxelOcttreeBranch*> regions = Branches(VoxelOcttreeBranch::kRegionLevel);
    return std::all_of(regions.begin(), regions.end(), [](const VoxelOcttreeBranch* region) {
      return !Complete(*region) || !InsideMapEdge(*region) || Meshed(*region);
    });
  });
}

// Some shader's compile is queued on the workers and not finished.
inline bool ShaderCompileQueued()
{
  const auto& shaders = gGraphics->GetShaderManager()->Shaders();
  return std::any_of(shaders.begin(), shaders.end(), [](const auto& shader) { return shader->mQueued; });
}

// Tells, after each frame, whether that frame was drawn with every shader it used: a pixel shader
// compiles on a worker the first time it is bound and its draws write depth only until then, so a
// whole frame had no compile queued before or after it.
class WholeFrames
{
public:
  // Called once after each frame.
  bool LastWasWhole()
  {
    const bool quiet = !ShaderCompileQueued();
    const bool whole = mQuietBefore && quiet;
    mQuietBefore = quiet;
    return whole;
  }

private:
  bool mQuietBefore = !ShaderCompileQueued();
};

// Runs frames, each after hold(), until one was drawn with every shader it used. At least two
// frames: the sun follows the sky of the frame before.
inline bool RunUntilDrawnWhole(SinglePlayerHarness& game, const std::function<void()>& hold = {})
{
  int frames = 0;
  WholeFrames whole;
  return game.RunUntil([&] {
    if (hold)
      hold();
    const bool drawn = whole.LastWasWhole() && frames >= 2;
    ++frames;
    return drawn;
  });
}

// A frame of its own after hold(), read back (the frames before it advance the sky's clocks by
// their own lengths; this one shows exactly what hold() set).
inline Picture DrawAndRead(SinglePlayerHarness& game, const std::function<void()>& hold = {})
{
  if (hold)
    hold();
  EXPECT_EQ(game.Loop().Render(), 0);
  Picture picture;
  EXPECT_EQ(gDevice->ReadPixels(*gDevice->BackBuffer(), picture.mRgba, picture.mWidth, picture.mHeight), 0);
  return picture;
}
} // namespace TerrainGame

// The picture's pixel at (x, y) as 0xRRGGBB.
inline uint32_t Pixel(const Picture& picture, uint32_t x, uint32_t y)
{
  const uint8_t* p = &picture.mRgba[(size_t(y) * picture.mWidth + x) * 4];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
