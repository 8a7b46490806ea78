/*
 * Checks a size-class pool, the vectors that draw from it and a fixed-size record pool through
 * their counters, block addresses and block contents. A request becomes count times element size
 * plus a 4-byte header, and that total picks a class or, above the largest block, the heap.
 * Classes take their blocks from chunks; a freed block goes back to its class, and its chunk stays
 * until ReleaseFreeChunks is called. Tests that need exact counts build their own pool, while the
 * vector test shares the general pool and measures from a count taken first.
 */
#include "Shared/Foundation/MemoryPool.h"
#include "Shared/Foundation/ObjectPool.h"
#include "Shared/Foundation/PoolAllocator.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using Counters = MemoryPool::ClassCounters;

// The class whose allocation counter moved when one request of `count` elements was served.
int ClassTaken(uint32_t count, size_t elementSize)
{
  MemoryPool pool;
  void* block = pool.AllocateBytes(count, elementSize);
  // Stays at kClassCount when no counter moves, which is how a heap request shows: 65533 one-byte
  // elements need 65537 bytes, above the largest block.
  int taken = MemoryPool::kClassCount;
  for (int c = 0; c < MemoryPool::kClassCount; ++c)
    if (pool.Counters(c).mNumberOfObjectsAllocated == 1)
      taken = c;
  pool.FreeBytes(block, elementSize);
  return taken;
}

void ExpectCounters(const Counters& actual, int pools, int current, int available, int allocated, int freed)
{
  EXPECT_EQ(actual.mNumberOfPoolsAllocated, pools);
  EXPECT_EQ(actual.mNumberOfObjectsCurrentlyAllocated, current);
  EXPECT_EQ(actual.mNumberOfObjectsAvailableSpace, available);
  EXPECT_EQ(actual.mNumberOfObjectsAllocated, allocated);
  EXPECT_EQ(actual.mNumberOfObjectsFreed, freed);
}
} // namespace

TEST(MemoryPoolTest, BlockSizesOfTheFiftyTwoClasses)
{
  const uint32_t expected[MemoryPool::kClassCount] = {
    4,     8,     12,    16,    20,    24,    28,    32,    40,    48,    56,    64,    80,
    96,    112,   128,   160,   192,   224,   256,   320,   384,   448,   512,   640,   768,
    896,   1024,  1280,  1536,  1792,  2048,  2560,  3072,  3584,  4096,  5120,  6144,  7168,
    8192,  10240, 12288, 14336, 16384, 20480, 24576, 28672, 32768, 40960, 49152, 57344, 65536};
  for (int c = 0; c < MemoryPool::kClassCount; ++c)
  {
    EXPECT_EQ(MemoryPool::BlockSize(c), expected[c]) << c;
    // Every block size is the largest request of its class.
    EXPECT_EQ(MemoryPool::ClassOf(expected[c]), c);
    // One byte more must fall into the next class. For the last class that is 65537 bytes, giving
    // 52, which equals kClassCount.
    EXPECT_EQ(MemoryPool::ClassOf(expected[c] + 1), c + 1);
  }
}

TEST(MemoryPoolTest, RequestsTakeTheSmallestClassThatHoldsThemAndTheHeader)
{
  struct Case
  {
    uint32_t count;
    size_t elementSize;
    int sizeClass;
  };
  const Case cases[] = {
    {1, 1, 1},       // 5 bytes with the header: 8
    {28, 1, 7},      // 32
    {29, 1, 8},      // 33 -> 40
    {65532, 1, 51},  // 65536
    {65533, 1, 52},  // the heap
    {4, 4, 4},       // 20
    {1, 28, 7},      // 32
    {3, 20, 11},     // 64
    {0, 1, 1},       // nothing asked: still a block that can hold the free-list link
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassTaken(c.count, c.elementSize), c.sizeClass) << c.count << " x " << c.elementSize;
}

TEST(MemoryPoolTest, HugeRequestsDoNotWrapIntoASmallClass)
{
  // 2^30 elements of 4 bytes: a 32-bit product would wrap to 4 bytes.
  EXPECT_EQ(MemoryPool::ClassOf(uint64_t(1u << 30) * 4 + 4), MemoryPool::kClassCount);
  EXPECT_EQ(MemoryPool::ClassOf(uint64_t(UINT32_MAX) * 28 + 4), MemoryPool::kClassCount);
}

