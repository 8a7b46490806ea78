#pragma once
// The base of the loose octrees of world objects: a branch around a float centre whose cell has
// half edge mHalfSize, but whose bounds (its loose cube) reach twice as far, so an object filed
// by its size stays inside its branch's loose cube where it sticks out of the cell. A child's half
// size is its parent's quarter size. Octant bits: 1 for +x, 2 for +y, 4 for +z; a point on a
// centre plane belongs to the upper side.
//
// T is the derived branch type; it supplies CreateBranch and adds what its branches carry.
// Deleting a branch deletes its whole subtree, each child through its own type's destructor.
// No lock: the owner of a tree decides which threads may walk it.

#include "Shared/Foundation/Fpt3.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <vector>

template <class T>
class LooseOctTreeBranch
{
public:
  LooseOctTreeBranch() = default;
  LooseOctTreeBranch(const LooseOctTreeBranch&) = delete;
  LooseOctTreeBranch& operator=(const LooseOctTreeBranch&) = delete;
  virtual ~LooseOctTreeBranch()
  {
    for (T*& child : mChildren)
    {
      delete child;
      child = nullptr;
    }
  }

  int Octant(Fpt3 point) const
  {
    return (point.mX >= mCentre.mX ? 1 : 0) | (point.mY >= mCentre.mY ? 2 : 0) | (point.mZ >= mCentre.mZ ? 4 : 0);
  }

  // Creates child i one size down: its cell is the octant of this branch's cell and its loose
  // cube is this branch's cell. An existing child i is replaced without being deleted. The new
  // child's OnCreated runs once it is in place.
  T* CreateChild(int octant)
  {
    T* child = CreateBranch();
    mChildren[octant] = child;
    child->mParent = static_cast<T*>(this);
    child->mLooseHalfSize = mHalfSize;
    child->mHalfSize = mQuarterSize;
    child->mQuarterSize = mQuarterSize * 0.5f;
    child->mCentre = Fpt3(mCentre.mX + ((octant & 1) ? mQuarterSize : -mQuarterSize),
      mCentre.mY + ((octant & 2) ? mQuarterSize : -mQuarterSize),
      mCentre.mZ + ((octant & 4) ? mQuarterSize : -mQuarterSize));
    child->OnCreated();
    return child;
  }

  // A derived branch may hide this to pick up what reaches its place (the client's lights).
  void OnCreated() {}

  // Root only: doubles the cell around the same centre. Each old child moves one level down,
  // below a new branch of the root's old size that takes its place in space; hang(middle, old) is
  // told of each such pair.
  template <class Hang>
  void Double(Hang&& hang)
  {
    T* oldChildren[8];
    std::copy(std::begin(mChildren), std::end(mChildren), oldChildren);
    mQuarterSize = mHalfSize;
    mHalfSize = mLooseHalfSize;
    mLooseHalfSize *= 2.0f;
    for (int octant = 0; octant < 8; ++octant)
    {
      mChildren[octant] = nullptr;
      T* old = oldChildren[octant];
      if (old == nullptr)
        continue;
      T* middle = CreateChild(octant);
      middle->mChildren[middle->Octant(old->mCentre)] = old;
      old->mParent = middle;
      hang(*middle, *old);
    }
  }

  // The child in the point's octant, created when missing.
  T* ChildAt(Fpt3 point)
  {
    int octant = Octant(point);
    return mChildren[octant] != nullptr ? mChildren[octant] : CreateChild(octant);
  }

  T& Root()
  {
    T* branch = static_cast<T*>(this);
    while (branch->mParent != nullptr)
      branch = branch->mParent;
    return *branch;
  }

  // Largest distance over the three axes between the centre and a point.
  float Distance(Fpt3 point) const
  {
    return std::max({std::fabs(mCentre.mX - point.mX), std::fabs(mCentre.mY - point.mY),
                     std::fabs(mCentre.mZ - point.mZ)});
  }

  // Whether the loose cube meets the box between the corners (per-axis lowest and highest),
  // faces included.
  bool LooseCubeMeets(Fpt3 boxMax, Fpt3 boxMin) const
  {
    return mCentre.mX - mLooseHalfSize <= boxMax.mX && mCentre.mX + mLooseHalfSize >= boxMin.mX &&
           mCentre.mY - mLooseHalfSize <= boxMax.mY && mCentre.mY + mLooseHalfSize >= boxMin.mY &&
           mCentre.mZ - mLooseHalfSize <= boxMax.mZ && mCentre.mZ + mLooseHalfSize >= boxMin.mZ;
  }

  // This branch and every branch below whose loose cube meets the box, parents before children.
  // Only the children between the box's corners are entered, in a fixed order of their octants:
  // per axis the high side is the octant the box's maximum reaches, the low side the one its
  // minimum starts in (a child's loose cube reaches a quarter size beyond the centre plane).
  void FindInBox(std::vector<T*>& out, Fpt3 boxMax, Fpt3 boxMin)
  {
    if (!LooseCubeMeets(boxMax, boxMin))
      return;
    out.push_back(static_cast<T*>(this));
    const Fpt3 widen(mQuarterSize, mQuarterSize, mQuarterSize);
    const int high = SidesAtOrBelow(boxMax + widen);
    const int low = SidesAtOrBelow(boxMin - widen);
    // Which axes take the high side, in visiting order: XYZ, xYZ, xyZ, xyz, xYz, XyZ, Xyz, XYz.
    constexpr int kHighAxes[8] = {7, 6, 4, 0, 2, 5, 1, 3};
    for (int highAxes : kHighAxes)
    {
      // An axis on the low side that has one side only repeats the high side's child.
      if ((~highAxes & 7 & ~(high ^ low)) != 0)
        continue;
      T* child = mChildren[(high & highAxes) | (low & ~highAxes & 7)];
      if (child != nullptr && child->mCentre.mX - child->mLooseHalfSize <= boxMax.mX)
        child->FindInBox(out, boxMax, boxMin);
    }
  }

  Fpt3 mCentre;
  float mQuarterSize = 0.0f;   // half of mHalfSize: the half size of a child
  float mHalfSize = 0.0f;      // half the edge of the branch's own cell
  float mLooseHalfSize = 0.0f; // always twice mHalfSize
  T* mChildren[8] = {};
  T* mParent = nullptr;

protected:
  // The octant bits of the axes on which the centre lies at or below the point.
  int SidesAtOrBelow(Fpt3 point) const
  {
    return (mCentre.mX <= point.mX ? 1 : 0) | (mCentre.mY <= point.mY ? 2 : 0) | (mCentre.mZ <= point.mZ ? 4 : 0);
  }

  // A new, zero-initialised branch of the tree's own type; CreateChild places it.
  virtual T* CreateBranch() = 0;
};
