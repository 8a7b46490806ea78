/*
 * Fixes the byte format of a typed value list and how a container reads, writes and searches it. A
 * stream is a four-byte little-endian count, then for each entry a NUL-terminated name, a type
 * byte and a value whose size depends on the type. The tests either compare written bytes with
 * literal ones or feed literal bytes to Read, then look at mEntries and at how far mPosition
 * moved. Read appends to the entries already there, and on failure it must leave them untouched.
 */
#include "Shared/Foundation/GenericTypeContainer.h"
#include "Shared/Foundation/PacketData.h"

#include "Support/LogCapture.h"

#include <vector>

#include <gtest/gtest.h>

namespace GenericTypeContainerTests
{

namespace
{
std::vector<uint8_t> Bytes(const PacketData& packet)
{
  return std::vector<uint8_t>(packet.mData.begin(), packet.mData.end());
}

// The tests read from the result straight away, so the packet has to start out at position 0.
PacketData FromBytes(const std::vector<uint8_t>& bytes)
{
  return PacketData(bytes.data(), uint32_t(bytes.size()));
}

Matrix SampleMatrix()
{
  Matrix m(RotateY{0.5f});
  m.mPos = {1.0f, -2.0f, 3.5f};
  // Gives the fourth column a value an ordinary rotation does not have, so a round trip that
  // dropped it would fail.
  m.mRightW = 0.25f;
  return m;
}
} // namespace

TEST(GenericTypeContainerTest, FloatEntryStreamBytes)
{
  GenericTypeContainer container;
  container.AddFloat("Scale", 2.0f);
  PacketData packet;
  container.Write(packet);
  // Count 1, the name with its NUL, type byte 0 for a float, then 2.0f (0x40000000) with the
  // lowest byte first.
  EXPECT_EQ(Bytes(packet), (std::vector<uint8_t>{1, 0, 0, 0, 'S', 'c', 'a', 'l', 'e', 0, 0, 0x00, 0x00, 0x00, 0x40}));
}

TEST(GenericTypeContainerTest, BoolWritesOneByteAndAnyNonZeroReadsTrue)
{
  GenericTypeContainer container;
  container.AddBool("On", true);
  PacketData packet;
  container.Write(packet);
  EXPECT_EQ(Bytes(packet), (std::vector<uint8_t>{1, 0, 0, 0, 'O', 'n', 0, 4, 1}));

  // 0x7F instead of 1: the reader must test for non-zero, not compare with 1.
  PacketData odd = FromBytes({1, 0, 0, 0, 'O', 'n', 0, 4, 0x7F});
  GenericTypeContainer read;
  ASSERT_EQ(read.Read(odd), 0);
  EXPECT_TRUE(read.mEntries[0].mBoolValue);
}

TEST(GenericTypeContainerTest, EveryTypeRoundTrips)
{
  GenericTypeContainer written;
  written.AddFloat("f", -1.5f);
  written.AddFloat3("Barrel Tip Offset", {-13.0f, 19.0f, 0.0f});
  written.AddMatrix("m", SampleMatrix());
  written.AddString("s", "text");
  written.AddString("empty", "");
  written.AddBool("b", false);
  written.AddInt("i", -77);
  // Added directly to mEntries and given only a name, so its type stays at the default, which the
  // last check expects to be eGenericUnset.
  written.mEntries.emplace_back().mName = "unset";
  PacketData packet;
  written.Write(packet);

  packet.mPosition = 0;
  GenericTypeContainer read;
  ASSERT_EQ(read.Read(packet), 0);
  // Nothing may be left over; an entry read with the wrong size would shift all that follows it.
  EXPECT_EQ(packet.mPosition, packet.Size());
  ASSERT_EQ(read.mEntries.size(), written.mEntries.size());
  for (size_t i = 0; i < read.mEntries.size(); ++i)
  {
    // Compares every value member, not just the one the type uses, so the unused ones must match
    // as well.
    const GenericTypeEntry& a = written.mEntries[i];
    const GenericTypeEntry& b = read.mEntries[i];
    EXPECT_EQ(a.mName, b.mName);
    EXPECT_EQ(a.mType, b.mType);
    EXPECT_EQ(a.mFloatValue, b.mFloatValue);
    EXPECT_EQ(a.mFpt3Value, b.mFpt3Value);
    EXPECT_EQ(a.mMatrixValue, b.mMatrixValue);
    EXPECT_EQ(a.mStringValue, b.mStringValue);
    EXPECT_EQ(a.mBoolValue, b.mBoolValue);
    EXPECT_EQ(a.mIntValue, b.mIntValue);
  }
  EXPECT_EQ(read.mEntries.back().mType, eGenericUnset);
}

TEST(GenericTypeContainerTest, UnsetEntryConsumesOnlyItsNameAndType)
{
  // Four bytes of count, two of name and one of type make 7. The 0xAA behind them must stay
  // unread, because an unset entry has no value.
  PacketData packet = FromBytes({1, 0, 0, 0, 'x', 0, 6, 0xAA});
  GenericTypeContainer container;
  ASSERT_EQ(container.Read(packet), 0);
  EXPECT_EQ(packet.mPosition, 7u);
  EXPECT_EQ(container.mEntries[0].mType, eGenericUnset);
}

TEST(GenericTypeContainerTest, UnknownTypeKeepsItsEntryAndWritesItBackTheSame)
{
  // A newer tool's type 7 between two known entries: only its name and type byte belong to it.
  const std::vector<uint8_t> bytes = {3, 0, 0, 0, 'a', 0, 5, 1, 0, 0, 0, 'n', 'e', 'w', 0, 7, 'b', 0, 4, 1};
  PacketData packet = FromBytes(bytes);
  GenericTypeContainer container;
  ASSERT_EQ(container.Read(packet), 0);
  EXPECT_EQ(packet.mPosition, packet.Size());
  ASSERT_EQ(container.mEntries.size(), 3u);
  EXPECT_EQ(container.mEntries[0].mIntValue, 1);
  EXPECT_EQ(container.mEntries[1].mName, "new");
  // The type number is kept as read, although it has no known meaning here, because Write needs it
  // to put the same byte back.
  EXPECT_EQ(container.mEntries[1].mType, 7);
  EXPECT_TRUE(container.mEntries[2].mBoolValue);
  ASSERT_NE(container.Find("NEW"), nullptr);

  PacketData written;
  container.Write(written);
  EXPECT_EQ(Bytes(written), bytes);
}

TEST(GenericTypeContainerTest, EmptyStreamConsumesTheCountOnly)
{
  PacketData packet = FromBytes({0, 0, 0, 0, 9});
  GenericTypeContainer container;
  ASSERT_EQ(container.Read(packet), 0);
  // The trailing 9 belongs to whatever follows the list in the packet.
  EXPECT_EQ(packet.mPosition, 4u);
  EXPECT_TRUE(container.mEntries.empty());
}

TEST(GenericTypeContainerTest, ReadingTwoStreamsConcatenates)
{
  GenericTypeContainer first;
  first.AddInt("a", 1);
  GenericTypeContainer second;
  second.AddInt("b", 2);
  PacketData packet;
  first.Write(packet);
  second.Write(packet);
  packet.mPosition = 0;
  GenericTypeContainer both;
  ASSERT_EQ(both.Read(packet), 0);
  // The second call goes on where the first one stopped and adds to the same container, so "b"
  // lands at index 1.
  ASSERT_EQ(both.Read(packet), 0);
  ASSERT_EQ(both.mEntries.size(), 2u);
  EXPECT_EQ(both.mEntries[1].mName, "b");
}

TEST(GenericTypeContainerTest, FindIgnoresCaseAndTakesTheFirstMatch)
{
  GenericTypeContainer container;
  EXPECT_EQ(container.Find("anything"), nullptr);
  container.AddFloat3("Barrel Tip Offset", {1.0f, 2.0f, 3.0f});
  container.AddInt("Collide", 1);
  container.AddInt("COLLIDE", 2);
  ASSERT_NE(container.Find("barrel tip offset"), nullptr);
  EXPECT_EQ(container.Find("barrel tip offset")->mFpt3Value, Fpt3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(container.Find("collide")->mIntValue, 1);
  // The whole name has to match; a prefix is not enough.
  EXPECT_EQ(container.Find("barrel tip"), nullptr);
  const GenericTypeContainer& constant = container;
  // The const overload must return the entry in the container itself, not a copy. Index 1 is
  // "Collide", ahead of "COLLIDE" at index 2.
  EXPECT_EQ(constant.Find("Collide"), &container.mEntries[1]);
}

TEST(GenericTypeContainerTest, BadStreamsFailWithALogLineAndLeaveTheContainerAlone)
{
  struct Case
  {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Each stream breaks at a different step of reading. In the first one entry "a" is complete and
  // only "b" fails, so "a" must not stay behind in the container. The large count announces
  // 0x7FFFFFFF entries with three bytes to follow, and must fail like the others.
  const Case cases[] = {
    {"second entry cut after its name", {2, 0, 0, 0, 'a', 0, 5, 1, 0, 0, 0, 'b', 0}},
    {"truncated value", {1, 0, 0, 0, 'a', 0, 2, 0, 0, 128, 63}},
    {"name without NUL", {1, 0, 0, 0, 'a', 'b'}},
    {"count larger than the stream", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0, 6}},
    {"truncated count", {1, 0}},
  };
  for (const Case& bad : cases)
  {
    SCOPED_TRACE(bad.name);
    LogCapture log;
    GenericTypeContainer container;
    // An entry from before the failed read, which has to be the only one afterwards.
    container.AddInt("kept", 5);
    PacketData packet = FromBytes(bad.bytes);
    EXPECT_EQ(container.Read(packet), -1);
    EXPECT_TRUE(packet.IsBad());
    ASSERT_EQ(container.mEntries.size(), 1u);
    EXPECT_EQ(container.mEntries[0].mName, "kept");
    EXPECT_TRUE(log.Contains("Error: Could not read a typed value list")) << log.Text();
  }
}

} // namespace GenericTypeContainerTests
