/*
 * Sorts the world's objects by place and size, so that box queries and users' visits need to look
 * at few of them. Insert walks down to a fitting branch, splitting full ones on the way, and File
 * appends the object to three parallel lists and links it back by branch and slot. Update re-files
 * an object that left its loose cube, growing the root if need be, and then passes the move on to
 * the users' mirrors. Code that changes the lists must keep all three and mBranchSlot in step.
 */
#include "Server/Objects/ObjectLooseOcttreeBranch.h"

#include "Server/Engine/GameClock.h"
#include "Server/Objects/Object.h"
#include "Server/Objects/UserObjectLooseOcttreeBranch.h"
#include "Shared/World/ObjectBasics.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
constexpr size_t kCacheLine = 64;

bool InBox(Fpt3 p, Fpt3 boxMax, Fpt3 boxMin)
{
  return p.mX >= boxMin.mX && p.mY >= boxMin.mY && p.mZ >= boxMin.mZ && p.mX <= boxMax.mX && p.mY <= boxMax.mY &&
         p.mZ <= boxMax.mZ;
}

// Whether two boxes (per-axis highest and lowest corners) meet, faces included.
bool BoxesMeet(Fpt3 aMax, Fpt3 aMin, Fpt3 bMax, Fpt3 bMin)
{
  return aMin.mX <= bMax.mX && aMax.mX >= bMin.mX && aMin.mY <= bMax.mY && aMax.mY >= bMin.mY &&
         aMin.mZ <= bMax.mZ && aMax.mZ >= bMin.mZ;
}
} // namespace

ObjectLooseOcttreeBranch::~ObjectLooseOcttreeBranch() = default;

void ObjectLooseOcttreeBranch::Stamp(int64_t clock)
{
  mChangeStamp = clock;
  for (ObjectLooseOcttreeBranch* ancestor = mParent; ancestor != nullptr; ancestor = ancestor->mParent)
    ancestor->mSubtreeChangeStamp = clock;
}

void ObjectLooseOcttreeBranch::File(Object& object)
{
  if (mObjects.empty())
    NewShape();
  Stamp(gGameClock);
  object.mBranch = this;
  object.mBranchSlot = mObjects.size();
  mObjects.push_back(&object);
  mPositions.push_back(object.Position());
  mObjectStamps.push_back(object.mChangeStamp);
}

bool ObjectLooseOcttreeBranch::Unlist(Object& object)
{
  // A stale branch link or slot ends here with false; otherwise another object would be taken off
  // in its place.
  if (object.mBranch != this || object.mBranchSlot >= mObjects.size() || mObjects[object.mBranchSlot] != &object)
    return false;
  UnlistSlot(object.mBranchSlot);
  return true;
}

void ObjectLooseOcttreeBranch::UnlistSlot(size_t slot)
{
  // The last entry fills the gap: with slots 0 to 4, taking out 1 puts the object of slot 4 there.
  // If the slot is the last one, it is copied onto itself and then popped.
  mObjects[slot] = mObjects.back();
  mPositions[slot] = mPositions.back();
  mObjectStamps[slot] = mObjectStamps.back();
  mObjects[slot]->mBranchSlot = slot;
  mObjects.pop_back();
  mPositions.pop_back();
  mObjectStamps.pop_back();
}

void ObjectLooseOcttreeBranch::Insert(Object& object)
{
  ObjectLooseOcttreeBranch* branch = this;
  for (;;)
  {
    // Tested before filing, so a fifth object is still filed here and the next one to arrive
    // splits the branch.
    if (!branch->mSplit && branch->mObjects.size() >= kSplitCount && branch->mHalfSize > kSmallestSplit)
      branch->Split();
    // A child's loose cube reaches a quarter size beyond its cell, so an object of smaller radius
    // centred in the cell fits. Radius 2 goes below a quarter size of 4 but stays at a quarter
    // size of 2.
    if (!branch->mSplit || !(branch->mQuarterSize > object.mRadius))
      break;
    branch = branch->ChildAt(object.Position());
  }
  branch->File(object);
}

