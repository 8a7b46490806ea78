#pragma once
// The server-to-client messages that concern one user: every id and sub-type with its fields in
// order, and one encoder per message that builds it in a fresh PacketData. Byte 0 is the id,
// byte 1 the sub-type where there is one, then the fields little-endian without gaps; strings
// end in a NUL; an Fpt3 is three float32 (x, y, z). The senders of User and UserManager choose
// the connection and delivery. Any thread may build messages; the buffers use the general pool,
// so in the server that is the engine thread.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/PacketData.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace UserMessages
{
// Every id the server sends; the groups whose messages are built elsewhere say where.
enum Id : uint8_t
{
  eGameInfo = 0,        // sub-type eHotkeys
  ePlayerStatus = 1,    // sub-types eVitals, ePositionCorrection, eExperience
  eUserState = 2,       // no sub-type
  eUserEvent = 3,       // sub-type eUserLeft
  eConsole = 4,         // no sub-type
  eVoxelChunks = 5,     // VoxelChunksPacket, no sub-type: built by the server's map streaming
  eWeaponFireEvent = 6, // sub-types per kind of shot
  eInventoryItems = 7,  // sub-types per item kind (Shared/Protocol/PlayerMessages.h)
  eNPCEvents = 8,       // sub-types per NPC event
  eSound3D = 9,         // no sub-type
  eSound2D = 10,        // no sub-type
  eHud = 11,            // sub-type eFloatingText, and the world objects' messages
  eWindow = 12,         // sub-types eNPCWindow .. eBatteryState
  eStatistics = 13,     // sub-types eServerStatus, ePlayerStats
  eFileTransferData = 14, // sub-types of FileTransfer (Shared/FileSystem/FileTransfer.h)
  eWatchList = 15,      // sub-types eActionWatchAdded .. eEventWatchRemoved
  eQuestEvents = 16,    // sub-types per quest event
  eClock = 17,          // sub-types eGameClock, eViewRange, eTimeOfDay
  ePlacedCubes = 18,    // sub-types added, removed, damaged
};

enum GameInfoSub : uint8_t
{
  eLoginAccepted = 0, // the shared-file link list: uint32 n, n x {string digest, string name}
  eLoginRejected = 1, // int32 refusal code (LoginRejectReason); code 0 adds int32 server version
  eGameStart = 2,     // nothing
  eGameStartDone = 3, // nothing
  eWorldMap = 4,      // see WorldMapView
  eGameRules = 5,     // the game-rule record (GameRules::WriteMessage)
  eHotkeys = 6,       // uint32 n, n x {uint8 used, int32 weapon id (-1 none)}
  eChooseAvatar = 7,  // nothing
  eInGame = 8,        // int32 avatar index
  eCubeTree = 9,      // uint32 length, zlib level 9 of the cube-tree stream
};

// Why a login was refused, as the client shows it.
enum LoginRejectReason : int32_t
{
  eVersionMismatch = 0,
  eAuthorizationFailure = 1,
  eAlreadyLoggedIn = 2,
  eSinglePlayerClient = 3,    // single-player client at a multiplayer server
  eMultiplayerClient = 4,     // multiplayer client at a single-player server
  eNotLocalSinglePlayer = 5,  // not the local client of a single-player server
  eServerFull = 6,
};

enum PlayerStatusSub : uint8_t
{
  eVitals = 1,             // 8 float: health, rate, food, rate, endurance, rate, breath, rate
  ePositionCorrection = 2, // Fpt3 position, Fpt3 velocity, float yaw, float pitch
  eExperience = 8,         // float experience within the level, uint32 level
};

enum UserEventSub : uint8_t
{
  eUserJoined = 2,     // int32 account id, string name, uint8 just joined, int32 avatar index
  eUserLeft = 3,       // int32 account id
  eUserFlashlight = 7, // int32 account id, uint8 on
  eUserBeacon = 8,     // int32 account id, uint8 on
};

enum HudSub : uint8_t
{
  eFloatingText = 3, // string text, Fpt3 position, Fpt3 velocity
};

enum WindowSub : uint8_t
{
  eNPCWindow = 0,         // int32 NPC type, int32 harvest flags
  eFurnaceState = 4,      // fuel item record, int32 recipe (-1 none), float amount, float progress, uint32 state
  eNPCState = 5,          // int32 harvest flags
  eGeneratorState = 6,    // fuel item record, uint32 state, float power drawn last frame
  eContainerContents = 7, // int32 object type index, uint32 n, n item records
  eBatteryState = 11,     // float charge, float power drawn last frame
};

enum StatisticsSub : uint8_t
{
  // int32 frames, bytes sent, messages sent, bytes received, messages received (last second),
  // float longest frame (last 5 s), int32 most messages waiting in a frame, int32 chunk queue
  // length, uint64 bytes sent and received since start
  eServerStatus = 0,
  ePlayerStats = 1, // uint32 n, n x {string name, 3 stats blocks}, own lifetime block
};

// What the client must report back: an input action by name, or an event of its windows by id.
enum WatchListSub : uint8_t
{
  eActionWatchAdded = 0,   // string action name
  eActionWatchRemoved = 1, // string action name
  eEventWatchAdded = 2,    // int32 event id
  eEventWatchRemoved = 3,  // int32 event id
};

enum ClockSub : uint8_t
{
  eGameClock = 0,  // int32 game clock in milliseconds (low 32 bits)
  ePingResult = 1, // uint8 first answer, int32 server clock (ms), int32 ping (ms)
  eViewRange = 2, // float view range
  eTimeOfDay = 3, // float time of day, 0 to 1
};

enum PlacedCubesSub : uint8_t
{
  eCubesAdded = 0,   // int32 material, float cube size, Fpt3 origin, int32 nx, ny, nz
  eCubesRemoved = 1, // float cube size, Fpt3 origin, int32 nx, ny, nz
  eCubesDamaged = 2, // int32 value, float strength, Fpt3 position
};

// Bits of the flags byte of eUserState.
enum UserStateFlag : uint8_t
{
  eMovingFlag = 1,      // the player's movement flag from its last movement message
  eAliveFlag = 2,       // the player is alive
  eOwnMovementFlag = 4, // the update comes from the user's own movement message
};

// Where a player is and where it looks.
struct Motion
{
  Fpt3 mPosition;
  Fpt3 mVelocity;
  float mYaw = 0.0f;
  float mPitch = 0.0f;
};

// Values and their per-second rates.
struct Vitals
{
  float mHealth = 0.0f;
  float mHealthRate = 0.0f;
  float mFood = 0.0f;
  float mFoodRate = 0.0f;
  float mEndurance = 0.0f;
  float mEnduranceRate = 0.0f;
  float mBreath = 0.0f;
  float mBreathRate = 0.0f;
};

struct HotkeySlot
{
  bool mUsed = false;
  int32_t mWeapon = -1;
};

// One player's statistics over a period, written as the player keeps it.
constexpr size_t kStatsBlockSize = 64;
using StatsBlock = std::array<uint8_t, kStatsBlockSize>;

struct PlayerStatsEntry
{
  std::string mName;
  StatsBlock mLifetime{};
  StatsBlock mCurrentPeriod{};
  StatsBlock mPreviousPeriod{};
};

// What a joining client learns of the world map: the column grid (one column per 32 units over
// the outer bounds) as the map stores it, and the map and outer bounds.
struct WorldMapView
{
  int32_t mGridWidth = 0;
  int32_t mGridHeight = 0;
  Fpt3 mBoundsMax;
  Fpt3 mBoundsMin;
  Fpt3 mOuterMax;
  Fpt3 mOuterMin;
  const std::vector<int32_t>* mColumnHeights = nullptr; // width x height cells, or null for none
};

// The bytes of one item record as the item code writes it.
using ItemRecord = std::vector<uint8_t>;

// The link list of the server's shared files (waits for the hash thread).
PacketData LoginAccepted();
// Code 0 carries the server's protocol version after the code.
PacketData LoginRejected(LoginRejectReason reason);
PacketData GameStart();
PacketData GameStartDone();
// The grid compressed at level 9 after its byte length.
PacketData WorldMap(const WorldMapView& map);
// treeStream: the cube tree as CubeOctTree::Write writes it; compressed at level 9.
PacketData CubeTree(const PacketData& treeStream);
PacketData ChooseAvatar();
// A grid of (nx + 1) x (ny + 1) x (nz + 1) cubes of edge `size` from the origin, one step of
// `size` apart.
PacketData CubesAdded(int32_t material, float size, Fpt3 origin, Ipt3 grid);
PacketData CubesRemoved(float size, Fpt3 origin, Ipt3 grid);
PacketData InGame(int32_t avatar);
PacketData UserJoined(int32_t accountId, std::string_view name, bool justJoined, int32_t avatar);
PacketData UserFlashlight(int32_t accountId, bool on);
PacketData UserBeacon(int32_t accountId, bool on);
PacketData PingResult(bool first, int32_t serverClockMs, int32_t pingMs);
PacketData GameClock(int64_t gameClockMs);
PacketData ViewRange(float viewRange);
PacketData TimeOfDay(float timeOfDay);
PacketData VitalsMessage(const Vitals& vitals);
PacketData PositionCorrection(const Motion& motion);
PacketData Experience(float experience, uint32_t level);
PacketData Hotkeys(const std::vector<HotkeySlot>& slots);
PacketData UserState(int64_t gameClockMs, int32_t accountId, const Motion& motion, uint8_t flags);
PacketData UserLeft(int32_t accountId);
// Console channels: system text and chat.
enum ConsoleChannel : int32_t
{
  eSystemChannel = 0,
  eChatChannel = 1,
};
PacketData Console(std::string_view text, int32_t channel = eSystemChannel);
PacketData Sound3D(std::string_view name, Fpt3 position, Fpt3 velocity);
// The name gets "2D" appended, the client's name of the flat variant.
PacketData Sound2D(std::string_view name);
PacketData FloatingText(std::string_view text, Fpt3 position, Fpt3 velocity);
PacketData NPCWindow(int32_t npcType, int32_t harvestFlags);
PacketData FurnaceState(const ItemRecord& fuel, int32_t recipe, float amount, float progress, uint32_t state);
PacketData NPCState(int32_t harvestFlags);
PacketData GeneratorState(const ItemRecord& fuel, uint32_t state, float power);
PacketData ContainerContents(int32_t typeIndex, const std::vector<ItemRecord>& contents);
PacketData BatteryState(float charge, float power);
// The server's traffic as the status message carries it.
struct ServerStatus
{
  int32_t mFramesPerSecond = 0;
  int32_t mBytesSentPerSecond = 0;
  int32_t mMessagesSentPerSecond = 0;
  int32_t mBytesReceivedPerSecond = 0;
  int32_t mMessagesReceivedPerSecond = 0;
  float mLongestFrame = 0.0f;
  int32_t mMostQueuedPerSecond = 0;
  int32_t mChunkQueueLength = 0;
  uint64_t mTotalBytesSent = 0;
  uint64_t mTotalBytesReceived = 0;
};
PacketData ServerStatusMessage(const ServerStatus& status);
// The statistics of every player in game and the receiver's own lifetime block.
struct PlayerStatsPacket
{
  std::vector<PlayerStatsEntry> mPlayers;
  StatsBlock mOwn{};
};
PacketData PlayerStats(const std::vector<PlayerStatsEntry>& users, const StatsBlock& ownLifetime);
// Starts (added) or stops the client's reports of an input action or a window event.
PacketData ActionWatch(bool added, std::string_view action);
PacketData EventWatch(bool added, int32_t event);

// The client's readers. Each is called with the reader just past the id byte (and the sub-type
// byte where the group has one), reads every field of its message and returns 0, or -1 when the
// message is shorter than its fields, a count or size passes its bound, or a value is out of
// range; the reader is then bad and the message is dropped whole. Bytes after the last field are
// ignored. The link list (eLoginAccepted) is read by FileSystem::ReadLinks and the game rules
// (eGameRules) by GameRules::Read.

// The column grid the client accepts: a side of at most this many 32-unit columns.
constexpr int32_t kMaxColumnGridSide = 4096;

struct LoginRejectedPacket
{
  int32_t mReason = 0;
  bool mHasServerVersion = false; // the server's version follows the reason
  uint32_t mServerVersion = 0;
};

// The map as the client keeps it: the grid, x fastest, exactly width x height columns.
struct WorldMapPacket
{
  int32_t mGridWidth = 0;
  int32_t mGridHeight = 0;
  Fpt3 mBoundsMax;
  Fpt3 mBoundsMin;
  Fpt3 mOuterMax;
  Fpt3 mOuterMin;
  std::vector<int32_t> mColumnHeights;
};

// The cube-tree stream, inflated; at most kMaxCubeTreeBytes.
struct CubeTreePacket
{
  std::vector<uint8_t> mStream;
  size_t mPackedSize = 0; // the blob as it came, before inflating
};
constexpr size_t kMaxCubeTreeBytes = size_t(64) << 20;

// eCubesAdded and eCubesRemoved (no material). The reader refuses a size that is not finite and
// above 0, a negative count and a grid of more than kMaxCubesPerMessage cubes (the most a server
// places at once).
struct CubesPacket
{
  int32_t mMaterial = 0;
  float mSize = 0.0f;
  Fpt3 mOrigin;
  Ipt3 mGrid;
};
struct CubesAddedPacket : CubesPacket
{
};
struct CubesRemovedPacket : CubesPacket
{
};
constexpr int64_t kMaxCubesPerMessage = 4096;

struct InGamePacket
{
  int32_t mAvatar = 0;
};

// eHotkeys: the player's whole hotkey list. The count must fit the bytes (5 a hotkey); a list
// longer than a player can set (kMaxHotkeySlots of ClientMessages.h) keeps its first hotkeys,
// and mListed says how many came.
struct HotkeysPacket
{
  std::vector<HotkeySlot> mSlots;
  uint32_t mListed = 0;
};

struct ConsolePacket
{
  int32_t mChannel = eSystemChannel;
  std::string mText;
};

// eSound3D and eSound2D. The reader refuses a position or velocity that is not finite.
struct Sound3DPacket
{
  std::string mName;
  Fpt3 mPosition;
  Fpt3 mVelocity;
};
struct Sound2DPacket
{
  std::string mName;
};

// eActionWatchAdded and eActionWatchRemoved.
struct ActionWatchPacket
{
  std::string mAction;
};

// eEventWatchAdded and eEventWatchRemoved.
struct EventWatchPacket
{
  int32_t mEvent = 0;
};

struct GameClockPacket
{
  int32_t mClock = 0; // milliseconds, wrapping
};

struct PingResultPacket
{
  bool mFirst = false;
  int32_t mServerClock = 0;
  uint32_t mRoundTrip = 0; // milliseconds
};

// A finite range; the reader refuses any other.
struct ViewRangePacket
{
  float mViewRange = 0.0f;
};

struct TimeOfDayPacket
{
  float mTimeOfDay = 0.0f;
};

// eFloatingText; position and velocity finite.
struct FloatingTextPacket
{
  std::string mText;
  Fpt3 mPosition;
  Fpt3 mVelocity;
};

int Decode(PacketData& packet, LoginRejectedPacket& out);
// The grid's sides must lie in 0 .. kMaxColumnGridSide and its blob must inflate to exactly
// width x height int32 values.
int Decode(PacketData& packet, WorldMapPacket& out);
int Decode(PacketData& packet, CubeTreePacket& out);
int Decode(PacketData& packet, CubesAddedPacket& out);
int Decode(PacketData& packet, CubesRemovedPacket& out);
int Decode(PacketData& packet, InGamePacket& out);
int Decode(PacketData& packet, HotkeysPacket& out);
int Decode(PacketData& packet, ConsolePacket& out);
int Decode(PacketData& packet, Sound3DPacket& out);
int Decode(PacketData& packet, Sound2DPacket& out);
int Decode(PacketData& packet, ActionWatchPacket& out);
int Decode(PacketData& packet, EventWatchPacket& out);
int Decode(PacketData& packet, GameClockPacket& out);
int Decode(PacketData& packet, PingResultPacket& out);
int Decode(PacketData& packet, ViewRangePacket& out);
int Decode(PacketData& packet, TimeOfDayPacket& out);
int Decode(PacketData& packet, FloatingTextPacket& out);
// The longest frame must be finite.
int Decode(PacketData& packet, ServerStatus& out);
// The player count must fit the bytes (a name's NUL and three blocks at least, per player).
int Decode(PacketData& packet, PlayerStatsPacket& out);
} // namespace UserMessages

// An item amount as messages show it: two decimals below 10, one from 10, none from 100.
std::string AmountToString(float amount);
