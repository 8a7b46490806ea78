#include "Server/Streaming/ChunkMessageCache.h"

#include "Shared/Foundation/Compressor.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ChunkMessageCacheTests
{
namespace
{
// A body of chunk records: `size` bytes that differ with `seed`, most of them repeated as a chunk's are.
PoolByteVector Body(uint8_t seed, size_t size = 3000)
{
  PoolByteVector body(size);
  for (size_t i = 0; i < size; ++i)
    body[i] = uint8_t(i % 7 == 0 ? seed : i / 100);
  return body;
}

// The bytes the stream appended after `prefix` inflate to.
PoolByteVector Inflated(const PoolByteVector& message, size_t prefix)
{
  PoolByteVector out;
  EXPECT_EQ(ZlibInflate(message.data() + prefix, message.size() - prefix, out), 0);
  return out;
}
} // namespace

// Users take turns: bodies of the same size, some seen before, come in an order no two users
// share. Every message holds its own body's stream after what it held, whether compressed now
// or copied, also past the cache's room and for the same bytes at another level.
TEST(ChunkMessageCache, EveryMessageCarriesItsOwnBodyAtItsOwnLevel)
{
  ChunkMessageCache cache;
  struct Case
  {
    uint8_t mSeed;
    int mLevel;
  };
  std::vector<Case> cases;
  for (uint8_t round = 0; round < 3; ++round)
    for (uint8_t seed = 0; seed < 5; ++seed)
      cases.push_back({uint8_t((seed * 3 + round) % 5), seed % 2 == 0 ? 6 : 0});
  for (size_t seed = 10; seed < 10 + ChunkMessageCache::kEntries + 5; ++seed)
    cases.push_back({uint8_t(seed), 6});
  cases.push_back({0, 6});
  cases.push_back({0, 0});
  for (const Case& c : cases)
  {
    PoolByteVector message{42};
    ASSERT_EQ(cache.Deflate(Body(c.mSeed), c.mLevel, message), 0);
    ASSERT_EQ(message.front(), 42) << "the stream is appended";
    EXPECT_EQ(Inflated(message, 1), Body(c.mSeed)) << int(c.mSeed) << " at level " << c.mLevel;
    PoolByteVector fresh{42};
    ASSERT_EQ(ZlibDeflate(Body(c.mSeed).data(), Body(c.mSeed).size(), fresh, c.mLevel), 0);
    EXPECT_EQ(message, fresh) << "the same stream as compressing it now";
  }
}

TEST(ChunkMessageCache, AnInvalidLevelFailsAsCompressionDoesAndKeepsNothing)
{
  ChunkMessageCache cache;
  PoolByteVector message;
  EXPECT_LT(cache.Deflate(Body(1), 12, message), 0);
  EXPECT_TRUE(message.empty());
  EXPECT_LT(cache.Deflate(Body(1), 12, message), 0) << "a failure is not kept as a stream";
  ASSERT_EQ(cache.Deflate(Body(1), 6, message), 0);
  EXPECT_EQ(Inflated(message, 0), Body(1));
}
} // namespace ChunkMessageCacheTests
