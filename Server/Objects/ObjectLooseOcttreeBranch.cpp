#include "Server/Objects/ObjectLooseOcttreeBranch.h"

#include "Server/Engine/GameClock.h"
#include "Server/Objects/Object.h"
#include "Server/Objects/UserObjectLooseOcttreeBranch.h"
#include "Shared/World/ObjectBasics.h"

#include <algorithm>
#include <cmath>

ObjectLooseOcttreeBranch::~ObjectLooseOcttreeBranch() = default;

void ObjectLooseOcttreeBranch::Stamp(int64_t clock)
{
  mChangeStamp = clock;
  for (ObjectLooseOcttreeBranch* ancestor = mParent; ancestor != nullptr; ancestor = ancestor->mParent)
    ancestor->mSubtreeChangeStamp = clock;
}

void ObjectLooseOcttreeBranch::File(Object& object)
{
  Stamp(gGameClock);
  object.mBranch = this;
  mObjects.push_back(&object);
}

bool ObjectLooseOcttreeBranch::Unlist(Object& object)
{
  auto found = std::find(mObjects.begin(), mObjects.end(), &object);
  if (found == mObjects.end())
    return false;
  *found = mObjects.back();
  mObjects.pop_back();
  return true;
}

void ObjectLooseOcttreeBranch::Insert(Object& object)
{
  ObjectLooseOcttreeBranch* branch = this;
  for (;;)
  {
    if (!branch->mSplit && branch->mObjects.size() >= kSplitCount && branch->mHalfSize > kSmallestSplit)
      branch->Split();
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
  while (i < mObjects.size())
  {
    Object& object = *mObjects[i];
    if (!(object.mRadius < mQuarterSize))
    {
      ++i;
      continue;
    }
    ChildAt(object.Position())->Insert(object);
    for (UserObjectLooseOcttreeBranch* mirror : mUserBranches)
      mirror->MoveObject(object);
    mObjects[i] = mObjects.back();
    mObjects.pop_back();
  }
}

void ObjectLooseOcttreeBranch::Update(Object& object)
{
  if (!ObjectBasics::IsFinite(object.Position()) || Distance(object.Position()) <= mLooseHalfSize - object.mRadius)
    return;
  for (;;)
  {
    Stamp(gGameClock);
    Unlist(object);
    ObjectLooseOcttreeBranch* ancestor = mParent;
    while (ancestor != nullptr && !(ancestor->Distance(object.Position()) < ancestor->mHalfSize))
      ancestor = ancestor->mParent;
    if (ancestor != nullptr)
    {
      ancestor->Insert(object);
      MoveUserBranches(*ancestor, object);
      return;
    }
    Root().Grow();
  }
}

void ObjectLooseOcttreeBranch::Remove(Object& object)
{
  Unlist(object);
  Stamp(gGameClock);
  for (UserObjectLooseOcttreeBranch* mirror : mUserBranches)
    mirror->mRemoved.push_back(object.mID);
  object.mBranch = nullptr;
}

void ObjectLooseOcttreeBranch::Grow()
{
  Double([](ObjectLooseOcttreeBranch& middle, const ObjectLooseOcttreeBranch& old) {
    middle.mSplit = true;
    middle.mSubtreeChangeStamp = std::max(old.mChangeStamp, old.mSubtreeChangeStamp);
  });
  for (UserObjectLooseOcttreeBranch* mirror : mUserBranches)
    mirror->Regrow();
  Split();
}

void ObjectLooseOcttreeBranch::MoveUserBranches(ObjectLooseOcttreeBranch& start, Object& object)
{
  ObjectLooseOcttreeBranch& target = *object.mBranch;
  std::vector<ObjectVisibility*> owners;
  for (const auto* list : {&mUserBranches, &target.mUserBranches})
    for (UserObjectLooseOcttreeBranch* mirror : *list)
      if (std::find(owners.begin(), owners.end(), mirror->mOwner) == owners.end())
        owners.push_back(mirror->mOwner);
  for (ObjectVisibility* owner : owners)
  {
    bool seen = false;
    if (UserObjectLooseOcttreeBranch* old = UserObjectLooseOcttreeBranch::Find(*this, owner))
    {
      bool added = UserObjectLooseOcttreeBranch::Take(old->mAdded, object.mID);
      seen = old->mLastVisit != -1 && !added;
      if (!UserObjectLooseOcttreeBranch::Take(old->mArrived, object.mID) && seen)
        old->AddDeparture(object);
    }
    UserObjectLooseOcttreeBranch* mirror = UserObjectLooseOcttreeBranch::Find(target, owner);
    if (mirror == nullptr && seen)
      if (UserObjectLooseOcttreeBranch* from = UserObjectLooseOcttreeBranch::Find(start, owner))
        mirror = from->DescendTo(target);
    if (mirror == nullptr)
      continue;
    if (!seen)
    {
      if (mirror->mLastVisit != -1)
        mirror->mAdded.push_back(object.mID);
      continue;
    }
    if (mirror->mLastVisit == -1)
      mirror->Populate(object.mID);
    if (!mirror->TakeDeparture(object))
      mirror->mArrived.push_back(object.mID);
  }
}
