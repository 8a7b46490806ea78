/*
 * Prepares the NPC types for play, steps the live NPCs, streams their movement to users and
 * searches the world for spawn places. PostModInit turns faction and food names into the indices
 * that perception reads. CreateNPC parks an NPC in mUnfinished, FinalizeNPC moves it to mNPCs and
 * announces it, and the next Calc deletes whatever is still parked. Calc then records the clock,
 * files the neighbours, runs and removes NPCs, and streams moves last. The order of mNPCs matters
 * beyond the loop: it locates each NPC's encoded record and spreads the sends over the ticks.
 */
#include "Server/NPCs/ServerNPCManager.h"

#include "Server/Engine/GameClock.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Objects/ObjectRefArraySaving.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Server/Voxels/GroundOffset.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Cubes/CubeOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/NPCMessages.h"

#include <algorithm>
#include <cmath>

ServerNPCManager* gServerNPCs = nullptr;

namespace
{
constexpr int32_t kUnderground = 32;
constexpr int32_t kUndergroundTries = 16;
constexpr int32_t kFlatnessLimit = 16;
// One below kFlatnessLimit, so a single corner without ground, which counts as 16, is enough to
// refuse a spot.
constexpr int32_t kMostUnevenness = 15;
constexpr float kRangeStep = 3.0f;
constexpr float kVisionStep = 5.0f;
constexpr float kSmallestTestRange = 10.0f;
const int32_t kDiagonals[4][2] = {{2, 2}, {2, -2}, {-2, 2}, {-2, -2}};

bool HasNaN(Fpt3 p)
{
  return std::isnan(p.mX) || std::isnan(p.mY) || std::isnan(p.mZ);
}

// A content value an NPC cannot work with is named once at start-up.
void CheckPositive(const NPCData& type, const char* field, float value)
{
  // Written as a negation so that NaN is reported too.
  if (!(value > 0.0f))
    LOG_WARNING("NPC type " + type.mEditorName + " has " + field + " " + std::to_string(value) +
                "; it must be above 0");
}

void CheckRange(const NPCData& type, const char* field, float low, float high)
{
  // NaN at either end is reported as well, while equal ends pass, such as 0 to 0.
  if (!(low >= 0.0f && high >= low))
    LOG_WARNING("NPC type " + type.mEditorName + " has the " + field + " range " + std::to_string(low) + " to " +
                std::to_string(high) + "; it must run upwards from 0");
}

// Only logs: the type keeps its values and can still be spawned.
void CheckType(const NPCData& type)
{
  CheckPositive(type, "mHP", type.mHP);
  CheckPositive(type, "mSpeed", type.mSpeed);
  CheckPositive(type, "mMinScale", type.mMinScale);
  CheckPositive(type, "mMedScale", type.mMedScale);
  CheckPositive(type, "mMaxScale", type.mMaxScale);
  CheckPositive(type, "mSightRange", type.mSightRange);
  CheckRange(type, "eat", type.mEatRangeMin, type.mEatRangeMax);
  CheckRange(type, "hate", type.mHateRangeMin, type.mHateRangeMax);
  CheckRange(type, "fear", type.mFearRangeMin, type.mFearRangeMax);
}

// The players the spawn tests look at; users without a player, or whose player stands nowhere,
// are named and skipped.
template <class Test>
bool AnyPlayer(Test&& test)
{
  if (gUsers == nullptr)
    return false;
  for (const std::unique_ptr<User>& user : gUsers->GetInGameUsers())
  {
    const Player* player = user->GetPlayer();
    if (player == nullptr)
    {
      LOG_WARNING("NULL mPlayer in user: " + user->mName);
      continue;
    }
    if (HasNaN(player->GetPosition()))
    {
      LOG_WARNING("Player position is NAN: " + user->mName);
      continue;
    }
    if (test(player->GetPosition()))
      return true;
  }
  return false;
}

int32_t DrawCoordinate(float low, float high)
{
  return static_cast<int32_t>(low + UnitRandom() * (high - low));
}
} // namespace

// The hooks let code that knows only NPCBody feed NPCs and turn them into ids and back. The casts
// rely on every NPCBody passed in being an NPC. The lookup goes through gServerNPCs at the time of
// the call and gives null once the NPC is gone.
ServerNPCManager::ServerNPCManager()
{
  Object::SetNPCFeeder([](NPCBody& npc) { static_cast<NPC&>(npc).Feed(); });
  ObjectRefArraySaving::SetNPCIds({[](const NPCBody& npc) { return static_cast<int32_t>(static_cast<const NPC&>(npc).mID); },
                                   [](int32_t id) -> NPCBody* {
                                     return gServerNPCs != nullptr ? gServerNPCs->FindNPC(static_cast<uint32_t>(id)) : nullptr;
                                   }});
}

