/*
 * Drives the chunk receiver with hand-built server messages and checks the voxel tree, the digest
 * cache and the messages it sends back. A body is assembled, deflated and then either queued and
 * worked off by ProcessCubeData, one call per frame, or handed straight to ApplyCubeData. Full
 * records are written to the tree and the cache. Hash records wait as pending until a frame looks
 * them up in the cache and answers with a bitmap. Two bound callbacks record what is sent and how
 * often the server is left, so the tests can compare exact bytes and counts.
 */
#include "Client/World/ChunkReceiver.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Foundation/Compressor.h"
#include "Shared/Foundation/Timer.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/World/ChunkCache.h"
#include "Support/ChunkFill.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t kMask = 0x2000;

VoxelChunk MakeChunk(Ipt3 origin, uint32_t seed)
{
  VoxelChunk chunk;
  chunk.mOrigin = origin;
  // Values run from 5 to 8, so no cell is 0. Seeds that differ by 1 to 3 change every cell, while
  // seeds 4 apart give the same cells again.
  FillChunkCells(chunk, [seed](Ipt3 cell) { return 5 + (uint32_t(cell.mX + cell.mY * 3 + cell.mZ) + seed) % 4; });
  return chunk;
}

// The inflated body of a chunk message, as the server lays it out.
struct MessageBody
{
  // Full and hash records are gathered apart because the body holds all full records before all
  // hash records, whatever order a test adds them in. The counts are plain fields so that a test
  // can make them disagree with the data.
  PacketData mFull;
  PacketData mHashes;
  int32_t mFullCount = 0;
  int32_t mHashCount = 0;

  void AddFull(VoxelChunk& chunk, uint32_t mask = kMask) { AddFull(chunk, chunk.GetHash(), mask); }
  void AddFull(VoxelChunk& chunk, uint64_t digest, uint32_t mask)
  {
    ++mFullCount;
    mFull.AddUInt(mask);
    mFull.AddUInt64(digest);
    chunk.Write(mFull);
  }
  void AddHash(uint64_t digest, uint32_t mask = kMask)
  {
    ++mHashCount;
    mHashes.AddUInt(mask);
    mHashes.AddUInt64(digest);
  }
  // Each group is a count followed by a blob that carries its own length, so an empty group is a
  // zero count and a zero length.
  PacketData Bytes() const
  {
    PacketData body;
    body.AddInt(mFullCount);
    body.AddBlob(mFull.mData.data(), mFull.Size());
    body.AddInt(mHashCount);
    body.AddBlob(mHashes.mData.data(), mHashes.Size());
    return body;
  }
};

// A queued message: the zlib stream of the body (what follows the id byte).
PacketData Compress(const PacketData& body)
{
  PacketData message;
  ZlibDeflate(body.mData.data(), body.Size(), message.mData, 5);
  return message;
}

class ChunkReceiverTest : public testing::Test
{
protected:
  ChunkReceiverTest()
  {
    // Both callbacks must be bound before a message is processed, since the tests observe the
    // receiver through them.
    mReceiver.mSend = decltype(mReceiver.mSend)::Bind<&ChunkReceiverTest::Sent>(this);
    mReceiver.mLeaveServer = decltype(mReceiver.mLeaveServer)::Bind<&ChunkReceiverTest::Left>(this);
    // Every frame has time for all its work, however busy the machine.
    mReceiver.mFrameBudget = 1000.0f;
  }

  void Sent(PacketData message) { mSent.push_back(std::vector<uint8_t>(message.mData.begin(), message.mData.end())); }
  void Left() { ++mLeft; }

  void Queue(const PacketData& body)
  {
    PacketData message = Compress(body);
    mReceiver.QueueCubeData(message);
  }

  uint32_t VoxelAt(Ipt3 cell) { return mTree.GetMaterialAt(cell); }

  LogCapture mLog;
  // Members are built in this order and destroyed in reverse: the log's folder must exist before
  // the cache file in it, and the receiver comes after the tree, cache and lock it is built from.
  std::unique_ptr<ChunkCache> mCache = std::make_unique<ChunkCache>(mLog.Folder().File("ChunkCache.dat"));
  VoxelOctree mTree{nullptr};
  std::shared_mutex mLock;
  ChunkReceiver mReceiver{mTree, *mCache, mLock};
  std::vector<std::vector<uint8_t>> mSent;
  int mLeft = 0;
};
} // namespace

