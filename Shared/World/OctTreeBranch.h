#pragma once
// The base of every integer octree: a cube of cells around an integer centre, split into eight
// octants, its size fixed by its level. A branch of level L spans 2^(L+3) cells per axis, the
// half-open range [centre - 2^(L+2), centre + 2^(L+2)); level 1 is the chunk level (16 cells,
// centre = chunk origin + 8) and never gets children. Octant bits: 1 for +x, 2 for +y, 4 for +z;
// a point on a centre plane belongs to the upper side.
//
// T is the derived branch type. It supplies CreateBranch (where its branches come from) and may
// add fields; deleting a branch deletes its whole subtree, each child through its own type's
// destructor (a type that keeps its branches in a pool routes its operator delete there).
// No lock: the owner of a tree decides which threads may walk it.

#include "Shared/Foundation/Ipt3.h"

#include <cstdint>
#include <vector>

template <class T>
class OctTreeBranch
{
public:
  OctTreeBranch() = default;
  OctTreeBranch(const OctTreeBranch&) = delete;
  OctTreeBranch& operator=(const OctTreeBranch&) = delete;
  virtual ~OctTreeBranch()
  {
    for (T*& child : mChildren)
    {
      delete child;
      child = nullptr;
    }
  }

  int Octant(Ipt3 point) const
  {
    return (point.mX >= mCentre.mX ? 1 : 0) | (point.mY >= mCentre.mY ? 2 : 0) | (point.mZ >= mCentre.mZ ? 4 : 0);
  }

  // Creates child i (level 2 and above only; null otherwise). An existing child i is replaced
  // without being deleted: callers create only missing children.
  T* CreateChild(int octant)
  {
    if (mLevel < 2)
      return nullptr;
    T* child = CreateBranch();
    mChildren[octant] = child;
    child->mParent = static_cast<T*>(this);
    child->mLevel = mLevel - 1;
    int32_t a = int32_t(8) << (mLevel - 2);
    child->mCentre = Ipt3(mCentre.mX + ((octant & 1) ? a : -a), mCentre.mY + ((octant & 2) ? a : -a),
      mCentre.mZ + ((octant & 4) ? a : -a));
    return child;
  }

  // The existing branch of `level` that contains the point, or null as soon as a branch on the
  // way is missing. Null too when the level is not between 1 and this level - 1.
  T* FindBranchAtLevel(Ipt3 point, int level) { return Descend(point, level, false); }

  // The same, creating every missing branch on the way; null only for a level outside 1 to this
  // level - 1.
  T* GetOrCreateBranchAtLevel(Ipt3 point, int level) { return Descend(point, level, true); }

  // Appends every existing branch of `level` whose cube meets the box (both corners included),
  // depth-first, children visited in the order of kVisitOrder.
  void CollectBranchesAtLevel(std::vector<T*>& out, Ipt3 boxMin, Ipt3 boxMax, int level)
  {
    bool complete = true;
    Collect(out, boxMin, boxMax, level, false, complete);
  }

  // The same, and whether nothing was missing: false when the walk down met a missing branch, so
  // that CollectOrCreateBranchesAtLevel would have created some.
  bool CollectAllBranchesAtLevel(std::vector<T*>& out, Ipt3 boxMin, Ipt3 boxMax, int level)
  {
    bool complete = true;
    Collect(out, boxMin, boxMax, level, false, complete);
    return complete;
  }

  // The same, creating missing branches on the way down to `level` (never below it). The
  // corners may be given in either order.
  void CollectOrCreateBranchesAtLevel(std::vector<T*>& out, Ipt3 corner1, Ipt3 corner2, int level)
  {
    bool complete = true;
    Collect(out, corner1, corner2, level, true, complete);
  }

  Ipt3 mCentre;
  int32_t mLevel = 0;
  T* mChildren[8] = {};
  T* mParent = nullptr;

protected:
  // A new, fully constructed branch of the tree's own type with no children and no parent;
  // CreateChild sets its centre, level and parent.
  virtual T* CreateBranch() = 0;

private:
  // The axes on the upper side, in the order the children of a box walk are visited: none, x,
  // x y, x y z, x z, y, y z, z.
  static constexpr int kVisitOrder[8] = {0, 1, 3, 7, 5, 2, 6, 4};

  T* Descend(Ipt3 point, int level, bool create)
  {
    if (level < 1 || level >= mLevel)
      return nullptr;
    OctTreeBranch* branch = this;
    for (;;)
    {
      int octant = branch->Octant(point);
      T* child = branch->mChildren[octant];
      if (!child && create)
        child = branch->CreateChild(octant);
      if (!child || branch->mLevel == level + 1)
        return child;
      branch = child;
    }
  }

  void Collect(std::vector<T*>& out, Ipt3 corner1, Ipt3 corner2, int level, bool create, bool& complete)
  {
    if (mLevel == level)
    {
      out.push_back(static_cast<T*>(this));
      return;
    }
    if (mLevel < level || mLevel < 2)
      return;
    int low = Octant(corner1);
    int high = Octant(corner2);
    int straddling = low ^ high;
    for (int upperAxes : kVisitOrder)
    {
      if ((upperAxes & ~straddling) != 0)
        continue;
      int octant = (low & ~upperAxes) | (high & upperAxes);
      T* child = mChildren[octant];
      if (!child && create)
        child = CreateChild(octant);
      if (child)
        static_cast<OctTreeBranch*>(child)->Collect(out, corner1, corner2, level, create, complete);
      else
        complete = false;
    }
  }
};
