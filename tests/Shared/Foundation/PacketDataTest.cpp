/*
 * Checks a byte buffer whose single position serves both writing and reading, so the tests set it
 * back to 0 between the two. Writes overwrite or extend the buffer at that position, and reads
 * check the remaining bytes first. A read that does not fit returns an empty or zero value, or -1,
 * and marks the buffer bad, after which later reads fail too. The file tests save and load the
 * whole buffer without regard to the position.
 */
#include "Shared/Foundation/PacketData.h"

#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// Copies the whole buffer, wherever the position stands, into a type that can be compared with the
// expected lists.
std::vector<uint8_t> Bytes(const PacketData& packet)
{
  return std::vector<uint8_t>(packet.mData.begin(), packet.mData.end());
}

// The vector is gone once this returns, so it relies on the packet keeping its own copy of the
// bytes.
PacketData FromBytes(std::vector<uint8_t> bytes)
{
  return PacketData(bytes.data(), uint32_t(bytes.size()));
}

// One row of the field table: the writer, the exact bytes it must produce, and the reader that
// must get the value back from them.
struct FieldCase
{
  const char* name;
  std::function<void(PacketData&)> write;
  std::vector<uint8_t> bytes;
  std::function<void(PacketData&)> readAndCheck;
};
} // namespace

TEST(PacketDataTest, EveryFieldTypeWritesLittleEndianBytesAndReadsBack)
{
  // The bytes are spelled out because they are the stored format, which a round trip alone would
  // not pin down. For example -2 is 0xFFFFFFFE, stored lowest byte first as FE FF FF FF. Strings
  // end with a zero byte, and blobs start with a 4-byte length.
  const FieldCase cases[] = {
    {"byte", [](PacketData& p) { p.AddByte(0xAB); }, {0xAB}, [](PacketData& p) { EXPECT_EQ(p.GetByte(), 0xAB); }},
    {"bool", [](PacketData& p) { p.AddBool(true); }, {0x01}, [](PacketData& p) { EXPECT_TRUE(p.GetBool()); }},
    {"int", [](PacketData& p) { p.AddInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF},
     [](PacketData& p) { EXPECT_EQ(p.GetInt(), -2); }},
    {"uint", [](PacketData& p) { p.AddUInt(0x12345678u); }, {0x78, 0x56, 0x34, 0x12},
     [](PacketData& p) { EXPECT_EQ(p.GetUInt(), 0x12345678u); }},
    {"float", [](PacketData& p) { p.AddFloat(2.0f); }, {0x00, 0x00, 0x00, 0x40},
     [](PacketData& p) { EXPECT_EQ(p.GetFloat(), 2.0f); }},
    {"int64", [](PacketData& p) { p.AddInt64(-3); }, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     [](PacketData& p) { EXPECT_EQ(p.GetInt64(), -3); }},
    {"uint64", [](PacketData& p) { p.AddUInt64(0x0102030405060708ull); }, {8, 7, 6, 5, 4, 3, 2, 1},
     [](PacketData& p) { EXPECT_EQ(p.GetUInt64(), 0x0102030405060708ull); }},
    {"Fpt3", [](PacketData& p) { p.AddFpt3({1.0f, -2.0f, 0.5f}); },
     {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F},
     [](PacketData& p) { EXPECT_EQ(p.GetFpt3(), Fpt3(1.0f, -2.0f, 0.5f)); }},
    {"string", [](PacketData& p) { p.AddString("ab"); }, {'a', 'b', 0},
     [](PacketData& p) { EXPECT_EQ(p.GetString(), "ab"); }},
    {"empty string", [](PacketData& p) { p.AddString(""); }, {0}, [](PacketData& p) { EXPECT_EQ(p.GetString(), ""); }},
    {"bytes", [](PacketData& p) { p.AddBytes("xyz", 3); }, {'x', 'y', 'z'},
     [](PacketData& p) {
       char out[3];
       EXPECT_EQ(p.GetBytes(out, 3), 0);
       EXPECT_EQ(std::memcmp(out, "xyz", 3), 0);
     }},
    {"blob", [](PacketData& p) { p.AddBlob("xy", 2); }, {2, 0, 0, 0, 'x', 'y'},
     [](PacketData& p) {
       std::vector<uint8_t> out;
       EXPECT_EQ(p.GetBlob(out), 0);
       EXPECT_EQ(out, (std::vector<uint8_t>{'x', 'y'}));
     }},
    {"empty blob", [](PacketData& p) { p.AddBlob(nullptr, 0); }, {0, 0, 0, 0},
     [](PacketData& p) {
       // Starts filled, to show that an empty blob clears the target.
       PoolByteVector out{1, 2, 3};
       EXPECT_EQ(p.GetBlob(out), 0);
       EXPECT_TRUE(out.empty());
     }},
  };
  for (const FieldCase& field : cases)
  {
    SCOPED_TRACE(field.name);
    PacketData packet;
    field.write(packet);
    EXPECT_EQ(packet.mPosition, field.bytes.size());
    EXPECT_EQ(Bytes(packet), field.bytes);

    packet.mPosition = 0;
    field.readAndCheck(packet);
    // A read must consume exactly what the write produced, or the next field would start at the
    // wrong byte.
    EXPECT_EQ(packet.mPosition, field.bytes.size());
    EXPECT_FALSE(packet.IsBad());
  }
}