TEST(MemoryPoolTest, CountersFollowOneAllocationAndRelease)
{
  MemoryPool pool;
  uint8_t* bytes = pool.Allocate<uint8_t>(10);
  // 10 bytes and the header make 14, so the 16-byte blocks of class 3 serve it. A chunk of 1048576
  // bytes has room for 65536 of them, two are left out, and one is in use.
  ExpectCounters(pool.Counters(3), 1, 1, 65533, 1, 0);
  uint32_t header;
  // The element count sits in the 4 bytes just before the pointer handed out. Elements are one
  // byte wide here, so count and byte size are both 10.
  std::memcpy(&header, bytes - 4, 4);
  EXPECT_EQ(header, 10u);
  pool.Free(bytes);
  ExpectCounters(pool.Counters(3), 1, 0, 65534, 1, 1);
}

TEST(MemoryPoolTest, ChunksHoldAllButTwoOfTheBlocksThatFit)
{
  struct Case
  {
    uint32_t bytes;
    int sizeClass;
    int blocks;
  };
  // The block count is 1048576 divided by the block size, rounded up, less two. 36 bytes plus the
  // header take a 40-byte block: 26214.4 becomes 26215, then 26213.
  const Case cases[] = {{1, 1, 131070}, {36, 8, 26213}, {4092, 35, 254}, {65532, 51, 14}};
  for (const Case& c : cases)
  {
    MemoryPool pool;
    uint8_t* block = pool.Allocate<uint8_t>(c.bytes);
    EXPECT_EQ(pool.Counters(c.sizeClass).mNumberOfObjectsAvailableSpace, c.blocks - 1) << c.bytes;
    pool.Free(block);
  }
}

TEST(MemoryPoolTest, FifteenthLargestBlockTakesASecondChunk)
{
  MemoryPool pool;
  std::vector<uint8_t*> blocks;
  // 65532 bytes plus the header fill a 65536-byte block exactly, and a chunk has 14 of those, so
  // this loop empties the first chunk.
  for (int i = 0; i < 14; ++i)
    blocks.push_back(pool.Allocate<uint8_t>(65532));
  EXPECT_EQ(pool.Counters(51).mNumberOfPoolsAllocated, 1);
  EXPECT_EQ(pool.Counters(51).mNumberOfObjectsAvailableSpace, 0);
  // Blocks are distinct and lie whole inside the chunk.
  std::set<uint8_t*> distinct(blocks.begin(), blocks.end());
  EXPECT_EQ(distinct.size(), 14u);
  for (uint8_t* block : blocks)
    std::memset(block, 0xAB, 65532);
  blocks.push_back(pool.Allocate<uint8_t>(65532));
  EXPECT_EQ(pool.Counters(51).mNumberOfPoolsAllocated, 2);
  EXPECT_EQ(pool.Counters(51).mNumberOfObjectsAvailableSpace, 13);
  for (uint8_t* block : blocks)
    pool.Free(block);
  // Freeing every block does not give a chunk back: both remain, with all 28 blocks free.
  ExpectCounters(pool.Counters(51), 2, 0, 28, 15, 15);
}

TEST(MemoryPoolTest, ReleasedBlockIsHandedOutNextAndNullIsIgnored)
{
  MemoryPool pool;
  uint32_t* a = pool.Allocate<uint32_t>(5);
  uint32_t* b = pool.Allocate<uint32_t>(5);
  EXPECT_NE(a, b);
  // The free list is last in, first out, so the next request of this class must get the same
  // address.
  pool.Free(a);
  EXPECT_EQ(pool.Allocate<uint32_t>(5), a);
  pool.Free<uint32_t>(nullptr);
  // 1048576 / 24 rounds up to 43691, less two is 43689. The null release is not counted, so the
  // freed total stays at 1.
  const int blocksPerChunk = (1048576 + 23) / 24 - 2;
  ExpectCounters(pool.Counters(MemoryPool::ClassOf(24)), 1, 2, blocksPerChunk - 2, 3, 1);
}

