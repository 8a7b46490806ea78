#include "Server/Streaming/MapStream.h"
#include "Server/Streaming/StreamFrameBudget.h"

#include "Server/Engine/GameClock.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/VoxelChunk.h"
#include "Support/ChunkStreamClient.h"
#include "Support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace
{
constexpr float kStep = 0.03f; // above the sweep interval: one octant per step
constexpr int32_t kPlenty = 100000000;

// A world of 4 x 4 x 4 chunks around the origin (cells -32 to 31), each with its own digest.
class MapStreamTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    gGameClock = 1000;
    ASSERT_EQ(mTree.SetWorldSize(512), 0);
    Build(Ipt3(-64, -64, -64), Ipt3(63, 63, 63));
  }

  // Builds the chunks of a world-unit box and marks each with a value of its own.
  void Build(Ipt3 low, Ipt3 high)
  {
    ASSERT_EQ(mTree.UpdateRegion(low, high), 0);
    std::vector<ServerVoxelOctTreeBranch*> leaves;
    mTree.mRoot.CollectBranchesAtLevel(leaves, Ipt3(low.mX >> 1, low.mY >> 1, low.mZ >> 1),
                                       Ipt3(high.mX >> 1, high.mY >> 1, high.mZ >> 1), 1);
    uint32_t value = 5;
    for (ServerVoxelOctTreeBranch* leaf : leaves)
      leaf->mChunk->SetVoxel(1, 2, 3, value++);
  }

  // A stream without the time limit on sending, so that message counts do not depend on the
  // machine's load.
  std::unique_ptr<MapStream> Make()
  {
    auto stream =
        std::make_unique<MapStream>(&mTree.mRoot, 6, [this](PacketData& message) { mSent.push_back(message); });
    stream->SetSendTimeLimit(1.0e9);
    return stream;
  }

  // One step of the stream for the fake user below.
  int Step(MapStream& stream, int32_t& budget, float dt = kStep)
  {
    return stream.Calc(dt, mInput, mViewRange, budget);
  }

  // Steps the stream and hands every message to the client; returns the flags of all steps.
  int Run(MapStream& stream, int steps, int32_t budget = kPlenty)
  {
    int flags = 0;
    for (int i = 0; i < steps; ++i)
    {
      int32_t each = budget;
      flags |= Step(stream, each);
      for (const PacketData& message : mSent)
        EXPECT_TRUE(mClient.Receive(message));
      mSent.clear();
    }
    return flags;
  }

  // Digests of every chunk the server holds whose leaf lies in the cell box.
  std::set<uint64_t> ServerDigests(Ipt3 low, Ipt3 high)
  {
    std::vector<ServerVoxelOctTreeBranch*> leaves;
    mTree.mRoot.CollectBranchesAtLevel(leaves, low, high, 1);
    std::set<uint64_t> digests;
    for (ServerVoxelOctTreeBranch* leaf : leaves)
      if (leaf->mChunk != nullptr)
        digests.insert(leaf->mChunk->GetHash());
    return digests;
  }

  void Change(Ipt3 cell, uint32_t value)
  {
    gGameClock += 100;
    mTree.SetCellVoxel(cell, value);
    ASSERT_EQ(mTree.UpdateRegion(Ipt3(cell.mX * 2, cell.mY * 2, cell.mZ * 2), Ipt3(cell.mX * 2, cell.mY * 2, cell.mZ * 2)), 0);
  }

  ServerVoxelOctTree mTree;
  std::vector<PacketData> mSent;
  ChunkStreamClient mClient;
  // The user's side: player at the origin, client range 100, map flow on, nothing waiting.
  MapStream::StepInput mInput;
  float mViewRange = 100.0f;
};

