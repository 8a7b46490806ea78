/*
 * Checks the voxel chunk against its own record format, built here independently word by word.
 * Edits go in through SetVoxel and are judged by the cells read back, by the written bytes and by
 * a digest. Records then go the other way, through Read, where well-formed ones must replace the
 * chunk exactly and malformed ones must be refused with a logged reason. The helpers at the top
 * assemble expected records, while the later tests pack indices bit by bit to place a single bad
 * index at a chosen cell.
 */
#include "Shared/World/VoxelChunk.h"

#include "Shared/Foundation/PacketData.h"

#include "Support/LogCapture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// Puts the low byte of each word first by shifting, so the expected bytes do not depend on the
// machine's byte order: 0x01020304 becomes 04 03 02 01.
std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words)
{
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i)
    for (int b = 0; b < 4; ++b)
      bytes[i * 4 + b] = uint8_t(words[i] >> (8 * b));
  return bytes;
}

// A record as the words it is made of: origin, width, palette count and values, word count and
// words.
std::vector<uint32_t> RecordWords(Ipt3 origin, int32_t width, const std::vector<uint32_t>& palette,
  const std::vector<uint32_t>& words)
{
  // Negative coordinates and widths wrap to two's complement, so -32 is stored as 0xFFFFFFE0.
  std::vector<uint32_t> r = {uint32_t(origin.mX), uint32_t(origin.mY), uint32_t(origin.mZ), uint32_t(width),
    uint32_t(palette.size())};
  r.insert(r.end(), palette.begin(), palette.end());
  r.push_back(uint32_t(words.size()));
  r.insert(r.end(), words.begin(), words.end());
  return r;
}

std::vector<uint8_t> Written(const VoxelChunk& chunk)
{
  PacketData packet;
  chunk.Write(packet);
  return std::vector<uint8_t>(packet.mData.begin(), packet.mData.end());
}

// Cells are numbered with x running fastest, then y, then z, the order in which indices are
// packed. Cell 283 is x = 11, y = 1, z = 1, since 11 + 16 + 256 = 283.
void SetLinear(VoxelChunk& chunk, int p, uint32_t value)
{
  chunk.SetVoxel(p % 16, (p / 16) % 16, p / 256, value);
}

int ReadRecord(VoxelChunk& chunk, const std::vector<uint8_t>& bytes)
{
  PacketData packet(bytes.data(), uint32_t(bytes.size()));
  return chunk.Read(packet);
}
} // namespace

TEST(VoxelChunkTest, NewChunkIsEmptyAndReadsAsAir)
{
  VoxelChunk chunk;
  EXPECT_EQ(chunk.mBitsPerIndex, 0);
  EXPECT_TRUE(chunk.mPalette.empty());
  EXPECT_GE(chunk.mPalette.capacity(), 8u);
  EXPECT_TRUE(chunk.mIndices.empty());
  EXPECT_EQ(chunk.mOrigin, Ipt3(0, 0, 0));
  EXPECT_EQ(chunk.Get(3, 4, 5), 0u);
  // The index is 0 even though the palette has no entry 0 yet, so a new chunk has to answer Get
  // without looking in the palette.
  EXPECT_EQ(chunk.GetIndex(100), 0u);
}

TEST(VoxelChunkTest, UniformChunkRecordAndDigest)
{
  VoxelChunk chunk;
  chunk.mOrigin = Ipt3(16, -32, 48);
  for (int p = 0; p < VoxelChunk::kCells; ++p)
    SetLinear(chunk, p, 7);
  std::vector<uint8_t> expected = Bytes(RecordWords(Ipt3(16, -32, 48), 0, {7}, {}));
  // Seven words of 4 bytes: three for the origin, then the width, the palette count, its one entry
  // and a word count of 0.
  ASSERT_EQ(expected.size(), 28u);
  EXPECT_EQ(Written(chunk), expected);
  EXPECT_EQ(chunk.RecordSize(), 28u);
  // A fixed digest value ties the test to the exact hashing, so a change to what is hashed, or
  // how, shows up here.
  EXPECT_EQ(chunk.GetHash(), 0x10539aa5dda28c8bull);
  EXPECT_EQ(chunk.Get(15, 15, 15), 7u);
}

