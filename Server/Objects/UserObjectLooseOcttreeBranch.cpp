/*
 * Maintains one user's partial copy of the world octree, adding mirrors only where a query or a
 * moved object needs them. When an object changes branch, NoteDeparture on the old mirror tells
 * whether the user knew it, which is what NoteArrival on the new one takes as its second argument.
 * Between visits the id lists cancel each other, so a round trip leaves no trace in them. Queries
 * go down by comparing visit stamps with the world's change stamps, and MarkVisited carries new
 * visit stamps back up to the root.
 */
#include "Server/Objects/UserObjectLooseOcttreeBranch.h"

#include "Server/Objects/Object.h"
#include "Server/Objects/ObjectLooseOcttreeBranch.h"
#include "Server/Objects/ObjectVisibility.h"
#include "Shared/Foundation/ObjectPool.h"

#include <algorithm>
#include <functional>
#include <new>

namespace
{
// Created on first use and kept until process exit, after every mirror.
ObjectPool<UserObjectLooseOcttreeBranch>& BranchPool()
{
  static ObjectPool<UserObjectLooseOcttreeBranch> pool;
  return pool;
}

// Whether either corner lies on the upper side of the centre on each axis, as an octant's bits.
int UpperBits(Ipt3 corner, Fpt3 centre)
{
  // A corner exactly on the centre counts as upper: with the centre at 0, 0, 0 the corner 5, -3, 0
  // gives 1 + 0 + 4 = 5.
  return (float(corner.mX) >= centre.mX ? 1 : 0) | (float(corner.mY) >= centre.mY ? 2 : 0) |
         (float(corner.mZ) >= centre.mZ ? 4 : 0);
}
} // namespace

void* UserObjectLooseOcttreeBranch::operator new(std::size_t size)
{
  // The pool hands out slots of exactly one size, so a request for another size cannot be served.
  if (size != sizeof(UserObjectLooseOcttreeBranch))
    throw std::bad_alloc();
  return BranchPool().Allocate();
}

void UserObjectLooseOcttreeBranch::operator delete(void* branch)
{
  if (branch)
    BranchPool().Release(branch);
}

size_t UserObjectLooseOcttreeBranch::ReleasePoolChunks()
{
  return BranchPool().ReleaseFreeChunks();
}

UserObjectLooseOcttreeBranch::~UserObjectLooseOcttreeBranch()
{
  Unregister();
}

void UserObjectLooseOcttreeBranch::Register(ObjectLooseOcttreeBranch& world)
{
  mWorldBranch = &world;
  mCentre = world.mCentre;
  mQuarterSize = world.mQuarterSize;
  mHalfSize = world.mHalfSize;
  mLooseHalfSize = world.mLooseHalfSize;
  // The insertion keeps the list sorted by owner, which the binary search in Find relies on.
  // mOwner must therefore be set before registering, as AttachRoot and MirrorChild do.
  world.mUserBranches.insert(std::lower_bound(world.mUserBranches.begin(), world.mUserBranches.end(), mOwner, OwnedBefore),
                             this);
}

void UserObjectLooseOcttreeBranch::Unregister()
{
  // A mirror that was never registered has no world branch, and its destructor still comes through
  // here.
  if (mWorldBranch != nullptr)
    std::erase(mWorldBranch->mUserBranches, this);
  mWorldBranch = nullptr;
}

void UserObjectLooseOcttreeBranch::AttachRoot(ObjectVisibility* owner, ObjectLooseOcttreeBranch& worldRoot)
{
  mOwner = owner;
  Register(worldRoot);
}

UserObjectLooseOcttreeBranch* UserObjectLooseOcttreeBranch::MirrorChild(int octant)
{
  auto* child = new UserObjectLooseOcttreeBranch();
  mChildren[octant] = child;
  child->mParent = this;
  child->mOwner = mOwner;
  child->Register(*mWorldBranch->mChildren[octant]);
  return child;
}

