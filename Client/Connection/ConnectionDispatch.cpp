// The dispatch of the game server's messages: one table of (id, sub-type, handler, the stages of
// the game start it is allowed in). A message that arrives in another stage is refused with a log
// line: a broken or hostile server cannot run the login or the game start again mid-game.
#include "Client/Connection/Connection.h"

#include "Client/FrontEnd/Login.h"
#include "Client/State/ClientState.h"
#include "Shared/Foundation/ErrorLog.h"

#include <array>

namespace
{
using UserMessages::Decode;

// A group whose sub-types all go to one handler, which reads the sub-type itself.
constexpr int16_t kWholeGroup = -2;
// A group without a sub-type byte.
constexpr int16_t kNoSubType = -1;

// A handler gets the message positioned after its id (and sub-type) byte; its result counts for
// id 0 only.
using Handler = int (*)(Connection& connection, PacketData& message);

// Reads the message whole into its record and calls the method only when every field is there.
template <class Message, auto Method>
int Decoded(Connection& connection, PacketData& message)
{
  Message record;
  if (Decode(message, record) < 0)
    return 0;
  (connection.*Method)(record);
  return 0;
}

// Calls a method that reads the message itself and leaves a refused message bad.
template <auto Method>
int Reader(Connection& connection, PacketData& message)
{
  return (connection.*Method)(message);
}

// Where the client stands with its game server, as bits.
enum Stage : uint8_t
{
  kJoining = 1 << 0,     // connected, the login not answered yet
  kDownloading = 1 << 1, // the login accepted: the shared files arrive
  kStarting = 1 << 2,    // the game start received: loading, entering the world
  kPlaying = 1 << 3,     // in game
  kAnyStage = kJoining | kDownloading | kStarting | kPlaying,
};

struct Entry
{
  uint8_t mId;
  int16_t mSubType;
  const char* mName;
  Handler mHandler;
  uint8_t mStages = kAnyStage;
};

using namespace UserMessages;

constexpr Entry kMessages[] = {
  {eGameInfo, eLoginAccepted, "LoginAcceptedPacket", Reader<&Connection::ReceiveLoginAccepted>, kJoining},
  {eGameInfo, eLoginRejected, "LoginRejectedPacket", Decoded<LoginRejectedPacket, &Connection::ReceiveLoginRejected>,
   kJoining},
  {eGameInfo, eGameStart, "GameStartPacket", Reader<&Connection::ReceiveGameStart>, kDownloading},
  {eGameInfo, eGameStartDone, "GameStartDonePacket", Reader<&Connection::ReceiveGameStartDone>, kStarting},
  {eGameInfo, eWorldMap, "WorldMapPacket", Decoded<WorldMapPacket, &Connection::ReceiveWorldMap>, kStarting},
  {eGameInfo, eGameRules, "GameRulesPacket", Reader<&Connection::ReceiveGameRules>, kStarting},
  {eGameInfo, eHotkeys, "HotkeysPacket", Decoded<HotkeysPacket, &Connection::ReceiveHotkeys>, kStarting | kPlaying},
  {eGameInfo, eChooseAvatar, "ChooseAvatarPacket", Reader<&Connection::ReceiveChooseAvatar>, kStarting},
  {eGameInfo, UserMessages::eInGame, "InGamePacket", Decoded<InGamePacket, &Connection::ReceiveInGame>, kStarting},
  {eGameInfo, eCubeTree, "CubeTreePacket", Decoded<CubeTreePacket, &Connection::ReceiveCubeTree>, kStarting},
  {ePlayerStatus, kWholeGroup, "local player", Reader<&Connection::ReceiveLocalPlayer>},
  {eUserState, kNoSubType, "UserStatePacket", Reader<&Connection::ReceiveUserState>},
  {eUserEvent, kWholeGroup, "other users", Reader<&Connection::ReceiveUserUpdate>},
  {eConsole, kNoSubType, "ConsolePacket", Decoded<ConsolePacket, &Connection::ReceiveConsole>},
  {eVoxelChunks, kNoSubType, "VoxelChunksPacket", Reader<&Connection::ReceiveVoxelChunks>},
  {eWeaponFireEvent, kWholeGroup, "WeaponFirePacket", Reader<&Connection::ReceiveWeaponFire>},
  {eInventoryItems, kWholeGroup, "inventory", Reader<&Connection::ReceiveInventory>},
  {eNPCEvents, kWholeGroup, "NPCs", Reader<&Connection::ReceiveNPCUpdate>},
  {eSound3D, kNoSubType, "Sound3DPacket", Decoded<Sound3DPacket, &Connection::ReceiveSound3D>},
  {eSound2D, kNoSubType, "Sound2DPacket", Decoded<Sound2DPacket, &Connection::ReceiveSound2D>},
  {eHud, kWholeGroup, "ObjectPacket", Reader<&Connection::ReceiveObjects>},
  {eWindow, kWholeGroup, "interaction windows", Reader<&Connection::ReceiveInteractMenu>},
  {eStatistics, UserMessages::eServerStatus, "ServerStatusPacket",
   Decoded<ServerStatus, &Connection::ReceiveServerStatus>},
  {eStatistics, UserMessages::ePlayerStats, "PlayerStatsPacket",
   Decoded<PlayerStatsPacket, &Connection::ReceivePlayerStats>},
  {eFileTransferData, kWholeGroup, "FileTransferPacket", Reader<&Connection::ReceiveFileTransfer>},
  {eWatchList, eActionWatchAdded, "ActionWatchAddedPacket",
   Decoded<ActionWatchPacket, &Connection::ReceiveActionWatchAdded>},
  {eWatchList, eActionWatchRemoved, "ActionWatchRemovedPacket",
   Decoded<ActionWatchPacket, &Connection::ReceiveActionWatchRemoved>},
  {eWatchList, eEventWatchAdded, "EventWatchAddedPacket",
   Decoded<EventWatchPacket, &Connection::ReceiveEventWatchAdded>},
  {eWatchList, eEventWatchRemoved, "EventWatchRemovedPacket",
   Decoded<EventWatchPacket, &Connection::ReceiveEventWatchRemoved>},
  {eQuestEvents, kWholeGroup, "quests", Reader<&Connection::ReceiveQuest>},
  {eClock, eGameClock, "GameClockPacket", Decoded<GameClockPacket, &Connection::ReceiveGameClock>},
  {eClock, ePingResult, "PingResultPacket", Decoded<PingResultPacket, &Connection::ReceivePingResult>},
  {eClock, eViewRange, "ViewRangePacket", Decoded<ViewRangePacket, &Connection::ReceiveViewRange>},
  {eClock, eTimeOfDay, "TimeOfDayPacket", Decoded<TimeOfDayPacket, &Connection::ReceiveTimeOfDay>},
  {ePlacedCubes, eCubesAdded, "CubesAddedPacket", Decoded<CubesAddedPacket, &Connection::ReceiveCubesAdded>},
  {ePlacedCubes, eCubesRemoved, "CubesRemovedPacket", Decoded<CubesRemovedPacket, &Connection::ReceiveCubesRemoved>},
  {ePlacedCubes, eCubesDamaged, "CubesDamagedPacket",
   Decoded<CombatMessages::CubesDamaged, &Connection::ReceiveCubesDamaged>},
};

constexpr uint8_t kNone = 0xFF;
constexpr size_t kIdCount = Connection::kLastMessageId + 1;
static_assert(std::size(kMessages) < kNone);

// Per id: how its sub-type byte is read (kNoSubType, kWholeGroup, or 0 for per-sub-type
// entries), and the entry of each (id, sub-type).
struct Index
{
  std::array<int16_t, kIdCount> mGroup{};
  std::array<std::array<uint8_t, 256>, kIdCount> mEntry{};
};

constexpr Index BuildIndex()
{
  Index index;
  for (auto& entries : index.mEntry)
    entries.fill(kNone);
  for (size_t i = 0; i < std::size(kMessages); ++i)
  {
    const Entry& entry = kMessages[i];
    index.mGroup[entry.mId] = entry.mSubType < 0 ? entry.mSubType : 0;
    if (entry.mSubType < 0)
      index.mEntry[entry.mId].fill(uint8_t(i));
    else
      index.mEntry[entry.mId][size_t(entry.mSubType)] = uint8_t(i);
  }
  return index;
}

constexpr Index kIndex = BuildIndex();

constexpr bool EveryEntryHasAHandler()
{
  for (const Entry& entry : kMessages)
    if (entry.mHandler == nullptr)
      return false;
  return true;
}
static_assert(EveryEntryHasAHandler(), "every message the table lists is handled");

std::string Kind(uint8_t id, int subType)
{
  return "message " + std::to_string(id) + (subType < 0 ? "" : "/" + std::to_string(subType));
}

Stage CurrentStage()
{
  if (gGameState == ::eInGame)
    return kPlaying;
  if (gLogin == nullptr)
    return kJoining;
  if (gLogin->mState == Login::eInGame)
    return kStarting;
  return gLogin->mState == Login::eDataDownload ? kDownloading : kJoining;
}

const char* StageName(Stage stage)
{
  switch (stage)
  {
  case kJoining:
    return "joining";
  case kDownloading:
    return "downloading";
  case kStarting:
    return "starting the game";
  default:
    return "in game";
  }
}
} // namespace

