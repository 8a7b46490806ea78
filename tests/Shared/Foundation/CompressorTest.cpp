#include "Shared/Foundation/Compressor.h"

#include "Support/LogCapture.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

namespace
{
std::vector<uint8_t> Pattern(size_t size)
{
  std::vector<uint8_t> bytes(size);
  uint32_t state = 12345;
  for (size_t i = 0; i < size; ++i)
  {
    state = state * 1103515245u + 12345u;
    bytes[i] = uint8_t((i / 7) % 5 == 0 ? state >> 24 : i % 11);
  }
  return bytes;
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& bytes, int level = 5)
{
  std::vector<uint8_t> out;
  EXPECT_EQ(ZlibDeflate(bytes.data(), bytes.size(), out, level), 0);
  return out;
}
} // namespace

TEST(CompressorTest, RoundTripsSizesAroundTheWindow)
{
  for (size_t size : {size_t(1), size_t(1000), size_t(32767), size_t(32768), size_t(32769), size_t(200000)})
  {
    SCOPED_TRACE(size);
    std::vector<uint8_t> input = Pattern(size);
    std::vector<uint8_t> packed = Deflated(input);
    std::vector<uint8_t> output;
    ASSERT_EQ(ZlibInflate(packed.data(), packed.size(), output), 0);
    EXPECT_EQ(output, input);
  }
}

TEST(CompressorTest, StreamsAreReadableByZlibItself)
{
  std::vector<uint8_t> input = Pattern(100000);
  std::vector<uint8_t> packed = Deflated(input, 9);
  std::vector<uint8_t> output(input.size());
  uLongf size = output.size();
  ASSERT_EQ(uncompress(output.data(), &size, packed.data(), packed.size()), Z_OK);
  EXPECT_EQ(output, input);
}

// Files and peers hold streams of both writers: ours must read zlib's and zlib must read ours, at
// every level, with the same header bytes zlib writes (they name the level's kind).
TEST(CompressorTest, StreamsPassBothWaysBetweenZlibAndUsAtEveryLevel)
{
  std::vector<uint8_t> input = Pattern(300000);
  for (int level : {-1, 0, 1, 2, 4, 5, 6, 7, 9})
  {
    SCOPED_TRACE(level);
    std::vector<uint8_t> ours = Deflated(input, level);
    std::vector<uint8_t> theirs(compressBound(input.size()));
    uLongf theirSize = theirs.size();
    ASSERT_EQ(compress2(theirs.data(), &theirSize, input.data(), input.size(), level), Z_OK);
    theirs.resize(theirSize);
    ASSERT_GE(ours.size(), 2u);
    EXPECT_EQ(ours[0], theirs[0]);
    EXPECT_EQ(ours[1], theirs[1]);

    std::vector<uint8_t> output(input.size());
    uLongf size = output.size();
    ASSERT_EQ(uncompress(output.data(), &size, ours.data(), ours.size()), Z_OK);
    EXPECT_EQ(size, input.size());
    EXPECT_EQ(output, input);

    output.clear();
    ASSERT_EQ(ZlibInflate(theirs.data(), theirs.size(), output), 0);
    EXPECT_EQ(output, input);
  }
}