TEST_F(MapStreamTest, NewUserGetsHashesFirstAndFullChunksOnlyForMisses)
{
  std::unique_ptr<MapStream> stream = Make();
  Run(*stream, 8);
  EXPECT_EQ(mClient.mHashRecords, 64u);
  EXPECT_TRUE(mClient.mFullRecords.empty());
  EXPECT_EQ(stream->GetPendingHashCount(), 64u);

  // The client holds half of them already.
  std::vector<uint64_t> pending = mClient.mPending;
  for (size_t i = 0; i < pending.size(); i += 2)
    mClient.mCache.insert(pending[i]);
  ASSERT_EQ(stream->ReceiveCacheAnswer(mClient.Answer()), 0);
  EXPECT_EQ(stream->GetPendingHashCount(), 0u);
  EXPECT_EQ(stream->GetQueueLength(), 32u);

  Run(*stream, 8);
  std::set<uint64_t> received(mClient.mFullRecords.begin(), mClient.mFullRecords.end());
  std::set<uint64_t> misses;
  for (size_t i = 1; i < pending.size(); i += 2)
    misses.insert(pending[i]);
  EXPECT_EQ(received, misses);
  EXPECT_EQ(mClient.mFullRecords.size(), 32u);
  EXPECT_EQ(mClient.mBadRecords, 0u);
  EXPECT_EQ(mClient.mCache, ServerDigests(Ipt3(-32, -32, -32), Ipt3(31, 31, 31)));
  EXPECT_EQ(mClient.mHashRecords, 64u);
}

TEST_F(MapStreamTest, ClientWithFullCacheNeedsNoFullChunk)
{
  mClient.mCache = ServerDigests(Ipt3(-32, -32, -32), Ipt3(31, 31, 31));
  std::unique_ptr<MapStream> stream = Make();
  Run(*stream, 8);
  ASSERT_EQ(stream->ReceiveCacheAnswer(mClient.Answer()), 0);
  Run(*stream, 16);
  EXPECT_TRUE(mClient.mFullRecords.empty());
  EXPECT_EQ(stream->GetQueueLength(), 0u);
  EXPECT_EQ(mClient.mHashRecords, 64u);
}

TEST_F(MapStreamTest, ChangedChunkArrivesAgainInFull)
{
  std::unique_ptr<MapStream> stream = Make();
  Run(*stream, 8);
  ASSERT_EQ(stream->ReceiveCacheAnswer(mClient.Answer()), 0);
  Run(*stream, 8);
  ASSERT_EQ(mClient.mFullRecords.size(), 64u);

  Change(Ipt3(5, 5, 5), 40);
  uint64_t changed = mTree.FindLeaf(Ipt3(5, 5, 5))->mChunk->GetHash();
  ASSERT_FALSE(mClient.HasChunk(changed));
  Run(*stream, 8);
  EXPECT_TRUE(mClient.HasChunk(changed));
  EXPECT_EQ(mClient.mFullRecords.size(), 65u);
  EXPECT_EQ(mClient.mHashRecords, 64u);
}

TEST_F(MapStreamTest, ChunkChangedWhileItsHashIsPendingGoesInFull)
{
  std::unique_ptr<MapStream> stream = Make();
  Run(*stream, 8);
  Change(Ipt3(-20, 3, 9), 41);
  uint64_t changed = mTree.FindLeaf(Ipt3(-20, 3, 9))->mChunk->GetHash();
  Run(*stream, 8);
  EXPECT_EQ(mClient.mFullRecords, std::vector<uint64_t>{changed});
  EXPECT_EQ(mClient.mHashRecords, 64u);
}

TEST_F(MapStreamTest, LeafWithoutChunkIsSentOnceItHasOne)
{
  // A leaf just outside the built box, inside the view range, without a chunk yet.
  ServerVoxelOctTreeBranch* bare = mTree.mRoot.GetOrCreateBranchAtLevel(Ipt3(40, 0, 0), 1);
  ASSERT_NE(bare, nullptr);
  ASSERT_EQ(bare->mChunk, nullptr);
  std::unique_ptr<MapStream> stream = Make();
  Run(*stream, 16);
  EXPECT_EQ(mClient.mHashRecords, 64u);
  EXPECT_EQ(stream->GetQueueLength(), 0u);

  gGameClock += 100;
  ASSERT_EQ(mTree.UpdateRegion(Ipt3(80, 0, 0), Ipt3(80, 0, 0)), 0);
  ASSERT_NE(bare->mChunk, nullptr);
  Run(*stream, 8);
  EXPECT_EQ(mClient.mHashRecords, 65u);
  EXPECT_EQ(mClient.mPending.back(), bare->mChunk->GetHash());
}

