#pragma once
// The world-object types content scripts declare, in order of addition; a type's position is its
// id in messages and saves. Each entry is a copy the list owns, held by reference so handles
// scripts get stay valid as the list grows; types are never removed. Each program's object
// manager keeps one. Engine thread only.

#include "Shared/World/ObjectData.h"

#include <cstdint>
#include <string>
#include <vector>

class ObjectTypeList
{
public:
  static constexpr uint32_t kNone = UINT32_MAX;

  ObjectTypeList() = default;
  ~ObjectTypeList();
  ObjectTypeList(const ObjectTypeList&) = delete;
  ObjectTypeList& operator=(const ObjectTypeList&) = delete;

  // Keeps a copy with its editor and spawn-category names lower-cased and its index set, resets
  // the script's record to the defaults and releases the handle (null is ignored).
  void Add(ObjectData* type);
  // The first type whose editor name equals the name without regard to case; kNone when none.
  uint32_t Find(const std::string& name) const;
  // Null beyond the types.
  const ObjectData* At(uint32_t index) const { return index < mTypes.size() ? mTypes[index] : nullptr; }
  // As Find and At, with a log line when there is no such type.
  uint32_t FindLogged(const std::string& name) const;
  const ObjectData* AtLogged(uint32_t index) const;
  uint32_t Count() const { return static_cast<uint32_t>(mTypes.size()); }

private:
  std::vector<ObjectData*> mTypes;
};
