#pragma once
// The client side of map streaming, as far as tests and benchmarks need it: reads VoxelChunksPackets
// (id 5), keeps the chunks it received by digest (its cache), remembers the hash-only records in
// the order they came and answers them from its cache (17/1), as a real client does.
//
// Every full record is read back into a chunk and its digest recomputed; a record that does not
// read or hash to the digest it came with counts as bad, so a test can require none.

#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/UserMessages.h"
#include "Shared/Foundation/Compressor.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/VoxelChunk.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class ChunkStreamClient
{
public:
  // The largest body a chunk message may inflate to: 30 chunks of the widest record and more.
  static constexpr size_t kInflateLimit = size_t(4) << 20;

  // One chunk message; false when it is not a readable chunk message.
  bool Receive(const PacketData& message)
  {
    if (message.Size() < 2 || message.mData[0] != UserMessages::eVoxelChunks)
      return false;
    std::vector<uint8_t> inflated;
    if (ZlibInflate(message.mData.data() + 1, message.Size() - 1, inflated, kInflateLimit) < 0)
      return false;
    PacketData body(inflated.data(), static_cast<uint32_t>(inflated.size()));
    ++mMessages;
    int32_t fullCount = body.GetInt();
    PacketData full;
    body.GetBlob(full);
    int32_t hashCount = body.GetInt();
    PacketData hashes;
    body.GetBlob(hashes);
    if (body.IsBad() || fullCount < 0 || hashCount < 0)
      return false;
    mLastFullCount = fullCount;
    mLastHashCount = hashCount;
    for (int32_t i = 0; i < fullCount; ++i)
      if (!ReadFull(full))
        return false;
    for (int32_t i = 0; i < hashCount; ++i)
    {
      hashes.GetInt();
      uint64_t digest = hashes.GetUInt64();
      if (hashes.IsBad())
        return false;
      mPending.push_back(digest);
      ++mHashRecords;
    }
    return full.Remaining() == 0 && hashes.Remaining() == 0;
  }

  // The cache answer for every pending hash record, oldest first; the pending list empties.
  ChunkCacheHitsPacket Answer()
  {
    ChunkCacheHitsPacket answer;
    answer.mCount = static_cast<uint32_t>(mPending.size());
    answer.mBitmap.assign((mPending.size() + 7) / 8, 0);
    for (size_t i = 0; i < mPending.size(); ++i)
      if (mCache.count(mPending[i]) != 0)
        answer.mBitmap[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    mPending.clear();
    return answer;
  }

  // The same answer as the client's message 17/1.
  PacketData AnswerMessage() { return Encode(Answer()); }

  bool HasChunk(uint64_t digest) const { return mCache.count(digest) != 0; }

  // Digests in the client's cache (chunks received in full, or put there by the test).
  std::set<uint64_t> mCache;
  std::vector<uint64_t> mPending;
  // Full records received, in order; each digest checked.
  std::vector<uint64_t> mFullRecords;
  // Neighbour mask received with each full record, by digest.
  std::map<uint64_t, int32_t> mMasks;
  uint32_t mMessages = 0;
  uint32_t mHashRecords = 0;
  uint32_t mBadRecords = 0;
  int32_t mLastFullCount = 0;
  int32_t mLastHashCount = 0;

private:
  bool ReadFull(PacketData& records)
  {
    int32_t mask = records.GetInt();
    uint64_t digest = records.GetUInt64();
    VoxelChunk chunk;
    if (records.IsBad() || chunk.Read(records) < 0)
      return false;
    if (chunk.GetHash() != digest)
    {
      ++mBadRecords;
      return true;
    }
    mCache.insert(digest);
    mMasks[digest] = mask;
    mFullRecords.push_back(digest);
    return true;
  }
};
