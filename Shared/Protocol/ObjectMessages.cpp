/*
 * Packs world objects and power wires into messages of id 11 and reads them back. For added and
 * updated objects the caller first writes records into a separate buffer, then ObjectsMessage puts
 * the header and count in front and deflates the buffer behind them; the readers go the other way,
 * inflating into a body of their own and parsing records from that. Errors found in the body are
 * marked on the outer message, because that is the reader the caller holds. Removals and wires are
 * short and travel uncompressed.
 */
#include "Shared/Protocol/ObjectMessages.h"

#include "Shared/Content/ObjectArray.h"
#include "Shared/Foundation/Compressor.h"
#include "Shared/Protocol/FieldReaders.h"

namespace ObjectMessages
{
namespace
{
// The most records one message may announce: far more than any view holds, few enough that the
// inflated body stays small.
constexpr uint32_t kMostRecords = 1u << 16;
// Room for the contents of transparent containers beside their records.
constexpr size_t kMostContentBytes = size_t(8) << 20;

void AddRotation(PacketData& records, const Quaternion& rotation)
{
  records.AddFloat(rotation.mW);
  records.AddFloat(rotation.mX);
  records.AddFloat(rotation.mY);
  records.AddFloat(rotation.mZ);
}

Quaternion GetRotation(PacketData& records)
{
  // Each float is read in its own statement because C++ leaves the evaluation order of function
  // arguments open; reads placed inside the constructor call could swap the components.
  float w = records.GetFloat();
  float x = records.GetFloat();
  float y = records.GetFloat();
  float z = records.GetFloat();
  return Quaternion(w, x, y, z);
}

// The count and the inflated body of 11/0 or 11/1.
int Inflate(PacketData& message, uint32_t recordSize, uint32_t& count, PacketData& body, size_t extra)
{
  count = message.GetUInt();
  if (message.IsBad() || count > kMostRecords)
  {
    message.MarkBad("object message announces too many records");
    return -1;
  }
  std::vector<uint8_t> inflated;
  // The cap on the inflated size follows from the announced count: 100 update records allow 100 *
  // 49 = 4900 bytes. Create records add extra for container contents, whose length the count does
  // not tell.
  size_t limit = size_t(count) * recordSize + extra;
  // A count of 0 skips the inflation and yields an empty body, whatever bytes follow.
  if (count > 0 && ZlibInflate(message.mData.data() + message.mPosition, message.Remaining(), inflated, limit) < 0)
  {
    message.MarkBad("object message does not inflate");
    return -1;
  }
  // The stream runs to the end of the message, so the whole rest counts as read.
  message.mPosition = message.Size();
  body = PacketData(inflated.data(), static_cast<uint32_t>(inflated.size()));
  return 0;
}
} // namespace

// The fixed part is 4 + 4 + 16 + 12 + 4 + 4 + 1 = 45 bytes and must stay equal to
// kCreateRecordSize. Contents come from the parameter; record.mContents is not looked at here.
void WriteCreateRecord(PacketData& records, const CreateRecord& record, const ObjectArray* contents)
{
  records.AddInt(record.mType);
  records.AddInt(record.mID);
  AddRotation(records, record.mRotation);
  records.AddFpt3(record.mPosition);
  records.AddFloat(record.mScale);
  records.AddUInt(record.mState);
  records.AddBool(record.mMoving);
  if (contents != nullptr)
    contents->Save(records);
}

// 4 + 16 + 12 + 12 + 4 + 1 = 49 bytes, which must stay equal to kUpdateRecordSize: the reader
// demands an exact fit.
void WriteUpdateRecord(PacketData& records, const UpdateRecord& record)
{
  records.AddInt(record.mID);
  AddRotation(records, record.mRotation);
  records.AddFpt3(record.mPosition);
  records.AddFpt3(record.mSpeed);
  records.AddUInt(record.mState);
  records.AddBool(record.mMoving);
}

// The count is written as given, so it must equal the number of records in the buffer. Callers
// have to check for the empty message before sending.
PacketData ObjectsMessage(Sub sub, uint32_t count, const PacketData& records, int compressionLevel)
{
  PacketData message;
  message.AddByte(kObjectMessage);
  message.AddByte(sub);
  message.AddUInt(count);
  if (ZlibDeflate(records.mData.data(), records.Size(), message.mData, compressionLevel) < 0)
    return PacketData();
  return message;
}

PacketData ObjectsRemoved(const std::vector<int32_t>& ids)
{
  PacketData message;
  message.AddByte(kObjectMessage);
  message.AddByte(eObjectsRemoved);
  message.AddUInt(static_cast<uint32_t>(ids.size()));
  for (int32_t id : ids)
    message.AddInt(id);
  return message;
}

int ReadObjectsAdded(PacketData& message, std::vector<CreateRecord>& out,
                     const std::function<int(int32_t type)>& contents)
{
  uint32_t count = 0;
  PacketData body;
  out.clear();
  if (Inflate(message, kCreateRecordSize, count, body, kMostContentBytes) < 0)
    return -1;
  // This is a lower bound, as contents may follow a record: 3 records need at least 135 bytes. It
  // turns away an impossible count before the loop starts.
  if (body.Size() < size_t(count) * kCreateRecordSize)
  {
    message.MarkBad("object create records do not fit in their message");
    return -1;
  }
  for (uint32_t i = 0; i < count; ++i)
  {
    CreateRecord record;
    record.mType = body.GetInt();
    record.mID = body.GetInt();
    record.mRotation = GetRotation(body);
    record.mPosition = body.GetFpt3();
    record.mScale = body.GetFloat();
    record.mState = body.GetUInt();
    record.mMoving = body.GetBool();
    // Without a callback, records are taken to have no contents. A body that has already run out
    // is not asked about, as its type may not be a real one; the check below reports it.
    int hasContents = contents && !body.IsBad() ? contents(record.mType) : 0;
    if (hasContents < 0)
    {
      message.MarkBad("object create record " + std::to_string(i) + " names unknown type " +
                      std::to_string(record.mType));
      return -1;
    }
    if (hasContents > 0)
    {
      record.mContents = std::make_unique<ObjectArray>();
      record.mContents->Load(body);
    }
    // Tested after the contents are loaded, so a record whose contents are cut short is not added
    // either.
    if (body.IsBad())
    {
      message.MarkBad("object create record " + std::to_string(i) + " is cut short");
      return -1;
    }
    // The record must be moved: its unique_ptr member makes it impossible to copy.
    out.push_back(std::move(record));
  }
  return 0;
}

int ReadObjectsUpdated(PacketData& message, std::vector<UpdateRecord>& out)
{
  uint32_t count = 0;
  PacketData body;
  if (Inflate(message, kUpdateRecordSize, count, body, 0) < 0)
    return -1;
  // Update records have a fixed size, so the fit must be exact: 2 records are 98 bytes, no more
  // and no less. That also covers the reads in the loop below.
  if (body.Size() != size_t(count) * kUpdateRecordSize)
  {
    message.MarkBad("object update records do not fill their message");
    return -1;
  }
  // Cleared after the checks, so out keeps its former records when the message is refused, unlike
  // in ReadObjectsAdded.
  out.clear();
  for (uint32_t i = 0; i < count; ++i)
  {
    UpdateRecord& record = out.emplace_back();
    record.mID = body.GetInt();
    record.mRotation = GetRotation(body);
    record.mPosition = body.GetFpt3();
    record.mSpeed = body.GetFpt3();
    record.mState = body.GetUInt();
    record.mMoving = body.GetBool();
  }
  return 0;
}

PacketData WireAdded(const WirePacket& wire)
{
  PacketData message;
  message.AddByte(kObjectMessage);
  message.AddByte(eWireAdded);
  message.AddInt(wire.mID);
  message.AddUInt(static_cast<uint32_t>(wire.mPoints.size()));
  for (Fpt3 point : wire.mPoints)
    message.AddFpt3(point);
  message.AddInt(wire.mStartObject);
  message.AddInt(wire.mEndObject);
  return message;
}

PacketData WireRemoved(int32_t wireID)
{
  PacketData message;
  message.AddByte(kObjectMessage);
  message.AddByte(eWireRemoved);
  message.AddInt(wireID);
  return message;
}

int ReadWireAdded(PacketData& message, WirePacket& out)
{
  out.mID = message.GetInt();
  uint32_t count = message.GetCount(sizeof(float) * 3, kMostWirePoints);
  out.mPoints.clear();
  // The loop ends at the first bad point; out may then hold part of the wire, so the result has to
  // be checked before it is used.
  for (uint32_t i = 0; i < count && !message.IsBad(); ++i)
    out.mPoints.push_back(FieldReaders::FiniteFpt3(message));
  out.mStartObject = message.GetInt();
  out.mEndObject = message.GetInt();
  return FieldReaders::Result(message);
}

int ReadWireRemoved(PacketData& message, int32_t& wireID)
{
  wireID = message.GetInt();
  return FieldReaders::Result(message);
}

int ReadObjectsRemoved(PacketData& message, std::vector<int32_t>& out)
{
  uint32_t count = message.GetCount(4);
  out.clear();
  for (uint32_t i = 0; i < count && !message.IsBad(); ++i)
    out.push_back(message.GetInt());
  return message.IsBad() ? -1 : 0;
}
} // namespace ObjectMessages
