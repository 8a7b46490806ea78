#pragma once
// The branches of the object manager's octree that hold objects, as one moment found them, filed
// on a grid, so that the many short ray casts of one projectile step find the branches near their
// paths without walking the tree from its root each time. Branches are never freed while the
// manager lives and their objects are read live, so the copy answers as the tree does (less the
// branches without objects, which hold nothing to hit) until the tree makes a branch, an empty
// branch gets an object or the root grows; from then on queries walk the live tree until the next
// Take. Engine thread only.

#include "Server/Combat/BoxGrid.h"
#include "Shared/Foundation/Fpt3.h"

#include <cstdint>
#include <vector>

class ObjectLooseOcttreeBranch;

class ObjectBranches
{
public:
  // Every branch of gObjects' tree now (nothing without an object manager), unless the copy is
  // still current.
  void Take();
  // The branches with objects whose loose cubes meet the box, parents before children in octant
  // order, as ObjectLooseOcttreeBranch::FindInBox gives them. The list is reused by the next call.
  const std::vector<ObjectLooseOcttreeBranch*>& FindInBox(Fpt3 boxMax, Fpt3 boxMin) const;
  // Whether the copy still matches the tree's shape.
  bool IsCurrent() const;

private:
  struct Branch
  {
    Fpt3 mCentre;
    float mLooseHalfSize;
    ObjectLooseOcttreeBranch* mBranch;
  };

  void Add(ObjectLooseOcttreeBranch& branch);

  std::vector<Branch> mBranches; // depth first, parents before children
  BoxGrid mGrid;
  std::vector<BoxGrid::Box> mBoxes;
  const ObjectLooseOcttreeBranch* mRoot = nullptr;
  uint64_t mShapeStamp = 0;
  float mRootLooseHalfSize = 0.0f;
  bool mTaken = false;
  mutable std::vector<uint32_t> mFound;
  mutable std::vector<ObjectLooseOcttreeBranch*> mResult;
};
