#pragma once
// An ordered list of owned item instances: container contents, trade offers, vendor and barter
// lists. Holds no null entries; clearing or destroying it deletes its objects.
// Main thread (client) or engine thread (server) only.

#include <cstdint>
#include <memory>
#include <vector>

#include "Shared/Content/UniversalObject.h"

class PacketData;

class ObjectArray
{
public:
  ObjectArray() = default;
  ObjectArray(const ObjectArray&) = delete;
  ObjectArray& operator=(const ObjectArray&) = delete;

  // Replaces the contents with an array record: uint32 n, then n inventory-object records.
  // Entries of an unknown type are logged and skipped. A record that ends early, or whose count
  // cannot fit in the bytes that remain, is logged, returns -1 and leaves the contents as they were.
  int Load(PacketData& packet);
  void Clear() { mObjects.clear(); }

  // Rounds of one ammunition type that the array holds, over all its sub-types.
  int GetAmmoCount(int ammoType) const;

  uint32_t GetObjectCount() const { return static_cast<uint32_t>(mObjects.size()); }
  // Null for an index at or beyond the count.
  UniversalObject* GetObjectAt(uint32_t index) const;
  // Takes ownership; a null object is not added.
  void Append(std::unique_ptr<UniversalObject> object);

private:
  std::vector<std::unique_ptr<UniversalObject>> mObjects;
};
