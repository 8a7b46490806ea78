#pragma once
// The server's live NPCs, beside the NPC types, factions and avatars of the shared NPCManager
// (gNPCs): the id generator, the ring of step clocks, the list of live NPCs in processing order,
// their step (behaviour, removals, movement streaming by distance), the spawn searches and the
// script methods that create and finalise NPCs.
//
// Movement streaming: every 0.05 s (at most once a step) each in-game user gets one 8/1 with the
// NPCs due for it: every tick within 100 units of its player, every (distance / 50)th tick
// farther out (at most every 10th), every 40th tick beyond 1.1 x its view range; the NPC's list
// position spreads NPCs of one period over the ticks.
//
// One global instance (gServerNPCs), created after the shared NPCManager and deleted before it;
// it deletes its NPCs. Engine thread only, under the engine lock.

#include "Server/NPCs/NPC.h"
#include "Server/NPCs/NPCNeighbours.h"
#include "Shared/FileSystem/IDGenerator.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Protocol/NPCMessages.h"

#include <angelscript.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class User;

class ServerNPCManager
{
public:
  static constexpr int32_t kClockHistorySize = 100;
  static constexpr float kMoveTick = 0.05f;
  // Each user's moves of a tick leave in one of this many even slots of it, by the user's account.
  static constexpr int32_t kMoveSlots = 5;
  static constexpr int32_t kFarPeriod = 40;
  static constexpr float kPeriodDistance = 50.0f;
  static constexpr int32_t kLongestNearPeriod = 10;
  static constexpr float kViewRangeMargin = 1.1f;
  static constexpr float kVisionRange = 700.0f;
  static constexpr float kPlayerRange = 200.0f;
  // The most candidate columns FindViableSpawn draws whose height, depth or flatness failed.
  static constexpr int32_t kMostFailedCandidates = 4096;

  ServerNPCManager();
  ~ServerNPCManager();
  ServerNPCManager(const ServerNPCManager&) = delete;
  ServerNPCManager& operator=(const ServerNPCManager&) = delete;

  // After the mods and recipes: each type's faction and each faction's food objects by name
  // (errors logged, the index stays -1), reaction tables sized to the factions, content values
  // that cannot work logged.
  void PostModInit();
  // One simulation step: clock ring, every NPC's behaviour, removals (8/3), movement streaming.
  void Calc(float dt);

  // A new NPC of the type, not yet live (the caller places it, then finalises it). Null with a
  // log line for an index beyond the types. The manager keeps it until it is finalised or the
  // step ends.
  NPC* CreateNPC(uint32_t type);
  // Makes a created NPC live: an id, the list, 8/0 to every in-game user. Null, an NPC that is
  // not waiting to be finalised (again, or never created here) or one at a position that is not
  // finite is ignored with a log line (an unfinished one is then deleted).
  void FinalizeNPC(NPC* npc);

  // A random spot of the world no player is near or can see: on the surface, or at least depth
  // below the map surface. False with a log line when the tests fail too often.
  bool FindViableSpawn(bool surface, float depth, Fpt3& point);
  // One try at a spot between the two distances from the centre.
  bool FindSpawnNear(Fpt3 centre, float minimum, float maximum, Fpt3& point);
  bool FindSpawnHeight(int32_t x, int32_t y, bool surface, int32_t& height);
  bool IsWithinRangeOfPlayer(Fpt3 point, float range) const;
  bool CanSeePlayer(Fpt3 point, float range) const;

  // The index of the faction named "player", -1 (logged once) when there is none.
  int32_t PlayerFaction();

  NPC* FindNPC(uint32_t id) const;
  // The game clock the ring recorded at a tick (an index into it); false for a tick outside the
  // ring or before the ring has filled once.
  bool TickClock(int32_t tick, int32_t& clock) const;
  // How many steps before the newest one the tick was recorded (0 for the newest).
  int32_t TicksBack(int32_t tick) const;
  // The tick recorded last; false before the ring has filled once.
  bool NewestTick(int32_t& tick) const;
  // The living NPCs by where they stood at the start of the step.
  const NPCNeighbours& Neighbours() const { return mNeighbours; }
  const std::vector<std::unique_ptr<NPC>>& NPCs() const { return mNPCs; }
  uint32_t GetNPCCount() const { return static_cast<uint32_t>(mNPCs.size()); }
  // Every live NPC's 8/0 to one user (game start).
  void SendCreatePackets(User& user) const;
  // Move-stream bytes sent so far (all users).
  uint64_t MoveBytesSent() const { return mMoveBytes; }

  // The server's members of the "NPC" and "NPCManager" script types, after the shared
  // registration declared them. The first negative registration result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

private:
  void RemoveNPC(size_t index);
  void StreamMoves(float dt);
  void StreamMovesTo(User& user);
  const uint8_t* EncodedMove(size_t index) const
  {
    return mEncodedMoves.mData.data() + NPCMessages::kMoveHeaderSize + index * NPCMessages::kMoveRecordSize;
  }
  void DeleteUnfinished();

  IDGenerator mIDs;
  std::array<int32_t, kClockHistorySize> mClockHistory{};
  bool mClockHistoryFull = false;
  int32_t mClockHistoryIndex = 0;
  std::vector<std::unique_ptr<NPC>> mNPCs;
  std::vector<std::unique_ptr<NPC>> mUnfinished;
  NPCNeighbours mNeighbours;
  float mMoveAccumulator = 0.0f;
  uint32_t mMoveTicks = 0;
  // The first slot of this tick whose users have not had their moves yet (none before the first
  // tick).
  int32_t mNextMoveSlot = kMoveSlots;
  // Every NPC's move record as of this step, in the order of mNPCs, after a move header.
  PacketData mEncodedMoves;
  uint64_t mMoveBytes = 0;
  int32_t mPlayerFaction = -1;
  uint32_t mFactionsSearched = 0;
  bool mPlayerFactionLogged = false;
};

extern ServerNPCManager* gServerNPCs;