void ObjectLooseOcttreeBranch::InsertNew(Object& object)
{
  Insert(object);
  for (UserObjectLooseOcttreeBranch* mirror : object.mBranch->mUserBranches)
    if (mirror->mLastVisit != -1)
      mirror->mAdded.push_back(object.mID);
}

void ObjectLooseOcttreeBranch::Split()
{
  mSplit = true;
  size_t i = 0;
  // The index advances only past an object that stays: UnlistSlot moves the last object into slot
  // i, and that one must be tested next.
  while (i < mObjects.size())
  {
    Object& object = *mObjects[i];
    if (!(object.mRadius < mQuarterSize))
    {
      ++i;
      continue;
    }
    UnlistSlot(i);
    ChildAt(object.Position())->Insert(object);
    // Told after Insert, when object.mBranch already names the new branch.
    for (UserObjectLooseOcttreeBranch* mirror : mUserBranches)
      mirror->MoveObject(object);
  }
}

void ObjectLooseOcttreeBranch::Update(Object& object)
{
  // A position that is not finite lies in no branch however often the root doubles, so the loop
  // below would never end.
  if (!ObjectBasics::IsFinite(object.Position()))
    return;
  // With a loose half size of 16 and radius 3, the object stays filed here up to distance 13, and
  // only its packed position is refreshed.
  if (Distance(object.Position()) <= mLooseHalfSize - object.mRadius)
  {
    mPositions[object.mBranchSlot] = object.Position();
    return;
  }
  for (;;)
  {
    Stamp(gGameClock);
    // On a second round, after Grow, the object is already off the lists and this just returns
    // false.
    Unlist(object);
    // The root has no ancestor to hand the object to: once grown it takes the object back itself.
    ObjectLooseOcttreeBranch* ancestor = mParent != nullptr ? mParent : this;
    while (ancestor != nullptr && !(ancestor->Distance(object.Position()) < ancestor->mHalfSize))
      ancestor = ancestor->mParent;
    if (ancestor != nullptr)
    {
      ancestor->Insert(object);
      MoveUserBranches(*ancestor, object);
      return;
    }
    // The search then starts over. A centre at distance 100 from a root of half size 30 needs two
    // doublings, to 60 and 120.
    Root().Grow();
  }
}

void ObjectLooseOcttreeBranch::Remove(Object& object)
{
  Unlist(object);
  Stamp(gGameClock);
  // Mirrors get the id, not a pointer, since the object may be gone when they read the list.
  for (UserObjectLooseOcttreeBranch* mirror : mUserBranches)
    mirror->mRemoved.push_back(object.mID);
  object.mBranch = nullptr;
}

void ObjectLooseOcttreeBranch::FindObjectsInBox(std::vector<Object*>& out, Fpt3 boxMax, Fpt3 boxMin) const
{
  if (LooseCubeMeets(boxMax, boxMin))
    CollectInBox(out, boxMax, boxMin);
}

// Walks the branches without recursion and asks for each branch it is about to visit before it
// gets there: a query touches a hundred scattered branches, and their loads overlap this way.
void ObjectLooseOcttreeBranch::CollectInBox(std::vector<Object*>& out, Fpt3 boxMax, Fpt3 boxMin) const
{
  std::vector<const ObjectLooseOcttreeBranch*> pending;
  pending.reserve(64);
  pending.push_back(this);
  while (!pending.empty())
  {
    const ObjectLooseOcttreeBranch& branch = *pending.back();
    pending.pop_back();
    if (!branch.mPositions.empty())
    {
      __builtin_prefetch(branch.mPositions.data());
      __builtin_prefetch(branch.mObjects.data());
    }
    // Children are prefetched before this branch's own positions are scanned, which gives their
    // loads time to finish.
    branch.QueueChildrenInBox(pending, boxMax, boxMin);
    for (size_t i = 0; i < branch.mPositions.size(); ++i)
      if (InBox(branch.mPositions[i], boxMax, boxMin))
        out.push_back(branch.mObjects[i]);
  }
}

