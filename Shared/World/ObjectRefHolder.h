#pragma once
// The part of every thing an ObjectRef can name (a world object, an NPC, a player): the list of
// references that point at it now. A reference enters the list when it is set to the owner and
// leaves it when it is cleared, reassigned or destroyed; when the owner dies, the holder empties
// every reference still listed, so none is ever left pointing at freed memory. The holder does
// not keep references alive and they do not keep it alive.
//
// Owners derive from it; the holder is destroyed after the owner's own members. Engine thread
// only (the client's main thread, the server's engine thread).

#include <cstddef>
#include <vector>

class ObjectRef;

class ObjectRefHolder
{
public:
  ObjectRefHolder() = default;
  // Copies start with no references: a reference names one owner.
  ObjectRefHolder(const ObjectRefHolder&) {}
  ObjectRefHolder& operator=(const ObjectRefHolder&) { return *this; }
  ~ObjectRefHolder();

  size_t ReferenceCount() const { return mReferences.size(); }

private:
  friend class ObjectRef;
  void Link(ObjectRef* reference) { mReferences.push_back(reference); }
  void Unlink(ObjectRef* reference);

  std::vector<ObjectRef*> mReferences;
};