TEST(MemoryPoolTest, HeapRequestsKeepTheHeaderAndChangeNoCounter)
{
  MemoryPool pool;
  uint8_t* big = pool.Allocate<uint8_t>(65533);
  std::memset(big, 1, 65533);
  uint32_t header;
  std::memcpy(&header, big - 4, 4);
  EXPECT_EQ(header, 65533u);
  pool.Free(big);
  for (int c = 0; c < MemoryPool::kClassCount; ++c)
    ExpectCounters(pool.Counters(c), 0, 0, 0, 0, 0);
}

TEST(MemoryPoolTest, SmallBlocksSurviveUseAndReuse)
{
  MemoryPool pool;
  std::vector<uint8_t*> blocks;
  for (int round = 0; round < 3; ++round)
  {
    for (int i = 0; i < 1000; ++i)
    {
      uint8_t* block = pool.Allocate<uint8_t>(8); // 12-byte blocks: links at 4-byte offsets
      std::memset(block, uint8_t(i), 8);
      blocks.push_back(block);
    }
    // Checked only after all 1000 blocks are written, so an overlap with a later block or a stray
    // free-list link would show in the last byte.
    for (size_t i = 0; i < blocks.size(); ++i)
      EXPECT_EQ(blocks[i][7], uint8_t(i)) << i;
    for (uint8_t* block : blocks)
      pool.Free(block);
    blocks.clear();
  }
  // Later rounds reuse the blocks of the first, so one chunk serves all 3000 allocations.
  ExpectCounters(pool.Counters(2), 1, 0, 87380, 3000, 3000);
}

TEST(MemoryPoolTest, ThreadSafePoolKeepsCountsUnderConcurrentUse)
{
  MemoryPool pool(MemoryPool::eThreadSafe);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&pool, t] {
      std::vector<float*> mine;
      for (int i = 0; i < 20000; ++i)
      {
        float* block = pool.Allocate<float>(6);
        block[5] = float(t);
        mine.push_back(block);
        // Every third block is freed at once and the others wait for the end of the loop, which
        // mixes releases with allocations from all threads.
        if (i % 3 == 2)
        {
          EXPECT_EQ(mine.back()[5], float(t));
          pool.Free(mine.back());
          mine.pop_back();
        }
      }
      for (float* block : mine)
        pool.Free(block);
    });
  for (std::thread& thread : threads)
    thread.join();
  // Read after the joins, when no thread uses the pool any more. 6 floats and the header take 28
  // bytes, and 4 times 20000 requests give 80000. The chunk count is left out because it depends
  // on how the threads overlap.
  Counters counters = pool.Counters(MemoryPool::ClassOf(28));
  EXPECT_EQ(counters.mNumberOfObjectsCurrentlyAllocated, 0);
  EXPECT_EQ(counters.mNumberOfObjectsAllocated, 80000);
  EXPECT_EQ(counters.mNumberOfObjectsFreed, 80000);
}

TEST(MemoryPoolTest, InfoDumpHasTheHeaderAndOneLinePerClass)
{
  MemoryPool pool;
  pool.Free(pool.Allocate<uint8_t>(10));
  std::istringstream in(pool.InfoDump());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  // One heading and 52 classes. It has to be an assertion, since the lines are read by index
  // below.
  ASSERT_EQ(lines.size(), 53u);
  EXPECT_EQ(lines[0], "index, mNumberOfPoolsAllocated, mNumberOfObjectsCurrentlyAllocated, "
                      "mNumberOfObjectsAvailableSpace, mNumberOfObjectsAllocated, mNumberOfObjectsFreed ");
  EXPECT_EQ(lines[4], "3,1,0,65534,1,1");
  EXPECT_EQ(lines[52], "51,0,0,0,0,0");
}

