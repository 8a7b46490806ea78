#include "Shared/Foundation/Compressor.h"

#include "Support/LogCapture.h"

#include <string>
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
  for (const auto* bad : {&truncated, &garbage, &flipped, &noTrailer})
  {
    std::vector<uint8_t> output;
    EXPECT_EQ(ZlibInflate(bad->data(), bad->size(), output), Z_DATA_ERROR);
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

  EXPECT_EQ(ZlibInflate(packed.data(), packed.size(), output, zeros.size()), 0);
  EXPECT_EQ(output.size(), zeros.size());
}

TEST(CompressorTest, InvalidLevelReturnsTheZlibCode)
{
  std::vector<uint8_t> out;
  uint8_t byte = 1;
  EXPECT_EQ(ZlibDeflate(&byte, 1, out, 42), Z_STREAM_ERROR);
}