TEST(PacketDataTest, ScriptIntAndFloatReadBackInOrder)
{
  PacketData packet;
  int32_t i = 1234567;
  float f = -0.125f;
  packet.AddInt(i);
  packet.AddFloat(f);
  packet.mPosition = 0;
  EXPECT_EQ(packet.GetInt(), i);
  EXPECT_EQ(packet.GetFloat(), f);
}

TEST(PacketDataTest, WriteInsideTheBufferOverwritesWithoutGrowing)
{
  PacketData packet;
  packet.AddInt(1);
  packet.AddInt(2);
  packet.mPosition = 0;
  packet.AddInt(7);
  EXPECT_EQ(packet.Size(), 8u);
  EXPECT_EQ(packet.mPosition, 4u);
  packet.mPosition = 0;
  EXPECT_EQ(packet.GetInt(), 7);
  EXPECT_EQ(packet.GetInt(), 2);
}

TEST(PacketDataTest, WritePastTheEndZeroFillsTheGap)
{
  PacketData packet;
  // Position 3 in an empty buffer leaves bytes 0 to 2 unwritten, and they must come out as zeros.
  packet.mPosition = 3;
  packet.AddByte(9);
  EXPECT_EQ(Bytes(packet), (std::vector<uint8_t>{0, 0, 0, 9}));
}

TEST(PacketDataTest, ManySmallWritesGrowByHalfTheCapacity)
{
  PacketData packet;
  size_t reallocations = 0;
  size_t capacity = 0;
  for (int i = 0; i < 100000; ++i)
  {
    packet.AddByte(uint8_t(i));
    if (packet.mData.capacity() != capacity)
    {
      // Each growth adds at least half the old capacity, so about 30 steps reach 100000 bytes.
      // Growing by a small fixed amount would take far more and break the limit of 40.
      EXPECT_GE(packet.mData.capacity(), capacity + capacity / 2);
      capacity = packet.mData.capacity();
      ++reallocations;
    }
  }
  EXPECT_LT(reallocations, 40u);
}

// Growing moves the bytes to new room: every byte written before is kept, and a write past the
// old room leaves zeros in the gap.
TEST(PacketDataTest, GrowingKeepsEveryByteAndZeroFillsAGapPastTheOldRoom)
{
  PacketData packet;
  std::vector<uint8_t> expected;
  for (int i = 0; i < 5000; ++i)
  {
    packet.AddByte(uint8_t(i * 7 + 1));
    expected.push_back(uint8_t(i * 7 + 1));
  }
  const size_t gapStart = expected.size();
  // Beyond the capacity, not just the size, so the write has to move the bytes and fill the gap in
  // the same step.
  packet.mPosition = uint32_t(packet.mData.capacity() + 100);
  packet.AddInt(-2);
  // The position is now past the 4 bytes of the int, so the gap ends 4 bytes before it.
  expected.resize(packet.mPosition - 4, 0);
  for (uint8_t byte : {0xFE, 0xFF, 0xFF, 0xFF})
    expected.push_back(byte);
  ASSERT_GT(expected.size(), gapStart);
  EXPECT_EQ(Bytes(packet), expected);
}