// The hooks go first, so they cannot reach NPCs being deleted, and the raw pointers in mNeighbours
// are dropped before their owners. Unfinished NPCs have no id from mIDs yet, so only the live ones
// release theirs.
ServerNPCManager::~ServerNPCManager()
{
  Object::SetNPCFeeder(nullptr);
  ObjectRefArraySaving::SetNPCIds({});
  mNeighbours.Clear();
  mUnfinished.clear();
  while (!mNPCs.empty())
  {
    mIDs.ReleaseID(static_cast<int32_t>(mNPCs.back()->mID));
    mNPCs.pop_back();
  }
}

void ServerNPCManager::PostModInit()
{
  if (gNPCs == nullptr)
    return;
  for (uint32_t i = 0; i < gNPCs->GetNPCTypeCount(); ++i)
  {
    NPCData& type = *gNPCs->GetNPCType(i);
    // Cleared first, so a type whose faction is not found does not keep an index from an earlier
    // run.
    type.mFactionIndex = -1;
    for (uint32_t f = 0; f < gNPCs->GetFactionCount(); ++f)
      if (ToLower(gNPCs->GetFaction(f)->mName) == ToLower(type.mFactionName))
      {
        type.mFactionIndex = static_cast<int32_t>(f);
        break;
      }
    if (type.mFactionIndex < 0)
      LOG_ERROR("Could not find faction with name: " + type.mFactionName + " when parsing NPC: " + type.mEditorName);
    CheckType(type);
  }
  for (uint32_t f = 0; f < gNPCs->GetFactionCount(); ++f)
  {
    Faction& faction = *gNPCs->GetFaction(f);
    // Gives every faction one reaction entry per faction, since reactions are looked up by faction
    // index.
    faction.mReactions.resize(gNPCs->GetFactionCount());
    for (FactionFood& food : faction.mFood)
    {
      food.mObjectIndex = gObjects != nullptr ? static_cast<int32_t>(gObjects->GetObjectTypeID(food.mName)) : -1;
      if (food.mObjectIndex < 0)
        LOG_ERROR("Could not find NPC food object with name: " + food.mName + " when parsing NPC faction: " +
                  faction.mName);
    }
  }
  // With an unchanged number of factions PlayerFaction would return its cached index, so the count
  // is forgotten to force a search by name.
  mFactionsSearched = 0;
  PlayerFaction();
}

// The search runs again only when the number of factions changes, so the call made in every target
// search normally costs one comparison.
int32_t ServerNPCManager::PlayerFaction()
{
  uint32_t count = gNPCs != nullptr ? gNPCs->GetFactionCount() : 0;
  if (count == mFactionsSearched)
    return mPlayerFaction;
  mFactionsSearched = count;
  mPlayerFaction = -1;
  for (uint32_t f = 0; f < count; ++f)
    if (ToLower(gNPCs->GetFaction(f)->mName) == "player")
      mPlayerFaction = static_cast<int32_t>(f);
  if (mPlayerFaction < 0 && !mPlayerFactionLogged)
  {
    LOG_ERROR("Unable to find faction Player");
    mPlayerFactionLogged = true;
  }
  return mPlayerFaction;
}

void ServerNPCManager::Calc(float dt)
{
  // A pointer from CreateNPC that was not finalised is dead from here on.
  DeleteUnfinished();
  mClockHistoryIndex = WrapIndex(mClockHistoryIndex, kClockHistorySize);
  mClockHistory[size_t(mClockHistoryIndex)] = static_cast<int32_t>(gGameClock);
  // The index names the slot to be written next, so the newest entry lies one before it. After
  // slot 99 it returns to 0 and the ring counts as full from then on.
  if (++mClockHistoryIndex >= kClockHistorySize)
  {
    mClockHistoryIndex = 0;
    mClockHistoryFull = true;
  }
  // Filed before any NPC moves, so all of them search the same starting positions.
  mNeighbours.Build(mNPCs);
  // The size is read on each pass and an index is used instead of an iterator, so the loop stays
  // valid if mNPCs grows during CalcAI.
  for (size_t i = 0; i < mNPCs.size();)
  {
    mNPCs[i]->CalcAI(dt);
    if (mNPCs[i]->mRemove)
      RemoveNPC(i); // the last NPC moved into this slot comes next
    else
      ++i;
  }
  // Comes after the removals, so the records match the list and leave out removed NPCs.
  StreamMoves(dt);
}