TEST(VoxelChunkTest, TwoMaterialChunkRecordAndDigest)
{
  VoxelChunk chunk;
  // The first value stored in an empty chunk becomes the value of every cell, which is why cell
  // (0, 5, 9) reads 5 below without being set.
  chunk.SetVoxel(0, 0, 0, 5);
  chunk.SetVoxel(1, 0, 0, 9);
  // 4096 cells at 1 bit each fill 4096 / 32 = 128 words, so every extra bit of width costs another
  // 128.
  std::vector<uint32_t> words(128, 0);
  words[0] = 0x2; // position 1 holds index 1, every earlier cell index 0
  EXPECT_EQ(chunk.mBitsPerIndex, 1);
  EXPECT_EQ(Written(chunk), Bytes(RecordWords(Ipt3(0, 0, 0), 1, {5, 9}, words)));
  EXPECT_EQ(chunk.GetHash(), 0xc8d7493a186345aeull);
  EXPECT_EQ(chunk.Get(1, 0, 0), 9u);
  EXPECT_EQ(chunk.Get(0, 5, 9), 5u);
}

TEST(VoxelChunkTest, WidthChangesRepackAndStraddleWords)
{
  VoxelChunk chunk;
  chunk.mOrigin = Ipt3(-16, 0, 16);
  chunk.SetVoxel(0, 0, 0, 1);
  chunk.SetVoxel(1, 0, 0, 2);
  EXPECT_EQ(chunk.mBitsPerIndex, 1);
  EXPECT_EQ(chunk.mIndices.size(), 128u);
  // The third value gets index 2, which no longer fits in one bit, so all indices are repacked at
  // width 2. The fourth gets index 3 and still fits; the fifth gets index 4 and forces width 3.
  chunk.SetVoxel(2, 0, 0, 3);
  EXPECT_EQ(chunk.mBitsPerIndex, 2);
  EXPECT_EQ(chunk.mIndices.size(), 256u);
  chunk.SetVoxel(3, 0, 0, 4);
  EXPECT_EQ(chunk.mBitsPerIndex, 2);
  chunk.SetVoxel(4, 0, 0, 5);
  EXPECT_EQ(chunk.mBitsPerIndex, 3);
  EXPECT_EQ(chunk.mIndices.size(), 384u);
  // Position 10 at width 3 occupies bits 30 to 32: index 5 (binary 101) sets bit 30 of word 0 and
  // bit 0 of word 1.
  chunk.SetVoxel(10, 0, 0, 6);
  std::vector<uint32_t> words(384, 0);
  words[0] = (1u << 3) | (2u << 6) | (3u << 9) | (4u << 12) | (1u << 30);
  words[1] = 1;
  EXPECT_EQ(Written(chunk), Bytes(RecordWords(Ipt3(-16, 0, 16), 3, {1, 2, 3, 4, 5, 6}, words)));
  EXPECT_EQ(chunk.GetHash(), 0x3d01f4b6de15a5e9ull);
  EXPECT_EQ(chunk.Get(10, 0, 0), 6u);
  // Cells 9 and 11 occupy bits 27 to 29 and 33 to 35, directly beside the straddling index, so
  // they show that writing it left its neighbours alone.
  EXPECT_EQ(chunk.Get(11, 0, 0), 1u);
  EXPECT_EQ(chunk.Get(9, 0, 0), 1u);
}

TEST(VoxelChunkTest, EarlierValuesReuseTheirIndexAndTheWidthNeverShrinks)
{
  VoxelChunk chunk;
  for (uint32_t v : {10u, 11u, 12u})
    chunk.SetVoxel(0, 0, 0, v);
  chunk.SetVoxel(0, 0, 0, 10);
  // 11 is no longer held by any cell but keeps its palette entry, so the count stays at 3 and the
  // width at 2.
  EXPECT_EQ(chunk.mPalette.size(), 3u);
  EXPECT_EQ(chunk.mBitsPerIndex, 2);
  EXPECT_EQ(chunk.GetIndex(0), 0u);
  EXPECT_EQ(chunk.Get(0, 0, 0), 10u);
}

TEST(VoxelChunkTest, StoringTheUniformValueAgainChangesNothing)
{
  VoxelChunk chunk;
  chunk.SetVoxel(4, 4, 4, 8);
  std::vector<uint8_t> before = Written(chunk);
  chunk.SetVoxel(9, 1, 2, 8);
  EXPECT_EQ(Written(chunk), before);
}

