#pragma once
// Small-block allocator that keeps the many short-lived arrays of the programs off the general
// heap: 52 size classes of 4 to 65,536 bytes carved from 1 MiB chunks, each block beginning with
// a 4-byte header that holds the element count of the request. Larger requests go to the heap
// with the same header, so one release path serves both. A chunk's blocks are carved one by one
// as they are first needed, so the pages of a chunk cost the system nothing until a block on
// them is used; a block never handed out reads zero, one handed out before holds what it held.
// Chunks are given back when the pool is destroyed; when the owner asks, those with no block in
// use, and the pages of the others that only free blocks cover.
//
// Addresses handed out are 4 bytes past a block start and only 4-byte aligned: the pools hold
// bytes, 32-bit values and records of 32-bit fields. A block must be released through the same
// element type it was allocated with: the class is computed again from the header count.
//
// Threads: the general pool belongs to the thread that runs the frame (main or engine thread);
// the vertex-data pool is shared with the worker threads and takes its own lock around every
// allocation and release. A pool built without a lock must stay on one thread.

#include "Shared/Foundation/FreshRecords.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MemoryPool
{
public:
  static constexpr int kClassCount = 52;
  static constexpr uint32_t kChunkSize = 1u << 20;
  static constexpr uint32_t kLargestBlock = 65536;
  static constexpr uint32_t kHeaderSize = 4;

  enum Locking
  {
    eSingleThread,
    eThreadSafe,
  };

  explicit MemoryPool(Locking locking = eSingleThread);
  ~MemoryPool();
  MemoryPool(const MemoryPool&) = delete;
  MemoryPool& operator=(const MemoryPool&) = delete;

  // The process-wide pools, created on first use and kept for the life of the process (so no
  // static buffer can outlive them). General: message buffers, pool vectors, chunk-cache bytes;
  // the frame's thread only. VertexData: render-chunk mesh and voxel arrays; any thread.
  static MemoryPool& General();
  static MemoryPool& VertexData();

  // `count` elements of T; count 0 is served like count 1.
  template <class T>
  T* Allocate(uint32_t count)
  {
    static_assert(alignof(T) <= 4, "pool blocks are only 4-byte aligned");
    return static_cast<T*>(AllocateBytes(count, sizeof(T)));
  }
  // A pointer from Allocate of the same T; null is ignored.
  template <class T>
  void Free(T* pointer)
  {
    FreeBytes(pointer, sizeof(T));
  }

  // Inline so that the class of a fixed request size folds away at the call.
  void* AllocateBytes(uint32_t count, size_t elementSize)
  {
    uint64_t n = RequestSize(count, elementSize);
    int sizeClass = ClassOf(n);
    if (mLock || sizeClass >= kClassCount || !mFreeList[sizeClass])
      return AllocateSlow(count, n, sizeClass);
    return TakeBlock(count, sizeClass);
  }
  void FreeBytes(void* pointer, size_t elementSize)
  {
    if (!pointer)
      return;
    std::byte* block = static_cast<std::byte*>(pointer) - kHeaderSize;
    uint32_t count;
    std::memcpy(&count, block, sizeof(count));
    int sizeClass = ClassOf(RequestSize(count, elementSize));
    if (mLock || sizeClass >= kClassCount)
      return FreeSlow(block, sizeClass);
    PutBlock(block, sizeClass);
  }

  // The class of a request of n bytes, header included; kClassCount and above go to the heap.
  // The steps are powers of two, so the division of the class formula is a shift.
  static constexpr int ClassOf(uint64_t n)
  {
    int i = std::bit_width((n - 1) >> 5);
    uint64_t sizeClass;
    if (i == 0)
      sizeClass = (n - 1) >> 2;
    else
      sizeClass = uint64_t(4 * i + 4) + ((n - (uint64_t(16) << i) - 1) >> (i + 2));
    return sizeClass < kClassCount ? int(sizeClass) : kClassCount;
  }
  static uint32_t BlockSize(int sizeClass);

  struct ClassCounters
  {
    int32_t mNumberOfPoolsAllocated = 0;            // chunks allocated for the class
    int32_t mNumberOfObjectsCurrentlyAllocated = 0; // blocks handed out and not yet released
    int32_t mNumberOfObjectsAvailableSpace = 0;     // blocks free in the chunks (handed out before or not)
    int32_t mNumberOfObjectsAllocated = 0;          // allocations served, ever
    int32_t mNumberOfObjectsFreed = 0;              // releases taken back, ever
  };
  ClassCounters Counters(int sizeClass) const;
  // Frees the chunks none of whose blocks is in use and gives back the whole pages of the others
  // that only free blocks cover; returns how many chunks were freed. It walks every free block,
  // so it is for quiet moments (after players have left), not for every frame.
  size_t ReleaseFreeChunks();
  // The header line "index, mNumberOfPoolsAllocated, ..." and one line per class with its number
  // and its five counters joined by ",", for the memory report.
  std::string InfoDump() const;

private:
  // Bytes a request takes with its header; at least 8, so that a free block can hold the link
  // (a request of zero elements is served like one of a single byte).
  static constexpr uint64_t RequestSize(uint32_t count, size_t elementSize)
  {
    uint64_t n = uint64_t(count) * elementSize + kHeaderSize;
    return n < 8 ? 8 : n;
  }
  void* TakeBlock(uint32_t count, int sizeClass)
  {
    ++mNumberOfObjectsCurrentlyAllocated[sizeClass];
    --mNumberOfObjectsAvailableSpace[sizeClass];
    ++mNumberOfObjectsAllocated[sizeClass];
    std::byte* block = mFreeList[sizeClass];
    std::memcpy(&mFreeList[sizeClass], block, sizeof(block));
    std::memcpy(block, &count, sizeof(count));
    return block + kHeaderSize;
  }
  void PutBlock(std::byte* block, int sizeClass)
  {
    --mNumberOfObjectsCurrentlyAllocated[sizeClass];
    ++mNumberOfObjectsAvailableSpace[sizeClass];
    ++mNumberOfObjectsFreed[sizeClass];
    std::memcpy(block, &mFreeList[sizeClass], sizeof(block));
    mFreeList[sizeClass] = block;
  }
  // Locked pools, heap requests and empty classes.
  void* AllocateSlow(uint32_t count, uint64_t n, int sizeClass);
  void FreeSlow(std::byte* block, int sizeClass);
  // Puts the class's next fresh block on its empty free list, from a new chunk when none is left.
  void LinkFreshBlock(int sizeClass);
  void AddChunk(int sizeClass);
  static uint32_t BlocksPerChunk(int sizeClass);

  std::byte* mFreeList[kClassCount] = {};
  int32_t mNumberOfPoolsAllocated[kClassCount] = {};
  int32_t mNumberOfObjectsCurrentlyAllocated[kClassCount] = {};
  int32_t mNumberOfObjectsAvailableSpace[kClassCount] = {};
  int32_t mNumberOfObjectsAllocated[kClassCount] = {};
  int32_t mNumberOfObjectsFreed[kClassCount] = {};
  std::vector<std::unique_ptr<std::byte[]>> mChunks[kClassCount];
  FreshRecords mFresh[kClassCount];
  std::unique_ptr<std::mutex> mLock;
};