TEST(MemoryPoolTest, ReleaseFreeChunksKeepsOnlyChunksWithABlockInUse)
{
  MemoryPool pool;
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < 29; ++i) // three chunks of the largest class: 14, 14 and 1 blocks
    blocks.push_back(pool.Allocate<uint8_t>(65532));
  // Blocks 14 to 27 come from the second chunk, so keeping number 20 leaves the first and third
  // chunks empty.
  uint8_t* kept = blocks[20];
  std::memset(kept, 0x5A, 65532);
  for (uint8_t* block : blocks)
    if (block != kept)
      pool.Free(block);
  EXPECT_EQ(pool.ReleaseFreeChunks(), 2u);
  // Blocks of released chunks leave the free count, but the totals of allocations and releases
  // keep their history.
  ExpectCounters(pool.Counters(51), 1, 1, 13, 29, 28);
  EXPECT_EQ(std::count(kept, kept + 65532, 0x5A), 65532);

  // The kept chunk's other blocks are still handed out, each once, before a new chunk is taken.
  std::set<uint8_t*> again;
  for (int i = 0; i < 13; ++i)
    again.insert(pool.Allocate<uint8_t>(65532));
  EXPECT_EQ(again.size(), 13u);
  EXPECT_EQ(again.count(kept), 0u);
  // Two blocks of one chunk are less than a chunk apart, so this shows that no other chunk was
  // used.
  for (uint8_t* block : again)
    EXPECT_LT(std::abs(block - kept), std::ptrdiff_t(MemoryPool::kChunkSize));
  EXPECT_EQ(pool.Counters(51).mNumberOfPoolsAllocated, 1);
  pool.Allocate<uint8_t>(65532);
  EXPECT_EQ(pool.Counters(51).mNumberOfPoolsAllocated, 2);
}

TEST(MemoryPoolTest, BlocksKeptAmongFreedOnesKeepTheirBytesAndTheOthersComeBackOnce)
{
  // Every `stride`-th block of a chunk stays in use: the runs between them cover whole pages for
  // the larger blocks and lie within a page for the small ones.
  struct Case
  {
    uint32_t bytes;
    size_t blocks;
    size_t stride;
  };
  const Case cases[] = {{8, 5000, 700}, {36, 3000, 101}, {2044, 400, 9}, {4092, 254, 2}, {65532, 14, 5}};
  for (const Case& c : cases)
  {
    MemoryPool pool;
    // Each case fits in one chunk, and 4092 and 65532 bytes fill theirs with 254 and 14 blocks.
    const int sizeClass = MemoryPool::ClassOf(c.bytes + 4);
    std::vector<uint8_t*> blocks;
    for (size_t i = 0; i < c.blocks; ++i)
      blocks.push_back(pool.Allocate<uint8_t>(c.bytes));
    std::vector<uint8_t*> kept;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
      // Starting at index 1 frees the first block of the chunk too. With stride 5 and 14 blocks,
      // numbers 1, 6 and 11 stay.
      if (i % c.stride == 1)
      {
        std::memset(blocks[i], int(i % 251), c.bytes);
        kept.push_back(blocks[i]);
      }
      else
        pool.Free(blocks[i]);
    }
    // The only chunk still has blocks in use, so it may not go, and its free blocks must remain
    // usable afterwards.
    EXPECT_EQ(pool.ReleaseFreeChunks(), 0u) << c.bytes;

    std::set<uint8_t*> again;
    for (size_t i = 0; i < c.blocks - kept.size(); ++i)
    {
      uint8_t* block = pool.Allocate<uint8_t>(c.bytes);
      std::memset(block, 0xEE, c.bytes);
      again.insert(block);
    }
    EXPECT_EQ(again.size(), c.blocks - kept.size()) << c.bytes;
    EXPECT_EQ(pool.Counters(sizeClass).mNumberOfPoolsAllocated, 1) << c.bytes;
    for (size_t k = 0; k < kept.size(); ++k)
    {
      // Recovers the index a kept block had at first, and with it the fill byte: stride 9 and k =
      // 2 give 19.
      const size_t i = k * c.stride + 1;
      EXPECT_EQ(again.count(kept[k]), 0u) << c.bytes;
      EXPECT_EQ(size_t(std::count(kept[k], kept[k] + c.bytes, uint8_t(i % 251))), size_t(c.bytes)) << c.bytes << " " << i;
    }
  }
}

