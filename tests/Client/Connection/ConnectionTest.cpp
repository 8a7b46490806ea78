/*
 * Plays the game server towards the client's connection and checks what the client sends, keeps
 * and shows. Receive hands a message straight to the connection, while tests that need an answer
 * call Join first and read what arrived in mServer.mReceived, where the login is entry 0.
 * UserMessages builds the proper messages and the helpers below build bare or broken ones. Results
 * are read from the fixture's login, console, log and world map, and from globals such as
 * gGraphics and gGameState; where a test points a global at a local object, it must be cleared
 * before that object goes.
 */
#include "Support/ClientConnectionFixture.h"

#include "Client/Connection/LoginToken.h"
#include "Client/Render/Graphics.h"
#include "Client/Threads/ThreadPool.h"
#include "Client/World/CubeOctTree.h"
#include "Shared/Network/GameLoginConstant.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/UserMessages.h"

#include <botan/passhash9.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// A message of these bytes, positioned at its end for more fields.
PacketData Bytes(std::initializer_list<uint8_t> bytes)
{
  std::vector<uint8_t> data(bytes);
  PacketData message(data.data(), static_cast<uint32_t>(data.size()));
  message.mPosition = message.Size();
  return message;
}

// Builds the server's acceptance of a login: the two id bytes, the number of links, then hash and
// name of each. An empty list still carries its count of 0.
PacketData LinkList(const std::vector<std::pair<std::string, std::string>>& links)
{
  PacketData message = Bytes({UserMessages::eGameInfo, UserMessages::eLoginAccepted});
  message.AddUInt(static_cast<uint32_t>(links.size()));
  for (const auto& [hash, name] : links)
  {
    message.AddString(hash);
    message.AddString(name);
  }
  return message;
}

// Builds a refusal. Without a version the message ends after the reason, a form the client must
// also accept.
PacketData Rejection(int32_t reason, std::optional<int32_t> version = std::nullopt)
{
  PacketData message = Bytes({UserMessages::eGameInfo, UserMessages::eLoginRejected});
  message.AddInt(reason);
  if (version)
    message.AddInt(*version);
  return message;
}

// The renderer's ranges, which the connection sends and the server's range moves; no device.
struct RendererRanges
{
  RendererRanges(float viewing, float flora)
  {
    mGraphics.mViewingRange = viewing;
    mGraphics.mViewingRangeSquared = viewing * viewing;
    mGraphics.mFloraRange = flora;
    // The global points into this object, so it has to outlive the messages that use the ranges,
    // and only one may exist at a time: the destructor clears the pointer whoever set it.
    gGraphics = &mGraphics;
  }
  ~RendererRanges() { gGraphics = nullptr; }

  Graphics mGraphics;
};

// A reader of a received message positioned past its id and sub-type.
PacketData Body(const std::vector<uint8_t>& message)
{
  PacketData reader(message.data(), static_cast<uint32_t>(message.size()));
  // Skips the two id bytes, so this suits only messages that have a sub-type; the login has none
  // and is read with ReceivedLogin.
  reader.mPosition = 2;
  return reader;
}
} // namespace

using ConnectionTest = ConnectionFixture;

TEST_F(ConnectionTest, LoginMessageCarriesNameAccountTokenAndBandwidths)
{
  // A negative id shows how the token writes it: as the unsigned number 4294967295.
  mLogin.mAccountId = -1;
  Join("Ann");
  ASSERT_EQ(mServer.mReceived[0][0], eInit);
  PacketData reader;
  InitPacket login = ReceivedLogin(reader);
  EXPECT_EQ(std::memcmp(login.mLoginConstant, kGameLoginConstant.data(), kLoginConstantSize), 0);
  EXPECT_EQ(login.mVersion, 68);
  EXPECT_EQ(login.mName, "Ann");
  EXPECT_EQ(login.mAccountId, -1);
  EXPECT_EQ(mLogin.mServerNumber, 7);
  // A single-player login carries the token and the bandwidths all the same.
  std::string token = reader.GetString();
  // The token is a salted hash, so it is checked against its input, not compared. The input is the
  // account id, 0 and the server number 7 run together: 429496729507.
  EXPECT_TRUE(Botan::check_passhash9("4294967295" "0" "7", token));
  // Algorithm 1 (HMAC(SHA-256)) and work factor 1 open the encoded hash.
  EXPECT_EQ(token.substr(0, 7), "$9$AQAB");
  // The reader stands behind the token now, so the bandwidths must follow it in this order.
  EXPECT_EQ(reader.GetUInt(), 1000000u);
  EXPECT_EQ(reader.GetUInt(), 100000u);
}

