// The client's loose octree of world objects: filing, splitting, growing, re-filing after a move
// and box queries.

#include "Client/Objects/ObjectManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Files objects straight into a bare octree root and checks which branch holds each one and which
// branches a box query returns. The fixture owns the objects, while the tree keeps only pointers
// to them and each object points back at its branch. Insertion may split the root or grow it, and
// a later position change counts only once the test calls Update on the object's branch. Found
// joins the two halves: it queries a box, then looks for the object in the lists of the returned
// branches.
class ObjectOctreeTest : public testing::Test
{
protected:
  ObjectOctreeTest() { mRoot.MakeRoot(); }

  // The object is owned by mObjects but not yet filed. The returned reference survives later
  // calls, because the vector moves the unique_ptrs and not the objects.
  Object& Make(Fpt3 position, float radius = 0.5f)
  {
    auto& object = mObjects.emplace_back(std::make_unique<Object>(mManager, 0));
    object->mModelView.mPos = position;
    object->mRadius = radius;
    return *object;
  }
  Object& Insert(Fpt3 position, float radius = 0.5f)
  {
    // Position and radius are set before filing, since both decide which branch takes the object.
    Object& object = Make(position, radius);
    mRoot.InsertObject(object);
    return object;
  }

  // True when a branch the box meets lists the object. The object's own bounds are not compared
  // with the box.
  bool Found(const Object& object, Fpt3 boxMin, Fpt3 boxMax)
  {
    std::vector<ObjectLooseOcttreeBranch*> branches;
    // FindInBox takes the upper corner first, the reverse of this helper's parameters.
    mRoot.FindInBox(branches, boxMax, boxMin);
    for (ObjectLooseOcttreeBranch* branch : branches)
      if (std::find(branch->mObjects.begin(), branch->mObjects.end(), &object) != branch->mObjects.end())
        return true;
    return false;
  }

  ObjectManager mManager;
  // Declared last: the objects go first, while the manager they tell still exists.
  ObjectLooseOcttreeBranch mRoot;
  std::vector<std::unique_ptr<Object>> mObjects;
};

TEST_F(ObjectOctreeTest, SixthSmallObjectSplitsTheRoot)
{
  // Six points in six different octants (0, 1, 2, 3, 4 and 7), so after the split no child is
  // crowded.
  const Fpt3 points[] = {Fpt3(-10, -10, -10), Fpt3(10, -10, -10), Fpt3(-10, 10, -10),
                         Fpt3(10, 10, -10),   Fpt3(-10, -10, 10), Fpt3(10, 10, 10)};
  for (int i = 0; i < 5; ++i)
    Insert(points[i]);
  EXPECT_FALSE(mRoot.mSplit);
  EXPECT_EQ(mRoot.mObjects.size(), 5u);
  Insert(points[5]);
  EXPECT_TRUE(mRoot.mSplit);
  EXPECT_TRUE(mRoot.mObjects.empty());
  for (const std::unique_ptr<Object>& object : mObjects)
  {
    ASSERT_NE(object->mBranch, nullptr);
    EXPECT_EQ(object->mBranch->mParent, &mRoot);
    EXPECT_EQ(object->mBranch->mHalfSize, 32.0f);
    // For example (10, -10, -10) is positive on x alone, so it belongs in child 1.
    EXPECT_EQ(object->mBranch, mRoot.mChildren[mRoot.Octant(object->Position())]);
  }
}

TEST_F(ObjectOctreeTest, ObjectLargerThanTheChildrenStaysInTheRoot)
{
  // All six lie on the upper side of each axis or on its plane, so only the size of the next
  // object can keep it out of child 7.
  for (int i = 0; i < 6; ++i)
    Insert(Fpt3(float(i) * 3.0f, 1, 1));
  // Radius 40 is more than a child's half size of 32.
  Object& big = Insert(Fpt3(5, 5, 5), 40.0f);
  EXPECT_TRUE(mRoot.mSplit);
  EXPECT_EQ(big.mBranch, &mRoot);
}

TEST_F(ObjectOctreeTest, FarObjectGrowsTheRootTwiceAndOldBranchesHangDeeper)
{
  // The sixth object splits the root, which gives the child whose place is followed below.
  for (int i = 0; i < 6; ++i)
    Insert(Fpt3(10.0f + float(i), 10, 10));
  ObjectLooseOcttreeBranch* oldChild = mRoot.mChildren[7];
  ASSERT_NE(oldChild, nullptr);
  // 200 lies beyond the half sizes 64 and 128, so the root doubles twice. At 128 the loose cube
  // would already reach 256, yet growth goes on until the plain cube holds the point.
  Object& far = Insert(Fpt3(200, 0, 0));
  EXPECT_EQ(mRoot.mHalfSize, 256.0f);
  EXPECT_EQ(mRoot.mLooseHalfSize, 512.0f);
  EXPECT_EQ(mRoot.mCentre, Fpt3(0, 0, 0));
  EXPECT_EQ(oldChild->mHalfSize, 32.0f);
  ASSERT_NE(oldChild->mParent, nullptr);
  ASSERT_NE(oldChild->mParent->mParent, nullptr);
  // Each growth puts one new branch between the root and its old children: 32, then 64, then 128,
  // then the root at 256. The root object itself stays the same.
  EXPECT_EQ(oldChild->mParent->mParent->mParent, &mRoot);
  EXPECT_TRUE(Found(far, Fpt3(199, -1, -1), Fpt3(201, 1, 1)));
  EXPECT_TRUE(Found(*mObjects[0], Fpt3(9, 9, 9), Fpt3(11, 11, 11)));
}

