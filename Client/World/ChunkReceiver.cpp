/*
 * Takes compressed chunk messages from the server and puts their voxels into the octree.
 * QueueCubeData only stores the bytes; ProcessCubeData later applies them within a time budget. A
 * message holds full chunks, which are cached and inserted at once, and hashes, which wait in
 * mPendingChunks until ResolveCachedChunks looks them up and answers with a bitmap of hits.
 * Pending hashes are worked off before another message is opened, and SendMapFlow tells the server
 * when the queues grow too long or have shrunk again. A message that can't be read empties the
 * queues and leaves the server.
 */
#include "Client/World/ChunkReceiver.h"

#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Foundation/Compressor.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/Timer.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/World/ChunkCache.h"

#include <ctime>
#include <mutex>
#include <string>

ChunkReceiver* gChunkReceiver = nullptr;

namespace
{
constexpr int32_t kChunkEdge = VoxelChunk::kEdge;
// The least bytes a record takes: mask and digest, then a uniform chunk (origin, width, one
// palette value and the two counts); a hash-only record is mask and digest.
constexpr uint32_t kSmallestFullRecord = 12 + 28;
constexpr uint32_t kHashRecord = 12;

int64_t Now()
{
  return int64_t(std::time(nullptr));
}

std::string Text(Ipt3 cell)
{
  return "(" + std::to_string(cell.mX) + ", " + std::to_string(cell.mY) + ", " + std::to_string(cell.mZ) + ")";
}

// A count field of the message: at least 0 and small enough for the bytes left at `size` each.
bool ReadCount(PacketData& body, uint32_t recordSize, int32_t& count)
{
  count = body.GetInt();
  body.GetUInt(); // byte length of the records, which the counts make redundant
  if (body.IsBad())
    return false;
  // The bound guards the reserve and resize that follow: with 100 bytes left and records of 12, at
  // most 8 are accepted, so a huge count can't claim memory.
  if (count < 0 || uint32_t(count) > body.Remaining() / recordSize)
  {
    body.MarkBad("record count " + std::to_string(count) + " for " + std::to_string(body.Remaining()) + " bytes");
    return false;
  }
  return true;
}
} // namespace

ChunkReceiver::ChunkReceiver(VoxelOctree& tree, ChunkCache& cache, std::shared_mutex& voxelLock)
    : mTree(tree)
    , mCache(cache)
    , mVoxelLock(voxelLock)
{
}

ChunkReceiver::~ChunkReceiver() = default;

void ChunkReceiver::QueueCubeData(PacketData& message)
{
  const uint32_t count = message.Remaining();
  const uint8_t* bytes = message.mData.data() + message.mPosition;
  message.mPosition += count;
  if (mCubeQueue.size() >= kMaxQueuedMessages || mQueuedBytes + count > kMaxQueuedBytes)
  {
    Refuse(std::to_string(mCubeQueue.size()) + " messages of " + std::to_string(mQueuedBytes) +
           " bytes wait already, the server does not pause");
    return;
  }
  mCubeQueue.emplace_back(bytes, count);
  mQueuedBytes += count;
}

void ChunkReceiver::ProcessCubeData(size_t meshingQueueLength)
{
  Timer timer;
  for (;;)
  {
    // Once hashes are pending or the queue is empty, one lookup pass ends the loop, on the same
    // timer as the messages applied before it.
    if (!mPendingChunks.empty() || mCubeQueue.empty())
    {
      ResolveCachedChunks(timer);
      break;
    }
    if (timer.GetElapsed(false) > mFrameBudget)
      break;
    PacketData entry = std::move(mCubeQueue.front());
    mCubeQueue.pop_front();
    mQueuedBytes -= entry.Size();
    if (ApplyCubeData(entry) < 0)
      return;
  }
  SendMapFlow(meshingQueueLength);
}

int ChunkReceiver::ApplyCubeData(const PacketData& entry)
{
  PacketData body;
  const int inflated = ZlibInflate(entry.mData.data(), entry.Size(), body.mData, kMaxInflatedBytes);
  if (inflated < 0)
  {
    Refuse("it does not inflate (zlib " + std::to_string(inflated) + ")");
    return -1;
  }
  mFull.clear();
  mHashes.clear();
  if (!ReadMessage(body, mFull, mHashes))
  {
    // Nothing has reached the tree yet, so the records read so far are still owned here.
    for (FullChunk& chunk : mFull)
      VoxelChunkData::Destroy(chunk.mRecord);
    Refuse("its records are damaged");
    return -1;
  }
  // Inflating and reading ran without the lock; only the work on cache and tree holds it.
  std::unique_lock lock(mVoxelLock);
  const int64_t now = Now();
  for (FullChunk& chunk : mFull)
  {
    // A chunk that does not match its digest is refused by the cache (logged) and still shown.
    mCache.StoreChunk(chunk.mHash, chunk.mRecord->mVoxels, now);
    Insert(chunk.mRecord);
  }
  mPendingChunks.insert(mPendingChunks.end(), mHashes.begin(), mHashes.end());
  return 0;
}