TEST_F(ChunkReceiverTest, FullRecordsGoIntoTheTreeAndTheCache)
{
  VoxelChunk a = MakeChunk(Ipt3(0, 0, 0), 0);
  // The z origin 8176 is the last one on the chunk grid below 8192, so this chunk also covers the
  // top edge. World cell (-13, 36, 8190) is its local cell (3, 4, 14).
  VoxelChunk b = MakeChunk(Ipt3(-16, 32, 8176), 1);
  MessageBody body;
  body.AddFull(a, 0x7FFFFFF);
  body.AddFull(b);
  Queue(body.Bytes());
  mReceiver.ProcessCubeData(0);

  EXPECT_EQ(mReceiver.QueueLength(), 0u);
  // Full records need no answer; only hash records are replied to.
  EXPECT_TRUE(mSent.empty());
  EXPECT_EQ(VoxelAt(Ipt3(3, 4, 5)), a.Get(3, 4, 5));
  EXPECT_EQ(VoxelAt(Ipt3(-13, 36, 8190)), b.Get(3, 4, 14));
  const VoxelOcttreeBranch* leaf = mTree.FindLeaf(Ipt3(0, 0, 0));
  ASSERT_TRUE(leaf && leaf->mData);
  EXPECT_EQ(leaf->mData->mNeighbourMask, 0x7FFFFFFu);
  // The leaf stores the chunk's centre, not its origin: 0 + 8 on each axis.
  EXPECT_EQ(leaf->mData->mPosition, Ipt3(8, 8, 8));
  EXPECT_EQ(mCache->Count(), 2u);
  EXPECT_NE(mCache->Find(a.GetHash()), nullptr);
  // The chunk and its one-cell border are to be meshed again: regions on both sides of 0.
  std::vector<VoxelOcttreeBranch*> regions;
  mTree.CollectLevel(regions, 2);
  for (VoxelOcttreeBranch* region : regions)
    EXPECT_TRUE(region->mDirty);
}

// Seeds 0, 4 and 8 give the same cells, so chunks 0, 4 and 8 differ only in origin. Expecting a
// miss for chunk 4 therefore also requires the digest to depend on the origin.
TEST_F(ChunkReceiverTest, NinePendingWithTwoCachedAnswerInOneBitmap)
{
  std::vector<VoxelChunk> chunks;
  for (int i = 0; i < 9; ++i)
    chunks.push_back(MakeChunk(Ipt3(16 * i, 0, 0), uint32_t(i)));
  for (int i : {0, 8})
    ASSERT_EQ(mCache->StoreChunk(chunks[i].GetHash(), chunks[i], 100), 0);
  MessageBody body;
  for (VoxelChunk& chunk : chunks)
    body.AddHash(chunk.GetHash(), 0x100 + uint32_t(chunk.mOrigin.mX));
  Queue(body.Bytes());
  mReceiver.ProcessCubeData(0);

  ASSERT_EQ(mSent.size(), 1u);
  // After the two leading bytes come the record count 9 and the bitmap length 2, both
  // little-endian, then one bit per record in message order, lowest bit first. Record 0 is bit 0
  // of the first byte and record 8 is bit 0 of the second.
  EXPECT_EQ(mSent[0], (std::vector<uint8_t>{17, 1, 9, 0, 0, 0, 2, 0, 0, 0, 0x01, 0x01}));
  EXPECT_TRUE(mReceiver.Pending().empty());
  EXPECT_EQ(VoxelAt(Ipt3(130, 2, 3)), chunks[8].Get(2, 2, 3));
  ASSERT_NE(mTree.FindLeaf(Ipt3(130, 2, 3)), nullptr);
  // A hit takes its neighbour mask from the hash record, not from the cache: 0x100 + 16 * 8 =
  // 0x180.
  EXPECT_EQ(mTree.FindLeaf(Ipt3(130, 2, 3))->mData->mNeighbourMask, 0x180u);
  // Cell x 20 belongs to chunk 1, a miss, so nothing may be put into the tree for it.
  EXPECT_EQ(mTree.FindLeaf(Ipt3(20, 2, 3)), nullptr);
  // Found entries are stamped with the time of use.
  EXPECT_GT(mCache->Find(chunks[0].GetHash())->mTimeStamp, 100);
}

