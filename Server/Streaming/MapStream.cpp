/*
 * Streams voxel chunks to one user, nearest first. Calc runs each step: when due, Sweep collects
 * the chunks of one octant around the player and re-sorts the queue, then SendQueued packs entries
 * into messages within the byte and time limits. A chunk goes out first as a hash only;
 * ReceiveCacheAnswer queues those the client lacks again, and the second time they are written in
 * full. The list of pending hashes must therefore stay in sending order.
 */
#include "Server/Streaming/MapStream.h"

#include "Server/Engine/GameClock.h"
#include "Server/Streaming/ChunkMessageCache.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/UserMessages.h"
#include "Server/Streaming/StreamFrameBudget.h"
#include "Server/Voxels/ServerVoxelOctTreeBranch.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/VoxelChunk.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace
{
// A cell is two world units wide, so world position 10 lies in cell 5.
int32_t Cell(float value)
{
  return TruncateCoordinate(value * 0.5f);
}

// Squared distance in world units from the player to a branch centre (cells), held at the
// int32 maximum instead of wrapping.
int32_t SquaredDistance(Fpt3 position, Ipt3 centre)
{
  // Centres are doubled from cells to world units. The sum needs 64 bits: 50000 units along one
  // axis already square to 2500000000, above the int32 maximum.
  int64_t dx = int64_t(TruncateCoordinate(position.mX)) - 2 * int64_t(centre.mX);
  int64_t dy = int64_t(TruncateCoordinate(position.mY)) - 2 * int64_t(centre.mY);
  int64_t dz = int64_t(TruncateCoordinate(position.mZ)) - 2 * int64_t(centre.mZ);
  int64_t sum = dx * dx + dy * dy + dz * dz;
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// The buffers of the message being built. Streams build their messages one at a time on the
// engine thread, so all of them share one set, kept with its room between messages, rather than
// every user holding its own.
struct MessageBuffers
{
  MessageBuffers()
  {
    mFullRecords.mData.reserve(2 * MapStream::kMessageBytes);
    mHashRecords.mData.reserve(4096);
    mBody.mData.reserve(2 * MapStream::kMessageBytes);
    mMessage.mData.reserve(MapStream::kMessageBytes);
  }
  PacketData mFullRecords;
  PacketData mHashRecords;
  PacketData mBody;
  PacketData mMessage;
};

MessageBuffers& Buffers()
{
  thread_local MessageBuffers buffers;
  return buffers;
}

// Users near one another are sent the same changed chunks: their streams share what they compressed.
ChunkMessageCache& CompressedBodies()
{
  thread_local ChunkMessageCache cache;
  return cache;
}

// Empties a buffer for the next message and keeps its room.
void Restart(PacketData& buffer)
{
  buffer.mData.clear();
  buffer.mPosition = 0;
}
} // namespace

MapStream::MapStream(ServerVoxelOctTreeBranch* worldRoot, int compressionLevel, Sender send)
    : mChunkRoot(worldRoot)
    , mCompressionLevel(compressionLevel)
    , mSend(std::move(send))
{
  // zlib knows -1 (its default) and 0 to 9; anything else would fail every chunk message.
  if (mCompressionLevel < -1 || mCompressionLevel > 9)
  {
    LOG_WARNING("Network Compression Level " + std::to_string(compressionLevel) +
                " is not between 0 and 9; chunk messages use zlib's default");
    mCompressionLevel = -1;
  }
}

// NaN and both infinities become 0 rather than the limit, so a range that is not a number shows
// nothing.
float MapStream::LimitViewRange(float range)
{
  return std::isfinite(range) ? std::clamp(range, 0.0f, kViewRangeLimit) : 0.0f;
}

int MapStream::Calc(float dt, const StepInput& input, float& viewRange, int32_t& byteBudget, StreamFrameBudget* frame)
{
  mStreamTimer += dt;
  float maxViewRange = LimitViewRange(input.mMaxViewRange);
  int result = 0;
  // While the range differs from its maximum, an empty queue brings the next sweep at once;
  // otherwise the timer does. A sweep the frame refuses leaves the timer running, so a timed one
  // stays due on the next step.
  const bool sweepDue = (viewRange != maxViewRange && mChunkQueue.empty()) || mStreamTimer > kSweepInterval;
  if (sweepDue && (frame == nullptr || frame->TakeSweep()))
    result = Sweep(input, maxViewRange, viewRange);
  // Only a positive budget is cleared. A negative one is debt from a message larger than what was
  // left, and it has to survive: 1000 bytes left and a 1500-byte message give -500.
  if (byteBudget > 0 && (input.mQueuedMessages > kBacklogLimit || !input.mMapFlow))
    byteBudget = 0;
  SendQueued(byteBudget, frame);
  return result;
}

// Covers one octant per call, so eight calls make a round. The round's end, at octant 0, is where
// the view range may grow; the call after it reports the object update.
int MapStream::Sweep(const StepInput& input, float maxViewRange, float& viewRange)
{
  Fpt3 position = input.mPosition;
  int result = mOctant == 0 ? eObjectUpdateDue : 0;
  Ipt3 centre(Cell(position.mX), Cell(position.mY), Cell(position.mZ));
  mOctant = mOctant + 1 > 7 ? 0 : mOctant + 1;
  int32_t half = static_cast<int32_t>(std::trunc(LimitViewRange(viewRange) * 0.5f));
  // Each bit of the octant picks the side on one axis: octant 5 has bits 1 and 4, giving +x, -y,
  // +z. A view range of 100 units puts the corner 50 cells away.
  Ipt3 corner(centre.mX + ((mOctant & 1) ? half : -half), centre.mY + ((mOctant & 2) ? half : -half),
              centre.mZ + ((mOctant & 4) ? half : -half));
  mCollected.clear();
  mChunkRoot.CollectChunks(mCollected, corner, centre, kChunkLevel);
  for (UserOctTreeBranch* branch : mCollected)
    mChunkQueue.push_back(QueueEntry{branch, 0});
  // Entries left from earlier sweeps are measured again too, since the player may have moved.
  for (QueueEntry& entry : mChunkQueue)
    entry.mDistance = SquaredDistance(position, entry.mBranch->mCentre);

  // Growth waits for a short queue and a client taking map data, so the range does not run ahead
  // of what can be delivered.
  if (mChunkQueue.size() < kGrowthQueueLimit && mOctant == 0 && input.mMapFlow)
    viewRange += viewRange < kFastGrowthBelow ? kFastGrowth : kSlowGrowth;
  // Written as a negation so that a NaN range, which fails every comparison, is also replaced by
  // the maximum.
  if (!(viewRange <= maxViewRange))
    viewRange = maxViewRange;
  if (mOctant == 0)
    result |= eViewRangeDue;
  mStreamTimer = 0.0f;
  std::sort(mChunkQueue.begin(), mChunkQueue.end(),
            [](const QueueEntry& a, const QueueEntry& b) { return a.mDistance < b.mDistance; });
  return result;
}

void MapStream::SendQueued(int32_t& byteBudget, StreamFrameBudget* frame)
{
  using Clock = std::chrono::steady_clock;
  Clock::duration work{};
  size_t next = 0;
  // The limits are tested between messages, so the last one may overshoot the budget or the time.
  while (byteBudget > 0 && next < mChunkQueue.size() &&
         std::chrono::duration<double>(work).count() <= mSendSeconds)
  {
    if (frame != nullptr && !frame->HasRoom())
    {
      frame->NoteCut();
      break;
    }
    Clock::time_point start = Clock::now();
    next = BuildVoxelChunksPacket(next);
    PacketData& message = Buffers().mMessage;
    if (message.Size() != 0)
    {
      byteBudget -= static_cast<int32_t>(message.Size());
      // The sender gets the shared buffer, which the next packet clears, so it must not hold on to
      // a reference.
      mSend(message);
    }
    Clock::duration spent = Clock::now() - start;
    work += spent;
    if (frame != nullptr)
      frame->Spend(spent);
  }
  // The sent entries form the front of the queue and are removed in one erase after the loop.
  mChunkQueue.erase(mChunkQueue.begin(), mChunkQueue.begin() + static_cast<std::ptrdiff_t>(next));
}

// Packs entries from index `next` on and returns the index after the last one taken. It needs at
// least one entry there and always consumes one, so SendQueued advances even when the message
// stays empty.
size_t MapStream::BuildVoxelChunksPacket(size_t next)
{
  MessageBuffers& buffers = Buffers();
  PacketData& full = buffers.mFullRecords;
  PacketData& hashes = buffers.mHashRecords;
  PacketData& message = buffers.mMessage;
  Restart(full);
  Restart(hashes);
  Restart(message);
  int32_t fullCount = 0;
  int32_t hashCount = 0;
  int32_t estimate = 0;
  do
  {
    UserOctTreeBranch* branch = mChunkQueue[next++].mBranch;
    branch->MarkSent(gGameClock, kChunkLevel);
    // Cleared as the entry leaves the queue, so that a cache miss can queue the branch again.
    branch->mQueued = false;
    VoxelChunk* chunk = branch->mWorld->mChunk;
    if (chunk == nullptr)
      continue;
    uint64_t hash = chunk->GetHash();
    if (branch->mHashSent)
    {
      ++fullCount;
      // A rough size before compression: 10 palette entries and 20 indices count as 4 * 30 + 16 =
      // 136 bytes.
      estimate += 4 * static_cast<int32_t>(chunk->mPalette.size() + chunk->mIndices.size()) + 16;
      full.AddInt(branch->mWorld->mNeighbourMask);
      full.AddUInt64(hash);
      chunk->Write(full);
    }
    else
    {
      branch->mHashSent = true;
      ++hashCount;
      estimate += 12;
      hashes.AddInt(branch->mWorld->mNeighbourMask);
      hashes.AddUInt64(hash);
      // Must follow the order of the hash records, because the client's answer names chunks by
      // position alone.
      mPendingHashChunks.push_back(branch);
    }
  } while (estimate <= kMessageBytes && fullCount + hashCount / kHashesPerChunk <= kMessageChunks &&
           next < mChunkQueue.size());
  if (fullCount + hashCount == 0)
    return next;

  PacketData& body = buffers.mBody;
  Restart(body);
  body.AddInt(fullCount);
  body.AddBlob(full.mData.data(), full.Size());
  body.AddInt(hashCount);
  body.AddBlob(hashes.mData.data(), hashes.Size());
  // The type byte stays outside the zlib stream, which Deflate appends after it.
  message.AddByte(UserMessages::eVoxelChunks);
  if (CompressedBodies().Deflate(body.mData, mCompressionLevel, message.mData) < 0)
  {
    LOG_ERROR("Chunk message not sent: compression level " + std::to_string(mCompressionLevel) + " refused");
    Restart(message);
  }
  return next;
}

// Bit i answers the i-th oldest pending hash, and an answer may cover only part of the list. A
// refused answer changes nothing.
int MapStream::ReceiveCacheAnswer(const ChunkCacheHitsPacket& answer)
{
  // Nine answers need (9 + 7) / 8 = 2 bitmap bytes; the 64-bit sum cannot wrap for a huge count.
  if (answer.mCount > mPendingHashChunks.size() || answer.mBitmap.size() < (uint64_t(answer.mCount) + 7) / 8)
  {
    LOG_WARNING("Chunk cache answer refused: " + std::to_string(answer.mCount) + " answers with " +
                std::to_string(answer.mBitmap.size()) + " bitmap bytes for " +
                std::to_string(mPendingHashChunks.size()) + " pending chunks");
    return -1;
  }
  for (uint32_t i = 0; i < answer.mCount; ++i)
  {
    UserOctTreeBranch* branch = mPendingHashChunks[i];
    // A branch already queued will go out in full anyway, as its hash has been sent, so a second
    // entry would only repeat it.
    if (answer.Has(i) || branch->mQueued)
      continue;
    branch->mQueued = true;
    // Distance 0 is a placeholder: the entry waits at the back until the next sweep measures and
    // sorts it.
    mChunkQueue.push_back(QueueEntry{branch, 0});
  }
  mPendingHashChunks.erase(mPendingHashChunks.begin(), mPendingHashChunks.begin() + answer.mCount);
  return 0;
}
