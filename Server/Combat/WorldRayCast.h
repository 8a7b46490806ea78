#pragma once
// What a segment passes through among everything solid on the server: voxel terrain (water and then
// the first solid voxel), placed cubes, living players, live NPCs and world objects. With a tick of
// the NPC manager's clock ring, players and NPCs stand where they were at that tick, so a shot is
// judged against what a lagging shooter saw; tick -1 uses where they are now.
//
// Engine thread only, under the engine lock.

#include "Server/Combat/RayHit.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"

#include <cstdint>
#include <vector>

class Deformer;
class NPCBodies;
class NPC;
class ObjectBranches;
class Object;
class PlayerBodies;
class User;

class WorldRayCast
{
public:
  // The most unit cells the terrain walk visits.
  static constexpr int32_t kMaxTerrainCells = 100000;
  // Below this squared direction length the cube test is skipped.
  static constexpr float kShortestCubeRay = 1.0e-6f;
  // Voxel values up to this are empty or water, which the terrain walk goes through.
  static constexpr uint32_t kLastWater = 4;

  // The segment from start to start + direction x length; the direction need not be unit length.
  // With tick -1, NPCs may come from a list taken this step (NPCBodies) instead of the manager's,
  // the object tree's branches from a copy taken this step (ObjectBranches), and the players from
  // a list taken this step (PlayerBodies).
  WorldRayCast(Fpt3 start, Fpt3 direction, float length, int32_t tick, const NPCBodies* bodies = nullptr,
               const ObjectBranches* branches = nullptr, const PlayerBodies* players = nullptr);

  // Appends every hit along the segment to the list and sorts the whole list by fraction.
  void Cast(std::vector<RayHit>& hits);

private:
  void CastTerrain(std::vector<RayHit>& hits) const;
  void CastCubes(std::vector<RayHit>& hits) const;
  void CastPlayers(std::vector<RayHit>& hits) const;
  void CastPlayer(User& user, std::vector<RayHit>& hits) const;
  void CastNPCs(std::vector<RayHit>& hits) const;
  void CastNPCBodies(std::vector<RayHit>& hits) const;
  void CastNPC(NPC& npc, const Matrix& world, std::vector<RayHit>& hits) const;
  void CastObjects(std::vector<RayHit>& hits) const;
  void CastObject(const Object& object, std::vector<RayHit>& hits) const;
  void CastObjectMeshes(const Object& object, std::vector<RayHit>& hits) const;

  // Where the user's player stood at the time of interest.
  Fpt3 PlayerPosition(const User& user) const;
  // The deformer's triangles at the transform, bounds first; the fraction of a hit below 1.
  bool HitsBody(Deformer& deformer, Fpt3 position, const Matrix& world, float scale, float& fraction) const;
  // Whether the segment's box meets the box of that half size around the position: the cheap test
  // before any bounds or triangle test.
  bool NearPath(Fpt3 position, float half) const;
  // A hit of a kind that stands in the world at fraction t.
  RayHit BodyHit(RayHit::Kind kind, float t) const;

  Fpt3 mStart;
  Fpt3 mDirection;
  float mLength;
  Fpt3 mEnd;
  Fpt3 mPath; // end - start
  float mPathLength; // |end - start|
  Fpt3 mBoxMin;      // the segment's box
  Fpt3 mBoxMax;
  int32_t mTick;
  bool mRewind = false; // players and NPCs are judged at the tick's time
  int64_t mTime = 0; // game clock of interest (ms)
  const NPCBodies* mBodies = nullptr;
  const ObjectBranches* mBranches = nullptr;
  const PlayerBodies* mPlayers = nullptr;
};

// Appends every hit along the segment from start to start + direction x length and sorts the list
// by fraction (see WorldRayCast).
void RayCastWorld(Fpt3 start, Fpt3 direction, float length, std::vector<RayHit>& hits, int32_t tick,
                  const NPCBodies* bodies = nullptr, const ObjectBranches* branches = nullptr,
                  const PlayerBodies* players = nullptr);
