/*
 * Keeps a flat, gridded copy of the octree's non-empty branches and answers box queries from it
 * while IsCurrent holds, or from the live tree otherwise. Take rebuilds the copy only when it has
 * gone stale, walking the tree through Add.
 */
#include "Server/Combat/ObjectBranches.h"

#include "Server/Combat/CubeMeetsBox.h"
#include "Server/Objects/ObjectManager.h"

void ObjectBranches::Take()
{
  if (mTaken && IsCurrent())
    return;
  mTaken = gObjects != nullptr;
  mBranches.clear();
  mBoxes.clear();
  mRoot = nullptr;
  if (gObjects != nullptr)
  {
    ObjectLooseOcttreeBranch& root = gObjects->Root();
    mRoot = &root;
    mShapeStamp = root.mShapeStamp;
    mRootLooseHalfSize = root.mLooseHalfSize;
    Add(root);
  }
  mGrid.Build(mBoxes);
}

void ObjectBranches::Add(ObjectLooseOcttreeBranch& branch)
{
  // An empty branch is left out, yet its children are still walked, since they may hold objects.
  if (!branch.mObjects.empty())
  {
    const float half = branch.mLooseHalfSize;
    const Fpt3 reach(half, half, half);
    mBranches.push_back({branch.mCentre, half, &branch});
    mBoxes.push_back({branch.mCentre - reach, branch.mCentre + reach});
  }
  for (ObjectLooseOcttreeBranch* child : branch.mChildren)
    if (child != nullptr)
      Add(*child);
}

bool ObjectBranches::IsCurrent() const
{
  // The root's address is compared before the pointer is followed, so one kept from an earlier
  // tree is not read.
  return gObjects != nullptr && mRoot == &gObjects->Root() && mRoot->mShapeStamp == mShapeStamp &&
         mRoot->mLooseHalfSize == mRootLooseHalfSize;
}

const std::vector<ObjectLooseOcttreeBranch*>& ObjectBranches::FindInBox(Fpt3 boxMax, Fpt3 boxMin) const
{
  mResult.clear();
  if (!IsCurrent())
  {
    if (gObjects != nullptr)
      gObjects->Root().FindInBox(mResult, boxMax, boxMin);
    return mResult;
  }
  auto meets = [&](uint32_t index) {
    return CubeMeetsBox(mBranches[index].mCentre, mBranches[index].mLooseHalfSize, boxMin, boxMax);
  };
  mGrid.Find({boxMin, boxMax}, meets, mFound);
  for (uint32_t index : mFound)
    mResult.push_back(mBranches[index].mBranch);
  return mResult;
}