TEST_F(ConnectionTest, TokenInputWritesEveryNumberUnsigned)
{
  // The numbers are joined without separators: 4294967295, 12 and 3.
  EXPECT_EQ(LoginToken::Input(-1, 12, 3), "4294967295123");
  // -2 is written as 4294967294, here between 5 and 0.
  EXPECT_EQ(LoginToken::Input(5, -2, 0), "542949672940");
  std::string first = LoginToken::Make(5, 6, 7);
  // Both tokens of the same numbers would pass this check, though the salt makes their texts
  // differ.
  EXPECT_TRUE(Botan::check_passhash9("567", first));
  EXPECT_NE(first, LoginToken::Make(5, 6, 7)); // a fresh salt each time
}

TEST_F(ConnectionTest, AcceptanceWithoutMissingFilesRequestsNoneThenTheViewRange)
{
  // Must exist before the acceptance arrives, because the client answers it with these ranges.
  RendererRanges ranges(200.0f, 100.0f);
  Join();
  mServer.Send(LinkList({}));
  ASSERT_TRUE(ServerHas(3));
  using Kind = std::pair<int, int>;
  // The file request goes out even when nothing is missing, with a count of 0, and the view range
  // follows it.
  EXPECT_EQ(mServer.Kinds(), (std::vector<Kind>{{eInit, kNoSubType}, {eUserOptions, eFileRequest}, {eUserOptions, eViewRange}}));
  PacketData request = Body(mServer.mReceived[1]);
  EXPECT_EQ(request.GetUInt(), 0u);
  PacketData range = Body(mServer.mReceived[2]);
  EXPECT_EQ(range.GetFloat(), 200.0f);
  EXPECT_EQ(range.GetFloat(), 100.0f);
  EXPECT_EQ(mLogin.mState, Login::eDataDownload);
  EXPECT_EQ(mLogin.mStatus, "Downloading data...");
}

TEST_F(ConnectionTest, AcceptanceAsksForTheFilesTheCacheLacks)
{
  // No cached file goes by this hash, so the client has to ask for it.
  const std::string hash(40, 'A');
  Join();
  mServer.Send(LinkList({{hash, "mods/world.as"}}));
  ASSERT_TRUE(ServerHas(2));
  PacketData request = Body(mServer.mReceived[1]);
  FileRequestPacket files;
  ASSERT_EQ(Decode(request, files), 0);
  // Files are asked for by hash; the name in the link is not sent back.
  EXPECT_EQ(files.mFiles, std::vector<std::string>{hash});
}

TEST_F(ConnectionTest, EachRejectionShowsItsTextForTwentySeconds)
{
  const std::string red = "%ff0000ff";
  const std::string update = std::string(" Get update at ") + Connection::kUpdateAddress;
  struct Case
  {
    PacketData mMessage;
    std::string mText;
  };
  // The server's version is printed as an unsigned number behind "0.", so -1 reads 0.4294967295,
  // and it is left out when the message has none. Only reason 0 adds where to get the update.
  const Case cases[] = {
    {Rejection(0, 68), red + "Client rejected due to version mismatch. Client Version: 0.68 Server Version: 0.68" + update},
    {Rejection(0, -1), red + "Client rejected due to version mismatch. Client Version: 0.68 Server Version: 0.4294967295" +
                           update},
    {Rejection(0), red + "Client rejected due to version mismatch. Client Version: 0.68" + update},
    {Rejection(1), red + "Client rejected due to authorization failure"},
    {Rejection(2), red + "Client already logged in"},
    {Rejection(3), red + "Can't connect to multiplayer server in single player mode"},
    {Rejection(4), red + "Can't connect to single player server in multi player mode"},
    {Rejection(5), red + "Non local IP attempting to connect to single player server"},
    {Rejection(6), red + "Server is full"},
  };
  for (const Case& each : cases)
  {
    EXPECT_EQ(Receive(each.mMessage), 0);
    ASSERT_FALSE(mConsole.DisplayList().empty());
    EXPECT_EQ(mConsole.DisplayList().back().mText, each.mText);
    EXPECT_EQ(mConsole.DisplayList().back().mDisplayTime, 20.0f);
  }
  // Reasons 0 to 6 have a text. 7 has none, so it must add no line to the console.
  size_t lines = mConsole.History().size();
  Receive(Rejection(7));
  EXPECT_EQ(mConsole.History().size(), lines);
}