TEST_F(ChunkReceiverTest, SpentBudgetEndsTheFrameAfterACacheHit)
{
  MessageBody body;
  std::vector<VoxelChunk> chunks;
  for (int i = 0; i < 3; ++i)
  {
    chunks.push_back(MakeChunk(Ipt3(16 * i, 0, 0), uint32_t(i)));
    ASSERT_EQ(mCache->StoreChunk(chunks.back().GetHash(), chunks.back(), 100), 0);
    body.AddHash(chunks.back().GetHash());
  }
  body.AddHash(12345); // a miss
  // Applying directly makes all four records pending before the first frame, so the frames below
  // only do cache look-ups.
  ASSERT_EQ(mReceiver.ApplyCubeData(Compress(body.Bytes())), 0);
  // Even with no time at all a frame must finish one look-up, or the pending list would never
  // shrink.
  mReceiver.mFrameBudget = 0.0f;
  for (int frame = 0; frame < 4; ++frame)
    mReceiver.ProcessCubeData(0);
  // One hit a frame, each answered at once; the miss after the last hit waits for a frame.
  const std::vector<std::vector<uint8_t>> expected = {{17, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0x01},
    {17, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0x01}, {17, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0x01},
    {17, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0x00}};
  EXPECT_EQ(mSent, expected);
  EXPECT_TRUE(mReceiver.Pending().empty());
}