TEST(VoxelChunkTest, RandomEditsAgreeWithAPlainArray)
{
  std::mt19937 generator(1234);
  // The counts reach widths from 1 bit up to 12: 17 values need indices up to 16 and so 5 bits,
  // 300 need 9 and 3000 need 12.
  for (uint32_t distinct : {2u, 5u, 17u, 300u, 3000u})
  {
    VoxelChunk chunk;
    std::vector<uint32_t> plain(VoxelChunk::kCells, 0);
    // Makes the chunk uniformly 0 to match the plain array. Otherwise the first random value would
    // fill every cell.
    SetLinear(chunk, 0, 0);
    std::uniform_int_distribution<int> cell(0, VoxelChunk::kCells - 1);
    std::uniform_int_distribution<uint32_t> value(0, distinct - 1);
    for (int edit = 0; edit < 20000; ++edit)
    {
      int p = cell(generator);
      // The factor keeps palette values unlike their indices, so returning an index in place of a
      // value would be noticed.
      uint32_t v = value(generator) * 7919u;
      SetLinear(chunk, p, v);
      plain[p] = v;
      ASSERT_EQ(chunk.Get(p % 16, (p / 16) % 16, p / 256), v);
    }
    for (int p = 0; p < VoxelChunk::kCells; ++p)
      ASSERT_EQ(chunk.Get(p % 16, (p / 16) % 16, p / 256), plain[p]) << "distinct " << distinct << " p " << p;
    // The width is exactly what the largest index needs: 1 entry gives bit_width(0) = 0, and 300
    // entries give bit_width(299) = 9.
    EXPECT_EQ(chunk.mBitsPerIndex, std::bit_width(uint32_t(chunk.mPalette.size() - 1)));
    EXPECT_EQ(chunk.mIndices.size(), 128u * chunk.mBitsPerIndex);

    VoxelChunk copy;
    ASSERT_EQ(ReadRecord(copy, Written(chunk)), 0);
    for (int p = 0; p < VoxelChunk::kCells; ++p)
      ASSERT_EQ(copy.Get(p % 16, (p / 16) % 16, p / 256), plain[p]);
    EXPECT_EQ(copy.GetHash(), chunk.GetHash());
  }
}

TEST(VoxelChunkTest, DigestIsCachedUntilTheNextEdit)
{
  VoxelChunk a;
  VoxelChunk b;
  for (VoxelChunk* c : {&a, &b})
  {
    c->SetVoxel(0, 0, 0, 5);
    c->SetVoxel(3, 3, 3, 0);
  }
  uint64_t hash = a.GetHash();
  EXPECT_EQ(b.GetHash(), hash);
  EXPECT_TRUE(a.mHashValid);
  a.SetVoxel(3, 3, 3, 0); // the same value
  // Storing the value a cell already holds still drops the cached digest. Computing it again gives
  // the same result because the contents did not change.
  EXPECT_FALSE(a.mHashValid);
  EXPECT_EQ(a.GetHash(), hash);
  a.SetVoxel(3, 3, 3, 5);
  EXPECT_NE(a.GetHash(), hash);
}

TEST(VoxelChunkTest, RecordWithOneEntryAndNoWordsReadsAsUniform)
{
  VoxelChunk chunk;
  chunk.SetVoxel(0, 0, 0, 1);
  chunk.SetVoxel(0, 0, 1, 2);
  // Caches a digest first, so the last check shows that Read discards it.
  chunk.GetHash();
  ASSERT_EQ(ReadRecord(chunk, Bytes(RecordWords(Ipt3(32, 48, -64), 0, {6}, {}))), 0);
  EXPECT_EQ(chunk.mOrigin, Ipt3(32, 48, -64));
  EXPECT_EQ(chunk.mBitsPerIndex, 0);
  EXPECT_TRUE(chunk.mIndices.empty());
  EXPECT_EQ(chunk.Get(0, 0, 1), 6u);
  EXPECT_FALSE(chunk.mHashValid);
}

TEST(VoxelChunkTest, RecordsFollowOneAnotherInAPacket)
{
  VoxelChunk first;
  first.SetVoxel(0, 0, 0, 5);
  first.SetVoxel(1, 2, 3, 6);
  VoxelChunk second;
  second.SetVoxel(0, 0, 0, 9);
  PacketData packet;
  first.Write(packet);
  second.Write(packet);
  // Reading starts at mPosition, so it is set to the beginning before the two records are taken in
  // turn.
  packet.mPosition = 0;
  VoxelChunk a;
  VoxelChunk b;
  ASSERT_EQ(a.Read(packet), 0);
  ASSERT_EQ(b.Read(packet), 0);
  // Each Read must consume exactly its own record, since the next one starts where it stops.
  EXPECT_EQ(packet.Remaining(), 0u);
  EXPECT_EQ(a.Get(1, 2, 3), 6u);
  EXPECT_EQ(b.Get(1, 2, 3), 9u);
}

