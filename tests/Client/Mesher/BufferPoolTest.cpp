/*
 * Checks how buffers are taken from a pool, grown and given back. A BufferObject reserves a fixed
 * address range and commits pages as Resize asks for them; Release hands it to the pool, and the
 * next Acquire gets it back empty with its pages kept. PoolBuffer puts typed elements on top, and
 * its destructor returns the buffer.
 */
#include "Client/Mesher/BufferPool.h"
#include "Client/Mesher/PoolBuffer.h"
#include "Support/LogCapture.h"

#include <cstring>

#include <gtest/gtest.h>

namespace
{
const char kOverflow[] = "Buffer overflow: new size exceeds reserved size";

TEST(BufferPoolTest, ReleasedBufferIsReusedEmptyWithItsPages)
{
  BufferPool pool;
  std::unique_ptr<BufferObject> first = pool.Acquire();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Reserved(), BufferObject::kReservation);
  EXPECT_EQ(first->Used(), 0u);
  EXPECT_GE(first->Committed(), BufferObject::kFirstCommit);
  ASSERT_TRUE(first->Resize(3 << 20));
  std::memset(first->Base(), 0x5A, 3 << 20);
  void* base = first->Base();
  uint64_t committed = first->Committed();
  pool.Release(std::move(first));
  EXPECT_EQ(pool.FreeCount(), 1u);

  std::unique_ptr<BufferObject> second = pool.Acquire();
  ASSERT_TRUE(second);
  // The same address shows that the released reservation was reused rather than a new one made.
  EXPECT_EQ(second->Base(), base);
  EXPECT_EQ(second->Used(), 0u);
  EXPECT_EQ(second->Committed(), committed);
  EXPECT_EQ(pool.FreeCount(), 0u);
  // The second buffer is still held and the free list is empty, so this one needs a reservation of
  // its own.
  std::unique_ptr<BufferObject> third = pool.Acquire();
  EXPECT_NE(third->Base(), base);
}

// Growing commits in steps past the size; every used byte is writable.
TEST(BufferPoolTest, GrowthCommitsAheadOfTheUsedSize)
{
  BufferPool pool;
  std::unique_ptr<BufferObject> object = pool.Acquire();
  for (uint64_t size : {uint64_t(1), BufferObject::kFirstCommit, BufferObject::kFirstCommit + 1, uint64_t(5 << 20)})
  {
    ASSERT_TRUE(object->Resize(size));
    EXPECT_EQ(object->Used(), size);
    // Committed must be strictly above the size, except at the full reservation, where subtracting
    // 1 lets the two be equal.
    EXPECT_GT(object->Committed(), size - (size == object->Reserved()));
    EXPECT_EQ(object->Committed() % pool.PageSize(), 0u);
    static_cast<char*>(object->Base())[size - 1] = 1;
  }
  ASSERT_TRUE(object->Resize(10));
  EXPECT_EQ(object->Used(), 10u);
  // Shrinking lowers only the used size; the pages of the largest size stay committed.
  EXPECT_GE(object->Committed(), uint64_t(5 << 20));
}

TEST(BufferPoolTest, ReservationIsTheLimit)
{
  LogCapture log;
  BufferPool pool;
  std::unique_ptr<BufferObject> object = pool.Acquire();
  ASSERT_TRUE(object->Resize(object->Reserved()));
  static_cast<char*>(object->Base())[object->Reserved() - 1] = 1;
  EXPECT_FALSE(log.Contains(kOverflow));

  EXPECT_FALSE(object->Resize(object->Reserved() + 1));
  // A refused Resize leaves the old size in place.
  EXPECT_EQ(object->Used(), object->Reserved());
  EXPECT_TRUE(log.Contains(kOverflow));
  EXPECT_TRUE(log.Contains("BufferObject::Resize"));
}

// A typed view fails for good once it would pass the reservation, and gives its buffer back.
TEST(BufferPoolTest, PoolBufferStopsAtItsReservation)
{
  LogCapture log;
  BufferPool pool;
  {
    PoolBuffer<uint64_t> values(pool);
    size_t room = BufferObject::kReservation / sizeof(uint64_t);
    // One element short of full, so the first Append takes the last slot and the second has none.
    ASSERT_TRUE(values.Resize(room - 1));
    EXPECT_TRUE(values.Append(7));
    EXPECT_EQ(values[room - 1], 7u);
    EXPECT_FALSE(values.Append(8));
    EXPECT_TRUE(values.Failed());
    EXPECT_EQ(values.Size(), room);
    // One element would fit, but the failure is permanent. This refusal logs nothing, hence the
    // single overflow line counted below.
    EXPECT_FALSE(values.Resize(1));
  }
  EXPECT_EQ(pool.FreeCount(), 1u);
  EXPECT_EQ(log.Count(kOverflow), 1u);
  PoolBuffer<uint32_t> again(pool);
  EXPECT_FALSE(again.Failed());
  EXPECT_EQ(again.Size(), 0u);
}
} // namespace