// One malformed input with the read that must refuse it; the checks common to all rows are in the
// loop of the test.
struct BadReadCase
{
  const char* name;
  std::vector<uint8_t> bytes;
  std::function<void(PacketData&)> read;
};

TEST(PacketDataTest, BadInputFailsMarksTheBufferAndLogsWithoutOverread)
{
  const BadReadCase cases[] = {
    {"empty packet", {}, [](PacketData& p) { EXPECT_EQ(p.GetByte(), 0); }},
    {"truncated int", {1, 2, 3}, [](PacketData& p) { EXPECT_EQ(p.GetInt(), 0); }},
    {"truncated float", {1}, [](PacketData& p) { EXPECT_EQ(p.GetFloat(), 0.0f); }},
    {"truncated int64", {1, 2, 3, 4, 5, 6, 7}, [](PacketData& p) { EXPECT_EQ(p.GetUInt64(), 0u); }},
    {"truncated Fpt3", {0, 0, 128, 63, 0, 0, 0, 0}, [](PacketData& p) { EXPECT_EQ(p.GetFpt3(), Fpt3()); }},
    {"string without NUL", {'a', 'b', 'c'}, [](PacketData& p) { EXPECT_EQ(p.GetString(), ""); }},
    {"blob count larger than the buffer", {5, 0, 0, 0, 'a', 'b'},
     [](PacketData& p) {
       std::vector<uint8_t> out{9};
       EXPECT_EQ(p.GetBlob(out), -1);
     }},
    {"blob count near 4 GiB", {0xFF, 0xFF, 0xFF, 0xFF, 'a'},
     [](PacketData& p) {
       // After the length the position is 4, and 4 + 0xFFFFFFFF wraps to 3 in 32 bits, which would
       // pass a plain comparison with the size of 5. The target must stay empty.
       PoolByteVector out;
       EXPECT_EQ(p.GetBlob(out), -1);
       EXPECT_TRUE(out.empty());
     }},
    {"blob above the caller's cap", {3, 0, 0, 0, 'a', 'b', 'c'},
     [](PacketData& p) {
       // The 3 bytes are all present, so only the cap of 2 makes this read fail.
       std::vector<uint8_t> out;
       EXPECT_EQ(p.GetBlob(out, 2), -1);
     }},
    {"element count larger than the buffer", {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
     [](PacketData& p) { EXPECT_EQ(p.GetCount(4), 0u); }},
    {"bytes past the end", {1, 2},
     [](PacketData& p) {
       uint8_t out[3];
       EXPECT_EQ(p.GetBytes(out, 3), -1);
     }},
  };
  for (const BadReadCase& bad : cases)
  {
    SCOPED_TRACE(bad.name);
    // Created anew for each case and before the read, so a warning from an earlier row cannot
    // satisfy the check.
    LogCapture log;
    PacketData packet = FromBytes(bad.bytes);
    uint32_t before = packet.mPosition;
    bad.read(packet);
    EXPECT_TRUE(packet.IsBad());
    // A failed read may leave the position where it was or further on, but not beyond the end or
    // before the start of the read.
    EXPECT_LE(packet.mPosition, packet.Size());
    EXPECT_GE(packet.mPosition, before);
    EXPECT_TRUE(log.Contains("Warning: Bad packet data: ")) << log.Text();
  }
}

TEST(PacketDataTest, ABadBufferFailsEveryLaterReadAndLogsOnce)
{
  LogCapture log;
  PacketData packet = FromBytes({1, 2, 3, 4, 5});
  // Needs 8 bytes and only 5 are there.
  EXPECT_EQ(packet.GetInt64(), 0);
  EXPECT_TRUE(packet.IsBad());
  EXPECT_EQ(packet.GetByte(), 0); // would fit, but the buffer is already bad
  EXPECT_EQ(packet.GetString(), "");
  std::string text = log.Text();
  size_t first = text.find("Bad packet data");
  ASSERT_NE(first, std::string::npos);
  // Searching on from just after the first match shows that the two later failures logged nothing.
  EXPECT_EQ(text.find("Bad packet data", first + 1), std::string::npos);
}

TEST(PacketDataTest, CountsWithinTheBufferPass)
{
  PacketData packet = FromBytes({2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  // Two elements of 4 bytes need exactly the 8 bytes that remain. A count of 3 would need 12 and
  // is refused in the table of bad reads.
  EXPECT_EQ(packet.GetCount(4), 2u);
  EXPECT_FALSE(packet.IsBad());
}

TEST(PacketDataTest, BlobIntoAPacketStartsAtPositionZero)
{
  PacketData packet;
  // The length is passed separately because the data contains zero bytes.
  packet.AddBlob("\x05\x00\x00\x00", 4);
  packet.mPosition = 0;
  PacketData inner;
  // A position left over from earlier use must not carry into the new contents.
  inner.mPosition = 3;
  ASSERT_EQ(packet.GetBlob(inner), 0);
  EXPECT_EQ(inner.mPosition, 0u);
  EXPECT_EQ(inner.GetInt(), 5);
}

TEST(PacketDataFileTest, WriteThenReadGivesTheBytesAndLeavesPositionsAlone)
{
  TempFolder folder;
  PacketData out;
  out.AddString("hello");
  out.AddInt(42);
  out.mPosition = 2;
  ASSERT_EQ(WriteBufferToFile(out, folder.File("a.dat")), 0);
  // The string takes 5 letters and a zero byte and the int takes 4, so all 10 bytes are written
  // although the position was 2.
  EXPECT_EQ(folder.Read("a.dat").size(), 10u);

  PacketData in;
  in.mPosition = 7;
  ASSERT_EQ(ReadFileToBuffer(in, folder.File("a.dat")), 0);
  EXPECT_EQ(in.mPosition, 7u);
  EXPECT_EQ(Bytes(in), Bytes(out));
}

TEST(PacketDataFileTest, EmptyFileReadsAsEmptyBuffer)
{
  TempFolder folder;
  folder.Write("empty.dat", "");
  PacketData in;
  // Earlier contents must be replaced, even when the file has nothing to put in their place.
  in.AddInt(1);
  ASSERT_EQ(ReadFileToBuffer(in, folder.File("empty.dat")), 0);
  EXPECT_EQ(in.Size(), 0u);
}

TEST(PacketDataFileTest, MissingFileFailsToRead)
{
  TempFolder folder;
  PacketData in;
  EXPECT_EQ(ReadFileToBuffer(in, folder.File("missing.dat")), -1);
}

TEST(PacketDataFileTest, RewriteReplacesTheFileAndLeavesNoTemporaryBehind)
{
  TempFolder folder;
  // Longer than the new contents, so a write that did not drop the old file would leave a tail.
  folder.Write("save.dat", "old contents that are longer");
  PacketData out;
  out.AddString("new");
  ASSERT_EQ(WriteBufferToFile(out, folder.File("save.dat")), 0);
  // The explicit length keeps the closing zero byte, which a plain literal would lose.
  EXPECT_EQ(folder.Read("save.dat"), std::string("new\0", 4));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
  {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(PacketDataFileTest, WriteIntoAMissingFolderFailsAndLogs)
{
  TempFolder folder;
  LogCapture log;
  PacketData out;
  out.AddInt(1);
  // The write does not create missing folders; it returns -1 and logs an error.
  EXPECT_EQ(WriteBufferToFile(out, folder.File("no/such/folder/x.dat")), -1);
  EXPECT_TRUE(log.Contains("Error: ")) << log.Text();
}