TEST(PoolAllocatorTest, VectorsTakeTheirStorageFromTheGeneralPool)
{
  MemoryPool& general = MemoryPool::General();
  // 100 values of 4 bytes and the header make 404 bytes, which falls into the 448-byte class.
  int sizeClass = MemoryPool::ClassOf(100 * 4 + 4);
  int before = general.Counters(sizeClass).mNumberOfObjectsAllocated;
  {
    PoolVector<uint32_t> values;
    values.reserve(100);
    EXPECT_EQ(general.Counters(sizeClass).mNumberOfObjectsAllocated, before + 1);
    values.resize(100, 7);
    PoolByteVector bytes(200000); // beyond the largest class: the heap, zero-filled
    EXPECT_EQ(bytes[199999], 0);
    bytes.resize(200010);
    EXPECT_EQ(bytes[200009], 0);
  }
  EXPECT_EQ(general.Counters(sizeClass).mNumberOfObjectsCurrentlyAllocated,
            general.Counters(sizeClass).mNumberOfObjectsAllocated - general.Counters(sizeClass).mNumberOfObjectsFreed);
  // Holds only if every earlier block of this class was freed before the test began, because the
  // general pool counts for all its users.
  EXPECT_EQ(general.Counters(sizeClass).mNumberOfObjectsFreed, before + 1);
}

namespace
{
struct Record56
{
  int32_t mValues[14];
};
// Counts live objects through an integer the test owns, which must outlive each of them.
struct Tracked
{
  explicit Tracked(int* alive) : mAlive(alive) { ++*mAlive; }
  ~Tracked() { --*mAlive; }
  int* mAlive;
  int mPadding[4] = {};
};
} // namespace

TEST(ObjectPoolTest, ChunkHoldsEveryWholeRecord)
{
  ObjectPool<Record56> pool;
  // 18724 records of 56 bytes take 1048544 bytes; one more would pass 1 MiB.
  EXPECT_EQ(ObjectPool<Record56>::kRecordsPerChunk, 18724u);
  std::vector<void*> records;
  for (int i = 0; i < 18724; ++i)
    records.push_back(pool.Allocate());
  EXPECT_EQ(pool.ChunkCount(), 1u);
  // Records lie side by side in the order they are handed out, with no header between them.
  EXPECT_EQ(static_cast<std::byte*>(records.back()) - static_cast<std::byte*>(records.front()), 18723 * 56);
  records.push_back(pool.Allocate());
  EXPECT_EQ(pool.ChunkCount(), 2u);
}

TEST(ObjectPoolTest, ReleaseFreeChunksKeepsOnlyChunksWithARecordInUse)
{
  constexpr size_t perChunk = ObjectPool<Record56>::kRecordsPerChunk;
  ObjectPool<Record56> pool;
  std::vector<void*> records;
  for (size_t i = 0; i < 2 * perChunk + 1; ++i)
    records.push_back(pool.Allocate());
  // The last record is alone in the third chunk, so the two full chunks before it become free.
  void* kept = records.back();
  for (void* record : records)
    if (record != kept)
      pool.Release(record);
  EXPECT_EQ(pool.ReleaseFreeChunks(), 2u);
  EXPECT_EQ(pool.ChunkCount(), 1u);

  std::set<void*> again;
  for (size_t i = 0; i + 1 < perChunk; ++i)
    again.insert(pool.Allocate());
  EXPECT_EQ(again.size(), perChunk - 1);
  EXPECT_EQ(again.count(kept), 0u);
  EXPECT_EQ(pool.ChunkCount(), 1u);

  // With nothing in use every chunk goes, and the pool starts again from a new one.
  for (void* record : again)
    pool.Release(record);
  pool.Release(kept);
  EXPECT_EQ(pool.ReleaseFreeChunks(), 1u);
  EXPECT_EQ(pool.ChunkCount(), 0u);
  EXPECT_NE(pool.Allocate(), nullptr);
  EXPECT_EQ(pool.ChunkCount(), 1u);
}

TEST(ObjectPoolTest, ReleasedRecordComesBackFirstAndIsDestroyed)
{
  // Declared before the pool, so it still exists when the pool is destroyed with one record live.
  int alive = 0;
  ObjectPool<Tracked> pool;
  Tracked* a = pool.Create(&alive);
  Tracked* b = pool.Create(&alive);
  EXPECT_EQ(alive, 2);
  pool.Destroy(a);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(pool.Create(&alive), a);
  pool.Destroy(b);
  pool.Destroy(nullptr);
  EXPECT_EQ(alive, 1);
}
