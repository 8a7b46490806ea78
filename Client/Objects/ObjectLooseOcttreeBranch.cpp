/*
 * Files objects by position and size so that walks over the tree can skip whole branches. Insert
 * descends while the next level is large enough for the object, splitting full branches on the
 * way, and records the chosen branch in the object. Update uses that record to re-file a moved
 * object from the nearest ancestor that contains it, growing the root when none does. Growth
 * changes the root's size, so its light links and its own objects are sorted again.
 */
#include "Client/Objects/ObjectLooseOcttreeBranch.h"

#include "Client/Lights/Light.h"
#include "Client/Lights/LightManager.h"
#include "Client/Objects/Object.h"
#include "Client/Render/Frustum.h"

#include <algorithm>
#include <cmath>
#include <vector>

ObjectLooseOcttreeBranch::~ObjectLooseOcttreeBranch() = default;

void ObjectLooseOcttreeBranch::MakeRoot()
{
  mHalfSize = kRootHalfSize;
  mQuarterSize = kRootHalfSize * 0.5f;
  // The loose cube is twice the cell: half sizes 64 and 128, with a quarter size of 32.
  mLooseHalfSize = kRootHalfSize * 2.0f;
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

void ObjectLooseOcttreeBranch::InsertObject(Object& object)
{
  while (Distance(object.Position()) > mHalfSize)
    Grow();
  Insert(object);
}

void ObjectLooseOcttreeBranch::Insert(Object& object)
{
  ObjectLooseOcttreeBranch* branch = this;
  for (;;)
  {
    // The size limit ends the splitting when many objects share one spot; in the smallest branches
    // the list simply grows past five.
    if (!branch->mSplit && branch->mObjects.size() >= kSplitCount && branch->mHalfSize > kSmallestSplit)
      branch->Split();
    // In a root of quarter size 32, an object of radius 10 descends, while one of radius 32 or
    // more stays.
    if (!branch->mSplit || !(branch->mQuarterSize > object.mRadius))
      break;
    branch = branch->ChildAt(object.Position());
  }
  object.mBranch = branch;
  branch->mObjects.push_back(&object);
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
    // Insert has already pointed the object at its new branch, so only the list entry goes. The
    // index stays put because the entry moved into this slot has not been looked at yet.
    mObjects[i] = mObjects.back();
    mObjects.pop_back();
  }
}

void ObjectLooseOcttreeBranch::Update(Object& object)
{
  // In the starting root, an object of radius 5 stays filed until its distance passes 123.
  if (Distance(object.Position()) <= mLooseHalfSize - object.mRadius)
    return;
  Unlist(object);
  for (;;)
  {
    // The parent is read anew on each pass, because growing the root can put a new branch between
    // it and this one.
    ObjectLooseOcttreeBranch* ancestor = mParent;
    while (ancestor != nullptr && !(ancestor->Distance(object.Position()) < ancestor->mHalfSize))
      ancestor = ancestor->mParent;
    if (ancestor != nullptr)
    {
      ancestor->Insert(object);
      return;
    }
    ObjectLooseOcttreeBranch& root = Root();
    if (&root == this)
    {
      root.InsertObject(object);
      return;
    }
    root.Grow();
  }
}

void ObjectLooseOcttreeBranch::Remove(Object& object)
{
  Unlist(object);
  object.mBranch = nullptr;
}

void ObjectLooseOcttreeBranch::Grow()
{
  // The middle branches take over the old children, so they are marked split; otherwise Insert
  // would stop at them.
  Double([](ObjectLooseOcttreeBranch& middle, const ObjectLooseOcttreeBranch&) { middle.mSplit = true; });
  mLights.Clear();
  LinkEnabledLights();
  // The larger quarter size lets objects move down that were too big before: after growth from 64
  // to 128, one of radius 40 fits a child.
  Split();
}

void ObjectLooseOcttreeBranch::LinkLight(Light& light)
{
  const float reach = light.mDistance + 1.0f;
  const Fpt3 boxMax = light.mPosition + Fpt3(reach, reach, reach);
  const Fpt3 boxMin = light.mPosition - Fpt3(reach, reach, reach);
  if (boxMax.mX < mCentre.mX - mLooseHalfSize)
    return;
  std::vector<ObjectLooseOcttreeBranch*> branches;
  FindInBox(branches, boxMax, boxMin);
  for (ObjectLooseOcttreeBranch* branch : branches)
    branch->mLights.Link(light);
}

ObjectLooseOcttreeBranch& ObjectLooseOcttreeBranch::FindCell(Fpt3 position)
{
  ObjectLooseOcttreeBranch* branch = this;
  // The walk follows the children that exist, whatever mSplit says.
  while (ObjectLooseOcttreeBranch* child = branch->mChildren[branch->Octant(position)])
    branch = child;
  return *branch;
}

void ObjectLooseOcttreeBranch::OnCreated() { LinkEnabledLights(); }

void ObjectLooseOcttreeBranch::LinkEnabledLights()
{
  if (!gLightManager)
    return;
  for (Light* light : gLightManager->EnabledLights())
  {
    // The centre and loose size must be set before this runs. A light of distance 10 links to a
    // branch of loose half size 128 when it is within 138 on each axis.
    const float reach = light->mDistance + mLooseHalfSize;
    const Fpt3 d = light->mPosition - mCentre;
    if (std::fabs(d.mX) <= reach && std::fabs(d.mY) <= reach && std::fabs(d.mZ) <= reach)
      mLights.Link(*light);
  }
}

bool ObjectLooseOcttreeBranch::Visible(const Frustum& frustum) const
{
  // The loose cube is tested because a filed object may stick out of the cell or have drifted past
  // its edge.
  return frustum.CheckCube(mCentre.mX, mCentre.mY, mCentre.mZ, mLooseHalfSize);
}
