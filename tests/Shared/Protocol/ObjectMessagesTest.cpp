// The world-object messages 11/0 to 11/2: record sizes, the contents of transparent containers,
// and damaged messages refused whole.

#include "Shared/Protocol/ObjectMessages.h"

#include "Shared/Content/ObjectArray.h"

#include <gtest/gtest.h>

namespace
{
using namespace ObjectMessages;

// The reader of a whole message, just past its id and sub-type.
PacketData Body(const PacketData& message)
{
  PacketData reader = message;
  reader.mPosition = 2;
  return reader;
}

CreateRecord Crate(int32_t type, int32_t id)
{
  CreateRecord record;
  record.mType = type;
  record.mID = id;
  record.mRotation = Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
  record.mPosition = Fpt3(10, -20, 30);
  record.mScale = 1.25f;
  record.mState = 2;
  record.mMoving = true;
  return record;
}

TEST(ObjectMessagesTest, CreateRecordsAre45BytesAndOnlyContainersWithContentsCarryThem)
{
  ObjectArray contents;
  contents.AddInv(ObjectID(eMaterial, 3), 2.5f);
  PacketData records;
  WriteCreateRecord(records, Crate(1, 7), nullptr);
  EXPECT_EQ(records.Size(), kCreateRecordSize);
  WriteCreateRecord(records, Crate(2, 8), &contents);
  PacketData message = ObjectsMessage(eObjectsAdded, 2, records, 6);
  EXPECT_EQ(message.mData[0], kObjectMessage);
  EXPECT_EQ(message.mData[1], eObjectsAdded);

  PacketData reader = Body(message);
  std::vector<CreateRecord> read;
  ASSERT_EQ(ReadObjectsAdded(reader, read, [](int32_t type) { return type == 2; }), 0);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].mID, 7);
  EXPECT_EQ(read[0].mRotation, Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(read[0].mPosition, Fpt3(10, -20, 30));
  EXPECT_EQ(read[0].mScale, 1.25f);
  EXPECT_EQ(read[0].mState, 2u);
  EXPECT_TRUE(read[0].mMoving);
  EXPECT_EQ(read[0].mContents, nullptr);
  ASSERT_NE(read[1].mContents, nullptr);
  ASSERT_EQ(read[1].mContents->GetObjectCount(), 1u);
  EXPECT_EQ(read[1].mContents->GetObjectAt(0)->GetAmountFloat(), 2.5f);
}

TEST(ObjectMessagesTest, UpdateRecordsAre49Bytes)
{
  UpdateRecord update{9, Quaternion(), Fpt3(1, 2, 3), Fpt3(0, 0, -4), 1, false};
  PacketData records;
  WriteUpdateRecord(records, update);
  EXPECT_EQ(records.Size(), kUpdateRecordSize);
  PacketData reader = Body(ObjectsMessage(eObjectsUpdated, 1, records, 1));
  std::vector<UpdateRecord> read;
  ASSERT_EQ(ReadObjectsUpdated(reader, read), 0);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].mID, 9);
  EXPECT_EQ(read[0].mSpeed, Fpt3(0, 0, -4));
  EXPECT_FALSE(read[0].mMoving);
}

TEST(ObjectMessagesTest, RemovalsAreNotCompressed)
{
  PacketData message = ObjectsRemoved({5, -3});
  EXPECT_EQ(message.mData, (PoolByteVector{11, 2, 2, 0, 0, 0, 5, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}));
  PacketData reader = Body(message);
  std::vector<int32_t> ids;
  ASSERT_EQ(ReadObjectsRemoved(reader, ids), 0);
  EXPECT_EQ(ids, (std::vector<int32_t>{5, -3}));
}

TEST(ObjectMessagesTest, DamagedMessagesAreRefusedWhole)
{
  PacketData records;
  for (int i = 0; i < 3; ++i)
  {
    UpdateRecord record;
    record.mID = i + 1;
    WriteUpdateRecord(records, record);
  }
  PacketData whole = ObjectsMessage(eObjectsUpdated, 3, records, 6);
  std::vector<UpdateRecord> updates;

  PacketData cut = whole;
  cut.mData.resize(cut.Size() - 4);
  PacketData reader = Body(cut);
  EXPECT_EQ(ReadObjectsUpdated(reader, updates), -1);

  PacketData overstated = Body(ObjectsMessage(eObjectsUpdated, 4, records, 6));
  EXPECT_EQ(ReadObjectsUpdated(overstated, updates), -1);

  PacketData huge;
  huge.AddByte(11);
  huge.AddByte(1);
  huge.AddUInt(0xFFFFFFFF);
  PacketData hugeReader = Body(huge);
  EXPECT_EQ(ReadObjectsUpdated(hugeReader, updates), -1);

  PacketData removed = ObjectsRemoved({1, 2, 3});
  removed.mData.resize(removed.Size() - 1);
  PacketData removedReader = Body(removed);
  std::vector<int32_t> ids;
  EXPECT_EQ(ReadObjectsRemoved(removedReader, ids), -1);

  PacketData adds;
  WriteCreateRecord(adds, Crate(1, 7), nullptr);
  PacketData shortAdd = Body(ObjectsMessage(eObjectsAdded, 2, adds, 6));
  std::vector<CreateRecord> created;
  EXPECT_EQ(ReadObjectsAdded(shortAdd, created, {}), -1);
}
} // namespace