bool ChunkReceiver::ReadMessage(PacketData& body, std::vector<FullChunk>& full, std::vector<PendingChunk>& hashes)
{
  int32_t fullCount = 0;
  if (!ReadCount(body, kSmallestFullRecord, fullCount))
    return false;
  full.reserve(size_t(fullCount));
  for (int32_t i = 0; i < fullCount; ++i)
  {
    const uint32_t mask = body.GetUInt();
    const uint64_t hash = body.GetUInt64();
    if (body.IsBad())
      return false;
    VoxelChunkData* record = VoxelChunkData::Create();
    // Listed before its voxels are read, so that the caller can destroy it when the read fails.
    full.push_back({record, hash});
    record->mNeighbourMask = mask;
    if (record->mVoxels.Read(body) < 0)
      return false;
    if (!IsChunkOrigin(record->mVoxels.mOrigin))
    {
      LOG_WARNING("Chunk at " + Text(record->mVoxels.mOrigin) + " lies outside the world's chunk grid");
      return false;
    }
  }
  int32_t hashCount = 0;
  if (!ReadCount(body, kHashRecord, hashCount))
    return false;
  hashes.resize(size_t(hashCount));
  for (PendingChunk& pending : hashes)
  {
    pending.mNeighbourMask = body.GetUInt();
    pending.mHash = body.GetUInt64();
  }
  return !body.IsBad();
}

bool ChunkReceiver::IsChunkOrigin(Ipt3 origin) const
{
  auto onGrid = [this](int32_t c) {
    // The remainder of a negative multiple is 0 too. With an edge of 16 and a half extent of 64,
    // -64 and 48 pass, while 64 lies outside and -60 is off the grid.
    return c % kChunkEdge == 0 && c >= -mTree.mHalfExtent && c <= mTree.mHalfExtent - kChunkEdge;
  };
  return onGrid(origin.mX) && onGrid(origin.mY) && onGrid(origin.mZ);
}

void ChunkReceiver::Insert(VoxelChunkData* record)
{
  // A copy, because the record may be destroyed before the dirty marking below. When SetChunkData
  // returns true the record is left to this method to destroy; otherwise the tree keeps it.
  // Callers hold mVoxelLock.
  const Ipt3 origin = record->mVoxels.mOrigin;
  record->mPosition = origin + Ipt3(8, 8, 8);
  if (mTree.SetChunkData(record))
    VoxelChunkData::Destroy(record);
  // The box reaches past the chunk on every side, so adjoining branches are marked too.
  mTree.MarkDirty(origin - Ipt3(1, 1, 1), origin + Ipt3(kChunkEdge + 1, kChunkEdge + 1, kChunkEdge + 1),
    VoxelOcttreeBranch::kRegionLevel);
}

void ChunkReceiver::ResolveCachedChunks(Timer& timer)
{
  std::unique_lock lock(mVoxelLock);
  ChunkCacheHitsPacket answer;
  const int64_t now = Now();
  VoxelChunkData* record = nullptr;
  while (answer.mCount < mPendingChunks.size())
  {
    // Bit i answers pending chunk i, set for a hit and clear for a miss. A new byte starts every 8
    // chunks, so chunk 9 is bit 1 of byte 1.
    const uint32_t i = answer.mCount++;
    if (i % 8 == 0)
      answer.mBitmap.push_back(0);
    const PendingChunk& pending = mPendingChunks[i];
    if (!record)
      record = VoxelChunkData::Create();
    if (!mCache.FetchChunk(pending.mHash, record->mVoxels, now))
      continue;
    if (!IsChunkOrigin(record->mVoxels.mOrigin))
    {
      // Only a damaged cache file holds such a chunk: the server sends it again.
      LOG_WARNING("Cached chunk at " + Text(record->mVoxels.mOrigin) + " lies outside the world; asking for it again");
      continue;
    }
    answer.mBitmap[i / 8] |= uint8_t(1u << (i % 8));
    record->mNeighbourMask = pending.mNeighbourMask;
    Insert(record);
    record = nullptr;
    // The time is checked only after an insert, so a pass settles at least one pending chunk. The
    // rest stay queued for the next answer, which counts from bit 0 again.
    if (timer.GetElapsed(false) > mFrameBudget)
      break;
  }
  VoxelChunkData::Destroy(record);
  mPendingChunks.erase(mPendingChunks.begin(), mPendingChunks.begin() + answer.mCount);
  if (answer.mCount > 0 && mSend.IsSet() == 0)
    mSend(Encode(answer));
}

void ChunkReceiver::Reset()
{
  mCubeQueue.clear();
  mQueuedBytes = 0;
  mPendingChunks.clear();
  // Matches a server that has not been told to pause, so short queues after a reset cause no flow
  // message.
  mMapFlowReady = true;
}

void ChunkReceiver::Refuse(const std::string& reason)
{
  LOG_ERROR("Chunk message refused: " + reason + "; leaving the game server");
  Reset();
  if (mLeaveServer.IsSet() == 0)
    mLeaveServer();
}

void ChunkReceiver::SendMapFlow(size_t meshingQueueLength)
{
  const bool ready = mCubeQueue.size() < kPauseQueueLength && meshingQueueLength < kPauseMeshingLength;
  if (ready == mMapFlowReady)
    return;
  mMapFlowReady = ready;
  if (mSend.IsSet() == 0)
    mSend(EncodeMapFlow(ready));
}
