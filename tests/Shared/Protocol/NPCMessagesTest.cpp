// The NPC messages: each reads back what was written, and damaged moves are refused before
// anything is allocated.

#include "Shared/Protocol/NPCMessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace NPCMessagesTests
{

namespace
{
PacketData Reader(const PacketData& message)
{
  PacketData reader = message;
  reader.mPosition = 2;
  return reader;
}

TEST(NPCMessages, CreateAndMovesReadBack)
{
  NPCMessages::Create create{123, 7, 2, Fpt3(1, 2, 3), Fpt3(4, 5, 6), 0.5f, 1.25f, false, 0, {3, 0.2f, 1.0f, false}};
  PacketData message = NPCMessages::Encode(create);
  EXPECT_EQ(message.Size(), 2u + 62u);
  PacketData reader = Reader(message);
  NPCMessages::Create read;
  ASSERT_EQ(NPCMessages::Decode(reader, read), 0);
  EXPECT_EQ(read.mID, 7u);
  EXPECT_EQ(read.mPosition, Fpt3(1, 2, 3));
  EXPECT_FALSE(read.mAlive);
  EXPECT_EQ(read.mAnimation.mIndex, 3);
  EXPECT_FALSE(read.mAnimation.mLoops);

  PacketData move = NPCMessages::MoveHeader(99);
  NPCMessages::AddMoveRecord(move, {5, Fpt3(1, 1, 1), 0.25f, Fpt3(2, 0, 0), 3});
  NPCMessages::AddMoveRecord(move, {6, Fpt3(2, 2, 2), 0.5f, Fpt3(), 0});
  EXPECT_EQ(move.Size(), NPCMessages::kMoveHeaderSize + 2 * NPCMessages::kMoveRecordSize);
  PacketData moves = Reader(move);
  NPCMessages::Move readMove;
  ASSERT_EQ(NPCMessages::Decode(moves, readMove), 0);
  EXPECT_EQ(readMove.mClock, 99);
  ASSERT_EQ(readMove.mRecords.size(), 2u);
  EXPECT_EQ(readMove.mRecords[0].mFlags, 3u);
  EXPECT_EQ(readMove.mRecords[1].mID, 6u);
}

// The server writes each NPC's record once a tick and copies it into every user's message: a
// copied record counts and reads back as the one written for it, in any order and subset.
TEST(NPCMessages, EncodedRecordsCopyAsWritten)
{
  const std::vector<NPCMessages::MoveRecord> records = {{5, Fpt3(1, 1, 1), 0.25f, Fpt3(2, 0, 0), 3},
                                                        {6, Fpt3(-2, 7, 2), 0.5f, Fpt3(), 0},
                                                        {9, Fpt3(4, 0, -8), -1.5f, Fpt3(0, 0, -3), 2}};
  PacketData encoded = NPCMessages::MoveHeader(0);
  for (const NPCMessages::MoveRecord& record : records)
    NPCMessages::AddMoveRecord(encoded, record);
  const auto recordAt = [&](size_t index) {
    return encoded.mData.data() + NPCMessages::kMoveHeaderSize + index * NPCMessages::kMoveRecordSize;
  };
  for (const std::vector<size_t>& picked : std::vector<std::vector<size_t>>{{2, 0}, {1}, {0, 1, 2}})
  {
    PacketData copied = NPCMessages::MoveHeader(41);
    PacketData written = NPCMessages::MoveHeader(41);
    for (size_t index : picked)
    {
      NPCMessages::AddEncodedMoveRecord(copied, recordAt(index));
      NPCMessages::AddMoveRecord(written, records[index]);
    }
    EXPECT_EQ(copied.mData, written.mData);
    PacketData reader = Reader(copied);
    NPCMessages::Move read;
    ASSERT_EQ(NPCMessages::Decode(reader, read), 0);
    EXPECT_EQ(read.mClock, 41);
    ASSERT_EQ(read.mRecords.size(), picked.size());
    for (size_t i = 0; i < picked.size(); ++i)
    {
      EXPECT_EQ(read.mRecords[i].mID, records[picked[i]].mID);
      EXPECT_EQ(read.mRecords[i].mPosition, records[picked[i]].mPosition);
      EXPECT_EQ(read.mRecords[i].mHeading, records[picked[i]].mHeading);
    }
  }
}

TEST(NPCMessages, DamagedMessagesAreRefused)
{
  PacketData move = NPCMessages::MoveHeader(1);
  NPCMessages::AddMoveRecord(move, {5, Fpt3(), 0.0f, Fpt3(), 0});
  const struct
  {
    const char* mName;
    uint32_t mCount;
    uint32_t mCut;
  } cases[] = {{"huge count", 0x7FFFFFFF, 0}, {"one record more than sent", 2, 0}, {"cut short", 1, 5}};
  for (const auto& c : cases)
  {
    PacketData damaged = move;
    for (uint32_t i = 0; i < 4; ++i)
      damaged.mData[6 + i] = uint8_t(c.mCount >> (8 * i));
    damaged.mData.resize(damaged.mData.size() - c.mCut);
    PacketData reader = Reader(damaged);
    NPCMessages::Move read;
    EXPECT_EQ(NPCMessages::Decode(reader, read), -1) << c.mName;
    EXPECT_TRUE(read.mRecords.empty() || c.mCut > 0) << c.mName;
  }
  PacketData death = NPCMessages::Encode(NPCMessages::Death{4, "Die1"});
  death.mData.pop_back();
  PacketData reader = Reader(death);
  NPCMessages::Death read;
  EXPECT_EQ(NPCMessages::Decode(reader, read), -1) << "no terminating NUL";
}
} // namespace

} // namespace NPCMessagesTests