// Each thread keeps codecs of its own; threads working at once must not disturb each other.
TEST(CompressorTest, ThreadsCompressAndInflateSideBySide)
{
  constexpr int kThreads = 4;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &failures] {
      std::vector<uint8_t> input = Pattern(20000 + 7919 * size_t(t));
      for (int round = 0; round < 40; ++round)
      {
        std::vector<uint8_t> packed;
        std::vector<uint8_t> output;
        if (ZlibDeflate(input.data(), input.size(), packed, 1 + (round + t) % 9) != 0 ||
            ZlibInflate(packed.data(), packed.size(), output) != 0 || output != input)
          ++failures[size_t(t)];
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

// The form for buffers kept from call to call: room it holds is reused, whatever it held is gone
// afterwards (also when the stream holds nothing), and a wrong guess of the size still inflates.
TEST(CompressorTest, WholeInflationEndsWithExactlyTheInflatedBytes)
{
  struct Case
  {
    const char* mName;
    size_t mInputSize;
    size_t mKeptSize;
    size_t mFirstRoom;
  };
  const Case cases[] = {
    {"into an empty buffer", 100000, 0, 0},
    {"over a larger buffer", 100000, 400000, 0},
    {"over a smaller buffer", 100000, 1000, 0},
    {"first room far too small", 500000, 0, 10},
    {"first room exact", 500000, 0, 500000},
    {"first room too large", 5000, 0, 1 << 20},
    {"stream of nothing over held bytes", 0, 300, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mName);
    std::vector<uint8_t> input = Pattern(c.mInputSize);
    std::vector<uint8_t> packed = Deflated(input);
    PoolByteVector output(c.mKeptSize, 0xAB);
    ASSERT_EQ(ZlibInflateWhole(packed.data(), packed.size(), output, kZlibDefaultInflateLimit, c.mFirstRoom), 0);
    EXPECT_TRUE(std::equal(output.begin(), output.end(), input.begin(), input.end()));
  }
}

TEST(CompressorTest, PoolBackedVectorsWorkTheSame)
{
  std::vector<uint8_t> input = Pattern(70000);
  PoolByteVector packed;
  ASSERT_EQ(ZlibDeflate(input.data(), input.size(), packed, 5), 0);
  PoolByteVector output;
  ASSERT_EQ(ZlibInflate(packed.data(), packed.size(), output), 0);
  EXPECT_TRUE(std::equal(output.begin(), output.end(), input.begin(), input.end()));
}

TEST(CompressorTest, DeflateAppendsBehindExistingBytes)
{
  std::vector<uint8_t> input = Pattern(5000);
  std::vector<uint8_t> out(10, 0xEE);
  ASSERT_EQ(ZlibDeflate(input.data(), input.size(), out, 5), 0);
  ASSERT_GT(out.size(), 10u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 10), std::vector<uint8_t>(10, 0xEE));
  std::vector<uint8_t> output;
  ASSERT_EQ(ZlibInflate(out.data() + 10, out.size() - 10, output), 0);
  EXPECT_EQ(output, input);
}

TEST(CompressorTest, InflateReplacesPreviousContents)
{
  std::vector<uint8_t> input = Pattern(300);
  std::vector<uint8_t> packed = Deflated(input);
  std::vector<uint8_t> output(5000, 1);
  ASSERT_EQ(ZlibInflate(packed.data(), packed.size(), output), 0);
  EXPECT_EQ(output, input);
}

TEST(CompressorTest, EmptyInputFailsWithoutAMessage)
{
  LogCapture log;
  std::vector<uint8_t> output{7};
  EXPECT_EQ(ZlibInflate(nullptr, 0, output), Z_DATA_ERROR);
  EXPECT_EQ(output, std::vector<uint8_t>{7});
  EXPECT_FALSE(log.Contains("Zlib"));
}

TEST(CompressorTest, StreamOfNothingSucceedsWithAWarning)
{
  LogCapture log;
  std::vector<uint8_t> packed = Deflated({});
  std::vector<uint8_t> output{7};
  EXPECT_EQ(ZlibInflate(packed.data(), packed.size(), output), 0);
  EXPECT_EQ(output, std::vector<uint8_t>{7});
  EXPECT_TRUE(log.Contains("Warning: Zlib inf: 0 Datasize detected"));
}

TEST(CompressorTest, DamagedOrTruncatedStreamsFail)
{
  std::vector<uint8_t> packed = Deflated(Pattern(100000));
  std::vector<uint8_t> truncated(packed.begin(), packed.begin() + packed.size() / 2);
  std::vector<uint8_t> garbage = Pattern(500);
  std::vector<uint8_t> flipped = packed;
  flipped[flipped.size() / 2] ^= 0x55;
  std::vector<uint8_t> noTrailer(packed.begin(), packed.end() - 4);
  std::vector<uint8_t> wrongSum = packed;
  wrongSum.back() ^= 0x01;
  // A header that asks for a preset dictionary (FDICT set, check bits kept valid).
  std::vector<uint8_t> dictionary = packed;
  dictionary[1] = uint8_t((dictionary[1] | 0x20) & ~0x1F);
  dictionary[1] = uint8_t(dictionary[1] + (31 - (dictionary[0] * 256 + dictionary[1]) % 31) % 31);
  for (const auto* bad : {&truncated, &garbage, &flipped, &noTrailer, &wrongSum, &dictionary})
  {
    std::vector<uint8_t> output;
    EXPECT_EQ(ZlibInflate(bad->data(), bad->size(), output), Z_DATA_ERROR);
    EXPECT_EQ(ZlibInflateWhole(bad->data(), bad->size(), output, kZlibDefaultInflateLimit), Z_DATA_ERROR);
  }
}

TEST(CompressorTest, BombIsRefusedAtTheLimit)
{
  LogCapture log;
  std::vector<uint8_t> zeros(8u << 20, 0);
  std::vector<uint8_t> packed = Deflated(zeros, 9);
  ASSERT_LT(packed.size(), 20000u);
  std::vector<uint8_t> output;
  EXPECT_EQ(ZlibInflate(packed.data(), packed.size(), output, 1u << 20), Z_MEM_ERROR);
  EXPECT_LE(output.size(), 1u << 20);
  EXPECT_TRUE(log.Contains("Zlib inf: inflated data passes the limit"));

  // Growing towards a limit that no doubling reaches never takes memory past it.
  for (size_t limit : {size_t(1000003), size_t(3u << 20) + 5})
  {
    std::vector<uint8_t> fresh;
    EXPECT_EQ(ZlibInflate(packed.data(), packed.size(), fresh, limit), Z_MEM_ERROR);
    EXPECT_LE(fresh.capacity(), limit);
    PoolByteVector kept;
    EXPECT_EQ(ZlibInflateWhole(packed.data(), packed.size(), kept, limit), Z_MEM_ERROR);
    EXPECT_LE(kept.capacity(), limit);
  }

  EXPECT_EQ(ZlibInflate(packed.data(), packed.size(), output, zeros.size()), 0);
  EXPECT_EQ(output.size(), zeros.size());
}

TEST(CompressorTest, InvalidLevelReturnsTheZlibCode)
{
  std::vector<uint8_t> out;
  uint8_t byte = 1;
  EXPECT_EQ(ZlibDeflate(&byte, 1, out, 42), Z_STREAM_ERROR);
  for (int level : {-2, 10, 12})
  {
    SCOPED_TRACE(level);
    EXPECT_EQ(ZlibDeflate(&byte, 1, out, level), Z_STREAM_ERROR);
  }
  EXPECT_TRUE(out.empty());
}
