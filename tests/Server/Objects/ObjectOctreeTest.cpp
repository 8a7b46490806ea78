// The loose octree of world objects: root growth, the split rule, re-filing of moving objects and
// the support queries after terrain goes.

#include "ObjectTestWorld.h"

#include <algorithm>
#include <random>

namespace
{
class ObjectOctreeTest : public ObjectTestWorld
{
protected:
  // Every branch of the tree, the root first.
  std::vector<ObjectLooseOcttreeBranch*> AllBranches()
  {
    std::vector<ObjectLooseOcttreeBranch*> branches;
    Fpt3 far(1e6f, 1e6f, 1e6f);
    mObjects->Root().FindInBox(branches, far, -far);
    return branches;
  }
  // Ids of what the tree finds in the box, and of what a scan of every object finds there.
  std::vector<int32_t> FoundInBox(Fpt3 boxMax, Fpt3 boxMin)
  {
    std::vector<Object*> found;
    mObjects->Root().FindObjectsInBox(found, boxMax, boxMin);
    return SortedIDs(found);
  }
  std::vector<int32_t> ScannedInBox(Fpt3 boxMax, Fpt3 boxMin)
  {
    std::vector<Object*> inside;
    for (const std::unique_ptr<Object>& object : mObjects->Objects())
    {
      Fpt3 p = object->Position();
      if (p.mX >= boxMin.mX && p.mY >= boxMin.mY && p.mZ >= boxMin.mZ && p.mX <= boxMax.mX && p.mY <= boxMax.mY &&
          p.mZ <= boxMax.mZ)
        inside.push_back(object.get());
    }
    return SortedIDs(inside);
  }
  static std::vector<int32_t> SortedIDs(const std::vector<Object*>& objects)
  {
    std::vector<int32_t> ids;
    for (const Object* object : objects)
      ids.push_back(object->mID);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Objects marked at rest, as if they had landed, and off the moving list.
  void Settle()
  {
    for (const std::unique_ptr<Object>& object : mObjects->Objects())
      object->mMoving = false;
    mObjects->Calc(0.0f);
  }
};

TEST_F(ObjectOctreeTest, FarObjectGrowsTheRootAroundTheOriginAndOlderBranchesSitDeeper)
{
  mMap.mBoundsMin = Fpt3(-2048, -2048, -2048);
  mMap.mBoundsMax = Fpt3(2048, 2048, 2048);
  for (int i = 0; i < 6; ++i)
    ASSERT_NE(Place("plain", Fpt3(10.0f + i, 10, 0)), nullptr);
  Object* first = mObjects->Objects().front().get();
  ObjectLooseOcttreeBranch* near = first->mBranch;
  ASSERT_NE(near, &mObjects->Root());
  float nearHalf = near->mHalfSize;
  int nearDepth = 0;
  for (ObjectLooseOcttreeBranch* b = near; b->mParent != nullptr; b = b->mParent)
    ++nearDepth;

  Object* far = Place("plain", Fpt3(1000, 0, 0));
  ASSERT_NE(far, nullptr);
  const ObjectLooseOcttreeBranch& root = mObjects->Root();
  EXPECT_EQ(root.mHalfSize, 1024.0f);
  EXPECT_EQ(root.mQuarterSize, 512.0f);
  EXPECT_EQ(root.mLooseHalfSize, 2048.0f);
  EXPECT_EQ(root.mCentre, Fpt3(0, 0, 0));
  // Four doublings (128, 256, 512, 1024) put the old branches four levels deeper.
  int depth = 0;
  for (ObjectLooseOcttreeBranch* b = first->mBranch; b->mParent != nullptr; b = b->mParent)
    ++depth;
  EXPECT_EQ(depth, nearDepth + 4);
  EXPECT_EQ(first->mBranch->mHalfSize, nearHalf);
  EXPECT_LE(far->mBranch->Distance(far->Position()), far->mBranch->mHalfSize);
}

// A branch splits when an object arrives while it already holds five.
TEST_F(ObjectOctreeTest, SixthObjectSplitsABranchAndEveryObjectThatFitsMovesDown)
{
  for (int i = 0; i < 5; ++i)
    ASSERT_NE(Place("plain", Fpt3(10.0f + i, 10, 0)), nullptr);
  Object* big = Place("bigrock", Fpt3(-10, -10, 0));
  ASSERT_NE(big, nullptr);
  ObjectLooseOcttreeBranch& root = mObjects->Root();
  ASSERT_TRUE(root.mSplit);
  // The big rock's radius is above every child's quarter size: it stays in the root.
  EXPECT_EQ(big->mBranch, &root);
  EXPECT_EQ(root.mObjects.size(), 1u);
  EXPECT_EQ(mObjects->GetObjectCount(), 6u);
  for (const std::unique_ptr<Object>& object : mObjects->Objects())
    if (object.get() != big)
    {
      EXPECT_NE(object->mBranch, &root);
    }
}

TEST_F(ObjectOctreeTest, FiveObjectsDoNotSplitABranch)
{
  for (int i = 0; i < 5; ++i)
    ASSERT_NE(Place("plain", Fpt3(10.0f + i, 10, 0)), nullptr);
  EXPECT_FALSE(mObjects->Root().mSplit);
  EXPECT_EQ(mObjects->Root().mObjects.size(), 5u);
}

TEST_F(ObjectOctreeTest, SmallMoveInsideTheLooseCubeIsNotRefiledNorStamped)
{
  for (int i = 0; i < 6; ++i)
    ASSERT_NE(Place("plain", Fpt3(10.0f + i, 10, 20)), nullptr);
  Object* object = mObjects->Objects().back().get();
  ObjectLooseOcttreeBranch* branch = object->mBranch;
  int64_t stamp = branch->mChangeStamp;
  gGameClock += 100;
  object->mModelView.mPos.mX += 1.0f;
  branch->Update(*object);
  EXPECT_EQ(object->mBranch, branch);
  EXPECT_EQ(branch->mChangeStamp, stamp);

  object->mModelView.mPos = Fpt3(-60, -60, 20);
  branch->Update(*object);
  EXPECT_NE(object->mBranch, branch);
  EXPECT_EQ(branch->mChangeStamp, gGameClock);
  EXPECT_LE(object->mBranch->Distance(object->Position()), object->mBranch->mHalfSize);
}

struct SupportCase
{
  const char* mName;
  Fpt3 mCornerA;
  Fpt3 mCornerB;
  bool mWakes;
};

class ObjectSupportTest : public ObjectOctreeTest, public testing::WithParamInterface<SupportCase>
{
};

// An object at rest at (20, 20, 0) whose ground was dug away.
TEST_P(ObjectSupportTest, BoxQueryWakesOnlyTheObjectsItReaches)
{
  const SupportCase& c = GetParam();
  Object* object = Place("plain", Fpt3(20, 20, 0));
  ASSERT_NE(object, nullptr);
  Simulate(0.1f);
  ASSERT_FALSE(object->mMoving);
  mVoxels.SetVoxelAt(Ipt3(20, 20, -1), 0);
  mObjects->CheckSupportInBox(c.mCornerA, c.mCornerB);
  EXPECT_EQ(object->mMoving, c.mWakes);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, ObjectSupportTest,
    testing::Values(SupportCase{"AroundIt", Fpt3(18, 18, -2), Fpt3(22, 22, 2), true},
                    SupportCase{"CornersEitherWay", Fpt3(22, 22, 2), Fpt3(18, 18, -2), true},
                    SupportCase{"LeftOfTheRootsLooseCube", Fpt3(-1000, -10, -10), Fpt3(-900, 40, 40), false},
                    SupportCase{"BeyondTheRootsLooseCube", Fpt3(900, -10, -10), Fpt3(1000, 40, 40), false}),
    [](const testing::TestParamInfo<SupportCase>& info) { return info.param.mName; });

TEST_F(ObjectOctreeTest, SupportQueryOverManyBranchesSkipsNoObject)
{
  for (int x = -60; x < 60; x += 4)
    for (int y = -60; y < 60; y += 4)
      ASSERT_NE(Place("plain", Fpt3(float(x), float(y), 30)), nullptr);
  Settle();
  ASSERT_TRUE(mObjects->MovingObjects().empty());
  ASSERT_GT(AllBranches().size(), 100u);
  // Nothing below them is terrain: every one of them must start falling again.
  mObjects->CheckSupportInSphere(Fpt3(0, 0, 30), 70.0f);
  EXPECT_EQ(mObjects->MovingObjects().size(), mObjects->GetObjectCount());
}

TEST_F(ObjectOctreeTest, RestingObjectStaysAtRestWhenSupportIsChecked)
{
  Object* object = Place("plain", Fpt3(20, 20, 0));
  Simulate(0.1f);
  mObjects->CheckSupportInSphere(object->Position(), 5.0f);
  EXPECT_FALSE(object->mMoving);
}

TEST_F(ObjectOctreeTest, FallingObjectIsRefiledAsItGoesDown)
{
  for (int i = 0; i < 6; ++i)
    ASSERT_NE(Place("plain", Fpt3(10.0f + i, 10, 60)), nullptr);
  Simulate(3.0f);
  for (const std::unique_ptr<Object>& object : mObjects->Objects())
  {
    ASSERT_EQ(object->Position().mZ, 0.0f);
    ObjectLooseOcttreeBranch* branch = object->mBranch;
    EXPECT_LE(branch->Distance(object->Position()), branch->mLooseHalfSize - object->mRadius);
    EXPECT_NE(std::find(branch->mObjects.begin(), branch->mObjects.end(), object.get()), branch->mObjects.end());
  }
}

// The tree's box query tests the positions it keeps beside each branch's objects: they must follow
// objects that fall inside their branch, are re-filed, move down when a branch splits, and go.
TEST_F(ObjectOctreeTest, BoxQueryFindsWhatAScanFindsWhileObjectsFallSplitAndGo)
{
  std::mt19937 random(5);
  std::uniform_real_distribution<float> across(-100.0f, 100.0f);
  std::uniform_real_distribution<float> height(0.0f, 40.0f);
  for (int i = 0; i < 300; ++i)
    ASSERT_NE(Place("plain", Fpt3(across(random), across(random), height(random))), nullptr);
  ASSERT_NE(Place("plain", Fpt3(12, -7, 30)), nullptr);
  struct Box
  {
    const char* what;
    Fpt3 low;
    Fpt3 high;
  };
  const Box boxes[] = {
    {"around the origin", Fpt3(-20, -20, -5), Fpt3(20, 20, 45)},
    {"a slab above the ground", Fpt3(-100, -100, 10), Fpt3(100, 100, 25)},
    {"on the ground", Fpt3(-100, -100, -0.5f), Fpt3(100, 100, 0.5f)},
    {"one corner", Fpt3(40, 40, -5), Fpt3(110, 110, 45)},
    {"a face through the last object", Fpt3(12, -7, -5), Fpt3(30, 10, 45)},
    {"everything", Fpt3(-1000, -1000, -1000), Fpt3(1000, 1000, 1000)},
    {"beside the map", Fpt3(300, 300, 0), Fpt3(364, 364, 64)},
  };
  auto compare = [&](const char* when) {
    for (const Box& box : boxes)
      EXPECT_EQ(FoundInBox(box.high, box.low), ScannedInBox(box.high, box.low)) << box.what << ", " << when;
  };
  compare("placed");
  Simulate(0.3f);
  compare("falling");
  Simulate(3.0f);
  compare("landed");
  for (size_t i = mObjects->Objects().size(); i-- > 0;)
    if (i % 3 == 0)
      mObjects->DeleteObject(mObjects->Objects()[i].get());
  compare("a third erased");
  EXPECT_EQ(FoundInBox(Fpt3(1000, 1000, 1000), Fpt3(-1000, -1000, -1000)).size(), mObjects->GetObjectCount());
}

// An object too big for any child stays in the root; when it moves out of the root's loose cube
// the root grows until it holds it (and now has children big enough for it), instead of looking
// for an ancestor the root does not have.
TEST_F(ObjectOctreeTest, BigObjectLeavingTheRootsLooseCubeGrowsTheRoot)
{
  mMap.mBoundsMin = Fpt3(-2048, -2048, -2048);
  mMap.mBoundsMax = Fpt3(2048, 2048, 2048);
  Object* big = Place("bigrock", Fpt3(0, 0, 40));
  ASSERT_NE(big, nullptr);
  ObjectLooseOcttreeBranch& root = mObjects->Root();
  ASSERT_EQ(big->mBranch, &root);
  big->mModelView.mPos = Fpt3(500, 0, 40);
  root.Update(*big);
  EXPECT_EQ(root.mHalfSize, 512.0f);
  ASSERT_NE(big->mBranch, nullptr);
  EXPECT_LE(big->mBranch->Distance(big->Position()), big->mBranch->mLooseHalfSize - big->mRadius);
  EXPECT_EQ(FoundInBox(Fpt3(510, 10, 50), Fpt3(490, -10, 30)), std::vector<int32_t>{big->mID});
}
} // namespace
