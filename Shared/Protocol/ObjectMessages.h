#pragma once
// The world-object messages the server sends (id 11): objects added (11/0), updated (11/1) and
// removed (11/2), with their records, and the wires of the power network added or replaced (11/4)
// and removed (11/5). (11/3 is the floating text of UserMessages.) Byte 0 is the id, byte 1 the sub-type; values are
// little-endian.
//   11/0: uint32 n, then one zlib stream to the end of the message holding n create records.
//   11/1: uint32 n, then one zlib stream holding n update records.
//   11/2: uint32 n, then n x int32 object id, not compressed.
//   11/4: int32 wire id, uint32 n, n x Fpt3 point, int32 start object id, int32 end object id
//         (0 where an end is not attached to an object).
//   11/5: int32 wire id.
// Create record (45 bytes, then the contents): int32 type, int32 id, float rotation w, x, y, z,
// Fpt3 position, float scale, uint32 state, uint8 moving; a transparent container's contents
// follow as an item-array record.
// Update record (49 bytes): int32 id, float rotation w, x, y, z, Fpt3 position, Fpt3 velocity,
// uint32 state, uint8 moving.
//
// Writers append to buffers; readers check every length and return 0, or -1 with the reader bad.
// Engine thread only (buffers come from the general pool).

#include "Shared/Content/ObjectArray.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/Quaternion.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>


namespace ObjectMessages
{
constexpr uint8_t kObjectMessage = 11;
enum Sub : uint8_t
{
  eObjectsAdded = 0,
  eObjectsUpdated = 1,
  eObjectsRemoved = 2,
  eWireAdded = 4,
  eWireRemoved = 5,
};
constexpr uint32_t kCreateRecordSize = 45;
constexpr uint32_t kUpdateRecordSize = 49;
// The most points a wire may have.
constexpr uint32_t kMostWirePoints = 4096;

struct CreateRecord
{
  int32_t mType = 0;
  int32_t mID = 0;
  Quaternion mRotation;
  Fpt3 mPosition;
  float mScale = 1.0f;
  uint32_t mState = 0;
  bool mMoving = false;
  // The contents of a transparent container; null for every other object.
  std::unique_ptr<ObjectArray> mContents;
};

struct UpdateRecord
{
  int32_t mID = 0;
  Quaternion mRotation;
  Fpt3 mPosition;
  Fpt3 mSpeed;
  uint32_t mState = 0;
  bool mMoving = false;
};

struct WirePacket
{
  int32_t mID = 0;
  std::vector<Fpt3> mPoints;
  int32_t mStartObject = 0;
  int32_t mEndObject = 0;
};

// Appends one record. contents: the item array that follows a transparent container's record.
void WriteCreateRecord(PacketData& records, const CreateRecord& record, const ObjectArray* contents);
void WriteUpdateRecord(PacketData& records, const UpdateRecord& record);

// 11/0 or 11/1 from n records written one after the other, compressed at the level (zlib's -1
// to 9). An empty message (size 0) when compression fails.
PacketData ObjectsMessage(Sub sub, uint32_t count, const PacketData& records, int compressionLevel);
PacketData ObjectsRemoved(const std::vector<int32_t>& ids);
PacketData WireAdded(const WirePacket& wire);
PacketData WireRemoved(int32_t wireID);

// Readers, each from the reader positioned just after the sub-type byte.
//
// Objects added: contents tells for a record's type whether a container's contents follow
// (1), nothing follows (0), or the type is unknown (-1): the records after it cannot be found,
// so reading stops there. A count the inflated bytes cannot hold fails the whole message; a
// record cut short or of an unknown type fails it from there on, and out keeps the whole records
// before it.
int ReadObjectsAdded(PacketData& message, std::vector<CreateRecord>& out,
                     const std::function<int(int32_t type)>& contents);
int ReadObjectsUpdated(PacketData& message, std::vector<UpdateRecord>& out);
int ReadObjectsRemoved(PacketData& message, std::vector<int32_t>& out);
// At most kMostWirePoints points, each finite.
int ReadWireAdded(PacketData& message, WirePacket& out);
int ReadWireRemoved(PacketData& message, int32_t& wireID);
} // namespace ObjectMessages