// Fills the gap with the last NPC instead of shifting the rest: removing slot 1 of A B C D leaves
// A D C. The local pointer keeps the NPC alive until its neighbours entry is gone, its removal is
// sent and its id is released.
void ServerNPCManager::RemoveNPC(size_t index)
{
  std::unique_ptr<NPC> npc = std::move(mNPCs[index]);
  mNeighbours.Remove(npc.get());
  npc->SendRemoval();
  mIDs.ReleaseID(static_cast<int32_t>(npc->mID));
  mNPCs[index] = std::move(mNPCs.back());
  mNPCs.pop_back();
}

// Every user gets its moves once a tick, in the slot of the tick its account falls in: a tick's
// messages for all users at once (three datagrams each with a hundred NPCs near) made one step in
// five several times as long as the others.
void ServerNPCManager::StreamMoves(float dt)
{
  mMoveAccumulator += dt;
  // The slots of the tick before that a long step left unserved go with this step.
  int32_t leftOverSlots = kMoveSlots;
  // Takes off one tick per call, so time left from a very long step is worked off over the
  // following steps.
  if (mMoveAccumulator > kMoveTick)
  {
    mMoveAccumulator -= kMoveTick;
    ++mMoveTicks;
    leftOverSlots = mNextMoveSlot;
    mNextMoveSlot = 0;
  }
  // Slots are 0.01 s long. If the time goes from 0.034 to 0.064, slot 4 of the old tick is left
  // over and 0.014 of the new one has passed, so this step serves slots 0, 1 and 4.
  const int32_t lastSlotDue =
    std::min(kMoveSlots - 1, static_cast<int32_t>(mMoveAccumulator * float(kMoveSlots) / kMoveTick));
  const int32_t firstSlot = mNextMoveSlot;
  if (firstSlot > lastSlotDue && leftOverSlots >= kMoveSlots)
    return;
  // Moves on even when there is nobody to send to, so passed slots do not pile up.
  mNextMoveSlot = std::max(mNextMoveSlot, lastSlotDue + 1);
  if (gUsers == nullptr || mNPCs.empty())
    return;
  // Every NPC's record is written once a step that sends; each user's message copies the ones it
  // gets.
  mEncodedMoves = NPCMessages::MoveHeader(0);
  // EncodedMove finds a record by its list index, so each NPC must add exactly one record of
  // kMoveRecordSize, in list order.
  for (const std::unique_ptr<NPC>& npc : mNPCs)
    npc->WriteMoveRecord(mEncodedMoves);
  for (const std::unique_ptr<User>& user : gUsers->GetInGameUsers())
  {
    // The unsigned cast keeps the slot within 0 to 4 for a negative id as well; account 12 falls
    // in slot 2.
    const int32_t slot = static_cast<int32_t>(uint32_t(user->mAccountId) % uint32_t(kMoveSlots));
    if ((slot >= firstSlot && slot <= lastSlotDue) || slot >= leftOverSlots)
      StreamMovesTo(*user);
  }
}

void ServerNPCManager::StreamMovesTo(User& user)
{
  const Player* player = user.GetPlayer();
  if (player == nullptr)
    return;
  Fpt3 eye = player->GetPosition();
  float far = kViewRangeMargin * user.mViewRange;
  PacketData message = NPCMessages::MoveHeader(static_cast<int32_t>(gGameClock));
  bool any = false;
  for (size_t j = 1; j <= mNPCs.size(); ++j)
  {
    const NPC& npc = *mNPCs[j - 1];
    float distance = (npc.Position() - eye).Length();
    int32_t period = kFarPeriod;
    // Distance 90 gives period 1, 180 gives 3, and 600 would give 12 but is held at 10.
    if (!(distance > far))
      period = std::clamp(static_cast<int32_t>(std::min(distance / kPeriodDistance, 1e6f)), 1, kLongestNearPeriod);
    // With period 3 at tick 7, list positions 2, 5, 8 and so on are due. The 64-bit sum keeps the
    // pattern from breaking where 32 bits would wrap.
    if ((uint64_t(mMoveTicks) + j) % uint64_t(period) != 0)
      continue;
    NPCMessages::AddEncodedMoveRecord(message, EncodedMove(j - 1));
    any = true;
  }
  if (!any)
    return;
  // Counted before the send, which moves the message away.
  mMoveBytes += message.Size();
  // Unreliable sequenced: a late move is worth nothing.
  user.Send(std::move(message), 1, 1, 0);
}