TEST_F(ConnectionTest, FirstPingResultSetsTheClock)
{
  // The half ping is 101 / 2, cut to 50, and the clock is set to 5000 + 50. The smoothed value is
  // in seconds and keeps the fraction: 50.5 ms is 0.0505.
  Receive(UserMessages::PingResult(true, 5000, 101));
  EXPECT_EQ(mConnection.mHalfPing, 50);
  EXPECT_EQ(mConnection.mServerTime, 5050);
  EXPECT_FLOAT_EQ(mConnection.mSmoothedHalfPing, 0.0505f);
}

// Later results slew the clock by a tenth of the error, at least 1 ms.
TEST_F(ConnectionTest, LaterPingResultsSlewTheClock)
{
  struct Case
  {
    int32_t mAhead; // of the target (server clock + half ping)
    int32_t mChange;
  };
  // A tenth is cut to whole milliseconds: 1000 ahead goes back 100 and 15 goes back 1. For 1 the
  // tenth would be 0, so it is raised to 1, or a small error would never vanish. -55 is behind and
  // moves 5 forward.
  const Case cases[] = {{1000, -100}, {15, -1}, {1, -1}, {0, 0}, {-1, 1}, {-55, 5}};
  for (const Case& each : cases)
  {
    // A first result sets the clock outright, so no case depends on the one before.
    Receive(UserMessages::PingResult(true, 10000, 100)); // half ping 50
    // 10050 is the target, the server's 10000 plus the half ping of 50.
    mConnection.mServerTime = 10050 + each.mAhead;
    Receive(UserMessages::PingResult(false, 10000, 100));
    EXPECT_EQ(mConnection.mServerTime, 10050 + each.mAhead + each.mChange) << each.mAhead;
    EXPECT_EQ(mConnection.mHalfPing, 50);
  }
}

TEST_F(ConnectionTest, ClockArithmeticWraps)
{
  mConnection.mServerTime = std::numeric_limits<int32_t>::max();
  // Two steps past the largest value: the first reaches the smallest, the second the one after it.
  mConnection.AdvanceClock(2);
  EXPECT_EQ(mConnection.mServerTime, std::numeric_limits<int32_t>::min() + 1);
  // A ping of 4 adds a half ping of 2 to the largest value, which wraps to the same time.
  Receive(UserMessages::PingResult(true, std::numeric_limits<int32_t>::max(), 4));
  EXPECT_EQ(mConnection.mServerTime, std::numeric_limits<int32_t>::min() + 1);
  // 10 ms ahead across the wrap.
  mConnection.mServerTime = std::numeric_limits<int32_t>::min() + 11;
  // The target is again the smallest value plus 1, so a clock at plus 11 is 10 ahead and goes back
  // by 1.
  Receive(UserMessages::PingResult(false, std::numeric_limits<int32_t>::max(), 4));
  EXPECT_EQ(mConnection.mServerTime, std::numeric_limits<int32_t>::min() + 10);
}

TEST_F(ConnectionTest, GameClockIsEchoedAtOnceOnTheClockChannel)
{
  // The echo needs a server to go to. It becomes entry 1, after the login.
  Join();
  mServer.Send(UserMessages::GameClock(123456));
  ASSERT_TRUE(ServerHas(2));
  ASSERT_EQ(mServer.Kinds()[1], std::make_pair(int(eClockEcho), int(eClockEchoValue)));
  EXPECT_EQ(Body(mServer.mReceived[1]).GetInt(), 123456);
}