// A child's loose cube is this branch's cell moved by a quarter size per axis, so children that
// miss the box are passed over without being read.
void ObjectLooseOcttreeBranch::QueueChildrenInBox(std::vector<const ObjectLooseOcttreeBranch*>& pending, Fpt3 boxMax,
                                                  Fpt3 boxMin) const
{
  Fpt3 reach(mHalfSize, mHalfSize, mHalfSize);
  for (int octant = 0; octant < 8; ++octant)
  {
    const ObjectLooseOcttreeBranch* child = mChildren[octant];
    if (child == nullptr)
      continue;
    // Bits 0, 1 and 2 of the octant pick the upper side in x, y and z, so octant 5 is +x, -y, +z.
    // With a half size of 16 its centre lies 8 off, and its loose cube spans -8 to 24 in x.
    Fpt3 centre(mCentre.mX + ((octant & 1) ? mQuarterSize : -mQuarterSize),
                mCentre.mY + ((octant & 2) ? mQuarterSize : -mQuarterSize),
                mCentre.mZ + ((octant & 4) ? mQuarterSize : -mQuarterSize));
    if (!BoxesMeet(centre + reach, centre - reach, boxMax, boxMin))
      continue;
    for (size_t line = 0; line < sizeof(ObjectLooseOcttreeBranch); line += kCacheLine)
      __builtin_prefetch(reinterpret_cast<const char*>(child) + line);
    pending.push_back(child);
  }
}

void ObjectLooseOcttreeBranch::Grow()
{
  Double([](ObjectLooseOcttreeBranch& middle, const ObjectLooseOcttreeBranch& old) {
    middle.mSplit = true;
    // What changed in the old branch now lies below the middle one, so the newer of its two stamps
    // becomes the subtree stamp.
    middle.mSubtreeChangeStamp = std::max(old.mChangeStamp, old.mSubtreeChangeStamp);
  });
  for (UserObjectLooseOcttreeBranch* mirror : mUserBranches)
    mirror->Regrow();
  // The quarter size has doubled, so objects too large for the old children may now fit. The
  // mirrors have to regrow first, as Split moves objects in them.
  Split();
}

// Both lists are in the order of their owners: walked together, each owner once. An owner that
// knew the object but has no mirror of the target yet gets one after the walk, which leaves the
// lists as they were while it goes.
void ObjectLooseOcttreeBranch::MoveUserBranches(ObjectLooseOcttreeBranch& start, Object& object)
{
  ObjectLooseOcttreeBranch& target = *object.mBranch;
  const std::vector<UserObjectLooseOcttreeBranch*>& from = mUserBranches;
  const std::vector<UserObjectLooseOcttreeBranch*>& to = target.mUserBranches;
  std::vector<ObjectVisibility*> unmirrored;
  size_t i = 0;
  size_t j = 0;
  while (i < from.size() || j < to.size())
  {
    // On equal owners this picks from, and both steps below then run for that owner, so the
    // departure's answer reaches the arrival.
    bool fromFirst = j == to.size() ||
                     (i < from.size() && !UserObjectLooseOcttreeBranch::OwnedBefore(to[j], from[i]->mOwner));
    ObjectVisibility* owner = fromFirst ? from[i]->mOwner : to[j]->mOwner;
    bool known = false;
    if (i < from.size() && from[i]->mOwner == owner)
      known = from[i++]->NoteDeparture(object.mID);
    if (j < to.size() && to[j]->mOwner == owner)
      to[j++]->NoteArrival(object.mID, known);
    else if (known)
      unmirrored.push_back(owner);
  }
  for (ObjectVisibility* owner : unmirrored)
    if (UserObjectLooseOcttreeBranch* above = UserObjectLooseOcttreeBranch::Find(start, owner))
      if (UserObjectLooseOcttreeBranch* mirror = above->DescendTo(target))
        mirror->NoteArrival(object.mID, true);
}

ObjectLooseOcttreeBranch* ObjectLooseOcttreeBranch::CreateBranch()
{
  NewShape();
  return new ObjectLooseOcttreeBranch();
}

void ObjectLooseOcttreeBranch::NewShape()
{
  // One counter serves all trees and starts handing out at 1, so a stamp never equals another
  // tree's or the 0 of an unstamped root.
  static uint64_t shapes = 0;
  Root().mShapeStamp = ++shapes;
}