namespace
{
struct BadRecord
{
  const char* mName;
  std::vector<uint8_t> mBytes;
  const char* mLog;
};

// Removes bytes from the end; drop must not exceed the size, or the subtraction wraps around.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t drop)
{
  bytes.resize(bytes.size() - drop);
  return bytes;
}

std::vector<BadRecord> BadRecords()
{
  std::vector<uint32_t> words2(256, 0);
  std::vector<uint32_t> beyond = words2;
  beyond[255] = 0xC0000000u; // the last index is 3, the palette has 3 entries
  // The cuts below are measured on this record. Its header is 20 bytes, so keeping 10 ends inside
  // the header, keeping 26 ends in the second palette entry, and dropping 1 ends in the last index
  // word.
  std::vector<uint8_t> good = Bytes(RecordWords(Ipt3(0, 0, 0), 2, {1, 2, 3}, words2));
  // The huge palette record stops right after its count, yet the expected message names the count
  // and not a short record, so the count has to be judged before any entry is read.
  return {
    {"WidthOver12", Bytes(RecordWords(Ipt3(0, 0, 0), 13, {1, 2}, std::vector<uint32_t>(128 * 13, 0))),
      "Chunk record refused: its index width is 13 bits"},
    {"NegativeWidth", Bytes(RecordWords(Ipt3(0, 0, 0), -1, {1}, {})), "its index width is -1 bits"},
    {"EmptyPalette", Bytes(RecordWords(Ipt3(0, 0, 0), 0, {}, {})), "its palette is empty"},
    {"HugePalette", Bytes({0, 0, 0, 2, 0x7fffffff}), "its palette has 2147483647 entries"},
    {"FewerWordsThanTheWidthNeeds", Bytes(RecordWords(Ipt3(0, 0, 0), 2, {1, 2, 3}, std::vector<uint32_t>(255, 0))),
      "it has 255 index words where its width needs 256"},
    {"MoreWordsThanTheWidthNeeds", Bytes(RecordWords(Ipt3(0, 0, 0), 0, {1}, {0})),
      "it has 1 index words where its width needs 0"},
    {"IndexBeyondPalette", Bytes(RecordWords(Ipt3(0, 0, 0), 2, {1, 2, 3}, beyond)),
      "it holds an index beyond its palette of 3 entries"},
    {"EndsInHeader", Cut(good, good.size() - 10), "it ends within its header"},
    {"EndsInPalette", Cut(good, good.size() - 26), "it ends within its palette"},
    {"EndsInWords", Cut(good, 1), "it ends within its index words"},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadRecord. It prints the name in place of a dump of the bytes.
void PrintTo(const BadRecord& r, std::ostream* out) { *out << r.mName; }

class VoxelChunkBadRecordTest : public testing::TestWithParam<BadRecord>
{
};
} // namespace

TEST_P(VoxelChunkBadRecordTest, IsRefusedAndLeavesTheChunkAsItWas)
{
  LogCapture log;
  VoxelChunk chunk;
  chunk.mOrigin = Ipt3(16, 16, 16);
  chunk.SetVoxel(0, 0, 0, 5);
  chunk.SetVoxel(1, 0, 0, 6);
  std::vector<uint8_t> before = Written(chunk);
  EXPECT_EQ(ReadRecord(chunk, GetParam().mBytes), -1);
  // The refusal must come before anything is changed: origin, palette and indices are all compared
  // through the written record.
  EXPECT_EQ(Written(chunk), before);
  EXPECT_TRUE(log.Contains(GetParam().mLog)) << log.Text();
}

// The names become part of the test names, so they must be unique and contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Records, VoxelChunkBadRecordTest, testing::ValuesIn(BadRecords()),
  [](const testing::TestParamInfo<BadRecord>& info) { return std::string(info.param.mName); });

TEST(VoxelChunkTest, CorruptedRecordsAreReadOrRefusedButNeverOverread)
{
  LogCapture log;
  VoxelChunk source;
  for (int p = 0; p < 40; ++p)
    SetLinear(source, p * 97 % VoxelChunk::kCells, 5 + uint32_t(p % 7));
  // Before the index words come 20 bytes of header, 28 for the 7 palette entries and 4 for the
  // word count, 52 in all. Damage limited to the first 64 bytes can therefore also reach the first
  // three index words.
  std::vector<uint8_t> good = Written(source);
  std::mt19937 generator(77);
  for (int round = 0; round < 2000; ++round)
  {
    std::vector<uint8_t> bytes = good;
    // Half the rounds damage the header and palette, half any byte; a third also cut the end.
    size_t reach = round % 2 == 0 ? 64 : bytes.size();
    int flips = 1 + int(generator() % 4);
    for (int i = 0; i < flips; ++i)
      bytes[generator() % reach] = uint8_t(generator());
    // The remainder is below the current size, so this really shortens the record, possibly to
    // nothing.
    if (generator() % 3 == 0)
      bytes.resize(generator() % bytes.size());
    VoxelChunk chunk;
    // Some damage, such as a changed palette value, still leaves a valid record, so either result
    // is accepted. What a successful read must guarantee is that every index falls inside the
    // palette.
    if (ReadRecord(chunk, bytes) == 0)
    {
      for (int p = 0; p < VoxelChunk::kCells; ++p)
        ASSERT_LT(chunk.GetIndex(p), chunk.mPalette.size());
    }
  }
}

namespace
{
// Packs 4096 indices at a width, low bits first, straight from the record layout.
std::vector<uint32_t> PackIndices(const std::vector<uint32_t>& indices, int width)
{
  std::vector<uint32_t> words(VoxelChunk::kCells / 32 * size_t(width), 0);
  for (size_t p = 0; p < indices.size(); ++p)
    for (int b = 0; b < width; ++b)
      if (indices[p] >> b & 1)
      {
        // Indices run on across word boundaries: cell 10 at width 3 has its third bit at 10 x 3 +
        // 2 = 32, which is bit 0 of word 1.
        size_t bit = p * size_t(width) + size_t(b);
        words[bit / 32] |= uint32_t(1) << (bit % 32);
      }
  return words;
}
} // namespace

// At every width whose palette leaves some index values unused, one index just past the palette
// is found wherever it lies: the first cell, cells whose bits straddle two words, the last cell.
TEST(VoxelChunkTest, EveryWidthFindsAnIndexPastThePaletteAnywhere)
{
  for (int width = 1; width <= VoxelChunk::kMaxBitsPerIndex; ++width)
  {
    // Leaves exactly one index value unused. Width 3 gets 7 entries, so 0 to 6 are valid and 7 is
    // the bad one.
    uint32_t paletteCount = (uint32_t(1) << width) - 1;
    std::vector<uint32_t> palette(paletteCount);
    for (uint32_t i = 0; i < paletteCount; ++i)
      palette[i] = 100 + i;
    for (int position : {0, 10, 31, 33, 1000, 2047, 4094, 4095})
    {
      SCOPED_TRACE("width " + std::to_string(width) + ", cell " + std::to_string(position));
      // Every cell holds the last valid index, so the first read also shows that the check does
      // not refuse the boundary value itself.
      std::vector<uint32_t> indices(VoxelChunk::kCells, paletteCount - 1);
      VoxelChunk chunk;
      ASSERT_EQ(ReadRecord(chunk, Bytes(RecordWords(Ipt3(0, 0, 0), width, palette, PackIndices(indices, width)))), 0);
      EXPECT_EQ(chunk.Get(position % 16, position / 16 % 16, position / 256), 100 + paletteCount - 1);
      indices[size_t(position)] = paletteCount;
      // A fresh capture for each position keeps an earlier refusal's message from satisfying this
      // check.
      LogCapture log;
      EXPECT_EQ(ReadRecord(chunk, Bytes(RecordWords(Ipt3(0, 0, 0), width, palette, PackIndices(indices, width)))), -1);
      EXPECT_TRUE(log.Contains("it holds an index beyond its palette")) << log.Text();
    }
  }
}

// Palettes of any size below the width's limit: an index at or above the palette count is refused
// wherever it lies in a word (each lane of a packed word is checked), up to the largest value the
// width holds, and a chunk whose indices all fall in the palette is read.
TEST(VoxelChunkTest, EveryPaletteSizeRefusesIndicesFromItsCountUp)
{
  for (int width = 1; width <= VoxelChunk::kMaxBitsPerIndex; ++width)
  {
    uint32_t largest = (uint32_t(1) << width) - 1;
    // The middle size is half the range, a power of two: at width 5 it is 31 / 2 + 1 = 16. At
    // small widths some of these sizes coincide and are simply tested again.
    for (uint32_t paletteCount : {1u, 2u, 3u, largest / 2 + 1, largest})
    {
      // A palette larger than this would use every index value of the width, or more than it can
      // hold, leaving no bad index to plant.
      if (paletteCount > largest)
        continue;
      std::vector<uint32_t> palette(paletteCount);
      for (uint32_t i = 0; i < paletteCount; ++i)
        palette[i] = 40 + i;
      std::vector<uint32_t> indices(VoxelChunk::kCells);
      // Spreads varied valid indices over the chunk. With 3 entries, cell 5 gets (5 x 7 + 3) % 3 =
      // 2 and so reads 42.
      for (int p = 0; p < VoxelChunk::kCells; ++p)
        indices[size_t(p)] = uint32_t(p * 7 + 3) % paletteCount;
      VoxelChunk chunk;
      ASSERT_EQ(ReadRecord(chunk, Bytes(RecordWords(Ipt3(0, 0, 0), width, palette, PackIndices(indices, width)))), 0)
        << "width " << width << ", palette " << paletteCount;
      EXPECT_EQ(chunk.Get(5, 0, 0), 40 + indices[5]);
      for (int position : {0, 1, 2, 3, 30, 1001, 4095})
        for (uint32_t bad : {paletteCount, largest})
        {
          SCOPED_TRACE("width " + std::to_string(width) + ", palette " + std::to_string(paletteCount) + ", cell " +
            std::to_string(position) + ", index " + std::to_string(bad));
          std::vector<uint32_t> damaged = indices;
          damaged[size_t(position)] = bad;
          LogCapture log;
          EXPECT_EQ(ReadRecord(chunk, Bytes(RecordWords(Ipt3(0, 0, 0), width, palette, PackIndices(damaged, width)))), -1);
          EXPECT_TRUE(log.Contains("it holds an index beyond its palette")) << log.Text();
        }
    }
  }
}

// Records are read wherever they start in a packet, not only on 4-byte boundaries.
TEST(VoxelChunkTest, RecordsAreReadAtAnyByteOffset)
{
  VoxelChunk source;
  source.mOrigin = Ipt3(-48, 16, 32);
  for (int p = 0; p < VoxelChunk::kCells; p += 3)
    SetLinear(source, p, 5 + uint32_t(p % 11));
  std::vector<uint8_t> record = Written(source);
  // Offsets 1 to 3 cover every misalignment of a 4-byte word; the filler before the record is
  // skipped by setting mPosition.
  for (size_t offset = 1; offset < 4; ++offset)
  {
    std::vector<uint8_t> bytes(offset, 0xAB);
    bytes.insert(bytes.end(), record.begin(), record.end());
    PacketData packet(bytes.data(), uint32_t(bytes.size()));
    packet.mPosition = uint32_t(offset);
    VoxelChunk chunk;
    ASSERT_EQ(chunk.Read(packet), 0) << "offset " << offset;
    EXPECT_EQ(packet.Remaining(), 0u);
    EXPECT_EQ(Written(chunk), record) << "offset " << offset;
  }
}

// A chunk that held a wider record, or a larger palette, takes a narrower one exactly: nothing
// of what it held before shows in its record afterwards.
TEST(VoxelChunkTest, ReadingReplacesALargerChunkExactly)
{
  VoxelChunk wide;
  // 700 values need 10 bits, so this chunk holds 1280 index words before the read.
  for (int p = 0; p < VoxelChunk::kCells; ++p)
    SetLinear(wide, p, 1000 + uint32_t(p % 700));
  VoxelChunk narrow;
  narrow.mOrigin = Ipt3(0, 16, 0);
  // Stepping by 5 still meets all three remainders, giving 3 palette entries, width 2 and 256
  // words, far less than the wide chunk held.
  for (int p = 0; p < VoxelChunk::kCells; p += 5)
    SetLinear(narrow, p, 9 + uint32_t(p % 3));
  std::vector<uint8_t> record = Written(narrow);
  ASSERT_EQ(ReadRecord(wide, record), 0);
  EXPECT_EQ(Written(wide), record);
  EXPECT_EQ(wide.mPalette.size(), narrow.mPalette.size());
  EXPECT_EQ(wide.mIndices.size(), 128u * uint32_t(narrow.mBitsPerIndex));
}
