#pragma once
// The client side of the world-object messages, as far as tests and benchmarks need it: reads
// 11/0 (objects added), 11/1 (objects updated) and 11/2 (objects removed) and keeps what the
// client would know of every object: its latest create or update values. Counts what arrived, so
// a test can tell a resend from a change. A message that does not read counts as bad.

#include "Shared/Content/ObjectArray.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Protocol/ObjectMessages.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class ObjectStreamClient
{
public:
  struct Known
  {
    int32_t mType = 0;
    Fpt3 mPosition;
    uint32_t mState = 0;
    bool mMoving = false;
    size_t mContents = 0; // items shown inside a transparent container
  };

  // hasContents: whether create records of that type carry a container's contents.
  explicit ObjectStreamClient(std::function<bool(int32_t type)> hasContents = [](int32_t) { return false; })
      : mHasContents(std::move(hasContents))
  {
  }

  // One game message (id byte first); false when it is an object message that does not read,
  // or no object message at all.
  bool Receive(const std::vector<uint8_t>& bytes)
  {
    if (bytes.size() < 2 || bytes[0] != ObjectMessages::kObjectMessage)
      return false;
    PacketData message(bytes.data(), static_cast<uint32_t>(bytes.size()));
    message.mPosition = 2;
    bool read = false;
    switch (bytes[1])
    {
    case ObjectMessages::eObjectsAdded:
      read = ReadAdded(message);
      break;
    case ObjectMessages::eObjectsUpdated:
      read = ReadUpdated(message);
      break;
    case ObjectMessages::eObjectsRemoved:
      read = ReadRemoved(message);
      break;
    }
    mBadMessages += read ? 0 : 1;
    return read;
  }
  bool Receive(const PacketData& message) { return Receive(std::vector<uint8_t>(message.mData.begin(), message.mData.end())); }

  // Reads every object message from the index on; returns the index after the last message.
  size_t ReceiveFrom(const std::vector<std::vector<uint8_t>>& messages, size_t from)
  {
    for (; from < messages.size(); ++from)
      Receive(messages[from]);
    return from;
  }

  bool Knows(int32_t id) const { return mObjects.count(id) != 0; }
  // Counts since the last ResetCounts.
  void ResetCounts() { mCreated.clear(), mUpdated.clear(), mRemoved.clear(); }

  std::map<int32_t, Known> mObjects;
  // Ids in the order their records came, since the last ResetCounts.
  std::vector<int32_t> mCreated;
  std::vector<int32_t> mUpdated;
  std::vector<int32_t> mRemoved;
  uint32_t mBadMessages = 0;

private:
  bool ReadAdded(PacketData& message)
  {
    std::vector<ObjectMessages::CreateRecord> records;
    if (ObjectMessages::ReadObjectsAdded(message, records, mHasContents) < 0)
      return false;
    for (const ObjectMessages::CreateRecord& record : records)
    {
      Known& known = mObjects[record.mID];
      known = {record.mType, record.mPosition, record.mState, record.mMoving,
               record.mContents ? record.mContents->GetObjectCount() : 0};
      mCreated.push_back(record.mID);
    }
    return true;
  }
  bool ReadUpdated(PacketData& message)
  {
    std::vector<ObjectMessages::UpdateRecord> records;
    if (ObjectMessages::ReadObjectsUpdated(message, records) < 0)
      return false;
    for (const ObjectMessages::UpdateRecord& record : records)
    {
      auto known = mObjects.find(record.mID);
      if (known != mObjects.end())
      {
        known->second.mPosition = record.mPosition;
        known->second.mState = record.mState;
        known->second.mMoving = record.mMoving;
      }
      mUpdated.push_back(record.mID);
    }
    return true;
  }
  bool ReadRemoved(PacketData& message)
  {
    std::vector<int32_t> ids;
    if (ObjectMessages::ReadObjectsRemoved(message, ids) < 0)
      return false;
    for (int32_t id : ids)
    {
      mObjects.erase(id);
      mRemoved.push_back(id);
    }
    return true;
  }

  std::function<bool(int32_t)> mHasContents;
};