TEST_F(MapStreamTest, MapFlowOffSendsNothingAndKeepsOneEntryPerChunk)
{
  std::unique_ptr<MapStream> stream = Make();
  mInput.mMapFlow = false;
  mInput.mMaxViewRange = 300.0f;
  int32_t budget = kPlenty;
  for (int i = 0; i < 40; ++i)
    Step(*stream, budget);
  EXPECT_TRUE(mSent.empty());
  EXPECT_EQ(budget, 0);
  EXPECT_EQ(stream->GetQueueLength(), 64u);
  EXPECT_EQ(mViewRange, 100.0f);

  mInput.mMapFlow = true;
  Run(*stream, 1);
  EXPECT_EQ(mClient.mHashRecords, 64u);
}

TEST_F(MapStreamTest, ViewRangeGrowsAfterWholeSweepsUpToTheClientsRange)
{
  std::unique_ptr<MapStream> stream = Make();
  mInput.mMaxViewRange = 300.0f;
  const float expected[] = {132, 164, 196, 228, 260, 276, 292, 300, 300};
  for (float range : expected)
  {
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(Run(*stream, 1) & MapStream::eViewRangeDue, 0);
    EXPECT_EQ(Run(*stream, 1), MapStream::eViewRangeDue);
    EXPECT_EQ(mViewRange, range);
  }
  EXPECT_EQ(Run(*stream, 1), MapStream::eObjectUpdateDue);

  mInput.mMaxViewRange = 120.0f;
  Run(*stream, 1);
  EXPECT_EQ(mViewRange, 120.0f);
}

TEST_F(MapStreamTest, ClientRangeIsKeptWithinTheServersLimit)
{
  struct Case
  {
    float mAsked;
    float mKept;
  };
  const Case cases[] = {{250.0f, 250.0f}, {1.0e9f, MapStream::kViewRangeLimit}, {-5.0f, 0.0f},
                        {INFINITY, 0.0f},  {NAN, 0.0f},      {MapStream::kViewRangeLimit, MapStream::kViewRangeLimit}};
  for (const Case& c : cases)
    EXPECT_EQ(MapStream::LimitViewRange(c.mAsked), c.mKept) << c.mAsked;

  // A huge range streams no further than the limit allows, and a streamed range never passes it.
  std::unique_ptr<MapStream> stream = Make();
  mInput.mMaxViewRange = 1.0e9f;
  mViewRange = 5000.0f;
  Run(*stream, 8);
  EXPECT_EQ(mViewRange, MapStream::kViewRangeLimit);
}

TEST(MapStreamRange, StreamWithoutWorldOrWithAWildPositionSendsNothing)
{
  MapStream stream(nullptr, 6, [](PacketData&) { ADD_FAILURE() << "nothing to send"; });
  MapStream::StepInput input;
  input.mPosition = Fpt3(1.0e30f, -1.0e30f, NAN);
  float viewRange = 100.0f;
  int32_t budget = kPlenty;
  for (int i = 0; i < 9; ++i)
    stream.Calc(kStep, input, viewRange, budget);
  EXPECT_EQ(stream.GetQueueLength(), 0u);
}

