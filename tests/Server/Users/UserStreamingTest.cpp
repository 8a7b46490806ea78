// The whole path of map streaming, movement and chat: a user manager on loopback with a voxel
// world, users in game with their players, and headless clients that speak the protocol (chunk
// messages read and answered from their cache, movement, chat, corrections acknowledged).
#include "Server/Engine/GameClock.h"
#include "Server/Players/Player.h"
#include "Server/Streaming/MapStream.h"
#include "Server/Users/UserManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Shared/Foundation/GameRules.h"
#include "Support/ChunkStreamClient.h"
#include "UserTestFixture.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace
{
// Reading starts at the first byte, so callers move mPosition past the type bytes before they take
// values.
PacketData Reader(const std::vector<uint8_t>& bytes)
{
  return PacketData(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// A client of the game as far as streaming, movement and chat go.
struct InGameClient
{
  explicit InGameClient(HeadlessClient& client)
      : mClient(client)
  {
  }

  HeadlessClient& mClient;
  ChunkStreamClient mChunks;
  // Index of the first message not yet handled. Messages stay in the client's list, so tests can
  // still count them afterwards.
  size_t mRead = 0;
  std::vector<std::pair<int32_t, std::string>> mConsole;
  std::vector<float> mViewRanges;
  uint32_t mCorrections = 0;
  // Answers hash records from the cache as they come.
  bool mAnswers = true;

  // Reads what arrived since the last call; answers hash records and corrections as a client does.
  void Update()
  {
    // The first byte of a message is its type and, for some types, the second its subtype. Types
    // not named here are skipped, but still count as read.
    for (; mRead < mClient.Messages().size(); ++mRead)
    {
      const std::vector<uint8_t>& bytes = mClient.Messages()[mRead];
      PacketData message = Reader(bytes);
      if (bytes[0] == UserMessages::eVoxelChunks)
      {
        EXPECT_TRUE(mChunks.Receive(message));
      }
      else if (bytes[0] == UserMessages::eConsole)
      {
        message.mPosition = 1;
        // Read in a statement of its own because the order in which function arguments are
        // evaluated isn't fixed, and the channel comes before the text in the message.
        int32_t channel = message.GetInt();
        mConsole.emplace_back(channel, message.GetString());
      }
      else if (bytes.size() >= 6 && bytes[0] == UserMessages::eClock && bytes[1] == UserMessages::eViewRange)
      {
        // The two type bytes and a four-byte float make up the 6 bytes checked for above.
        message.mPosition = 2;
        mViewRanges.push_back(message.GetFloat());
      }
      else if (bytes.size() >= 2 && bytes[0] == UserMessages::ePlayerStatus && bytes[1] == UserMessages::ePositionCorrection)
      {
        ++mCorrections;
        // The acknowledgement brings the user's mPendingCorrections down again, which the movement
        // tests wait for.
        mClient.Send({11, 0});
      }
    }
    // Sent after the loop, so one answer covers the hashes of all the messages just read.
    if (mAnswers && !mChunks.mPending.empty())
      mClient.Send(mChunks.AnswerMessage());
  }

  // Sends one movement report. Bit 1 of the flags says that the player is moving, and bit 2 that a
  // collision speed follows at the end.
  void Move(Fpt3 position, Fpt3 velocity = Fpt3(0, 0, 0), uint8_t flags = 0, float impact = 0.0f)
  {
    PacketData message;
    message.AddByte(1);
    message.AddFpt3(position);
    message.AddFpt3(velocity);
    message.AddFloat(0.5f);
    message.AddFloat(0.25f);
    message.AddByte(flags);
    message.AddFloat(1.0f);
    // The extra float is there only with its flag, so a report without a collision is four bytes
    // shorter and its impact argument is ignored.
    if (flags & 2)
      message.AddFloat(impact);
    mClient.Send(message);
  }

  void Say(const std::string& text)
  {
    PacketData message;
    message.AddByte(2);
    message.AddString(text);
    mClient.Send(message);
  }
};

// A world of 4 x 4 x 4 chunks around the origin (cells -32 to 31), each with its own digest,
// solid below world z -8 (cell z -4).
class UserStreamingTest : public UserServerTest
{
protected:
  void SetUp() override
  {
    // The clock and the rules are shared by the whole process, so both are set afresh and no test
    // depends on what ran before it.
    gGameClock = 1000;
    GameRules::Instance() = GameRules();
    ASSERT_EQ(mTree.SetWorldSize(512), 0);
    // The region is given in world units, two to a cell: -64 to 63 covers the cells -32 to 31.
    ASSERT_EQ(mTree.UpdateRegion(Ipt3(-64, -64, -64), Ipt3(63, 63, 63)), 0);
    std::vector<ServerVoxelOctTreeBranch*> leaves;
    mTree.mRoot.CollectBranchesAtLevel(leaves, Ipt3(-32, -32, -32), Ipt3(31, 31, 31), 1);
    // Counts up so that each of the 64 chunks gets a different value, 20 to 83. The tests compare
    // sets of digests, where equal ones would merge and spoil the counts.
    uint32_t value = 20;
    for (ServerVoxelOctTreeBranch* leaf : leaves)
      leaf->mChunk->SetVoxel(1, 2, 3, value++);
    for (int32_t x = -32; x < 32; ++x)
      for (int32_t y = -32; y < 32; ++y)
        for (int32_t z = -32; z < -4; ++z)
          mTree.SetCellVoxel(Ipt3(x, y, z), 5);
    gVoxelTree = &mTree;
  }
  // The tree is a member of the fixture, so the global pointer must not outlive the test.
  void TearDown() override { gVoxelTree = nullptr; }

  // A client whose user is in game with a player standing at the origin.
  InGameClient& Player(int32_t account, const std::string& settings = "")
  {
    // The server starts with the first player, so settings passed for a later one have no effect.
    if (!mUsers)
      Start("Network Compression Level=6\nUser Map Bandwidth=200000\n" + settings);
    HeadlessClient& client = Connected();
    User* user = InGame(account);
    ::Player& player = mUsers->AddPlayer(std::make_unique<::Player>(account, 0));
    player.SetPosition(Fpt3(0, 0, 0));
    player.mLastModelView = player.mModelView;
    user->AttachPlayer(player);
    // Held by pointer, so the reference returned here stays valid when more players make the
    // vector grow.
    mHeadless.push_back(std::make_unique<InGameClient>(client));
    return *mHeadless.back();
  }

  User* UserOf(int32_t account) { return mUsers->FindUserById(account); }

  // One engine step as the frame runs it, then the clients read and answer.
  void Step()
  {
    // Each step is a hundredth of a second of game time, so a second takes 100 steps. Polling
    // comes before streaming, so the answers clients sent in the last step can be used in this
    // one.
    AdvanceGameClock(0.01f);
    Poll();
    mUsers->StreamMaps(0.01f);
    for (const std::unique_ptr<InGameClient>& client : mHeadless)
      client->Update();
  }
  bool StepUntil(const std::function<bool()>& done)
  {
    return PumpUntil([&] { Step(); }, done);
  }

  // Digests of the chunks as they are now. After a change to the tree the set must be gathered
  // again.
  std::set<uint64_t> ServerDigests()
  {
    std::vector<ServerVoxelOctTreeBranch*> leaves;
    mTree.mRoot.CollectBranchesAtLevel(leaves, Ipt3(-32, -32, -32), Ipt3(31, 31, 31), 1);
    std::set<uint64_t> digests;
    for (ServerVoxelOctTreeBranch* leaf : leaves)
      digests.insert(leaf->mChunk->GetHash());
    return digests;
  }

  ServerVoxelOctTree mTree;
  std::vector<std::unique_ptr<InGameClient>> mHeadless;
};

// The client's cache is filled with half of the server's digests before the first step. Every
// chunk must be offered as a hash, but only the missing half may be sent in full.
TEST_F(UserStreamingTest, ClientGetsHashesFirstAndFullChunksOnlyForItsMisses)
{
  InGameClient& client = Player(7);
  // The client's cache already holds every other chunk.
  std::set<uint64_t> server = ServerDigests();
  size_t i = 0;
  // The counter goes up for every digest, so 32 of the 64 are put in the cache.
  for (uint64_t digest : server)
    if (i++ % 2 == 0)
      client.mChunks.mCache.insert(digest);
  // Copied before streaming starts, because the client's cache grows with each full chunk it
  // receives.
  std::set<uint64_t> cached = client.mChunks.mCache;

  ASSERT_TRUE(StepUntil([&] { return client.mChunks.mCache == server; }));
  EXPECT_EQ(client.mChunks.mHashRecords, 64u);
  EXPECT_EQ(client.mChunks.mFullRecords.size(), 32u);
  for (uint64_t digest : client.mChunks.mFullRecords)
    EXPECT_EQ(cached.count(digest), 0u);
  EXPECT_EQ(client.mChunks.mBadRecords, 0u);
  EXPECT_FALSE(client.mViewRanges.empty());
}

TEST_F(UserStreamingTest, ChunkChangedOnTheServerArrivesAgain)
{
  InGameClient& client = Player(7);
  std::set<uint64_t> server = ServerDigests();
  ASSERT_TRUE(StepUntil([&] { return client.mChunks.mCache == server; }));

  gGameClock += 100;
  // Cell (-3, 4, 5) is (-6, 8, 10) in world units, the single point updated on the next line.
  mTree.SetCellVoxel(Ipt3(-3, 4, 5), 33);
  ASSERT_EQ(mTree.UpdateRegion(Ipt3(-6, 8, 10), Ipt3(-6, 8, 10)), 0);
  // Taken after the region update, so this is the digest of the changed chunk and not the one the
  // client already has.
  uint64_t changed = mTree.FindLeaf(Ipt3(-3, 4, 5))->mChunk->GetHash();
  ASSERT_TRUE(StepUntil([&] { return client.mChunks.HasChunk(changed); }));
  // No new hash is sent for the changed chunk. It comes straight in full: 64 chunks from the first
  // stream and one more make 65.
  EXPECT_EQ(client.mChunks.mHashRecords, 64u);
  EXPECT_EQ(client.mChunks.mFullRecords.size(), 65u);
}

TEST_F(UserStreamingTest, SubscribedClientGetsTheServerStatusWithItsQueue)
{
  InGameClient& client = Player(7);
  client.mClient.Send({10, 0, 1});
  // Waiting for two messages shows that the status is repeated and not only sent once on
  // subscribing.
  ASSERT_TRUE(StepUntil([&] { return client.mClient.Count(13, 0) >= 2; }));
  for (const std::vector<uint8_t>& message : client.mClient.Messages())
    if (message[0] == 13 && message[1] == 0)
    {
      // The sizes add up to 50 bytes, the first two being the message type and subtype.
      EXPECT_EQ(message.size(), 2u + 5 * 4 + 4 + 4 + 4 + 8 + 8);
    }
  // Unsubscribed: no more.
  client.mClient.Send({10, 0, 0});
  // Gives the server time to handle the request, and messages already on their way time to arrive,
  // before the count is taken.
  for (int i = 0; i < 10; ++i)
    Step();
  size_t count = client.mClient.Count(13, 0);
  for (int i = 0; i < 40; ++i)
    Step();
  EXPECT_EQ(client.mClient.Count(13, 0), count);
}

TEST_F(UserStreamingTest, CacheAnswerForMoreChunksThanPendingIsRefused)
{
  InGameClient& client = Player(7);
  // With the answers held back, all 64 hashes stay pending on the server.
  client.mAnswers = false;
  ASSERT_TRUE(StepUntil([&] { return client.mChunks.mHashRecords == 64; }));
  User* user = UserOf(7);
  ASSERT_EQ(user->mMapStream->GetPendingHashCount(), 64u);
  // 65 answers, bitmap of 9 bytes: well formed, but one more than was sent.
  client.mClient.Send({17, 1, 65, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(StepUntil([&] { return mLog.Contains("Chunk cache answer from user7 refused"); }));
  // The refused answer must not use up any pending hash, or the chunks concerned would never be
  // sent.
  EXPECT_EQ(user->mMapStream->GetPendingHashCount(), 64u);

  // The honest answer then brings every chunk in full.
  client.mAnswers = true;
  // The client's cache is empty, so all 64 chunks are misses.
  ASSERT_TRUE(StepUntil([&] { return client.mChunks.mFullRecords.size() == 64; }));
  EXPECT_EQ(client.mChunks.mCache, ServerDigests());
}

TEST_F(UserStreamingTest, MovementIsAcceptedRefusedAndCorrected)
{
  InGameClient& client = Player(7);
  User* user = UserOf(7);
  ::Player* player = user->GetPlayer();

  // A move of 5 units (3 and 4 along the axes) above the ground, which the server accepts.
  client.Move(Fpt3(3, 4, 0), Fpt3(1, 0, 0), 1);
  ASSERT_TRUE(StepUntil([&] { return player->GetPosition() == Fpt3(3, 4, 0); }));
  EXPECT_TRUE(player->mMovementFlag);

  // Into the ground (the body 4 units above the feet is at z -16): refused and corrected.
  client.Move(Fpt3(3, 4, -20));
  ASSERT_TRUE(StepUntil([&] { return client.mCorrections == 1; }));
  EXPECT_EQ(player->GetPosition(), Fpt3(3, 4, 0));

  // Across the map in one report: too far.
  ASSERT_TRUE(StepUntil([&] { return user->mPendingCorrections == 0; }));
  client.Move(Fpt3(60, 60, 0));
  ASSERT_TRUE(StepUntil([&] { return client.mCorrections == 2; }));
  EXPECT_EQ(player->GetPosition(), Fpt3(3, 4, 0));

  // Faster than the rules' speeds allow, even over a short way.
  ASSERT_TRUE(StepUntil([&] { return user->mPendingCorrections == 0; }));
  // The position is only one unit from the last accepted one, so the speed of 5000 alone must
  // cause the refusal.
  client.Move(Fpt3(4, 4, 0), Fpt3(5000, 0, 0));
  ASSERT_TRUE(StepUntil([&] { return client.mCorrections == 3; }));

  // Not a number: dropped whole, no correction, the vector named in the log.
  ASSERT_TRUE(StepUntil([&] { return user->mPendingCorrections == 0; }));
  client.Move(Fpt3(NAN, 0, 0));
  client.Move(Fpt3(6, 4, 0), Fpt3(0, NAN, 0));
  // Reports are handled in the order sent, so when this valid one takes effect, both bad ones
  // before it have been dealt with.
  client.Move(Fpt3(5, 4, 0));
  ASSERT_TRUE(StepUntil([&] { return player->GetPosition() == Fpt3(5, 4, 0); }));
  EXPECT_EQ(client.mCorrections, 3u);
  // Only the two reports with NAN count as refused messages. The three corrected moves don't bring
  // the user closer to being disconnected.
  EXPECT_EQ(user->mRefusedMessages, 2);
  EXPECT_TRUE(mLog.Contains("Error: NAN position update from: user7\n")) << mLog.Text();
  EXPECT_TRUE(mLog.Contains("Error: NAN speed update from: user7\n"));
}

TEST_F(UserStreamingTest, OthersSeeThePlayersMovingFlagInCorrectionsToo)
{
  InGameClient& mover = Player(7);
  InGameClient& watcher = Player(8);
  ::Player* player = UserOf(7)->GetPlayer();
  // Searches from the newest message back for the last user state the watcher got and returns its
  // final byte, the flags. Returns -1 if none has come yet.
  auto lastFlags = [&] {
    for (auto message = watcher.mClient.Messages().rbegin(); message != watcher.mClient.Messages().rend(); ++message)
      if ((*message)[0] == UserMessages::eUserState)
        return int((*message).back());
    return -1;
  };
  const int moving = UserMessages::eMovingFlag;
  const int alive = UserMessages::eAliveFlag;
  const int own = UserMessages::eOwnMovementFlag;

  mover.Move(Fpt3(1, 0, 0), Fpt3(2, 0, 0), 1);
  ASSERT_TRUE(StepUntil([&] { return lastFlags() == (moving | alive | own); })) << lastFlags();
  // Into the ground while moving: the correction the others see still says the player moves.
  mover.Move(Fpt3(1, 0, -20), Fpt3(2, 0, 0), 1);
  ASSERT_TRUE(StepUntil([&] { return mover.mCorrections == 1; }));
  // The own-movement flag is missing this time: it marks a state that came from the player's own
  // report, not from a correction.
  ASSERT_TRUE(StepUntil([&] { return lastFlags() == (moving | alive); })) << lastFlags();
  EXPECT_EQ(player->GetPosition(), Fpt3(1, 0, 0));

  ASSERT_TRUE(StepUntil([&] { return UserOf(7)->mPendingCorrections == 0; }));
  // Sent without the moving flag, so the accepted move must clear that bit for the watcher while
  // the own-movement flag returns.
  mover.Move(Fpt3(1, 1, 0));
  ASSERT_TRUE(StepUntil([&] { return lastFlags() == (alive | own); })) << lastFlags();
}

TEST_F(UserStreamingTest, CollisionsAboveTheEnduranceSpeedCostEndurance)
{
  InGameClient& client = Player(7);
  ::Player* player = UserOf(7)->GetPlayer();
  // Thresholds of the rules: endurance from 30, health from 50; multipliers 2.
  client.Move(Fpt3(1, 0, 0), Fpt3(0, 0, 0), 2, 25.0f);
  client.Move(Fpt3(2, 0, 0), Fpt3(0, 0, 0), 2, 40.0f);
  // The second report's position shows that both collisions have been handled.
  ASSERT_TRUE(StepUntil([&] { return player->GetPosition() == Fpt3(2, 0, 0); }));
  // 40 costs (40 - 30) x 2; 25 costs nothing. Endurance regrows a little meanwhile.
  EXPECT_NEAR(player->mEndurance, ::Player::kMaxVital - 20.0f, 0.5f);
}

TEST_F(UserStreamingTest, SilentClientIsPutBackAfterASecond)
{
  InGameClient& client = Player(7);
  ::Player* player = UserOf(7)->GetPlayer();
  // The last report the client sends. It leaves the player with a speed of 3, which the server
  // must stop by itself.
  client.Move(Fpt3(2, 2, 0), Fpt3(3, 0, 0));
  ASSERT_TRUE(StepUntil([&] { return player->GetPosition() == Fpt3(2, 2, 0); }));
  ASSERT_EQ(client.mCorrections, 0u);
  // No more reports are sent while the steps run on, so this correction is caused by silence
  // alone. The player keeps his last accepted position but loses his speed.
  ASSERT_TRUE(StepUntil([&] { return client.mCorrections == 1; }));
  EXPECT_EQ(player->GetPosition(), Fpt3(2, 2, 0));
  EXPECT_EQ(player->mSpeed, Fpt3(0, 0, 0));
}

TEST_F(UserStreamingTest, NoclipPassesTerrainOnlyForAnAdmin)
{
  // The admin setting has to go with the first player, whose call starts the server. It names
  // user8, who joins second.
  InGameClient& visitor = Player(7, "Server Admins=user8\n");
  InGameClient& admin = Player(8);
  for (InGameClient* client : {&visitor, &admin})
  {
    // Both ask for noclip and then report the same position inside the ground, so being an admin
    // is all that sets them apart.
    client->mClient.Send({12, 1, 1});
    client->Move(Fpt3(0, 0, -20));
  }
  ASSERT_TRUE(StepUntil([&] { return UserOf(8)->GetPlayer()->GetPosition() == Fpt3(0, 0, -20); }));
  ASSERT_TRUE(StepUntil([&] { return visitor.mCorrections == 1; }));
  EXPECT_EQ(UserOf(7)->GetPlayer()->GetPosition(), Fpt3(0, 0, 0));
}

TEST_F(UserStreamingTest, ChatIsRelayedSafelyAndPosAnswersOnlyTheSender)
{
  InGameClient& ann = Player(7);
  InGameClient& bob = Player(8);
  // Collects only the chat lines, so that answers from the system channel don't disturb the
  // counts.
  auto chat = [](const InGameClient& client) {
    std::vector<std::string> lines;
    for (const auto& [channel, text] : client.mConsole)
      if (channel == UserMessages::eChatChannel)
        lines.push_back(text);
    return lines;
  };
  // Of these four lines only the last may reach the chat. It is sent last, so its arrival shows
  // that the others have been handled.
  ann.Say("");
  ann.Say("!POS");
  ann.Say("!pos now");
  ann.Say("hi\n%ff0000ffthere");
  ASSERT_TRUE(StepUntil([&] { return chat(ann).size() == 1 && chat(bob).size() == 1; }));
  // The line break arrives as a space and the sender's colour code is gone. The one colour code
  // left is the server's own, after the name.
  EXPECT_EQ(chat(ann)[0], "user7: %ff00ffffhi there");
  EXPECT_EQ(chat(bob)[0], "user7: %ff00ffffhi there");
  std::vector<std::string> system;
  for (const auto& [channel, text] : ann.mConsole)
    if (channel == UserMessages::eSystemChannel)
      system.push_back(text);
  // A single answer for three candidates: the command works in capitals, while "!pos now" gets
  // neither an answer nor a place in the chat.
  EXPECT_EQ(system, std::vector<std::string>{"X: 0.00 Y: 0.00 Z: 0.00"});
  for (const auto& [channel, text] : bob.mConsole)
    EXPECT_EQ(channel, UserMessages::eChatChannel) << text;
  // The log gets the cleaned text as well, so a line break in a chat message can't start a new log
  // line.
  EXPECT_TRUE(mLog.Contains("Chat: user7: hi %ff0000ffthere") == false);
  EXPECT_TRUE(mLog.Contains("Chat: user7: hi there"));
}
} // namespace
