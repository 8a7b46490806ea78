#pragma once
// What the server checks of a movement its client reports: the terrain test (a player may not
// walk from free space into solid ground, but may leave ground it got stuck in), who may use
// noclip, and how fast a player may move across the ground. The client simulates movement; the
// server only refuses what no honest client can report.
//
// Engine thread only (the voxel tree is read).

#include "Shared/Foundation/Fpt3.h"

#include <cstdint>

class GameRules;
class ServerVoxelOctTree;

namespace MovementRules
{
// The body is tested this many units above the feet.
constexpr int32_t kBodyHeight = 4;
// Voxel values up to this are empty or water, which a body may enter.
constexpr uint32_t kLastPassableVoxel = 4;
// Horizontal speeds up to this multiple of the fastest speed of the rules are accepted.
constexpr float kSpeedTolerance = 2.0f;

// The voxel at the body's cell, 4 units above the feet (world units, truncated); 0 outside the
// map, and where no chunk exists, ground below the column's terrain height.
uint32_t BodyVoxel(ServerVoxelOctTree& voxels, Fpt3 feet);
// The terrain test: allowed when the new place is empty or water, or when the last accepted
// place was already inside solid terrain (a player stuck after an edit may walk out).
bool IsMoveAllowed(ServerVoxelOctTree& voxels, Fpt3 lastAccepted, Fpt3 position);
// Noclip counts for admins, and for everyone when the rules allow users noclip without the
// restriction.
bool IsNoclipAllowed(bool admin, const GameRules& rules);
// The fastest horizontal speed a client may report, units per second.
float SpeedLimit(const GameRules& rules);
// Horizontal length of a vector (x and y; z is up).
float HorizontalLength(Fpt3 vector);
} // namespace MovementRules