TEST_F(MapStreamTest, HashOnlyMessageHoldsAtMost155Records)
{
  Build(Ipt3(-128, -128, -128), Ipt3(127, 127, 127));
  std::unique_ptr<MapStream> stream = Make();
  // Whole sweep first, so that the queue holds every chunk when sending starts.
  mInput.mMapFlow = false;
  int32_t budget = 0;
  for (int i = 0; i < 8; ++i)
    Step(*stream, budget);
  ASSERT_EQ(stream->GetQueueLength(), 512u);
  mInput.mMapFlow = true;
  budget = kPlenty;
  Step(*stream, budget, 0.0f);
  std::vector<int32_t> counts;
  for (const PacketData& message : mSent)
  {
    ASSERT_TRUE(mClient.Receive(message));
    counts.push_back(mClient.mLastHashCount);
  }
  mSent.clear();
  EXPECT_EQ(counts, (std::vector<int32_t>{155, 155, 155, 47}));
  EXPECT_EQ(mClient.mHashRecords, 512u);

  ASSERT_EQ(stream->ReceiveCacheAnswer(mClient.Answer()), 0);
  budget = kPlenty;
  Step(*stream, budget);
  ASSERT_FALSE(mSent.empty());
  for (const PacketData& message : mSent)
  {
    ASSERT_TRUE(mClient.Receive(message));
    EXPECT_LE(mClient.mLastFullCount, 31);
  }
}

TEST_F(MapStreamTest, BudgetAndBacklogLimitSending)
{
  struct Case
  {
    int32_t mBudget;
    int32_t mQueuedMessages;
    size_t mMessages;
  };
  const Case cases[] = {{0, 0, 0}, {-50, 0, 0}, {1, 0, 1}, {kPlenty, 6, 0}, {kPlenty, 5, 1}};
  for (const Case& c : cases)
  {
    std::unique_ptr<MapStream> stream = Make();
    int32_t budget = c.mBudget;
    mInput.mQueuedMessages = c.mQueuedMessages;
    Step(*stream, budget);
    EXPECT_EQ(mSent.size(), c.mMessages) << c.mBudget << " " << c.mQueuedMessages;
    if (c.mMessages == 1 && c.mBudget == 1)
    {
      EXPECT_EQ(budget, 1 - static_cast<int32_t>(mSent[0].Size()));
    }
    if (c.mQueuedMessages > MapStream::kBacklogLimit)
    {
      EXPECT_EQ(budget, 0);
    }
    mSent.clear();
  }
}

TEST_F(MapStreamTest, SendingStopsOnceTheStepsWorkIsSpent)
{
  Build(Ipt3(-128, -128, -128), Ipt3(127, 127, 127));
  std::unique_ptr<MapStream> stream = Make();
  stream->SetSendTimeLimit(0.0);
  mInput.mMapFlow = false;
  int32_t budget = 0;
  for (int i = 0; i < 8; ++i)
    Step(*stream, budget);
  mInput.mMapFlow = true;
  for (int i = 0; i < 3; ++i)
  {
    budget = kPlenty;
    Step(*stream, budget, 0.0f);
    EXPECT_EQ(mSent.size(), static_cast<size_t>(i + 1));
  }
  EXPECT_EQ(stream->GetQueueLength(), 512u - 3 * 155);
}

// Several users' streams in one server, each with its own side of the user and its messages.
struct SharedStreamUser
{
  std::unique_ptr<MapStream> mStream;
  std::vector<std::vector<uint8_t>> mMessages;
  float mViewRange = 100.0f;
  int32_t mBudget = 0;
};