NPC* ServerNPCManager::CreateNPC(uint32_t type)
{
  if (gNPCs == nullptr || type >= gNPCs->GetNPCTypeCount())
  {
    LOG_ERROR("CreateNPC: there is no NPC type " + std::to_string(type));
    return nullptr;
  }
  // The manager owns the NPC and the caller only borrows it. The pointer stays good when the NPC
  // changes lists, because only its owner moves.
  mUnfinished.push_back(std::make_unique<NPC>());
  NPC* npc = mUnfinished.back().get();
  npc->Initialize(type);
  return npc;
}

void ServerNPCManager::FinalizeNPC(NPC* npc)
{
  if (npc == nullptr)
  {
    LOG_ERROR("FinalizeNPC: no NPC");
    return;
  }
  // Compares addresses only, so npc is not read until it is known to be waiting.
  auto found = std::find_if(mUnfinished.begin(), mUnfinished.end(),
                            [npc](const std::unique_ptr<NPC>& each) { return each.get() == npc; });
  if (found == mUnfinished.end())
  {
    LOG_ERROR("FinalizeNPC: the NPC is not waiting to be finalised (finalised before, or not made by CreateNPC)");
    return;
  }
  // Ownership is held locally from here, so the early return below deletes the NPC.
  std::unique_ptr<NPC> owned = std::move(*found);
  mUnfinished.erase(found);
  Fpt3 p = npc->Position();
  if (!std::isfinite(p.mX) || !std::isfinite(p.mY) || !std::isfinite(p.mZ))
  {
    LOG_ERROR("FinalizeNPC: the NPC stands at a position that is not finite; it was deleted");
    return;
  }
  // The id must be set before the NPC is announced to users.
  npc->mID = static_cast<uint32_t>(mIDs.NewID());
  mNPCs.push_back(std::move(owned));
  if (gUsers != nullptr)
    for (const std::unique_ptr<User>& user : gUsers->GetInGameUsers())
      npc->SendCreatePacket(*user);
}

void ServerNPCManager::DeleteUnfinished()
{
  if (mUnfinished.empty())
    return;
  LOG_WARNING(std::to_string(mUnfinished.size()) + " created NPCs were never finalised; deleted");
  mUnfinished.clear();
}

NPC* ServerNPCManager::FindNPC(uint32_t id) const
{
  for (const std::unique_ptr<NPC>& npc : mNPCs)
    if (npc->mID == id)
      return npc.get();
  return nullptr;
}

void ServerNPCManager::SendCreatePackets(User& user) const
{
  for (const std::unique_ptr<NPC>& npc : mNPCs)
    npc->SendCreatePacket(user);
}

// The player tests loosen with each hit and so end by themselves; the other refusals count towards
// the failure limit. point is written only on success.
bool ServerNPCManager::FindViableSpawn(bool surface, float depth, Fpt3& point)
{
  if (gWorldMap == nullptr || gVoxelTree == nullptr)
    return false;
  float vision = kVisionRange;
  float range = kPlayerRange;
  const Fpt3& low = gWorldMap->mBoundsMin;
  const Fpt3& high = gWorldMap->mBoundsMax;
  for (int32_t failures = 0; failures < kMostFailedCandidates;)
  {
    int32_t x = DrawCoordinate(low.mX, high.mX);
    int32_t y = DrawCoordinate(low.mY, high.mY);
    int32_t height = 0;
    // Heights are compared with the map surface: at column height 100 and depth 20, height 80
    // passes and 81 does not.
    if (!FindSpawnHeight(x, y, surface, height) ||
        (!surface && float(height - gWorldMap->GetColumnHeight(x, y)) > -depth))
    {
      ++failures;
      continue;
    }
    Fpt3 candidate(static_cast<float>(x), static_cast<float>(y), static_cast<float>(height));
    if (IsWithinRangeOfPlayer(candidate, range))
    {
      // The shorter range stays in force for later candidates. From 200 in steps of 3, the 64th
      // hit leaves 8, below the smallest allowed range, and ends the search.
      range -= kRangeStep;
      if (range < kSmallestTestRange)
      {
        LOG_WARNING(" failure to place NPC due to range check ");
        return false;
      }
      continue;
    }
    if (CanSeePlayer(candidate, vision))
    {
      // Starting from 700 in steps of 5, the 139th sighting ends the search.
      vision -= kVisionStep;
      if (vision < kSmallestTestRange)
      {
        LOG_WARNING(" failure to place NPC due to vision check ");
        return false;
      }
      continue;
    }
    // Adds up how far the ground at four diagonal points differs from the candidate, up or down:
    // 3, 4, 0 and 5 make 12, which is flat enough.
    int32_t unevenness = 0;
    for (const auto& [dx, dy] : kDiagonals)
    {
      int32_t offset = 0;
      bool found = FindGroundOffset(*gVoxelTree, gCubeTree, Ipt3(x + dx, y + dy, height), kFlatnessLimit,
                                    kFlatnessLimit, offset) == 0;
      unevenness += found ? std::abs(offset) : kFlatnessLimit;
    }
    if (unevenness > kMostUnevenness)
    {
      ++failures;
      continue;
    }
    point = candidate;
    return true;
  }
  LOG_WARNING("No place to spawn an NPC " + std::string(surface ? "on the surface" : "underground") + " among " +
              std::to_string(kMostFailedCandidates) + " candidates");
  return false;
}

