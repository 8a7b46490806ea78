#pragma once
// Small-block allocator that keeps the many short-lived arrays of the programs off the general
// heap: 52 size classes of 4 to 65,536 bytes carved from zero-filled 1 MiB chunks, each block
// beginning with a 4-byte header that holds the element count of the request. Larger requests
// go to the heap with the same header, so one release path serves both. Chunks are given back
// only when the pool is destroyed.
//
// Addresses handed out are 4 bytes past a block start and only 4-byte aligned: the pools hold
// bytes, 32-bit values and records of 32-bit fields. A block must be released through the same
// element type it was allocated with: the class is computed again from the header count.
//
// Threads: the general pool belongs to the thread that runs the frame (main or engine thread);
// the vertex-data pool is shared with the worker threads and takes its own lock around every
// allocation and release. A pool built without a lock must stay on one thread.

#include <cstddef>
#include <cstdint>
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

  void* AllocateBytes(uint32_t count, size_t elementSize);
  void FreeBytes(void* pointer, size_t elementSize);

  // The class of a request of n bytes, header included; kClassCount and above go to the heap.
  static int ClassOf(uint64_t n);
  static uint32_t BlockSize(int sizeClass);

  struct ClassCounters
  {
    int32_t mNumberOfPoolsAllocated = 0;            // chunks allocated for the class
    int32_t mNumberOfObjectsCurrentlyAllocated = 0; // blocks handed out and not yet released
    int32_t mNumberOfObjectsAvailableSpace = 0;     // blocks on the free list
    int32_t mNumberOfObjectsAllocated = 0;          // allocations served, ever
    int32_t mNumberOfObjectsFreed = 0;              // releases taken back, ever
  };
  ClassCounters Counters(int sizeClass) const;
  // The header line "index, mNumberOfPoolsAllocated, ..." and one line per class with its number
  // and its five counters, for the memory report.
  std::string InfoDump() const;

private:
  void* AllocateUnlocked(uint32_t count, size_t elementSize);
  void FreeUnlocked(void* pointer, size_t elementSize);
  void AddChunk(int sizeClass, uint64_t n);

  std::byte* mFreeList[kClassCount] = {};
  int32_t mNumberOfPoolsAllocated[kClassCount] = {};
  int32_t mNumberOfObjectsCurrentlyAllocated[kClassCount] = {};
  int32_t mNumberOfObjectsAvailableSpace[kClassCount] = {};
  int32_t mNumberOfObjectsAllocated[kClassCount] = {};
  int32_t mNumberOfObjectsFreed[kClassCount] = {};
  std::vector<std::unique_ptr<std::byte[]>> mChunks;
  std::unique_ptr<std::mutex> mLock;
};