TEST_F(MapStreamTest, StreamsSharingAStepsWorkTakeTurnsAndSendWhatTheyWouldAlone)
{
  Build(Ipt3(-128, -128, -128), Ipt3(127, 127, 127));
  // Room for one message per step among three users; each stream's own limit is lifted.
  StreamFrameBudget frame(0.0);
  std::vector<SharedStreamUser> users(4);
  for (SharedStreamUser& user : users)
  {
    user.mStream = std::make_unique<MapStream>(&mTree.mRoot, 6, [&user](PacketData& message) {
      user.mMessages.emplace_back(message.mData.begin(), message.mData.end());
    });
    user.mStream->SetSendTimeLimit(1.0e9);
    // A whole round of sweeps first, so that the queue holds every chunk nearest first and
    // steps without sweeps (dt 0) cannot reorder it.
    mInput.mMapFlow = false;
    for (int i = 0; i < 8; ++i)
      user.mStream->Calc(kStep, mInput, user.mViewRange, user.mBudget);
    ASSERT_EQ(user.mStream->GetQueueLength(), 512u);
  }
  mInput.mMapFlow = true;
  // The last user streams alone, without the shared limit: what every user should receive.
  SharedStreamUser& alone = users[3];
  auto stepAlone = [&] {
    alone.mBudget = kPlenty;
    alone.mStream->Calc(0.0f, mInput, alone.mViewRange, alone.mBudget);
  };
  auto stepShared = [&] {
    frame.RunStep(3, 0.0f, [&](size_t i) {
      users[i].mBudget = kPlenty;
      users[i].mStream->Calc(0.0f, mInput, users[i].mViewRange, users[i].mBudget, &frame);
    });
  };
  stepAlone();
  // Hash records: 155 a message, so four messages each; every user gets one every three steps.
  for (size_t step = 1; step <= 12; ++step)
  {
    stepShared();
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(users[i].mMessages.size(), (step + 2 - i) / 3) << "step " << step << " user " << i;
  }
  EXPECT_EQ(frame.GetCutSteps(), 11u);

  // The client lacks every chunk: each stream queues all of them again, to go in full.
  for (SharedStreamUser& user : users)
  {
    ChunkStreamClient client;
    for (const std::vector<uint8_t>& message : user.mMessages)
      ASSERT_TRUE(client.Receive(PacketData(message.data(), static_cast<uint32_t>(message.size()))));
    ASSERT_EQ(user.mStream->ReceiveCacheAnswer(client.Answer()), 0);
  }
  stepAlone();
  ASSERT_EQ(alone.mStream->GetQueueLength(), 0u);
  for (int step = 0; step < 3 * 30 && users[2].mStream->GetQueueLength() > 0; ++step)
    stepShared();
  for (size_t i = 0; i < 3; ++i)
  {
    EXPECT_EQ(users[i].mStream->GetQueueLength(), 0u);
    EXPECT_TRUE(users[i].mMessages == alone.mMessages) << "user " << i;
  }
  EXPECT_GT(alone.mMessages.size(), 4u + 10u);
}

TEST_F(MapStreamTest, SweepsOfStreamsWhoseTimersRunInStepAreSharedOutOverTheSteps)
{
  // Twelve users whose timers run in step, as when they join together, in 10 ms steps: each
  // timer comes due every third step. Nothing is sent (no byte budget): only sweeps happen.
  constexpr size_t kUsers = 12;
  constexpr float kFrame = 0.01f;
  StreamFrameBudget frame;
  std::vector<SharedStreamUser> users(kUsers);
  for (SharedStreamUser& user : users)
    user.mStream = Make();
  std::vector<int> sweeps(kUsers, 0);
  // One step; returns how many streams swept in it.
  auto step = [&](float dt) {
    size_t swept = 0;
    frame.RunStep(kUsers, dt, [&](size_t i) {
      const int32_t octant = users[i].mStream->GetOctant();
      users[i].mBudget = 0;
      users[i].mStream->Calc(dt, mInput, users[i].mViewRange, users[i].mBudget, &frame);
      if (users[i].mStream->GetOctant() != octant)
      {
        ++swept;
        ++sweeps[i];
      }
    });
    return swept;
  };
  auto expectSpread = [&](const char* when) {
    std::fill(sweeps.begin(), sweeps.end(), 0);
    for (int i = 0; i < 30; ++i)
      EXPECT_LE(step(kFrame), kUsers / 3) << when << ", step " << i;
    // No user waits for long: each sweeps every third step on average, as alone.
    for (size_t user = 0; user < kUsers; ++user)
      EXPECT_GE(sweeps[user], 9) << when << ", user " << user;
  };
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(step(kFrame), 0u);
  expectSpread("after joining together");
  // One long step brings every timer due at once; in a step that long each stream sweeps alone
  // too, and the timers run in step again afterwards.
  EXPECT_EQ(step(0.05f), kUsers);
  expectSpread("after a long step");
}

