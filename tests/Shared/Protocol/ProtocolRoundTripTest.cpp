// What one side writes, the other side reads back field for field: the client's writers against
// the server's catalogue, the server's writers against the client's readers.
#include "Shared/Foundation/Compressor.h"
#include "Shared/Protocol/ClientMessageTable.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/UserMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace ProtocolRoundTripTests
{

namespace
{
// The reader of a whole message positioned past its id and sub-type bytes.
PacketData Body(const PacketData& message, bool hasSubType = true)
{
  PacketData reader(message.mData.data(), message.Size());
  reader.mPosition = hasSubType ? 2 : 1;
  return reader;
}

// Decodes a client message through the server's catalogue and returns its entry's name.
std::string ServerReads(const PacketData& message)
{
  PacketData reader(message.mData.data(), message.Size());
  const ClientMessageInfo* info = CheckClientMessage(reader);
  return info ? info->mName : "(refused)";
}

InitPacket SampleLogin(int32_t account)
{
  InitPacket login;
  std::memcpy(login.mLoginConstant, "0123456789abcdef", kLoginConstantSize);
  login.mVersion = kProtocolVersion;
  login.mName = "Ann";
  login.mAccountId = account;
  login.mToken = "$9$token";
  login.mDownloadBandwidth = 1000000;
  login.mUploadBandwidth = 100000;
  return login;
}

UserMessages::WorldMapPacket ReadMap(const PacketData& message)
{
  UserMessages::WorldMapPacket map;
  PacketData reader = Body(message);
  EXPECT_EQ(UserMessages::Decode(reader, map), 0);
  return map;
}
} // namespace

TEST(ProtocolRoundTrip, EveryClientMessageIsAcceptedByTheServerCatalogue)
{
  struct Case
  {
    PacketData mMessage;
    const char* mName;
  };
  FileRequestPacket files;
  files.mFiles = {std::string(40, 'a'), std::string(40, 'b')};
  const Case cases[] = {
    {Encode(SampleLogin(42)), "InitPacket"},
    {Encode(SampleLogin(-1)), "InitPacket"},
    {Encode(ViewRangePacket{512.0f, 192.0f}), "ViewRangeRequestPacket"},
    {Encode(FileRequestPacket{}), "FileRequestPacket"},
    {Encode(files), "FileRequestPacket"},
    {Encode(CreatePlayerPacket{3}), "PlayerInfoCreatePlayerPacket"},
    {Encode(ActionFiredPacket{"use", 3}), "ActionFiredPacket"},
    {EncodePlayerLoaded(), "PlayerInfoLoadedPacket"},
    {EncodeClockEcho(-7), "ClockEchoPacket"},
  };
  for (const Case& each : cases)
    EXPECT_EQ(ServerReads(each.mMessage), each.mName);
}

TEST(ProtocolRoundTrip, ClientFieldsArriveUnchanged)
{
  PacketData login = Body(Encode(SampleLogin(42)), false);
  InitPacket read;
  ASSERT_EQ(DecodeInit(login, read), InitDecode::eComplete);
  EXPECT_EQ(std::memcmp(read.mLoginConstant, "0123456789abcdef", kLoginConstantSize), 0);
  EXPECT_EQ(read.mName, "Ann");
  EXPECT_EQ(read.mToken, "$9$token");
  EXPECT_EQ(read.mDownloadBandwidth, 1000000u);
  EXPECT_EQ(read.mUploadBandwidth, 100000u);

  FileRequestPacket files{{std::string(40, 'c')}};
  PacketData filesReader = Body(Encode(files));
  FileRequestPacket filesRead;
  ASSERT_EQ(Decode(filesReader, filesRead), 0);
  EXPECT_EQ(filesRead.mFiles, files.mFiles);

  PacketData actionReader = Body(Encode(ActionFiredPacket{"jump", 1}));
  ActionFiredPacket action;
  ASSERT_EQ(Decode(actionReader, action), 0);
  EXPECT_EQ(action.mAction, "jump");
  EXPECT_EQ(action.mState, 1);

  PacketData echoReader = Body(EncodeClockEcho(-7));
  IntPacket echo;
  ASSERT_EQ(Decode(echoReader, echo), 0);
  EXPECT_EQ(echo.mValue, -7);
}

TEST(ProtocolRoundTrip, RejectionCarriesTheServerVersionOnlyForAVersionMismatch)
{
  for (auto reason : {UserMessages::eVersionMismatch, UserMessages::eServerFull})
  {
    PacketData reader = Body(UserMessages::LoginRejected(reason));
    UserMessages::LoginRejectedPacket read;
    ASSERT_EQ(UserMessages::Decode(reader, read), 0);
    EXPECT_EQ(read.mReason, reason);
    EXPECT_EQ(read.mHasServerVersion, reason == UserMessages::eVersionMismatch);
    EXPECT_EQ(read.mServerVersion, read.mHasServerVersion ? uint32_t(kProtocolVersion) : 0u);
  }
}

TEST(ProtocolRoundTrip, WorldMapArrivesWithEveryColumn)
{
  std::vector<int32_t> heights = {10, -20, 30, 40, 50, 1 << 20};
  UserMessages::WorldMapView view{3, 2, Fpt3(32, 32, 512), Fpt3(-32, -32, -512), Fpt3(64, 64, 544),
                                  Fpt3(-64, -64, -544), &heights};
  UserMessages::WorldMapPacket map = ReadMap(UserMessages::WorldMap(view));
  EXPECT_EQ(map.mGridWidth, 3);
  EXPECT_EQ(map.mGridHeight, 2);
  EXPECT_EQ(map.mBoundsMax, view.mBoundsMax);
  EXPECT_EQ(map.mBoundsMin, view.mBoundsMin);
  EXPECT_EQ(map.mOuterMax, view.mOuterMax);
  EXPECT_EQ(map.mOuterMin, view.mOuterMin);
  EXPECT_EQ(map.mColumnHeights, heights);

  UserMessages::WorldMapPacket empty = ReadMap(UserMessages::WorldMap(UserMessages::WorldMapView{}));
  EXPECT_TRUE(empty.mColumnHeights.empty());
}

// A map message whose grid and blob disagree, or whose sides pass the bound, is refused.
TEST(ProtocolRoundTrip, WorldMapGridMustMatchItsSides)
{
  auto build = [](int32_t width, int32_t height, size_t cells) {
    PacketData message;
    message.AddByte(UserMessages::eGameInfo);
    message.AddByte(UserMessages::eWorldMap);
    message.AddInt(width);
    message.AddInt(height);
    for (int i = 0; i < 4; ++i)
      message.AddFpt3(Fpt3(1, 2, 3));
    std::vector<int32_t> grid(cells, 7);
    std::vector<uint8_t> packed;
    ZlibDeflate(grid.data(), grid.size() * sizeof(int32_t), packed, 9);
    message.AddBlob(packed.data(), uint32_t(packed.size()));
    return message;
  };
  struct Case
  {
    const char* mWhat;
    PacketData mMessage;
  };
  const Case cases[] = {
    {"fewer cells than the sides", build(3, 2, 5)},
    {"more cells than the sides", build(3, 2, 7)},
    {"negative side", build(-3, -2, 6)},
    {"side past the bound", build(UserMessages::kMaxColumnGridSide + 1, 1, 1)},
  };
  for (const Case& each : cases)
  {
    PacketData reader = Body(each.mMessage);
    UserMessages::WorldMapPacket map;
    EXPECT_EQ(UserMessages::Decode(reader, map), -1) << each.mWhat;
    EXPECT_TRUE(reader.IsBad()) << each.mWhat;
  }

  PacketData broken = build(1, 1, 1);
  broken.mData[broken.Size() - 3] ^= 0xFF;
  PacketData reader = Body(broken);
  UserMessages::WorldMapPacket map;
  EXPECT_EQ(UserMessages::Decode(reader, map), -1);
}

TEST(ProtocolRoundTrip, ClockWatchAndConsoleMessagesReadBack)
{
  PacketData ping = Body(UserMessages::PingResult(true, -5, 101));
  UserMessages::PingResultPacket pingRead;
  ASSERT_EQ(UserMessages::Decode(ping, pingRead), 0);
  EXPECT_TRUE(pingRead.mFirst);
  EXPECT_EQ(pingRead.mServerClock, -5);
  EXPECT_EQ(pingRead.mRoundTrip, 101u);

  PacketData clock = Body(UserMessages::GameClock((int64_t(1) << 32) + 9));
  UserMessages::GameClockPacket clockRead;
  ASSERT_EQ(UserMessages::Decode(clock, clockRead), 0);
  EXPECT_EQ(clockRead.mClock, 9);

  PacketData console = Body(UserMessages::Console("hello", UserMessages::eChatChannel), false);
  UserMessages::ConsolePacket consoleRead;
  ASSERT_EQ(UserMessages::Decode(console, consoleRead), 0);
  EXPECT_EQ(consoleRead.mChannel, UserMessages::eChatChannel);
  EXPECT_EQ(consoleRead.mText, "hello");

  PacketData action = Body(UserMessages::ActionWatch(false, "Use"));
  EXPECT_EQ(action.mData[1], UserMessages::eActionWatchRemoved);
  UserMessages::ActionWatchPacket actionRead;
  ASSERT_EQ(UserMessages::Decode(action, actionRead), 0);
  EXPECT_EQ(actionRead.mAction, "Use");

  PacketData event = Body(UserMessages::EventWatch(true, 1));
  EXPECT_EQ(event.mData[1], UserMessages::eEventWatchAdded);
  UserMessages::EventWatchPacket eventRead;
  ASSERT_EQ(UserMessages::Decode(event, eventRead), 0);
  EXPECT_EQ(eventRead.mEvent, 1);

  PacketData inGame = Body(UserMessages::InGame(2));
  UserMessages::InGamePacket inGameRead;
  ASSERT_EQ(UserMessages::Decode(inGame, inGameRead), 0);
  EXPECT_EQ(inGameRead.mAvatar, 2);
}

TEST(ProtocolRoundTrip, NonFiniteRangesAreRefused)
{
  for (float value : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
  {
    PacketData range = Body(UserMessages::ViewRange(value));
    UserMessages::ViewRangePacket rangeRead;
    EXPECT_EQ(UserMessages::Decode(range, rangeRead), -1);
    PacketData time = Body(UserMessages::TimeOfDay(value));
    UserMessages::TimeOfDayPacket timeRead;
    EXPECT_EQ(UserMessages::Decode(time, timeRead), -1);
    for (Fpt3 position : {Fpt3(value, 0, 0), Fpt3(0, 0, -value)})
    {
      PacketData placed = Body(UserMessages::Sound3D("Jump", position, Fpt3()), false);
      UserMessages::Sound3DPacket placedRead;
      EXPECT_EQ(UserMessages::Decode(placed, placedRead), -1);
      PacketData moving = Body(UserMessages::Sound3D("Jump", Fpt3(), position), false);
      EXPECT_EQ(UserMessages::Decode(moving, placedRead), -1);
    }
  }
}

// Every message the client reads, cut short anywhere inside its fields, is refused.
TEST(ProtocolRoundTrip, EveryTruncatedServerMessageIsRefused)
{
  std::vector<int32_t> heights = {1, 2};
  using Reader = std::function<int(PacketData&)>;
  auto reads = [](auto message) -> Reader {
    return [](PacketData& packet) {
      decltype(message) out;
      return UserMessages::Decode(packet, out);
    };
  };
  struct Case
  {
    PacketData mMessage;
    bool mHasSubType;
    Reader mRead;
  };
  const Case cases[] = {
    {UserMessages::LoginRejected(UserMessages::eServerFull), true, reads(UserMessages::LoginRejectedPacket{})},
    {UserMessages::WorldMap({2, 1, Fpt3(), Fpt3(), Fpt3(), Fpt3(), &heights}), true,
     reads(UserMessages::WorldMapPacket{})},
    {UserMessages::InGame(1), true, reads(UserMessages::InGamePacket{})},
    {UserMessages::Console("text"), false, reads(UserMessages::ConsolePacket{})},
    {UserMessages::ActionWatch(true, "use"), true, reads(UserMessages::ActionWatchPacket{})},
    {UserMessages::EventWatch(true, 1), true, reads(UserMessages::EventWatchPacket{})},
    {UserMessages::GameClock(5), true, reads(UserMessages::GameClockPacket{})},
    {UserMessages::PingResult(false, 5, 6), true, reads(UserMessages::PingResultPacket{})},
    {UserMessages::ViewRange(5), true, reads(UserMessages::ViewRangePacket{})},
    {UserMessages::TimeOfDay(0.5f), true, reads(UserMessages::TimeOfDayPacket{})},
    {UserMessages::CubeTree(PacketData()), true, reads(UserMessages::CubeTreePacket{})},
    {UserMessages::CubesAdded(3, 2.0f, Fpt3(1, 2, 3), Ipt3(1, 1, 1)), true, reads(UserMessages::CubesAddedPacket{})},
    {UserMessages::CubesRemoved(2.0f, Fpt3(1, 2, 3), Ipt3()), true, reads(UserMessages::CubesRemovedPacket{})},
  };
  for (const Case& each : cases)
  {
    uint32_t start = each.mHasSubType ? 2 : 1;
    for (uint32_t size = start; size < each.mMessage.Size(); ++size)
    {
      PacketData cut(each.mMessage.mData.data(), size);
      cut.mPosition = start;
      EXPECT_EQ(each.mRead(cut), -1) << "message " << int(each.mMessage.mData[0]) << " cut to " << size;
    }
    PacketData whole = Body(each.mMessage, each.mHasSubType);
    EXPECT_EQ(each.mRead(whole), 0) << "message " << int(each.mMessage.mData[0]);
  }
}

TEST(ProtocolRoundTrip, CubeMessagesReadBackTheirGrid)
{
  PacketData added = Body(UserMessages::CubesAdded(300, 4.0f, Fpt3(1, -2, 3), Ipt3(15, 15, 15)));
  EXPECT_EQ(added.mData[0], UserMessages::ePlacedCubes);
  EXPECT_EQ(added.mData[1], UserMessages::eCubesAdded);
  UserMessages::CubesAddedPacket addedRead;
  ASSERT_EQ(UserMessages::Decode(added, addedRead), 0);
  EXPECT_EQ(addedRead.mMaterial, 300);
  EXPECT_EQ(addedRead.mSize, 4.0f);
  EXPECT_EQ(addedRead.mOrigin, Fpt3(1, -2, 3));
  EXPECT_EQ(addedRead.mGrid, Ipt3(15, 15, 15)); // 4096 cubes: the most one message holds

  PacketData removed = Body(UserMessages::CubesRemoved(0.5f, Fpt3(4, 5, 6), Ipt3(0, 2, 0)));
  EXPECT_EQ(removed.mData[1], UserMessages::eCubesRemoved);
  UserMessages::CubesRemovedPacket removedRead;
  ASSERT_EQ(UserMessages::Decode(removed, removedRead), 0);
  EXPECT_EQ(removedRead.mSize, 0.5f);
  EXPECT_EQ(removedRead.mOrigin, Fpt3(4, 5, 6));
  EXPECT_EQ(removedRead.mGrid, Ipt3(0, 2, 0));
}

TEST(ProtocolRoundTrip, AbsurdCubeGridsAreRefusedWhole)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  struct Case
  {
    const char* mName;
    float mSize;
    Fpt3 mOrigin;
    Ipt3 mGrid;
  };
  const Case cases[] = {
    {"a negative count", 1.0f, Fpt3(), Ipt3(0, -1, 0)},
    {"4097 cubes", 1.0f, Fpt3(), Ipt3(4096, 0, 0)},
    {"counts whose product overflows", 1.0f, Fpt3(), Ipt3(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF)},
    {"a size of 0", 0.0f, Fpt3(), Ipt3()},
    {"a negative size", -2.0f, Fpt3(), Ipt3()},
    {"a size not a number", nan, Fpt3(), Ipt3()},
    {"an infinite size", infinity, Fpt3(), Ipt3()},
    {"an origin not a number", 1.0f, Fpt3(0, nan, 0), Ipt3()},
  };
  for (const Case& each : cases)
  {
    PacketData added = Body(UserMessages::CubesAdded(1, each.mSize, each.mOrigin, each.mGrid));
    UserMessages::CubesAddedPacket addedRead;
    EXPECT_EQ(UserMessages::Decode(added, addedRead), -1) << each.mName;
    EXPECT_TRUE(added.IsBad()) << each.mName;
    PacketData removed = Body(UserMessages::CubesRemoved(each.mSize, each.mOrigin, each.mGrid));
    UserMessages::CubesRemovedPacket removedRead;
    EXPECT_EQ(UserMessages::Decode(removed, removedRead), -1) << each.mName;
  }
}

TEST(ProtocolRoundTrip, CubeTreeInflatesOrIsRefused)
{
  PacketData tree;
  tree.AddByte(0x01);
  tree.AddByte(0x01);
  tree.AddByte(7);
  PacketData message = Body(UserMessages::CubeTree(tree));
  UserMessages::CubeTreePacket read;
  ASSERT_EQ(UserMessages::Decode(message, read), 0);
  EXPECT_EQ(read.mStream, (std::vector<uint8_t>{0x01, 0x01, 7}));

  PacketData garbage;
  garbage.AddByte(UserMessages::eGameInfo);
  garbage.AddByte(UserMessages::eCubeTree);
  const uint8_t notZlib[] = {1, 2, 3, 4, 5, 6};
  garbage.AddBlob(notZlib, sizeof(notZlib));
  PacketData garbageBody = Body(garbage);
  EXPECT_EQ(UserMessages::Decode(garbageBody, read), -1);
}

} // namespace ProtocolRoundTripTests
