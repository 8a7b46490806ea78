#pragma once
// A script list of ObjectRefs ("ObjectRefArray"): each element is a reference of its own that the
// array holds one count on, so an element a script still holds outlives the array. Elements whose
// target died stay until Validate drops them. Engine thread only.

#include "Shared/World/ObjectRef.h"

#include <cstdint>
#include <vector>

class ObjectRefArray : public ScriptRef
{
public:
  ObjectRefArray() = default;
  ObjectRefArray(const ObjectRefArray&) = delete;
  ObjectRefArray& operator=(const ObjectRefArray&) = delete;
  ~ObjectRefArray() override;

  // Element i with one count added for the caller; null past the end.
  ObjectRef* GetObjectRef(uint32_t index);
  // The target of element i when it has that kind; null otherwise and past the end.
  template <class T>
  T* GetTarget(uint32_t index, ObjectRef::Kind kind) const
  {
    return index < mElements.size() ? mElements[index]->Get<T>(kind) : nullptr;
  }
  // Appends a new reference to the target; a null target appends nothing.
  void Add(ObjectRef::Kind kind, ObjectRefHolder* target);
  // Drops every element without a target (the last moved into each gap) and returns the count.
  uint32_t Validate();
  uint32_t GetCount() const { return static_cast<uint32_t>(mElements.size()); }

private:
  std::vector<ObjectRef*> mElements;
};