bool ServerNPCManager::FindSpawnHeight(int32_t x, int32_t y, bool surface, int32_t& height)
{
  if (gVoxelTree == nullptr)
    return false;
  if (surface)
    return gVoxelTree->FindHighestVoxel(x, y, height) && NPC::VoxelAt(Fpt3(float(x), float(y), float(height))) > NPC::kLastWater;
  int32_t base = 0;
  if (!gVoxelTree->GetRandomChunkHeight(x, y, base))
    return false;
  height = base - kUnderground;
  // The voxel two below the start must be neither empty nor water, since it becomes the result if
  // the first probe is already empty.
  if (NPC::VoxelAt(Fpt3(float(x), float(y), float(height - 2))) <= NPC::kLastWater)
    return false;
  // Climbs in twos to the first empty voxel and returns the ground probed just before it. From
  // base 100 it starts at 68, and if 74 is the first empty one the height is 72. Water on the way
  // refuses the column.
  for (int32_t i = 0; i < kUndergroundTries; ++i)
  {
    uint32_t voxel = NPC::VoxelAt(Fpt3(float(x), float(y), float(height)));
    if (voxel == 0)
    {
      height -= 2;
      return true;
    }
    if (voxel <= NPC::kLastWater)
      return false;
    height += 2;
  }
  return false;
}

bool ServerNPCManager::FindSpawnNear(Fpt3 centre, float minimum, float maximum, Fpt3& point)
{
  if (gVoxelTree == nullptr)
    return false;
  float distance = minimum + UnitRandom() * (maximum - minimum);
  Fpt3 direction(2.0f * UnitRandom() - 1.0f, 2.0f * UnitRandom() - 1.0f, 0.0f);
  // The lower bound avoids a division by zero: a draw of exactly zero leaves the spot at the
  // centre.
  direction = direction * (1.0f / std::max(direction.Length(), 1e-8f));
  Fpt3 spot = centre + direction * distance;
  Ipt3 cell = NPC::Cell(spot);
  int32_t height = 0;
  if (!gVoxelTree->FindHighestVoxel(cell.mX, cell.mY, height) ||
      NPC::VoxelAt(Fpt3(spot.mX, spot.mY, float(height))) <= NPC::kLastWater)
    return false;
  // Ground beyond the world's edge or below its floor would kill the NPC in its first step.
  const Fpt3 found(spot.mX, spot.mY, float(height));
  if (!NPC::IsInsideWorld(found))
    return false;
  point = found;
  return true;
}

bool ServerNPCManager::IsWithinRangeOfPlayer(Fpt3 point, float range) const
{
  return AnyPlayer([&](Fpt3 player) { return (player - point).Length() < range; });
}

bool ServerNPCManager::CanSeePlayer(Fpt3 point, float range) const
{
  return AnyPlayer([&](Fpt3 player) { return HasLineOfSight(point, player, range); });
}

bool ServerNPCManager::TickClock(int32_t tick, int32_t& clock) const
{
  if (!mClockHistoryFull || tick < 0 || tick >= kClockHistorySize)
    return false;
  clock = mClockHistory[size_t(tick)];
  return true;
}

bool ServerNPCManager::NewestTick(int32_t& tick) const
{
  if (!mClockHistoryFull)
    return false;
  tick = WrapIndex(int64_t(mClockHistoryIndex) - 1, kClockHistorySize);
  return true;
}

// With 3 as the next slot to write, tick 2 is the newest and gives 0, while tick 99 gives -97,
// which wraps to 3.
int32_t ServerNPCManager::TicksBack(int32_t tick) const
{
  return WrapIndex(int64_t(mClockHistoryIndex) - tick - 1, kClockHistorySize);
}
