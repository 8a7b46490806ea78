/*
 * Sets the block sizes, obtains memory and serves the requests that the inline paths hand over. An
 * allocation that finds its free list empty links a single fresh block, adding a chunk when the
 * class has none left, and then goes through the same TakeBlock as the fast path. Released pool
 * blocks return to the head of the list through PutBlock. In a pool with a lock, the free lists
 * and counters are used under it.
 */
#include "Shared/Foundation/MemoryPool.h"

#include "Shared/Foundation/ReleaseFreeChunks.h"

#include <array>
#include <bit>
#include <cstring>
#include <new>

namespace
{
// Classes 0 to 7 step by 4 up to 32 bytes; above, each range (16 x 2^i, 32 x 2^i] is split into
// four classes of step 4 x 2^i.
constexpr std::array<uint32_t, MemoryPool::kClassCount> MakeBlockSizes()
{
  std::array<uint32_t, MemoryPool::kClassCount> sizes{};
  for (int c = 0; c < 8; ++c)
    sizes[c] = 4 * (c + 1);
  // Must agree with ClassOf: 41 bytes give i = 1 and class 8 + (8 >> 3) = 9, and here k = 1 gives
  // 32 + 8 * 2 = 48 bytes, the smallest size that fits.
  for (int i = 1; i <= 11; ++i)
    for (int k = 0; k < 4; ++k)
      sizes[4 * i + 4 + k] = (16u << i) + (4u << i) * (k + 1);
  return sizes;
}
constexpr std::array<uint32_t, MemoryPool::kClassCount> kBlockSizes = MakeBlockSizes();
static_assert(kBlockSizes[7] == 32 && kBlockSizes[8] == 40 && kBlockSizes[51] == 65536);

// A free block keeps the link in its own first bytes, over the old header count. Copying bytes
// avoids a misaligned pointer store, since 12-byte blocks do not all start on 8-byte boundaries.
void SetNext(std::byte* block, std::byte* next)
{
  std::memcpy(block, &next, sizeof(next));
}
} // namespace

MemoryPool::MemoryPool(Locking locking)
{
  if (locking == eThreadSafe)
    mLock = std::make_unique<std::mutex>();
}

MemoryPool::~MemoryPool() = default;

MemoryPool& MemoryPool::General()
{
  static MemoryPool* pool = new MemoryPool(eSingleThread);
  return *pool;
}

MemoryPool& MemoryPool::VertexData()
{
  static MemoryPool* pool = new MemoryPool(eThreadSafe);
  return *pool;
}

uint32_t MemoryPool::BlockSize(int sizeClass)
{
  return kBlockSizes[sizeClass];
}

void* MemoryPool::AllocateSlow(uint32_t count, uint64_t n, int sizeClass)
{
  // Heap requests skip the lock and the counters, as they touch no pool state.
  if (sizeClass >= kClassCount)
  {
    std::byte* block = new std::byte[n];
    std::memcpy(block, &count, sizeof(count));
    return block + kHeaderSize;
  }
  std::unique_lock<std::mutex> hold;
  if (mLock)
    hold = std::unique_lock<std::mutex>(*mLock);
  if (!mFreeList[sizeClass])
    LinkFreshBlock(sizeClass);
  return TakeBlock(count, sizeClass);
}

void MemoryPool::FreeSlow(std::byte* block, int sizeClass)
{
  if (sizeClass >= kClassCount)
  {
    delete[] block;
    return;
  }
  // mLock needs no check: FreeBytes sends a pool-sized block here only when the pool has a lock.
  std::lock_guard<std::mutex> hold(*mLock);
  PutBlock(block, sizeClass);
}

// Call with any lock held and the free list empty, for the list head is overwritten.
void MemoryPool::LinkFreshBlock(int sizeClass)
{
  if (mFresh[sizeClass].Empty())
    AddChunk(sizeClass);
  std::byte* block = mFresh[sizeClass].Take(kBlockSizes[sizeClass]);
  SetNext(block, nullptr);
  mFreeList[sizeClass] = block;
}

// Left unfilled: its pages are only touched as its blocks are carved.
void MemoryPool::AddChunk(int sizeClass)
{
  mChunks[sizeClass].push_back(std::make_unique_for_overwrite<std::byte[]>(kChunkSize));
  std::byte* chunk = mChunks[sizeClass].back().get();
  ++mNumberOfPoolsAllocated[sizeClass];
  mNumberOfObjectsAvailableSpace[sizeClass] += int32_t(BlocksPerChunk(sizeClass));
  mFresh[sizeClass].Add(chunk, chunk + uint64_t(BlocksPerChunk(sizeClass)) * kBlockSizes[sizeClass]);
}

// The blocks that begin below 1 MiB - 3 blocks and the first at or past that mark:
// ceil(1 MiB / block) - 2 blocks a chunk.
uint32_t MemoryPool::BlocksPerChunk(int sizeClass)
{
  // For 65536-byte blocks this is 16 - 2 = 14, and the rest of the chunk stays unused.
  uint32_t block = kBlockSizes[sizeClass];
  return (kChunkSize + block - 1) / block - 2;
}

size_t MemoryPool::ReleaseFreeChunks()
{
  std::unique_lock<std::mutex> hold;
  if (mLock)
    hold = std::unique_lock<std::mutex>(*mLock);
  size_t released = 0;
  for (int c = 0; c < kClassCount; ++c)
  {
    size_t chunks = ::ReleaseFreeChunks(mFreeList[c], mFresh[c], mChunks[c], BlocksPerChunk(c), kBlockSizes[c]);
    mNumberOfPoolsAllocated[c] -= int32_t(chunks);
    // The blocks of a freed chunk were all free, so they leave the available count and no other
    // block counter.
    mNumberOfObjectsAvailableSpace[c] -= int32_t(chunks * BlocksPerChunk(c));
    released += chunks;
  }
  return released;
}

MemoryPool::ClassCounters MemoryPool::Counters(int sizeClass) const
{
  std::unique_lock<std::mutex> hold;
  if (mLock)
    hold = std::unique_lock<std::mutex>(*mLock);
  return {mNumberOfPoolsAllocated[sizeClass], mNumberOfObjectsCurrentlyAllocated[sizeClass],
          mNumberOfObjectsAvailableSpace[sizeClass], mNumberOfObjectsAllocated[sizeClass],
          mNumberOfObjectsFreed[sizeClass]};
}

// Must not hold the lock itself, since Counters takes the non-recursive mutex. Classes are read
// one at a time, so lines may reflect different moments.
std::string MemoryPool::InfoDump() const
{
  std::string text = "index, mNumberOfPoolsAllocated, mNumberOfObjectsCurrentlyAllocated, "
                     "mNumberOfObjectsAvailableSpace, mNumberOfObjectsAllocated, mNumberOfObjectsFreed \n";
  for (int c = 0; c < kClassCount; ++c)
  {
    ClassCounters counters = Counters(c);
    text += std::to_string(c) + "," + std::to_string(counters.mNumberOfPoolsAllocated) + "," +
            std::to_string(counters.mNumberOfObjectsCurrentlyAllocated) + "," +
            std::to_string(counters.mNumberOfObjectsAvailableSpace) + "," +
            std::to_string(counters.mNumberOfObjectsAllocated) + "," + std::to_string(counters.mNumberOfObjectsFreed) +
            "\n";
  }
  return text;
}
