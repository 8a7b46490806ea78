#pragma once
// A lane of dry, nearly level ground by the world's middle, well inside the map, for a player to
// run and jump on, and the player standing at its start facing along it. Both players of a
// two-player test find the same lane: it depends on the world alone.

#include "../TwoPlayers.h"

#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Shared/Foundation/Ipt3.h"

#include <cmath>
#include <optional>
#include <utility>

namespace RunningLane
{
// The lane is this long, and dry this far beyond its end, where a player who lets go slides on.
constexpr float kLength = 24.0f;
constexpr float kSlide = 8.0f;
// The lane's ground rises or falls no more than this.
constexpr float kRise = 3.0f;

// The first voxel that is not air in the column, from well above the ground down, with its height.
inline std::optional<std::pair<uint32_t, int32_t>> TopVoxel(int32_t x, int32_t y)
{
  const int32_t top = gWorldMap->GetColumnHeight(x, y) + 20;
  for (int32_t z = top; z > top - 100; --z)
  {
    Ipt3 cell(x, y, z);
    if (const uint32_t voxel = gVoxelOctree->GetVoxel(cell); voxel != 0)
      return std::make_pair(voxel, z);
  }
  return std::nullopt;
}

// The height of dry ground at the point, in its cell's column and in that of its truncated
// position (where a body's medium is looked up); none where either lies under water (voxels 1 to
// 4) or is not there yet.
inline std::optional<int32_t> DryGround(Fpt3 p)
{
  const auto floored = TopVoxel(int32_t(std::floor(p.mX)), int32_t(std::floor(p.mY)));
  const auto truncated = TopVoxel(int32_t(p.mX), int32_t(p.mY));
  if (!floored || !truncated || floored->first <= 4 || truncated->first <= 4)
    return std::nullopt;
  return floored->second;
}

// The lane's start (on the ground) and its direction across the ground; none while the client
// holds no such ground by the middle.
inline std::optional<std::pair<Fpt3, Fpt3>> Find()
{
  const Fpt3 middle = (gWorldMap->mBoundsMin + gWorldMap->mBoundsMax) * 0.5f;
  for (float dx : {0.5f, 4.5f, -3.5f, 8.5f, -7.5f})
    for (float dy : {0.5f, 4.5f, -3.5f, 8.5f, -7.5f})
      for (const Fpt3 way : {Fpt3(1, 0, 0), Fpt3(-1, 0, 0), Fpt3(0, 1, 0), Fpt3(0, -1, 0)})
      {
        const Fpt3 start = middle + Fpt3(dx, dy, 0.0f) - way * (kLength * 0.5f);
        const std::optional<int32_t> ground = DryGround(start);
        bool dry = ground.has_value();
        for (float along = 1.0f; dry && along <= kLength + kSlide; along += 1.0f)
        {
          const std::optional<int32_t> there = DryGround(start + way * along);
          dry = there && std::abs(*there - *ground) <= kRise;
        }
        if (dry)
          return std::make_pair(Fpt3(start.mX, start.mY, float(*ground + 1)), way);
      }
  return std::nullopt;
}

// The player flies to the lane's start, lands there and stands still, facing along the lane; "ok",
// or what stood in the way.
inline std::string StandAtStart(SinglePlayerHarness& game)
{
  std::optional<std::pair<Fpt3, Fpt3>> lane;
  if (!game.RunUntil([&] { return (lane = Find()).has_value(); }, kStateWait))
    return "no dry lane by the middle";
  if (!TwoPlayers::HoverAt(game, lane->first + Fpt3(0.0f, 0.0f, LocalPlayer::kEyeHeight + 1.0f)))
    return "did not get to the lane";
  if (!TerrainGame::SwitchFlight(game, false))
    return "did not land";
  TwoPlayers::Face(lane->second);
  if (!game.RunUntil(TerrainGame::PlayerResting, kStateWait))
    return "did not come to rest on the lane";
  return "ok";
}
} // namespace RunningLane