int Connection::Receive(PacketData& message)
{
  ++mTraffic.mMessagesIn;
  mTraffic.mBytesIn += message.Size();
  message.mPosition = 0;
  uint8_t id = message.GetByte();
  if (message.IsBad() || id > kLastMessageId)
  {
    LOG_DETAIL("Invalid Packet Type: " + std::to_string(id));
    return 0;
  }
  int16_t group = kIndex.mGroup[id];
  int subType = kNoSubType;
  if (group != kNoSubType)
  {
    subType = message.Remaining() > 0 ? message.mData[message.mPosition] : -1;
    if (group != kWholeGroup)
      message.GetByte();
  }
  if (message.IsBad() || (group != kNoSubType && subType < 0))
  {
    LOG_WARNING("Dropped " + Kind(id, subType) + ": it has no sub-type");
    return 0;
  }
  uint8_t found = kIndex.mEntry[id][size_t(std::max(subType, 0))];
  if (found == kNone)
  {
    LOG_DETAIL("Ignored " + Kind(id, subType) + ": unknown sub-type");
    return 0;
  }
  const Entry& entry = kMessages[found];
  if (Stage stage = CurrentStage(); (entry.mStages & stage) == 0)
  {
    LOG_WARNING("Refused " + std::string(entry.mName) + " (" + Kind(id, subType) + "): not allowed while " +
                StageName(stage));
    return 0;
  }
  int result = entry.mHandler(*this, message);
  if (message.IsBad())
    LOG_WARNING("Dropped " + std::string(entry.mName) + " (" + Kind(id, subType) + "): malformed");
  return id == eGameInfo ? result : 0;
}