TEST_F(ConnectionTest, ServerViewRangeBoundsTheRenderersWithinSixteenUnits)
{
  RendererRanges ranges(300.0f, 100.0f);
  Graphics& graphics = ranges.mGraphics;
  graphics.mServerViewRange = 200.0f;
  // 200 is more than 16 above the server's 100, so it comes down to 116. The square is kept in
  // step, 116 x 116 = 13456, and the player's own range stays at 300.
  Receive(UserMessages::ViewRange(100.0f));
  EXPECT_EQ(graphics.mServerViewRange, 116.0f);
  EXPECT_EQ(graphics.mServerViewRangeSquared, 13456.0f);
  EXPECT_EQ(graphics.mViewingRange, 300.0f);
  graphics.mServerViewRange = 90.0f;
  // 90 is within 16 of 100, so the same message leaves it alone.
  Receive(UserMessages::ViewRange(100.0f));
  EXPECT_EQ(graphics.mServerViewRange, 90.0f);
  // A value that is no number already fails the decoding, while the negative range below is
  // decoded and then ignored, which gives a different log line.
  Receive(UserMessages::ViewRange(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(graphics.mServerViewRange, 90.0f);
  EXPECT_TRUE(mLog.Contains("Dropped ViewRangePacket (message 17/2): malformed"));
  // A range of no distance moves nothing.
  Receive(UserMessages::ViewRange(-40.0f));
  EXPECT_EQ(graphics.mServerViewRange, 90.0f);
  EXPECT_TRUE(mLog.Contains("Ignored a server view range of -40"));
}

TEST_F(ConnectionTest, WatchedActionsAreReportedByTheirLowerCasedName)
{
  Join();
  Receive(UserMessages::ActionWatch(true, "Use Item"));
  // Names are lower-cased when they are stored, so a watch for "Use Item" matches the action "use
  // item".
  EXPECT_EQ(mConnection.mWatchedActions, std::vector<std::string>{"use item"});
  mActionListener("jump", 0);
  mActionListener("use item", 3);
  ASSERT_TRUE(ServerHas(2));
  // The login and one report: "jump" was not watched and sent nothing.
  EXPECT_EQ(mServer.mReceived.size(), 2u);
  PacketData report = Body(mServer.mReceived[1]);
  ActionFiredPacket fired;
  ASSERT_EQ(Decode(report, fired), 0);
  EXPECT_EQ(fired.mAction, "use item");
  EXPECT_EQ(fired.mState, 3);

  // Ending a watch that was never begun changes nothing.
  Receive(UserMessages::ActionWatch(false, "NOT WATCHED"));
  EXPECT_EQ(mConnection.mWatchedActions.size(), 1u);
  Receive(UserMessages::ActionWatch(true, "jump"));
  // The name is lower-cased for removal too, otherwise this would not find "use item".
  Receive(UserMessages::ActionWatch(false, "USE ITEM"));
  EXPECT_EQ(mConnection.mWatchedActions, std::vector<std::string>{"jump"});
}

TEST_F(ConnectionTest, ConsoleChannelsGoToSystemAndChatLines)
{
  Receive(UserMessages::Console("system text", UserMessages::eSystemChannel));
  Receive(UserMessages::Console("Bob: hi", UserMessages::eChatChannel));
  // Channel 2 is neither system nor chat, so its text is not shown, which is why two lines are
  // expected.
  Receive(UserMessages::Console("elsewhere", 2));
  ASSERT_EQ(mConsole.DisplayList().size(), 2u);
  EXPECT_EQ(mConsole.DisplayList()[0].mText, "system text");
  EXPECT_FALSE(mConsole.DisplayList()[0].mChat);
  EXPECT_EQ(mConsole.DisplayList()[1].mText, "Bob: hi");
  EXPECT_TRUE(mConsole.DisplayList()[1].mChat);
}

// Messages that are cut short, of unknown kinds or not handled yet are dropped with a line that
// names them; nothing they carry is used.
TEST_F(ConnectionTest, BadMessagesAreDroppedWithALineNamingThem)
{
  std::vector<int32_t> heights(4, 9);
  // A valid map of 2 x 2 columns with four heights; the copy below lacks only its last byte.
  PacketData map = UserMessages::WorldMap({2, 2, Fpt3(), Fpt3(), Fpt3(), Fpt3(), &heights});
  PacketData cutMap(map.mData.data(), map.Size() - 1);
  // An acceptance that announces 4294967295 links and holds none. The count must not be believed
  // before the links are read.
  PacketData hugeLinks = Bytes({0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  struct Case
  {
    PacketData mMessage;
    std::string mLine;
    Login::LoginState mState = Login::eFront; // the game start's messages come while it starts
  };
  // The first byte is the message type and the second, for types that have one, the sub-type. The
  // cases go from unknown types over missing and unknown sub-types to known messages whose fields
  // are cut short or are no numbers.
  const Case cases[] = {
    {Bytes({}), "Invalid Packet Type: 0"},
    {Bytes({19}), "Invalid Packet Type: 19"},
    {Bytes({200, 1}), "Invalid Packet Type: 200"},
    {Bytes({17}), "Dropped message 17: it has no sub-type"},
    {Bytes({17, 9, 1, 2, 3, 4}), "Ignored message 17/9: unknown sub-type"},
    {Bytes({0, 10}), "Ignored message 0/10: unknown sub-type"},
    {Bytes({17, 1, 1, 0}), "Dropped PingResultPacket (message 17/1): malformed"},
    {Bytes({4, 1, 0, 0, 0, 'x'}), "Dropped ConsolePacket (message 4): malformed"},
    {std::move(cutMap), "Dropped WorldMapPacket (message 0/4): malformed", Login::eInGame},
    {std::move(hugeLinks), "Dropped LoginAcceptedPacket (message 0/0): malformed"},
    {Bytes({0, 5, 1}), "Dropped GameRulesPacket (message 0/5): malformed", Login::eInGame},
    {UserMessages::Sound3D("Jump", Fpt3(std::numeric_limits<float>::quiet_NaN(), 0, 0), Fpt3()),
     "Dropped Sound3DPacket (message 9): malformed"},
    {Bytes({2, 1, 2}), "Dropped UserStatePacket (message 2): malformed"},
    {Bytes({13, 1, 0}), "Dropped PlayerStatsPacket (message 13/1): malformed"},
    {Bytes({15, 2, 1, 0}), "Dropped EventWatchAddedPacket (message 15/2): malformed"},
  };
  // The rules are one shared object, so a copy is needed to see that the cut rules message changed
  // nothing.
  GameRules rulesBefore = GameRules::Instance();
  for (const Case& each : cases)
  {
    // Login and game start messages are checked against the stage as well; in the wrong one they
    // would be refused for that, not dropped as malformed.
    mLogin.mState = each.mState;
    EXPECT_EQ(Receive(each.mMessage), 0) << each.mLine;
    EXPECT_TRUE(mLog.Contains(each.mLine)) << each.mLine;
    EXPECT_EQ(mLogin.mState, each.mState) << each.mLine;
  }
  // Nothing of the broken messages may be left behind: no map, no rule, no clock from the cut ping
  // result and no console line.
  EXPECT_TRUE(mWorldMap.mColumnHeights.empty());
  EXPECT_EQ(GameRules::Instance().mDayLength, rulesBefore.mDayLength);
  EXPECT_EQ(mConnection.mServerTime, 0);
  EXPECT_TRUE(mConsole.History().empty());
}

TEST_F(ConnectionTest, GameStartMessagesFillTheWorldMapRulesAndState)
{
  Join();
  // Brings the login to the download stage, in which a game start is allowed.
  mLogin.StartDownload();
  std::vector<int32_t> heights = {1, 2, 3, 4, 5, 6};
  ServerSends(UserMessages::GameStart());
  EXPECT_EQ(mLogin.mState, Login::eInGame);
  EXPECT_TRUE(mLog.Contains("Mod Data loaded in "));
  EXPECT_TRUE(mLog.Contains("Loaded 0 products."));
  // The six heights fill a grid of 3 x 2 columns.
  ServerSends(UserMessages::WorldMap({3, 2, Fpt3(32, 32, 512), Fpt3(-32, -32, -512), Fpt3(64, 64, 544),
                                      Fpt3(-64, -64, -544), &heights}));
  EXPECT_EQ(mWorldMap.mColumnHeights, heights);
  EXPECT_EQ(mWorldMap.mColumnGridWidth, 3);
  EXPECT_EQ(mWorldMap.mOuterMin, Fpt3(-64, -64, -544));

  GameRules rules;
  rules.mDayLength = 777.0f;
  rules.mPlayerJump = 12.5f;
  PacketData rulesMessage;
  rules.WriteMessage(rulesMessage);
  // Set after the message was written and checked after it was read: the server's rules must leave
  // this flag as the client has it.
  GameRules::Instance().mSinglePlayer = true;
  ServerSends(std::move(rulesMessage));
  EXPECT_EQ(GameRules::Instance().mDayLength, 777.0f);
  EXPECT_EQ(GameRules::Instance().mPlayerJump, 12.5f);
  EXPECT_TRUE(GameRules::Instance().mSinglePlayer);

  mServer.Send(UserMessages::GameStartDone());
  ASSERT_TRUE(ServerHas(2));
  // The login is entry 0, so the report of having loaded is the first thing sent since; the
  // messages before it were not answered.
  EXPECT_EQ(mServer.Kinds()[1], std::make_pair(int(ePlayerInfo), int(eLoaded)));

  int choices = 0;
  // The callback is a plain function with a context pointer, here to the counter, which must
  // therefore live as long as the connection may call it.
  mConnection.mAvatarChoice = Callback<void()>(&choices, [](void* count) { ++*static_cast<int*>(count); });
  ServerSends(UserMessages::ChooseAvatar());
  EXPECT_EQ(choices, 1);
  // Choosing an avatar does not enter the game yet; only the InGame message below does.
  EXPECT_EQ(gGameState, eNotInGame);
  ServerSends(UserMessages::InGame(0));
  EXPECT_EQ(gGameState, eInGame);
}

// The login's and the game start's messages only in their own stage: a second game start or
// link list mid-game, a game start before the login was accepted, an entry into the game before
// its start, are each refused with a line, and nothing of them is done.
TEST_F(ConnectionTest, LoginMessagesOutOfTheirStageAreRefused)
{
  Join();
  // The client is joined so that a wrong answer would have somewhere to go; this count is compared
  // at the end.
  size_t sent = mServer.mReceived.size();
  struct Case
  {
    Login::LoginState mState;
    int mGameState;
    PacketData mMessage;
    std::string mLine;
  };
  // The stage comes from both states together: with the login in eInGame, the game state tells "in
  // game" from "starting the game".
  const Case cases[] = {
    {Login::eInGame, eInGame, UserMessages::GameStart(), "Refused GameStartPacket (message 0/2): not allowed while in game"},
    {Login::eInGame, eInGame, LinkList({}), "Refused LoginAcceptedPacket (message 0/0): not allowed while in game"},
    {Login::eInGame, eInGame, UserMessages::GameStartDone(),
     "Refused GameStartDonePacket (message 0/3): not allowed while in game"},
    {Login::eInGame, eInGame, UserMessages::ChooseAvatar(),
     "Refused ChooseAvatarPacket (message 0/7): not allowed while in game"},
    {Login::eConnecting, eNotInGame, UserMessages::GameStart(),
     "Refused GameStartPacket (message 0/2): not allowed while joining"},
    {Login::eConnecting, eNotInGame, UserMessages::InGame(0),
     "Refused InGamePacket (message 0/8): not allowed while joining"},
    {Login::eDataDownload, eNotInGame, UserMessages::Hotkeys({{true, 3}}),
     "Refused HotkeysPacket (message 0/6): not allowed while downloading"},
    {Login::eDataDownload, eNotInGame, LinkList({}),
     "Refused LoginAcceptedPacket (message 0/0): not allowed while downloading"},
    {Login::eInGame, eNotInGame, Rejection(6), "Refused LoginRejectedPacket (message 0/1): not allowed while starting the game"},
  };
  int choices = 0;
  mConnection.mAvatarChoice = Callback<void()>(&choices, [](void* count) { ++*static_cast<int*>(count); });
  for (const Case& each : cases)
  {
    // Both states are set for each case and must be the same afterwards, since a refused message
    // may not move either.
    mLogin.mState = each.mState;
    gGameState = each.mGameState;
    EXPECT_EQ(Receive(each.mMessage), 0) << each.mLine;
    EXPECT_TRUE(mLog.Contains(each.mLine)) << each.mLine;
    EXPECT_EQ(mLogin.mState, each.mState) << each.mLine;
    EXPECT_EQ(gGameState, each.mGameState) << each.mLine;
  }
  EXPECT_FALSE(mLog.Contains("Mod Data loaded")) << "the game was not loaded again";
  EXPECT_EQ(choices, 0);
  EXPECT_TRUE(mConsole.History().empty());
  // Gives an answer sent by mistake time to arrive before the messages are counted.
  for (int i = 0; i < 10; ++i)
    Pump();
  EXPECT_EQ(mServer.mReceived.size(), sent) << "nothing was answered";
  // The game state is global, so it is put back for the tests that follow.
  gGameState = eNotInGame;
}

TEST_F(ConnectionTest, ModsThatFailToLoadEndTheGameStart)
{
  const std::string descriptor = "DataLocation=mods\\broken\n"; // no "Enabled"
  const std::string digest = FileSystem::GenerateHashOfBytes(descriptor);
  // The cache finds a file by the hash of its content, so the descriptor is stored under its own
  // digest and the link below names the same one.
  mLog.Folder().Write("data/cache/" + digest + ".dat", descriptor);
  FileSystem::SetLinks({{digest, "broken.ini"}});
  mLogin.StartDownload();
  // Unlike a malformed message, which returns 0 and is dropped, mods that cannot be loaded give a
  // negative result, with the reason left in gAdditionalInformation.
  EXPECT_LT(Receive(UserMessages::GameStart()), 0);
  EXPECT_EQ(gAdditionalInformation, "Server sent invalid mods. Contact server owner for assistance");
  EXPECT_TRUE(mLog.Contains("Loading mods failed"));
}

TEST_F(ConnectionTest, LosingTheServerBeforeTheGameReturnsToTheFrontEnd)
{
  GameRules::Instance().mSinglePlayer = true;
  Join();
  mServer.Close();
  // The pointer turns null once the connection has noticed the loss, so the checks wait for that.
  ASSERT_TRUE(PumpUntil([&] { return mConnection.mServer == nullptr; }));
  EXPECT_EQ(LastConsoleLine(), "Lost connection to server");
  // In single player the loss ends at the login screen; the failed connect further down leads to
  // eReconnect instead.
  EXPECT_EQ(mLogin.mState, Login::eLogin);
  EXPECT_EQ(mLogin.mStatus, "Failed to connect to server.");
}

TEST_F(ConnectionTest, LosingTheServerInGameOnlyTellsThePlayer)
{
  Join();
  // Set by hand, as the test needs only the stage and not a loaded game. The state must still be
  // eInGame after the loss.
  mLogin.mState = Login::eInGame;
  mServer.Close();
  ASSERT_TRUE(PumpUntil([&] { return mConnection.mServer == nullptr; }));
  ASSERT_FALSE(mConsole.DisplayList().empty());
  EXPECT_EQ(mConsole.DisplayList().back().mText, "%ff0000ffDisconnected from server");
  EXPECT_EQ(mConsole.DisplayList().back().mDisplayTime, 60.0f);
  EXPECT_EQ(mLogin.mState, Login::eInGame);
}

TEST_F(ConnectionTest, FailedConnectReportsAndGoesBackToTheAnnounceService)
{
  ServerListEntry nowhere;
  nowhere.mAddress = "127.0.0.1";
  // No server listens on a free port, so the attempt has to fail.
  nowhere.mPort = FreeUdpPort();
  mConnection.ConnectToGameServer(nowhere, false);
  // The history is empty until the failure is reported, so its first line ends the wait.
  ASSERT_TRUE(PumpUntil([&] { return !mConsole.History().empty(); }));
  EXPECT_EQ(LastConsoleLine(), "Failed to connect to server");
  EXPECT_EQ(mLogin.mState, Login::eReconnect);
  EXPECT_EQ(mLogin.mStatus, "Failed to connect to server, Connecting to announce server...");
}

TEST_F(ConnectionTest, PingsReachTheEntryAtTheAddressAConnectionWouldUse)
{
  SystemAddress local;
  local.SetHost("127.0.0.1");
  local.mPort = 4000;
  ServerListEntry same;
  same.mAddress = "10.0.0.9";
  same.mPort = 4000;
  same.mSameNetwork = true;
  ServerListEntry other = same;
  other.mSameNetwork = false;
  // Both entries have the same address and port and differ only in mSameNetwork. The one that
  // should match comes second, so taking the first entry with that port would show.
  mLogin.mServerList = {other, same};

  mSettings.SetString("Loopback IP", "1.2.3.");
  mConnection.OnServerPing(local, 30);
  EXPECT_EQ(mLogin.mServerList[1].mPing, 0);

  mSettings.SetString("Loopback IP", "127.0.0.1");
  // A ping of 0 ms is stored as 1, because 0 is what an entry holds before it has been pinged.
  mConnection.OnServerPing(local, 0);
  EXPECT_EQ(mLogin.mServerList[0].mPing, 0);
  EXPECT_EQ(mLogin.mServerList[1].mPing, 1);
}

// The placed cubes as the server sends them: the game-start tree, then grids added and removed;
// absurd grids are dropped before any cube changes.
TEST_F(ConnectionTest, CubeMessagesChangeThePlacedCubesUnderTheVoxelLock)
{
  ThreadPool pool;
  CubeOctTree cubes;
  gThreadPool = &pool;
  gCubeOctTree = &cubes;
  // Gives the written form of the tree, so that two states can be compared whole and not only at a
  // few points.
  auto stream = [&] {
    PacketData bytes;
    cubes.Write(bytes);
    return std::vector<uint8_t>(bytes.mData.begin(), bytes.mData.end());
  };

  CubeOctTree served;
  // A second tree stands for the server's, so the client's gets the cube from the message alone.
  served.AddCube(Fpt3(-3, 5, 1), 2.0f, 4);
  PacketData tree;
  served.Write(tree);
  mLogin.mState = Login::eInGame; // the tree comes while the game starts
  Receive(UserMessages::CubeTree(tree));
  EXPECT_TRUE(cubes.IsSolid(Fpt3(-3, 5, 1)));

  // The counts are further steps along each axis: one step of size 2 in x places cubes at x = 1
  // and x = 3. The zero counts in the removal below therefore still cover one cube.
  Receive(UserMessages::CubesAdded(6, 2.0f, Fpt3(1, 1, 1), Ipt3(1, 0, 0)));
  EXPECT_TRUE(cubes.IsSolid(Fpt3(3, 1, 1)));
  Receive(UserMessages::CubesRemoved(2.0f, Fpt3(-3, 5, 1), Ipt3()));
  EXPECT_FALSE(cubes.IsSolid(Fpt3(-3, 5, 1)));
  const std::vector<uint8_t> before = stream();

  // 16 steps on each axis would make 17 x 17 x 17 = 4913 cubes, which is refused as a whole.
  Receive(UserMessages::CubesAdded(6, 1.0f, Fpt3(100, 1, 1), Ipt3(16, 16, 16)));
  EXPECT_TRUE(mLog.Contains("Dropped CubesAddedPacket (message 18/0): malformed"));
  Receive(UserMessages::CubesRemoved(std::numeric_limits<float>::quiet_NaN(), Fpt3(1, 1, 1), Ipt3()));
  EXPECT_TRUE(mLog.Contains("Dropped CubesRemovedPacket (message 18/1): malformed"));
  EXPECT_EQ(stream(), before);

  // A damaged game-start tree leaves no cube.
  std::vector<uint8_t> cut = {0x80, 0x00};
  PacketData damaged(cut.data(), uint32_t(cut.size()));
  Receive(UserMessages::CubeTree(damaged));
  EXPECT_TRUE(mLog.Contains("The placed cubes are damaged; no cube was loaded"));
  // Two zero bytes are an empty tree: the cubes placed earlier are gone as well, not kept beside a
  // tree read halfway.
  EXPECT_EQ(stream(), (std::vector<uint8_t>{0, 0}));

  // The size logged is the blob's as it came: 5,000 bytes of noise pack to about as many.
  std::vector<uint8_t> noise(5000);
  // A fixed seed gives the same noise in each run. The top byte is taken because the low bits of
  // such a generator repeat after few steps.
  uint32_t seed = 12345;
  for (uint8_t& byte : noise)
    byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  PacketData noisy(noise.data(), uint32_t(noise.size()));
  Receive(UserMessages::CubeTree(noisy));
  // 5000 / 1024 is 4.88, cut to 4.
  EXPECT_TRUE(mLog.Contains("Loaded 4KB cube data"));

  // The globals point at objects of this test, so they are cleared before those are destroyed.
  gCubeOctTree = nullptr;
  gThreadPool = nullptr;
}