TEST_F(ObjectOctreeTest, PointOnACentrePlaneGoesToTheUpperSide)
{
  // Five objects leave the root unsplit; the one on the plane is the sixth and causes the split.
  for (int i = 0; i < 5; ++i)
    Insert(Fpt3(-20, -20, -20.0f - float(i)));
  Object& onPlane = Insert(Fpt3(0, 0, 0));
  EXPECT_EQ(onPlane.mBranch, mRoot.mChildren[7]);
  EXPECT_EQ(onPlane.mBranch->mCentre, Fpt3(32, 32, 32));
}

TEST_F(ObjectOctreeTest, MovedObjectIsFiledAgainAndFoundWhereItIsNow)
{
  for (int i = 0; i < 6; ++i)
    Insert(Fpt3(-40.0f + float(i), -40, -40));
  Object& mover = *mObjects[0];
  ObjectLooseOcttreeBranch* before = mover.mBranch;
  // Changing the position alone does not re-file the object; Update has to be called on the branch
  // that holds it.
  mover.mModelView.mPos = Fpt3(-40.5f, -40, -40); // within its loose cube: stays
  mover.mBranch->Update(mover);
  EXPECT_EQ(mover.mBranch, before);

  // Child 0 reaches only to -32 + 64 = 32 on each axis, so 50 is outside it and outside anything
  // below it.
  mover.mModelView.mPos = Fpt3(50, 50, 50);
  mover.mBranch->Update(mover);
  EXPECT_NE(mover.mBranch, before);
  EXPECT_LE(mover.mBranch->Distance(mover.Position()), mover.mBranch->mLooseHalfSize);
  EXPECT_TRUE(Found(mover, Fpt3(49, 49, 49), Fpt3(51, 51, 51)));
  // The old branch is read after the object has left it, so this also relies on Update keeping
  // that branch alive.
  EXPECT_EQ(std::count(before->mObjects.begin(), before->mObjects.end(), &mover), 0);

  // The radius of 40 keeps the object in the root, so the next move leaves the whole tree and not
  // just a child.
  Object& rootObject = Insert(Fpt3(0, 0, 0), 40.0f);
  ASSERT_EQ(rootObject.mBranch, &mRoot);
  rootObject.mModelView.mPos = Fpt3(0, 0, 600); // out of the root's loose cube
  mRoot.Update(rootObject);
  EXPECT_GE(mRoot.mHalfSize, 600.0f);
  EXPECT_TRUE(Found(rootObject, Fpt3(-1, -1, 599), Fpt3(1, 1, 601)));
}

TEST_F(ObjectOctreeTest, BoxQueryReachesOnlyTheBranchesItMeets)
{
  for (int i = 0; i < 6; ++i)
    Insert(Fpt3(-50.0f + float(i), -50, -50));
  Object& other = Insert(Fpt3(50, 50, 50));
  std::vector<ObjectLooseOcttreeBranch*> branches;
  // Child 7 reaches down to 32 - 64 = -32, short of the box's upper corner at -45.
  mRoot.FindInBox(branches, Fpt3(-45, -45, -45), Fpt3(-55, -55, -55));
  EXPECT_EQ(branches.front(), &mRoot);
  EXPECT_EQ(std::count(branches.begin(), branches.end(), other.mBranch), 0);
  EXPECT_FALSE(Found(other, Fpt3(-55, -55, -55), Fpt3(-45, -45, -45)));
}

// Children are visited in a fixed order of their octants (bits: 1 +x, 2 +y, 4 +z), each branch
// before its children, and only those between the box's corners.
TEST_F(ObjectOctreeTest, BoxQueryVisitsTheChildrenInItsOrder)
{
  // Children are made by hand, without objects, so the tree's shape does not depend on the
  // splitting rule.
  ObjectLooseOcttreeBranch* children[8];
  for (int octant = 0; octant < 8; ++octant)
    children[octant] = mRoot.CreateChild(octant);
  // One deeper branch shows that a child's own children come before its next sibling.
  ObjectLooseOcttreeBranch* grandchild = children[2]->CreateChild(0);
  const float far = 4.0f * mRoot.mHalfSize;
  // With q = 32 a low child spans -32 - 64 to -32 + 64, that is -3q to q. A box starting at 1.5q =
  // 48 misses it, and the same holds mirrored for the high children.
  const float q = mRoot.mQuarterSize;
  struct Case
  {
    const char* mWhat;
    Fpt3 mMin;
    Fpt3 mMax;
    std::vector<ObjectLooseOcttreeBranch*> mExpected;
  };
  // The third list is not the first with the +z children left out: 0, 2, 1, 3 becomes 3, 2, 0, 1.
  // The order therefore depends on the box as well as on the octant.
  const Case cases[] = {
    {"the whole tree", Fpt3(-far, -far, -far), Fpt3(far, far, far),
     {&mRoot, children[7], children[6], children[4], children[0], children[2], grandchild, children[5], children[1],
      children[3]}},
    {"the +x side beyond the low children's reach", Fpt3(q * 1.5f, -far, -far), Fpt3(far, far, far),
     {&mRoot, children[7], children[5], children[1], children[3]}},
    {"below the -z children's reach on z", Fpt3(-far, -far, -far), Fpt3(far, far, -q * 1.5f),
     {&mRoot, children[3], children[2], grandchild, children[0], children[1]}},
  };
  for (const Case& c : cases)
  {
    std::vector<ObjectLooseOcttreeBranch*> branches;
    mRoot.FindInBox(branches, c.mMax, c.mMin);
    // Comparing whole vectors catches a wrong order, a missing branch and a branch listed twice.
    EXPECT_EQ(branches, c.mExpected) << c.mWhat;
  }
}
} // namespace