TEST_F(ChunkReceiverTest, EmptyMessageTakesAndReleasesTheLock)
{
  MessageBody empty;
  PacketData message = Compress(empty.Bytes());
  std::shared_lock reader(mLock);
  // The apply needs its own thread: it waits for the exclusive lock while this thread holds a
  // shared one, and a thread may not lock a shared_mutex it already holds. The timeout shows that
  // it is waiting.
  auto applied = std::async(std::launch::async, [&] { return mReceiver.ApplyCubeData(message); });
  EXPECT_EQ(applied.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // The reader must let go before get(), or the two threads would wait for each other for ever.
  reader.unlock();
  EXPECT_EQ(applied.get(), 0);
  EXPECT_TRUE(mLock.try_lock());
  mLock.unlock();
  EXPECT_TRUE(mReceiver.Pending().empty());
  EXPECT_EQ(mTree.mChildren[0], nullptr);
}

TEST_F(ChunkReceiverTest, TenQueuedMessagesPauseTheStreamAndNineResumeItOnce)
{
  // Each message leaves a pending record, so each frame applies one message.
  MessageBody oneHash;
  oneHash.AddHash(1);
  for (int i = 0; i < 11; ++i)
    Queue(oneHash.Bytes());
  // Picks the flow messages, which start with 7, out of everything sent, because cache answers are
  // mixed in between. The last byte is 0 for pause and 1 for resume.
  auto flow = [this] {
    std::vector<std::vector<uint8_t>> messages;
    for (const std::vector<uint8_t>& message : mSent)
      if (message[0] == 7)
        messages.push_back(message);
    return messages;
  };
  mReceiver.ProcessCubeData(0);
  EXPECT_EQ(mReceiver.QueueLength(), 10u);
  EXPECT_EQ(flow(), (std::vector<std::vector<uint8_t>>{{7, 3, 0}}));
  mReceiver.ProcessCubeData(0);
  mReceiver.ProcessCubeData(0);
  // The queue went from 10 to 8 over these two frames, yet only one resume is sent: a flow message
  // goes out on a change of state, not every frame.
  EXPECT_EQ(mReceiver.QueueLength(), 8u);
  EXPECT_EQ(flow(), (std::vector<std::vector<uint8_t>>{{7, 3, 0}, {7, 3, 1}}));
  EXPECT_EQ(mSent.size(), 5u); // and three cache answers

  // A long meshing queue pauses it as well.
  mReceiver.ProcessCubeData(ChunkReceiver::kPauseMeshingLength);
  // The message queue is already short enough to have resumed, so this pause can only come from
  // the meshing length passed in.
  EXPECT_EQ(flow().back(), (std::vector<uint8_t>{7, 3, 0}));
}

TEST_F(ChunkReceiverTest, KnownDigestKeepsTheCachedEntryAndStillUpdatesTheWorld)
{
  VoxelChunk chunk = MakeChunk(Ipt3(0, 0, 0), 3);
  ASSERT_EQ(mCache->StoreChunk(chunk.GetHash(), chunk, 42), 0);
  MessageBody body;
  body.AddFull(chunk);
  Queue(body.Bytes());
  mReceiver.ProcessCubeData(0);
  // A full record whose digest is already cached neither rewrites nor restamps the entry, unlike a
  // hash record that hits.
  EXPECT_EQ(mCache->Find(chunk.GetHash())->mTimeStamp, 42);
  EXPECT_EQ(VoxelAt(Ipt3(1, 2, 3)), chunk.Get(1, 2, 3));
}

TEST_F(ChunkReceiverTest, ChunkArrivingAgainReplacesTheVoxels)
{
  VoxelChunk first = MakeChunk(Ipt3(16, 16, 16), 0);
  VoxelChunk second = MakeChunk(Ipt3(16, 16, 16), 2);
  MessageBody one;
  one.AddFull(first);
  MessageBody two;
  two.AddFull(second);
  Queue(one.Bytes());
  Queue(two.Bytes());
  // One frame applies both messages, in queue order, because full records leave nothing pending.
  mReceiver.ProcessCubeData(0);
  EXPECT_EQ(VoxelAt(Ipt3(17, 17, 17)), second.Get(1, 1, 1));
  // Guards the check above, which would prove nothing if both chunks held the same value here:
  // seed 0 gives 5 + 5 % 4 = 6 and seed 2 gives 5 + 7 % 4 = 8.
  EXPECT_NE(first.Get(1, 1, 1), second.Get(1, 1, 1));
}

TEST_F(ChunkReceiverTest, RecordThatDoesNotMatchItsDigestIsShownButNotCached)
{
  VoxelChunk chunk = MakeChunk(Ipt3(0, 0, 0), 1);
  MessageBody body;
  // One flipped bit makes the digest wrong while the voxels stay valid. Caching them under that
  // digest would later answer a hash record with the wrong chunk.
  body.AddFull(chunk, chunk.GetHash() ^ 1, kMask);
  Queue(body.Bytes());
  mReceiver.ProcessCubeData(0);
  EXPECT_EQ(VoxelAt(Ipt3(2, 2, 2)), chunk.Get(2, 2, 2));
  EXPECT_EQ(mCache->Count(), 0u);
  EXPECT_EQ(mLeft, 0);
}

TEST_F(ChunkReceiverTest, DamagedMessagesAreRefusedWholeAndLeaveTheServer)
{
  struct Case
  {
    const char* name;
    PacketData message; // the queued bytes
  };
  VoxelChunk good = MakeChunk(Ipt3(0, 0, 0), 0);
  // Puts a valid record ahead of the damaged one. If records were applied as they are parsed, the
  // good chunk would already be in the tree when the message is refused.
  auto withGoodFirst = [&](auto&& addBad) {
    MessageBody body;
    body.AddFull(good);
    addBad(body);
    return Compress(body.Bytes());
  };
  auto raw = [](auto&& write) {
    PacketData body;
    write(body);
    return Compress(body);
  };
  std::vector<Case> cases;
  cases.push_back({"not zlib", PacketData("\x01\x02\x03\x04", 4)});
  cases.push_back({"empty", PacketData()});
  // The last 8 bytes are the zero hash count and the empty blob's length, so cutting 10 also takes
  // 2 bytes of the record itself.
  cases.push_back({"cut record", [&] {
                     MessageBody one;
                     one.AddFull(good);
                     PacketData whole = one.Bytes();
                     return Compress(PacketData(whole.mData.data(), whole.Size() - 10));
                   }()});
  // The data length fits the width, 4096 cells * 13 bits / 32 = 1664 = 128 * 13 words, so only the
  // width itself can be the reason to refuse.
  cases.push_back({"width 13", withGoodFirst([](MessageBody& body) {
                     ++body.mFullCount;
                     body.mFull.AddUInt(kMask);
                     body.mFull.AddUInt64(1);
                     for (int32_t field : {16, 0, 0, 13, 1, 5, 128 * 13})
                       body.mFull.AddInt(field);
                     for (int i = 0; i < 128 * 13; ++i)
                       body.mFull.AddUInt(0);
                   })});
  cases.push_back({"huge full count", raw([](PacketData& body) {
                     body.AddInt(1000000000);
                     body.AddUInt(0);
                   })});
  cases.push_back({"negative hash count", raw([](PacketData& body) {
                     body.AddInt(0);
                     body.AddUInt(0);
                     body.AddInt(-1);
                     body.AddUInt(0);
                   })});
  // The count is raised after one hash was added, so it promises a second record that the blob
  // does not hold.
  cases.push_back({"hash count past the end", withGoodFirst([](MessageBody& body) {
                     body.AddHash(7);
                     body.mHashCount = 2;
                   })});
  cases.push_back({"outside the world", withGoodFirst([](MessageBody& body) {
                     VoxelChunk far = MakeChunk(Ipt3(8192, 0, 0), 0);
                     body.AddFull(far);
                   })});
  cases.push_back({"off the chunk grid", withGoodFirst([](MessageBody& body) {
                     VoxelChunk off = MakeChunk(Ipt3(8, 0, 0), 0);
                     body.AddFull(off);
                   })});
  // All cases share one tree and cache, so anything a refused message left behind would show here;
  // only the leave count starts afresh.
  for (Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    mLeft = 0;
    EXPECT_EQ(mReceiver.ApplyCubeData(c.message), -1);
    EXPECT_EQ(mLeft, 1);
    EXPECT_EQ(mTree.FindLeaf(Ipt3(1, 1, 1)), nullptr);
    EXPECT_EQ(mCache->Count(), 0u);
  }
  EXPECT_EQ(mLog.Count("Chunk message refused"), cases.size());
}

TEST_F(ChunkReceiverTest, RefusedMessageDropsWhatWasQueuedAfterIt)
{
  MessageBody pending;
  pending.AddHash(99);
  ASSERT_EQ(mReceiver.ApplyCubeData(Compress(pending.Bytes())), 0);
  PacketData bad("\x01\x02", 2);
  mReceiver.QueueCubeData(bad);
  VoxelChunk chunk = MakeChunk(Ipt3(0, 0, 0), 0);
  MessageBody good;
  good.AddFull(chunk);
  for (int i = 0; i < 10; ++i)
    Queue(good.Bytes());
  // The pending record is answered first (a miss) and the long queue pauses the stream; then the
  // damaged message ends it.
  mReceiver.ProcessCubeData(0);
  ASSERT_EQ(mSent.size(), 2u);
  EXPECT_EQ(mSent[0][0], 17);
  mReceiver.ProcessCubeData(0);
  EXPECT_EQ(mLeft, 1);
  EXPECT_EQ(mReceiver.QueueLength(), 0u);
  EXPECT_TRUE(mReceiver.Pending().empty());
  EXPECT_EQ(mTree.FindLeaf(Ipt3(1, 1, 1)), nullptr);
  // Emptying the queue must not send a resume to a server that is being left.
  EXPECT_EQ(mSent.size(), 2u);
}

// A server that ignores the pause cannot make the client hold without bound: past the cap the
// queue goes and the server is left, as after a refused message.
TEST_F(ChunkReceiverTest, ServerThatNeverPausesIsLeftAtTheQueueCap)
{
  VoxelChunk chunk = MakeChunk(Ipt3(0, 0, 0), 0);
  MessageBody body;
  body.AddFull(chunk);
  for (size_t i = 0; i < ChunkReceiver::kMaxQueuedMessages; ++i)
    Queue(body.Bytes());
  EXPECT_EQ(mReceiver.QueueLength(), ChunkReceiver::kMaxQueuedMessages);
  EXPECT_EQ(mLeft, 0);
  // The cap itself is still allowed; only the message after it drops the queue and leaves.
  Queue(body.Bytes());
  EXPECT_EQ(mLeft, 1);
  EXPECT_EQ(mReceiver.QueueLength(), 0u);
  EXPECT_TRUE(mLog.Contains("Chunk message refused: 256 messages of "));

  // The byte cap holds as well: a few huge messages are enough.
  std::vector<uint8_t> big(ChunkReceiver::kMaxQueuedBytes / 3 + 1, 0x55);
  // Each message is just over a third of the cap, so the third one passes it. The filler is no
  // valid stream, which doesn't matter because no frame runs to inflate it.
  for (int i = 0; i < 3; ++i)
  {
    PacketData message(big.data(), uint32_t(big.size()));
    mReceiver.QueueCubeData(message);
    // The caller's message is emptied even when it is the one that goes over the cap.
    EXPECT_EQ(message.Remaining(), 0u);
  }
  EXPECT_EQ(mLeft, 2);
  EXPECT_EQ(mReceiver.QueueLength(), 0u);
  // A fresh stream queues again.
  Queue(body.Bytes());
  EXPECT_EQ(mReceiver.QueueLength(), 1u);
}
