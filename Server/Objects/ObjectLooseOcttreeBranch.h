#pragma once
// One branch of the server's loose octree of world objects. An object is filed in the deepest
// branch whose quarter size is above its radius, once the branch has been split (a branch splits
// when a fifth object arrives and its half size is above 1); a moving object is re-filed only
// when its centre leaves its branch's loose cube shrunk by its radius. The root sits at the
// origin and doubles as objects appear farther out.
//
// Each branch keeps its objects' positions packed beside its object list, as the tree last filed
// or re-checked them (Insert, Update), so that a box query tests positions without touching the
// objects. An object whose position is set without Update is found where it was last seen. Their
// change stamps are packed beside the list too (kept by File and Object::UpdateTimestamp), so that
// a user's visit finds the few changed objects of a crowded branch without touching the others.
//
// Each branch keeps two change stamps (game clock): its own objects' last change and the last
// change anywhere below it. Users' mirror branches (UserObjectLooseOcttreeBranch) register with
// the branch they mirror; the tree notes objects added, moved and removed in their lists as it
// happens, and each user's visibility update turns those lists into messages.
//
// Engine thread only, under the engine lock. Branches live until the object manager goes.

#include "Shared/World/LooseOctTreeBranch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Object;
class UserObjectLooseOcttreeBranch;

class ObjectLooseOcttreeBranch : public LooseOctTreeBranch<ObjectLooseOcttreeBranch>
{
public:
  // A branch splits when it holds this many objects and its half size is above kSmallestSplit.
  static constexpr size_t kSplitCount = 5;
  static constexpr float kSmallestSplit = 1.0f;

  ObjectLooseOcttreeBranch() = default;
  ~ObjectLooseOcttreeBranch() override;

  // Files the object from this branch downward (a branch on the way may split).
  void Insert(Object& object);
  // Insert, then every visited mirror of the receiving branch learns the object is new.
  void InsertNew(Object& object);
  // Lets children be used and moves the objects that fit into them.
  void Split();
  // Re-files an object that moved out of this branch's loose cube (growing the root when it left
  // the whole tree), and tells every user's mirrors where it went.
  void Update(Object& object);
  // Takes a freed object out: its id joins every mirror's removals; the branch is stamped.
  void Remove(Object& object);
  // This branch's objects changed as of the clock: its change stamp, and every ancestor's
  // subtree stamp.
  void Stamp(int64_t clock);
  // Root only: doubles the tree around the same centre; the old children sit one level deeper
  // and every user's mirror root follows.
  void Grow();
  // Appends every object filed from this branch down whose position lies in the box between the
  // corners (per-axis lowest and highest, faces included).
  void FindObjectsInBox(std::vector<Object*>& out, Fpt3 boxMax, Fpt3 boxMin) const;

  int64_t mChangeStamp = -1;
  int64_t mSubtreeChangeStamp = -1;
  std::vector<UserObjectLooseOcttreeBranch*> mUserBranches;
  std::vector<Object*> mObjects;
  // mObjects' positions, index for index.
  std::vector<Fpt3> mPositions;
  // mObjects' change stamps (Object::mChangeStamp), index for index.
  std::vector<int64_t> mObjectStamps;
  bool mSplit = false;
  // Root only: changes whenever a branch is made below it or an empty branch gets an object, to a
  // value no tree of the process had before (0 until then); copies of the tree's shape compare it.
  uint64_t mShapeStamp = 0;

protected:
  ObjectLooseOcttreeBranch* CreateBranch() override;

private:
  // Gives the root a new shape stamp.
  void NewShape();
  // Files an object here: stamp, branch link, list.
  void File(Object& object);
  // Takes the object off this branch's lists (last moved into its place); false when not there.
  bool Unlist(Object& object);
  void UnlistSlot(size_t slot);
  // FindObjectsInBox from a branch whose loose cube meets the box.
  void CollectInBox(std::vector<Object*>& out, Fpt3 boxMax, Fpt3 boxMin) const;
  void QueueChildrenInBox(std::vector<const ObjectLooseOcttreeBranch*>& pending, Fpt3 boxMax, Fpt3 boxMin) const;
  // The mirror bookkeeping of an object re-filed from this branch (start: where it was
  // re-inserted from; the object's branch is now the new one).
  void MoveUserBranches(ObjectLooseOcttreeBranch& start, Object& object);
};