void UserObjectLooseOcttreeBranch::Regrow()
{
  UserObjectLooseOcttreeBranch* oldChildren[8];
  std::copy(std::begin(mChildren), std::end(mChildren), oldChildren);
  std::fill(std::begin(mChildren), std::end(mChildren), nullptr);
  ObjectLooseOcttreeBranch& world = *mWorldBranch;
  // Unregister clears mWorldBranch, hence the reference taken above. Registering again copies the
  // geometry of the grown root.
  Unregister();
  Register(world);
  mLastVisit = -1;
  // The new middle mirrors start unvisited, so the subtree stamp falls back as well; otherwise the
  // next query might not descend to them.
  mSubtreeVisit = -1;
  for (int octant = 0; octant < 8; ++octant)
  {
    UserObjectLooseOcttreeBranch* old = oldChildren[octant];
    if (old == nullptr)
      continue;
    UserObjectLooseOcttreeBranch* middle = MirrorChild(octant);
    // The old child keeps its subtree and stamps and moves to the side of the middle branch that
    // faces the root's centre. If a root of half size 64 around 0 doubles, the old child at 32,
    // 32, 32 belongs to a middle branch centred at 64, 64, 64 and becomes its octant 0.
    middle->mChildren[middle->mWorldBranch->Octant(old->mCentre)] = old;
    old->mParent = middle;
  }
}

UserObjectLooseOcttreeBranch* UserObjectLooseOcttreeBranch::DescendTo(const ObjectLooseOcttreeBranch& target)
{
  UserObjectLooseOcttreeBranch* mirror = this;
  while (mirror->mWorldBranch != &target)
  {
    int octant = mirror->mWorldBranch->Octant(target.mCentre);
    // The world has no branch on the way to the target, so the target does not lie below this one.
    if (mirror->mWorldBranch->mChildren[octant] == nullptr)
      return nullptr;
    mirror = mirror->mChildren[octant] != nullptr ? mirror->mChildren[octant] : mirror->MirrorChild(octant);
  }
  return mirror;
}

void UserObjectLooseOcttreeBranch::Populate(int32_t excludedId)
{
  // Zero means the lists count from now on, unlike -1, yet it is still older than any later change
  // stamp, so the branch stays due.
  mLastVisit = 0;
  for (const Object* object : mWorldBranch->mObjects)
    if (object->mID != excludedId)
      mAdded.push_back(object->mID);
}

void UserObjectLooseOcttreeBranch::MoveObject(Object& object)
{
  ObjectLooseOcttreeBranch& target = *object.mBranch;
  // Take also has an effect when the user does not know the object: it removes the id from this
  // branch's list before the code below adds it to the child's.
  if (mLastVisit != -1 && !Take(mAdded, object.mID))
  {
    // The user knows the object: it arrives in the mirror of its new branch.
    UserObjectLooseOcttreeBranch* mirror = DescendTo(target);
    if (mirror == nullptr)
      return;
    // Left at -1, the child would present all its objects as new, including this one the user
    // already has. Populating it without this id prevents that.
    if (mirror->mLastVisit == -1)
      mirror->Populate(object.mID);
    // A split is not noted as a departure. Only an arrival still open is handed on, because it
    // belongs to a departure noted in another branch.
    if (Take(mArrived, object.mID))
      mirror->mArrived.push_back(object.mID);
    return;
  }
  UserObjectLooseOcttreeBranch* mirror = Find(target, mOwner);
  // An unvisited or missing mirror needs no note, since everything in it is new to the user
  // anyway.
  if (mirror != nullptr && mirror->mLastVisit != -1)
    mirror->mAdded.push_back(object.mID);
}

bool UserObjectLooseOcttreeBranch::NoteDeparture(int32_t id)
{
  bool added = Take(mAdded, id);
  bool known = mLastVisit != -1 && !added;
  // An object going from A to B to C between visits is listed as departed in A only: leaving B
  // just removes its arrival there, and C lists it as arrived.
  if (!Take(mArrived, id) && known)
    mDeparted.push_back(id);
  return known;
}

void UserObjectLooseOcttreeBranch::NoteArrival(int32_t id, bool known)
{
  if (!known)
  {
    if (mLastVisit != -1)
      mAdded.push_back(id);
    return;
  }
  if (mLastVisit == -1)
    Populate(id);
  // An object that returns before the visit takes back its departure, so neither list mentions it.
  if (!Take(mDeparted, id))
    mArrived.push_back(id);
}

