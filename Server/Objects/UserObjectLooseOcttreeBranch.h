#pragma once
// One branch of a user's mirror of the world-object octree: it copies the geometry of the world
// branch it mirrors and remembers, in game-clock time, when the user was last told about that
// branch's objects. The world octree notes what happens to objects in the lists of every mirror
// of the branch concerned; the user's visibility update turns the lists into messages.
//   mAdded     objects that entered the branch and are new to the user: to be created
//   mRemoved   objects deleted while in the branch: to be removed
//   mDeparted  objects the user knew that left the branch for another one
//   mArrived   objects the user knew that came in from another branch
// mLastVisit is -1 while the branch was never visited (all its objects are new to the user) and
// 0 once populated early (its objects listed in mAdded).
//
// Branches other than a root come from one process-wide pool of 1 MiB blocks; `new` and `delete`
// go through it, and the blocks go back to the heap only through ReleasePoolChunks. A branch
// registers with the world branch it mirrors while it lives, so nothing points at it afterwards.
//
// Engine thread only, under the engine lock. The world tree must outlive every mirror.

#include "Shared/Foundation/Ipt3.h"
#include "Shared/World/LooseOctTreeBranch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Object;
class ObjectLooseOcttreeBranch;
class ObjectVisibility;

class UserObjectLooseOcttreeBranch final : public LooseOctTreeBranch<UserObjectLooseOcttreeBranch>
{
public:
  static void* operator new(std::size_t size);
  static void operator delete(void* branch);
  // Frees the pool's blocks that hold no branch (after users have left); returns how many.
  static size_t ReleasePoolChunks();

  UserObjectLooseOcttreeBranch() = default;
  ~UserObjectLooseOcttreeBranch() override;

  // Makes this root mirror the world root for the owner (registering with it).
  void AttachRoot(ObjectVisibility* owner, ObjectLooseOcttreeBranch& worldRoot);
  // Root only, after the world root grew: mirrors the new geometry, unvisited, and hangs each old
  // child one level deeper under a new mirror of the world's new middle branch.
  void Regrow();
  // Creates the mirror of the world child at the octant (which must exist), unvisited.
  UserObjectLooseOcttreeBranch* MirrorChild(int octant);
  // The owner's mirror of a world branch below this one's, created octant by octant as needed.
  UserObjectLooseOcttreeBranch* DescendTo(const ObjectLooseOcttreeBranch& target);
  // An unvisited branch becomes populated: visit stamp 0 and every object of the world branch
  // but the excluded id in mAdded.
  void Populate(int32_t excludedId);
  // The world branch moved the object into one of its children while splitting.
  void MoveObject(Object& object);
  // The object was re-filed out of the world branch: true when the owner knew it here, and then
  // its departure is noted unless it had only arrived since the last visit.
  bool NoteDeparture(int32_t id);
  // The object was re-filed into the world branch: an object the owner knew arrives (taking back
  // a departure from here), one it did not is new to a visited branch.
  void NoteArrival(int32_t id, bool known);
  // Box query between two corners: appends the due branches below this one (see CollectChild).
  void CollectChanges(std::vector<UserObjectLooseOcttreeBranch*>& out, Ipt3 cornerA, Ipt3 cornerB);
  // One step into octant i, which the world has: the mirror child (created when missing) is
  // collected when its world branch changed since its visit, and searched when something below
  // changed since its subtree's oldest visit.
  void CollectChild(std::vector<UserObjectLooseOcttreeBranch*>& out, int octant, Ipt3 cornerA, Ipt3 cornerB);
  // Visited as of the clock; every ancestor's subtree visit becomes the oldest of its children's.
  void MarkVisited(int64_t clock);
  // Collected when its world branch changed since the last visit (roots included).
  bool IsDue() const;
  bool HasChildren() const;

  // This owner's mirror among a world branch's mirrors, or null. A world branch keeps its mirrors
  // in the order of their owners' addresses (OwnedBefore): one near the root has every user's.
  static UserObjectLooseOcttreeBranch* Find(const ObjectLooseOcttreeBranch& world, const ObjectVisibility* owner);
  static bool OwnedBefore(const UserObjectLooseOcttreeBranch* mirror, const ObjectVisibility* owner);
  // Takes the id out of the list; true when it was there.
  static bool Take(std::vector<int32_t>& list, int32_t id);
  static bool Contains(const std::vector<int32_t>& list, int32_t id);

  int64_t mLastVisit = -1;
  int64_t mSubtreeVisit = -1;
  ObjectLooseOcttreeBranch* mWorldBranch = nullptr;
  ObjectVisibility* mOwner = nullptr;
  std::vector<int32_t> mAdded;
  std::vector<int32_t> mRemoved;
  std::vector<int32_t> mDeparted;
  std::vector<int32_t> mArrived;
  bool mCollected = false;

protected:
  UserObjectLooseOcttreeBranch* CreateBranch() override { return new UserObjectLooseOcttreeBranch(); }

private:
  void Register(ObjectLooseOcttreeBranch& world);
  void Unregister();
};
