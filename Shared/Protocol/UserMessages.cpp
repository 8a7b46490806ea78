/*
 * Builds and reads the messages for login and game start, clocks, other users, placed cubes,
 * windows, sounds, watches and statistics. Encoders begin with Start, which writes the id and, for
 * ids that have one, the sub-type; fields follow in a fixed order that the Decode overloads
 * repeat, reading from just behind those header bytes. The world map and cube tree are large, so
 * AddCompressed deflates them into a length-prefixed blob, and their decoders bound the inflated
 * size. Decoders write into out while reading and report failure at the end, so out counts as
 * valid just when they return 0. AmountToString stands apart and formats amounts for display.
 */
#include "Shared/Protocol/UserMessages.h"

#include "Shared/Protocol/ClientMessages.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/Compressor.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/FieldReaders.h"

#include <algorithm>

namespace UserMessages
{
using FieldReaders::FiniteFloat;
using FieldReaders::FiniteFpt3;
using FieldReaders::Result;

namespace
{
// For messages whose id has no sub-type: user state, console text and both kinds of sound. Their
// fields begin at byte 1 instead of byte 2.
PacketData Start(uint8_t id)
{
  PacketData message;
  message.AddByte(id);
  return message;
}

PacketData Start(uint8_t id, uint8_t sub)
{
  PacketData message = Start(id);
  message.AddByte(sub);
  return message;
}

// 32 bytes: position and velocity at 12 each, then yaw and pitch at 4 each. Position corrections
// and user states share this layout.
void AddMotion(PacketData& message, const Motion& motion)
{
  message.AddFpt3(motion.mPosition);
  message.AddFpt3(motion.mVelocity);
  message.AddFloat(motion.mYaw);
  message.AddFloat(motion.mPitch);
}

// Writes the record's bytes as they are, with no length in front, so the receiver must know the
// size of a record to find the field behind it.
void AddRecord(PacketData& message, const ItemRecord& record)
{
  message.AddBytes(record.data(), static_cast<uint32_t>(record.size()));
}

void AddClock(PacketData& message, int64_t gameClockMs)
{
  // Keeps the low 32 bits: a clock of 4294967301 ms (2^32 + 5) goes out as 5. The signed value
  // turns negative past 2147483647 ms, about 24.8 days, so clocks should be compared by their
  // difference. Going through uint32_t first makes the cut explicit.
  message.AddInt(static_cast<int32_t>(static_cast<uint32_t>(gameClockMs)));
}

// Shared by the messages for added and removed cubes, so that DecodeCubes can read both. The grid
// numbers count the cubes beyond the first along each axis, so 0, 0, 0 stands for a single cube.
void AddCubeGrid(PacketData& message, float size, Fpt3 origin, Ipt3 grid)
{
  message.AddFloat(size);
  message.AddFpt3(origin);
  message.AddInt(grid.mX);
  message.AddInt(grid.mY);
  message.AddInt(grid.mZ);
}

// uint32 length, then the bytes deflated at level 9.
void AddCompressed(PacketData& message, const void* bytes, size_t size)
{
  std::vector<uint8_t> packed;
  if (ZlibDeflate(bytes, size, packed, 9) < 0)
  {
    LOG_ERROR("Could not compress " + std::to_string(size) + " bytes of game start data");
    // A failed compression still yields a well-formed message with a blob of length 0, so the
    // fields around it stay readable. For a map with a non-empty grid the decoder then refuses the
    // message, because the inflated size does not match.
    packed.clear();
  }
  message.AddBlob(packed.data(), static_cast<uint32_t>(packed.size()));
}

PacketData UserFlag(uint8_t sub, int32_t accountId, bool on)
{
  PacketData message = Start(eUserEvent, sub);
  message.AddInt(accountId);
  message.AddBool(on);
  return message;
}
} // namespace

PacketData LoginAccepted()
{
  PacketData message = Start(eGameInfo, eLoginAccepted);
  // The rest of the message is what the file system writes at the time of the call, so its links
  // must be in place before a login is accepted.
  FileSystem::WriteLinks(message);
  return message;
}

PacketData LoginRejected(LoginRejectReason reason)
{
  PacketData message = Start(eGameInfo, eLoginRejected);
  message.AddInt(reason);
  // The protocol number is added for a version mismatch alone, making that message 10 bytes
  // instead of 6. The decoder finds out from the reason and the remaining bytes whether to read
  // it.
  if (reason == eVersionMismatch)
    message.AddInt(kProtocolVersion);
  return message;
}

PacketData GameStart()
{
  return Start(eGameInfo, eGameStart);
}

PacketData GameStartDone()
{
  return Start(eGameInfo, eGameStartDone);
}

PacketData WorldMap(const WorldMapView& map)
{
  PacketData message = Start(eGameInfo, eWorldMap);
  message.AddInt(map.mGridWidth);
  message.AddInt(map.mGridHeight);
  message.AddFpt3(map.mBoundsMax);
  message.AddFpt3(map.mBoundsMin);
  message.AddFpt3(map.mOuterMax);
  message.AddFpt3(map.mOuterMin);
  // Stands in when the map has no column heights; it must outlive the reference taken on the next
  // line. The message then carries an empty grid.
  const std::vector<int32_t> none;
  const std::vector<int32_t>& cells = map.mColumnHeights ? *map.mColumnHeights : none;
  // The cells are deflated as they lie in memory, while the decoder reads them with GetInt; the
  // two agree where the host stores integers in little-endian order.
  AddCompressed(message, cells.data(), cells.size() * sizeof(int32_t));
  return message;
}

PacketData CubeTree(const PacketData& treeStream)
{
  PacketData message = Start(eGameInfo, eCubeTree);
  // Takes the whole buffer from its first byte, regardless of how far the stream has been read.
  AddCompressed(message, treeStream.mData.data(), treeStream.Size());
  return message;
}

PacketData CubesAdded(int32_t material, float size, Fpt3 origin, Ipt3 grid)
{
  // The material comes before the shared grid fields; CubesRemoved has none, and that is the one
  // difference between the two layouts.
  PacketData message = Start(ePlacedCubes, eCubesAdded);
  message.AddInt(material);
  AddCubeGrid(message, size, origin, grid);
  return message;
}

PacketData CubesRemoved(float size, Fpt3 origin, Ipt3 grid)
{
  PacketData message = Start(ePlacedCubes, eCubesRemoved);
  AddCubeGrid(message, size, origin, grid);
  return message;
}

PacketData ChooseAvatar()
{
  return Start(eGameInfo, eChooseAvatar);
}

PacketData InGame(int32_t avatar)
{
  PacketData message = Start(eGameInfo, eInGame);
  message.AddInt(avatar);
  return message;
}

PacketData UserJoined(int32_t accountId, std::string_view name, bool justJoined, int32_t avatar)
{
  PacketData message = Start(eUserEvent, eUserJoined);
  message.AddInt(accountId);
  message.AddString(name);
  message.AddBool(justJoined);
  message.AddInt(avatar);
  return message;
}

PacketData UserFlashlight(int32_t accountId, bool on)
{
  return UserFlag(eUserFlashlight, accountId, on);
}

PacketData UserBeacon(int32_t accountId, bool on)
{
  return UserFlag(eUserBeacon, accountId, on);
}

PacketData PingResult(bool first, int32_t serverClockMs, int32_t pingMs)
{
  PacketData message = Start(eClock, ePingResult);
  message.AddBool(first);
  // The first flag lets the receiver tell the opening answer from later ones. The ping goes out as
  // a signed int and is read back unsigned, with the same four bytes.
  message.AddInt(serverClockMs);
  message.AddInt(pingMs);
  return message;
}

PacketData GameClock(int64_t gameClockMs)
{
  PacketData message = Start(eClock, eGameClock);
  AddClock(message, gameClockMs);
  return message;
}

PacketData ViewRange(float viewRange)
{
  PacketData message = Start(eClock, eViewRange);
  message.AddFloat(viewRange);
  return message;
}

PacketData TimeOfDay(float timeOfDay)
{
  PacketData message = Start(eClock, eTimeOfDay);
  message.AddFloat(timeOfDay);
  return message;
}

PacketData VitalsMessage(const Vitals& vitals)
{
  PacketData message = Start(ePlayerStatus, eVitals);
  // Each value is followed by its rate, eight floats in all. They have no tags, so the order in
  // this list is the wire format.
  for (float value : {vitals.mHealth, vitals.mHealthRate, vitals.mFood, vitals.mFoodRate, vitals.mEndurance,
                      vitals.mEnduranceRate, vitals.mBreath, vitals.mBreathRate})
    message.AddFloat(value);
  return message;
}

PacketData PositionCorrection(const Motion& motion)
{
  PacketData message = Start(ePlayerStatus, ePositionCorrection);
  AddMotion(message, motion);
  return message;
}

PacketData Experience(float experience, uint32_t level)
{
  PacketData message = Start(ePlayerStatus, eExperience);
  message.AddFloat(experience);
  message.AddUInt(level);
  return message;
}

PacketData Hotkeys(const std::vector<HotkeySlot>& slots)
{
  PacketData message = Start(eGameInfo, eHotkeys);
  message.AddUInt(static_cast<uint32_t>(slots.size()));
  // Unused slots are sent too, because a slot is known by its place in the list. A slot takes 5
  // bytes, the figure kHotkeyBytes in the decoder has to match.
  for (const HotkeySlot& slot : slots)
  {
    message.AddBool(slot.mUsed);
    message.AddInt(slot.mWeapon);
  }
  return message;
}

PacketData UserState(int64_t gameClockMs, int32_t accountId, const Motion& motion, uint8_t flags)
{
  // Without a sub-type the message is 1 + 4 + 4 + 32 + 1 = 42 bytes long.
  PacketData message = Start(eUserState);
  AddClock(message, gameClockMs);
  message.AddInt(accountId);
  AddMotion(message, motion);
  message.AddByte(flags);
  return message;
}

PacketData UserLeft(int32_t accountId)
{
  PacketData message = Start(eUserEvent, eUserLeft);
  message.AddInt(accountId);
  return message;
}

PacketData Console(std::string_view text, int32_t channel)
{
  PacketData message = Start(eConsole);
  // The channel is written ahead of the text, the reverse of the parameter order.
  message.AddInt(channel);
  message.AddString(text);
  return message;
}

PacketData Sound3D(std::string_view name, Fpt3 position, Fpt3 velocity)
{
  PacketData message = Start(eSound3D);
  message.AddString(name);
  message.AddFpt3(position);
  message.AddFpt3(velocity);
  return message;
}

PacketData Sound2D(std::string_view name)
{
  PacketData message = Start(eSound2D);
  // The suffix is added here, so callers pass the bare name: "click" is sent as "click2D". The
  // decoder hands the name on with the suffix still attached.
  message.AddString(std::string(name) + "2D");
  return message;
}

PacketData FloatingText(std::string_view text, Fpt3 position, Fpt3 velocity)
{
  PacketData message = Start(eHud, eFloatingText);
  message.AddString(text);
  message.AddFpt3(position);
  message.AddFpt3(velocity);
  return message;
}

PacketData NPCWindow(int32_t npcType, int32_t harvestFlags)
{
  PacketData message = Start(eWindow, eNPCWindow);
  message.AddInt(npcType);
  message.AddInt(harvestFlags);
  return message;
}

PacketData FurnaceState(const ItemRecord& fuel, int32_t recipe, float amount, float progress, uint32_t state)
{
  PacketData message = Start(eWindow, eFurnaceState);
  // The fuel record comes first and has no length, so the fields behind it can be found just by
  // knowing the record's size.
  AddRecord(message, fuel);
  message.AddInt(recipe);
  message.AddFloat(amount);
  message.AddFloat(progress);
  message.AddUInt(state);
  return message;
}

PacketData NPCState(int32_t harvestFlags)
{
  PacketData message = Start(eWindow, eNPCState);
  message.AddInt(harvestFlags);
  return message;
}

PacketData GeneratorState(const ItemRecord& fuel, uint32_t state, float power)
{
  PacketData message = Start(eWindow, eGeneratorState);
  AddRecord(message, fuel);
  message.AddUInt(state);
  message.AddFloat(power);
  return message;
}

PacketData ContainerContents(int32_t typeIndex, const std::vector<ItemRecord>& contents)
{
  PacketData message = Start(eWindow, eContainerContents);
  message.AddInt(typeIndex);
  message.AddUInt(static_cast<uint32_t>(contents.size()));
  for (const ItemRecord& record : contents)
    AddRecord(message, record);
  return message;
}

PacketData BatteryState(float charge, float power)
{
  PacketData message = Start(eWindow, eBatteryState);
  message.AddFloat(charge);
  message.AddFloat(power);
  return message;
}

PacketData ServerStatusMessage(const ServerStatus& status)
{
  PacketData message = Start(eStatistics, eServerStatus);
  // Eight 4-byte fields and two 8-byte totals, 50 bytes with the header. Nothing marks the fields,
  // so a new one must go into the decoder at the same place.
  message.AddInt(status.mFramesPerSecond);
  message.AddInt(status.mBytesSentPerSecond);
  message.AddInt(status.mMessagesSentPerSecond);
  message.AddInt(status.mBytesReceivedPerSecond);
  message.AddInt(status.mMessagesReceivedPerSecond);
  message.AddFloat(status.mLongestFrame);
  message.AddInt(status.mMostQueuedPerSecond);
  message.AddInt(status.mChunkQueueLength);
  message.AddUInt64(status.mTotalBytesSent);
  message.AddUInt64(status.mTotalBytesReceived);
  return message;
}

PacketData PlayerStats(const std::vector<PlayerStatsEntry>& users, const StatsBlock& ownLifetime)
{
  PacketData message = Start(eStatistics, ePlayerStats);
  message.AddUInt(static_cast<uint32_t>(users.size()));
  for (const PlayerStatsEntry& user : users)
  {
    message.AddString(user.mName);
    // The period blocks follow the name in this order and at a fixed size, without lengths; the
    // decoder walks the same three members.
    for (const StatsBlock* block : {&user.mLifetime, &user.mCurrentPeriod, &user.mPreviousPeriod})
      message.AddBytes(block->data(), kStatsBlockSize);
  }
  // The receiver's own lifetime block closes the message. It has no name and is not included in
  // the user count.
  message.AddBytes(ownLifetime.data(), kStatsBlockSize);
  return message;
}
PacketData ActionWatch(bool added, std::string_view action)
{
  // Whether the watch was added or removed is told by the sub-type alone. The decoder returns just
  // the action, so its caller must keep the sub-type it dispatched on. EventWatch works the same
  // way.
  PacketData message = Start(eWatchList, added ? eActionWatchAdded : eActionWatchRemoved);
  message.AddString(action);
  return message;
}

PacketData EventWatch(bool added, int32_t event)
{
  PacketData message = Start(eWatchList, added ? eEventWatchAdded : eEventWatchRemoved);
  message.AddInt(event);
  return message;
}

int Decode(PacketData& packet, LoginRejectedPacket& out)
{
  out.mReason = packet.GetInt();
  // The server's number is optional: a mismatch message that ends after the reason still decodes,
  // with mHasServerVersion false and mServerVersion 0, instead of failing for its length.
  out.mHasServerVersion = out.mReason == eVersionMismatch && packet.Remaining() >= sizeof(int32_t);
  out.mServerVersion = out.mHasServerVersion ? packet.GetUInt() : 0;
  return Result(packet);
}

int Decode(PacketData& packet, CubeTreePacket& out)
{
  std::vector<uint8_t> packed;
  packet.GetBlob(packed);
  if (packet.IsBad())
    return -1;
  out.mPackedSize = packed.size();
  // Inflation is capped at kMaxCubeTreeBytes because a small blob can expand to a very large
  // stream. What lies inside the stream is not examined here.
  if (ZlibInflate(packed.data(), packed.size(), out.mStream, kMaxCubeTreeBytes) < 0)
  {
    packet.MarkBad("cube tree does not inflate within " + std::to_string(kMaxCubeTreeBytes) + " bytes");
    return -1;
  }
  return 0;
}

namespace
{
// Reads the common layout of added and removed cubes. Without a material, out.mMaterial is left as
// it was. Each check first asks whether the reader is still good, so the first error found is the
// one that stays.
int DecodeCubes(PacketData& packet, CubesPacket& out, bool withMaterial)
{
  if (withMaterial)
    out.mMaterial = packet.GetInt();
  out.mSize = FiniteFloat(packet);
  out.mOrigin = FiniteFpt3(packet);
  int64_t cubes = 1;
  for (int32_t* count : {&out.mGrid.mX, &out.mGrid.mY, &out.mGrid.mZ})
  {
    *count = packet.GetInt();
    // Counts the cubes as the product of (count + 1): a grid of 1, 0, 2 gives 2 * 1 * 3 = 6.
    // Widening to 64 bits keeps the + 1 from overflowing at the largest int32, and cutting the
    // product to the limit plus 1 at every step keeps three large factors from overflowing while
    // still showing that the limit was passed.
    cubes = std::min<int64_t>(cubes * (int64_t(*count) + 1), kMaxCubesPerMessage + 1);
    if (!packet.IsBad() && *count < 0)
      packet.MarkBad("negative cube count " + std::to_string(*count));
  }
  // Written as a negated comparison so that NaN would fail as well as 0 and negative sizes.
  if (!packet.IsBad() && !(out.mSize > 0.0f))
    packet.MarkBad("cube size " + std::to_string(out.mSize) + " not above 0");
  // Because of the cut above, the number reported is never more than the limit plus 1, however
  // large the grid was.
  if (!packet.IsBad() && cubes > kMaxCubesPerMessage)
    packet.MarkBad(std::to_string(cubes) + " cubes in one message, more than " +
                   std::to_string(kMaxCubesPerMessage));
  return Result(packet);
}
} // namespace

int Decode(PacketData& packet, CubesAddedPacket& out)
{
  return DecodeCubes(packet, out, true);
}

int Decode(PacketData& packet, CubesRemovedPacket& out)
{
  return DecodeCubes(packet, out, false);
}

int Decode(PacketData& packet, WorldMapPacket& out)
{
  out.mGridWidth = packet.GetInt();
  out.mGridHeight = packet.GetInt();
  out.mBoundsMax = FiniteFpt3(packet);
  out.mBoundsMin = FiniteFpt3(packet);
  out.mOuterMax = FiniteFpt3(packet);
  out.mOuterMin = FiniteFpt3(packet);
  std::vector<uint8_t> packed;
  packet.GetBlob(packed);
  if (packet.IsBad())
    return -1;
  // Both sides must be checked before they are multiplied: a negative side would turn into a huge
  // size_t, and the product decides how much is inflated and allocated.
  for (int32_t side : {out.mGridWidth, out.mGridHeight})
    if (side < 0 || side > kMaxColumnGridSide)
    {
      packet.MarkBad("column grid side " + std::to_string(side) + " out of range");
      return -1;
    }
  size_t bytes = size_t(out.mGridWidth) * size_t(out.mGridHeight) * sizeof(int32_t);
  std::vector<uint8_t> grid;
  // The grid must inflate to exactly its size: 3 by 2 columns need 3 * 2 * 4 = 24 bytes. When a
  // side is 0 the blob is ignored and the heights end up empty.
  if (bytes > 0 && (ZlibInflate(packed.data(), packed.size(), grid, bytes) < 0 || grid.size() != bytes))
  {
    packet.MarkBad("column grid does not inflate to " + std::to_string(bytes) + " bytes");
    return -1;
  }
  // Reading the bytes through a PacketData gives the cells the same byte order as other message
  // fields and avoids casting the byte buffer to integers.
  PacketData cells(grid.data(), uint32_t(grid.size()));
  out.mColumnHeights.resize(bytes / sizeof(int32_t));
  for (int32_t& height : out.mColumnHeights)
    height = cells.GetInt();
  return 0;
}

int Decode(PacketData& packet, InGamePacket& out)
{
  out.mAvatar = packet.GetInt();
  return Result(packet);
}

int Decode(PacketData& packet, HotkeysPacket& out)
{
  constexpr uint32_t kHotkeyBytes = 5;
  // mListed keeps the number the server sent, even when fewer slots are stored, so the caller can
  // notice the difference. GetCount gets the slot size to hold the number against the bytes that
  // remain.
  out.mListed = packet.GetCount(kHotkeyBytes);
  // Slots beyond kMaxHotkeySlots are dropped and their bytes stay unread, which is not an error.
  out.mSlots.resize(std::min<uint32_t>(out.mListed, kMaxHotkeySlots));
  for (HotkeySlot& slot : out.mSlots)
  {
    slot.mUsed = packet.GetByte() != 0;
    slot.mWeapon = packet.GetInt();
  }
  return Result(packet);
}

int Decode(PacketData& packet, ConsolePacket& out)
{
  out.mChannel = packet.GetInt();
  out.mText = packet.GetString();
  return Result(packet);
}

int Decode(PacketData& packet, Sound3DPacket& out)
{
  out.mName = packet.GetString();
  out.mPosition = FiniteFpt3(packet);
  out.mVelocity = FiniteFpt3(packet);
  return Result(packet);
}

int Decode(PacketData& packet, FloatingTextPacket& out)
{
  out.mText = packet.GetString();
  out.mPosition = FiniteFpt3(packet);
  out.mVelocity = FiniteFpt3(packet);
  return Result(packet);
}

int Decode(PacketData& packet, Sound2DPacket& out)
{
  out.mName = packet.GetString();
  return Result(packet);
}

int Decode(PacketData& packet, ActionWatchPacket& out)
{
  out.mAction = packet.GetString();
  return Result(packet);
}

int Decode(PacketData& packet, EventWatchPacket& out)
{
  out.mEvent = packet.GetInt();
  return Result(packet);
}

int Decode(PacketData& packet, GameClockPacket& out)
{
  // These are the low 32 bits written by AddClock, not the full 64-bit game clock.
  out.mClock = packet.GetInt();
  return Result(packet);
}

int Decode(PacketData& packet, PingResultPacket& out)
{
  out.mFirst = packet.GetBool();
  out.mServerClock = packet.GetInt();
  out.mRoundTrip = packet.GetUInt();
  return Result(packet);
}

int Decode(PacketData& packet, ViewRangePacket& out)
{
  out.mViewRange = FiniteFloat(packet);
  return Result(packet);
}

int Decode(PacketData& packet, TimeOfDayPacket& out)
{
  out.mTimeOfDay = FiniteFloat(packet);
  return Result(packet);
}

int Decode(PacketData& packet, ServerStatus& out)
{
  // Same order as ServerStatusMessage; swapping two neighbouring ints would go unnoticed, since
  // they have the same size and no range check.
  out.mFramesPerSecond = packet.GetInt();
  out.mBytesSentPerSecond = packet.GetInt();
  out.mMessagesSentPerSecond = packet.GetInt();
  out.mBytesReceivedPerSecond = packet.GetInt();
  out.mMessagesReceivedPerSecond = packet.GetInt();
  out.mLongestFrame = FiniteFloat(packet);
  out.mMostQueuedPerSecond = packet.GetInt();
  out.mChunkQueueLength = packet.GetInt();
  out.mTotalBytesSent = packet.GetUInt64();
  out.mTotalBytesReceived = packet.GetUInt64();
  return Result(packet);
}

int Decode(PacketData& packet, PlayerStatsPacket& out)
{
  // The least a player can take: one byte for the end of an empty name plus three blocks. Passing
  // it to GetCount ties the count to the bytes present before the list is resized; a larger figure
  // would refuse valid messages with short names.
  constexpr uint32_t kLeastPlayerBytes = 1 + 3 * kStatsBlockSize;
  out.mPlayers.resize(packet.GetCount(kLeastPlayerBytes));
  for (PlayerStatsEntry& player : out.mPlayers)
  {
    player.mName = packet.GetString();
    for (StatsBlock* block : {&player.mLifetime, &player.mCurrentPeriod, &player.mPreviousPeriod})
      packet.GetBytes(block->data(), kStatsBlockSize);
  }
  // Follows the last player directly, and is read even when the list is empty.
  packet.GetBytes(out.mOwn.data(), kStatsBlockSize);
  return Result(packet);
}
} // namespace UserMessages

std::string AmountToString(float amount)
{
  // Starts with two decimals and gives one up for each factor of ten, so about three digits show:
  // 5 keeps 2, 12.5 keeps 1 and 250 keeps 0. The loop stops at 0 decimals, so large amounts cannot
  // wrap the unsigned counter. Negative amounts never enter the loop and keep two decimals.
  unsigned decimals = 2;
  for (float rest = amount; rest >= 10.0f && decimals > 0; rest /= 10.0f)
    --decimals;
  return FloatToString(amount, decimals);
}