bool UserObjectLooseOcttreeBranch::HasChildren() const
{
  return std::any_of(std::begin(mChildren), std::end(mChildren), [](const auto* child) { return child != nullptr; });
}

bool UserObjectLooseOcttreeBranch::IsDue() const
{
  return mLastVisit < mWorldBranch->mChangeStamp;
}

void UserObjectLooseOcttreeBranch::CollectChanges(std::vector<UserObjectLooseOcttreeBranch*>& out, Ipt3 cornerA,
                                                  Ipt3 cornerB)
{
  int a = UpperBits(cornerA, mCentre);
  // Marks the axes on which the corners lie on different sides; on the others an octant must match
  // corner A. With corner bits 0 and 5, octants 0, 1, 4 and 5 pass, while 2 fails on the y axis.
  int straddling = a ^ UpperBits(cornerB, mCentre);
  for (int octant = 0; octant < 8; ++octant)
    if (((octant ^ a) & ~straddling) == 0 && mWorldBranch->mChildren[octant] != nullptr)
      CollectChild(out, octant, cornerA, cornerB);
}

void UserObjectLooseOcttreeBranch::CollectChild(std::vector<UserObjectLooseOcttreeBranch*>& out, int octant,
                                                Ipt3 cornerA, Ipt3 cornerB)
{
  UserObjectLooseOcttreeBranch* child = mChildren[octant] != nullptr ? mChildren[octant] : MirrorChild(octant);
  // The flag keeps a branch from being listed twice before its visit, which clears it.
  if (child->IsDue() && !child->mCollected)
  {
    child->mCollected = true;
    out.push_back(child);
  }
  // Tested apart from the child's own state, because a branch without changes of its own can have
  // changed ones below it.
  if (child->mSubtreeVisit < child->mWorldBranch->mSubtreeChangeStamp)
    child->CollectChanges(out, cornerA, cornerB);
}

void UserObjectLooseOcttreeBranch::MarkVisited(int64_t clock)
{
  mCollected = false;
  mLastVisit = clock;
  for (UserObjectLooseOcttreeBranch* ancestor = mParent; ancestor != nullptr; ancestor = ancestor->mParent)
  {
    int64_t oldest = -1;
    bool any = false;
    for (const UserObjectLooseOcttreeBranch* child : ancestor->mChildren)
    {
      if (child == nullptr)
        continue;
      // A mirror without children has no subtree of its own to be older than its visit.
      int64_t visit = child->HasChildren() ? std::min(child->mLastVisit, child->mSubtreeVisit) : child->mLastVisit;
      oldest = any ? std::min(oldest, visit) : visit;
      any = true;
    }
    // The oldest stamp is kept so that no child is missed: with children visited at 300 and 120
    // this is 120, and a change stamped 200 further down still leads a query in here.
    ancestor->mSubtreeVisit = oldest;
  }
}

UserObjectLooseOcttreeBranch* UserObjectLooseOcttreeBranch::Find(const ObjectLooseOcttreeBranch& world,
                                                                 const ObjectVisibility* owner)
{
  auto found = std::lower_bound(world.mUserBranches.begin(), world.mUserBranches.end(), owner, OwnedBefore);
  // The search stops at the first mirror not ordered before the owner, which may belong to someone
  // else, so the owner is compared once more.
  return found != world.mUserBranches.end() && (*found)->mOwner == owner ? *found : nullptr;
}

bool UserObjectLooseOcttreeBranch::OwnedBefore(const UserObjectLooseOcttreeBranch* mirror, const ObjectVisibility* owner)
{
  // std::less orders unrelated addresses consistently, which the plain operator does not
  // guarantee.
  return std::less<const ObjectVisibility*>()(mirror->mOwner, owner);
}

bool UserObjectLooseOcttreeBranch::Take(std::vector<int32_t>& list, int32_t id)
{
  auto found = std::find(list.begin(), list.end(), id);
  if (found == list.end())
    return false;
  // Only the first match goes, so an id is expected at most once in a list.
  list.erase(found);
  return true;
}

bool UserObjectLooseOcttreeBranch::Contains(const std::vector<int32_t>& list, int32_t id)
{
  return std::find(list.begin(), list.end(), id) != list.end();
}