TEST_F(MapStreamTest, QueueIsNearestFirst)
{
  std::unique_ptr<MapStream> stream = Make();
  mInput.mMapFlow = false;
  mInput.mPosition = Fpt3(37.5f, -11.0f, 20.9f);
  int32_t budget = 0;
  for (int i = 0; i < 8; ++i)
    Step(*stream, budget);
  const std::vector<MapStream::QueueEntry>& queue = stream->GetQueue();
  ASSERT_EQ(queue.size(), 64u);
  for (size_t i = 1; i < queue.size(); ++i)
    EXPECT_LE(queue[i - 1].mDistance, queue[i].mDistance);
  // The nearest chunk is the one around the player, cells 16..31, -16..-1, 0..15.
  EXPECT_EQ(queue[0].mBranch->mCentre, Ipt3(24, -8, 8));
  EXPECT_EQ(queue[0].mDistance, (37 - 48) * (37 - 48) + (-11 + 16) * (-11 + 16) + (20 - 16) * (20 - 16));
}

TEST_F(MapStreamTest, CacheAnswersThatDisagreeAreRefused)
{
  LogCapture log;
  std::unique_ptr<MapStream> stream = Make();
  Run(*stream, 8);
  ASSERT_EQ(stream->GetPendingHashCount(), 64u);

  ChunkCacheHitsPacket tooMany;
  tooMany.mCount = 65;
  tooMany.mBitmap.assign(9, 0);
  EXPECT_EQ(stream->ReceiveCacheAnswer(tooMany), -1);
  ChunkCacheHitsPacket shortBitmap;
  shortBitmap.mCount = 64;
  shortBitmap.mBitmap.assign(7, 0);
  EXPECT_EQ(stream->ReceiveCacheAnswer(shortBitmap), -1);
  EXPECT_EQ(stream->GetPendingHashCount(), 64u);
  EXPECT_EQ(stream->GetQueueLength(), 0u);
  EXPECT_TRUE(log.Contains("Chunk cache answer refused: 65 answers with 9 bitmap bytes for 64 pending chunks"));

  // A partial answer covers the oldest records only.
  ChunkCacheHitsPacket partial;
  partial.mCount = 10;
  partial.mBitmap.assign(2, 0);
  EXPECT_EQ(stream->ReceiveCacheAnswer(partial), 0);
  EXPECT_EQ(stream->GetPendingHashCount(), 54u);
  EXPECT_EQ(stream->GetQueueLength(), 10u);
}

TEST_F(MapStreamTest, ChunkAlreadyQueuedIsNotQueuedTwiceByTheAnswer)
{
  std::unique_ptr<MapStream> stream = Make();
  Run(*stream, 8);
  // The first record changes, so the sweep queues it before the answer comes.
  uint64_t first = mClient.mPending.front();
  ServerVoxelOctTreeBranch* leaf = nullptr;
  std::vector<ServerVoxelOctTreeBranch*> leaves;
  mTree.mRoot.CollectBranchesAtLevel(leaves, Ipt3(-32, -32, -32), Ipt3(31, 31, 31), 1);
  for (ServerVoxelOctTreeBranch* candidate : leaves)
    if (candidate->mChunk->GetHash() == first)
      leaf = candidate;
  ASSERT_NE(leaf, nullptr);
  Change(leaf->mCentre, 42);
  int32_t budget = 0;
  for (int i = 0; i < 8; ++i)
    Step(*stream, budget);
  ASSERT_EQ(stream->GetQueueLength(), 1u);
  ASSERT_EQ(stream->ReceiveCacheAnswer(mClient.Answer()), 0);
  EXPECT_EQ(stream->GetQueueLength(), 64u);
}
} // namespace
