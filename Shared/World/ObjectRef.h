#pragma once
// A handle to a thing in the world that may disappear at any moment: a world object, an NPC or a
// player. It names its target by kind and is emptied, never left dangling, when the target dies
// (the target's ObjectRefHolder clears it). Scripts create and count references ("ObjectRef");
// program records embed them by value (a player's spawn point, an interaction target).
//
// Kinds 1 to 3 have a target, 0 and 4 none; a reference with a target is listed exactly once in
// that target's holder. Engine thread only.

#include "Shared/Script/ScriptRef.h"
#include "Shared/World/ObjectRefHolder.h"

#include <cstdint>

class ObjectRef : public ScriptRef
{
public:
  enum Kind : int32_t
  {
    eNone = 0,
    eNPC = 1,
    eObject = 2,
    ePlayer = 3,
    eLocalPlayer = 4, // the client's own player as a shooter; never set by scripts, names no target
  };

  ObjectRef() = default;
  // A copy names the same target and is listed with it.
  ObjectRef(const ObjectRef& other);
  // Clears this reference first, then takes the other's kind and target (so assigning a
  // reference to itself empties it).
  ObjectRef& operator=(const ObjectRef& other);
  ~ObjectRef() override;

  // Clears, then names the target with the kind; a null target leaves the reference empty.
  void Set(Kind kind, ObjectRefHolder* target);
  // The local player: kind 4, no target.
  void SetLocalPlayer();
  // Unlinks from the target; afterwards kind 0 and no target.
  void Clear();

  Kind GetKind() const { return mKind; }
  // True when the reference named a target that has died since (until it is set or cleared):
  // damage from a creature that is gone is not damage from nobody.
  bool IsOrphaned() const { return mOrphaned; }
  ObjectRefHolder* GetTarget() const { return mTarget; }
  // The target as the class the kind names, or null when the kind differs or nothing is named.
  template <class T>
  T* Get(Kind kind) const
  {
    return mKind == kind && mTarget != nullptr ? static_cast<T*>(mTarget) : nullptr;
  }

private:
  friend class ObjectRefHolder;
  // The target died: empty, without unlinking (the holder's list goes with it).
  void Forget();
  void CopyFrom(const ObjectRef& other);

  Kind mKind = eNone;
  ObjectRefHolder* mTarget = nullptr;
  bool mOrphaned = false;
};
