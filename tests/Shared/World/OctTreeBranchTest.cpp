/*
 * Builds octrees and checks where children are placed, how branches are found or created, and that
 * a parent deletes its children. OctTreeBranch works on integer cells, where a branch of level n
 * reaches 2^(n+2) cells from its centre, so a level-1 chunk is 16 cells across. LooseOctTreeBranch
 * works on float positions and stores its sizes instead. In both, octant bit 0 stands for +x, bit
 * 1 for +y and bit 2 for +z.
 */
#include "Shared/World/LooseOctTreeBranch.h"
#include "Shared/World/OctTreeBranch.h"

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// Shared by both branch classes, so a test that reads it must set it to zero first.
int gDestroyed = 0;

class TestBranch : public OctTreeBranch<TestBranch>
{
public:
  ~TestBranch() override { ++gDestroyed; }

protected:
  // The tree gets its children through this hook and deletes them itself, so each call must return
  // a new heap object.
  TestBranch* CreateBranch() override { return new TestBranch; }
};

// The centre stays at the origin unless a test moves it, so level 3 covers the cells -32 to 31 on
// each axis and level 4 covers -64 to 63.
std::unique_ptr<TestBranch> Root(int level)
{
  auto root = std::make_unique<TestBranch>();
  root->mLevel = level;
  return root;
}

// Branches of one level have different centres, so the centre is enough to identify a branch when
// levels are not mixed.
std::tuple<int, int, int> Key(const TestBranch* b) { return {b->mCentre.mX, b->mCentre.mY, b->mCentre.mZ}; }

// Every branch of `level` below the root, found by walking the whole tree.
void AllAtLevel(TestBranch* branch, int level, std::vector<TestBranch*>& out)
{
  if (branch->mLevel == level)
  {
    out.push_back(branch);
    return;
  }
  for (TestBranch* child : branch->mChildren)
    if (child)
      AllAtLevel(child, level, out);
}

// The cube includes its lower face but not its upper one, while the box includes both corners. A
// level-1 branch centred at 8 holds cells 0 to 15: a box ending at 0 meets it, and a box starting
// at 16 does not.
bool CubeMeetsBox(const TestBranch* b, Ipt3 lo, Ipt3 hi)
{
  int32_t half = int32_t(1) << (b->mLevel + 2);
  auto meets = [half](int32_t centre, int32_t l, int32_t h) { return centre - half <= h && l < centre + half; };
  return meets(b->mCentre.mX, lo.mX, hi.mX) && meets(b->mCentre.mY, lo.mY, hi.mY) &&
    meets(b->mCentre.mZ, lo.mZ, hi.mZ);
}
} // namespace

// A level-3 branch reaches 32 cells from its centre, so its child is moved by 16: 100, 200, 300
// becomes 116, 184, 316. One level further down the step is 8, and octant 2 is up on y only, which
// gives 108, 192, 308.
TEST(OctTreeBranchTest, ChildrenSitHalfTheirParentsHalfExtentAway)
{
  auto root = Root(3);
  root->mCentre = Ipt3(100, 200, 300);
  TestBranch* child = root->CreateChild(5); // +x, -y, +z
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->mLevel, 2);
  EXPECT_EQ(child->mParent, root.get());
  EXPECT_EQ(child->mCentre, Ipt3(116, 184, 316));
  TestBranch* leaf = child->CreateChild(2);
  EXPECT_EQ(leaf->mCentre, Ipt3(108, 192, 308));
  EXPECT_EQ(leaf->CreateChild(0), nullptr) << "level-1 branches never get children";
}

// Zero counts as the upper side on each axis, so the origin sets all three bits, 1 + 2 + 4 = 7. In
// the second point only y is not negative, which leaves 2.
TEST(OctTreeBranchTest, APointOnACentrePlaneGoesUp)
{
  auto root = Root(2);
  EXPECT_EQ(root->Octant(Ipt3(0, 0, 0)), 7);
  EXPECT_EQ(root->Octant(Ipt3(-1, 0, -1)), 2);
}

TEST(OctTreeBranchTest, FindStopsAtTheFirstMissingBranch)
{
  auto root = Root(4);
  // A lookup on a bare root returns null and creates nothing on the way.
  EXPECT_EQ(root->FindBranchAtLevel(Ipt3(5, 5, 5), 1), nullptr);
  TestBranch* leaf = root->GetOrCreateBranchAtLevel(Ipt3(-20, 37, 3), 1);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->mLevel, 1);
  EXPECT_EQ(leaf->mCentre, Ipt3(-24, 40, 8)) << "the chunk of the cell: origin + 8";
  // The lowest corner of the chunk still belongs to it: -24 - 8 = -32 on x. One cell further down,
  // at -33, lies the next chunk.
  EXPECT_EQ(root->FindBranchAtLevel(Ipt3(-32, 32, 0), 1), leaf);
  EXPECT_EQ(root->FindBranchAtLevel(Ipt3(-33, 32, 0), 1), nullptr) << "neighbour chunk is missing";
  EXPECT_EQ(root->FindBranchAtLevel(Ipt3(-20, 37, 3), 3), leaf->mParent->mParent);
  EXPECT_EQ(root->GetOrCreateBranchAtLevel(Ipt3(0, 0, 0), 4), nullptr) << "level must be below the start";
}

TEST(OctTreeBranchTest, BoxOnOneSideVisitsOneChildPerLevel)
{
  auto root = Root(3);
  std::vector<TestBranch*> all;
  // 64 cells on each axis make 4 chunks, so the full tree has 4 * 4 * 4 = 64 of them.
  root->CollectOrCreateBranchesAtLevel(all, Ipt3(-32, -32, -32), Ipt3(31, 31, 31), 1);
  ASSERT_EQ(all.size(), 64u);
  std::vector<TestBranch*> found;
  // Minimum on the centre plane: wholly on the upper side.
  root->CollectBranchesAtLevel(found, Ipt3(0, 0, 0), Ipt3(5, 5, 5), 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->mCentre, Ipt3(8, 8, 8));
}

// The box from -1 to 0 touches both sides of each centre plane, so all eight children are visited.
// The order is not numeric and is compared exactly, so a reordered walk fails here even if it
// finds the same branches.
TEST(OctTreeBranchTest, BoxAcrossAllPlanesVisitsEveryChildInWalkOrder)
{
  auto root = Root(2);
  for (int i = 0; i < 8; ++i)
    root->CreateChild(i);
  std::vector<TestBranch*> found;
  root->CollectBranchesAtLevel(found, Ipt3(-1, -1, -1), Ipt3(0, 0, 0), 1);
  std::vector<int> octants;
  for (TestBranch* b : found)
    octants.push_back(root->Octant(b->mCentre));
  EXPECT_EQ(octants, (std::vector<int>{0, 1, 3, 7, 5, 2, 6, 4}));
}

// Compares the collecting walk with a plain test of every existing branch against the box. The
// tree is left sparse on purpose, so missing children are met on the way, and the fixed seed makes
// a failing round repeatable.
TEST(OctTreeBranchTest, CollectFindsExactlyTheBranchesThatMeetTheBox)
{
  std::mt19937 generator(11);
  std::uniform_int_distribution<int> coordinate(-64, 63); // inside the root
  auto root = Root(4); // 128 cells across, 512 chunks
  for (int i = 0; i < 200; ++i)
    root->GetOrCreateBranchAtLevel(Ipt3(coordinate(generator), coordinate(generator), coordinate(generator)), 1);
  for (int level = 1; level <= 3; ++level)
  {
    std::vector<TestBranch*> existing;
    AllAtLevel(root.get(), level, existing);
    for (int round = 0; round < 100; ++round)
    {
      Ipt3 a(coordinate(generator), coordinate(generator), coordinate(generator));
      Ipt3 b(coordinate(generator), coordinate(generator), coordinate(generator));
      // CollectBranchesAtLevel is given the lower corner first, so the two random points are
      // sorted on each axis.
      Ipt3 lo(std::min(a.mX, b.mX), std::min(a.mY, b.mY), std::min(a.mZ, b.mZ));
      Ipt3 hi(std::max(a.mX, b.mX), std::max(a.mY, b.mY), std::max(a.mZ, b.mZ));
      std::vector<TestBranch*> found;
      root->CollectBranchesAtLevel(found, lo, hi, level);
      std::set<std::tuple<int, int, int>> expected;
      for (TestBranch* e : existing)
        if (CubeMeetsBox(e, lo, hi))
          expected.insert(Key(e));
      std::set<std::tuple<int, int, int>> got;
      for (TestBranch* f : found)
        got.insert(Key(f));
      // The set drops repeats, so a smaller size than the list means that some branch was
      // collected twice.
      ASSERT_EQ(got.size(), found.size()) << "a branch was listed twice";
      ASSERT_EQ(got, expected) << "level " << level << " round " << round;
    }
  }
}

TEST(OctTreeBranchTest, CollectOrCreateTakesCornersInEitherOrder)
{
  auto root = Root(4);
  std::vector<TestBranch*> created;
  root->CollectOrCreateBranchesAtLevel(created, Ipt3(20, 5, -3), Ipt3(-20, -5, 3), 1);
  // From -20 to 20 on x touches the chunks starting at -32, -16, 0 and 16. On y and z the box only
  // straddles zero, which gives 2 each.
  EXPECT_EQ(created.size(), 4u * 2u * 2u);
  std::vector<TestBranch*> found;
  root->CollectBranchesAtLevel(found, Ipt3(-20, -5, -3), Ipt3(20, 5, 3), 1);
  // The swapped corners may change the walk order, so only membership is compared here. The repeat
  // below uses sorted corners and must match in order too.
  EXPECT_EQ(std::set<TestBranch*>(found.begin(), found.end()), std::set<TestBranch*>(created.begin(), created.end()));
  std::vector<TestBranch*> again;
  root->CollectOrCreateBranchesAtLevel(again, Ipt3(-20, -5, -3), Ipt3(20, 5, 3), 1);
  EXPECT_EQ(again, found) << "nothing new is created the second time";
}

TEST(OctTreeBranchTest, DeletingTheRootDeletesEveryBranch)
{
  gDestroyed = 0;
  {
    auto root = Root(3);
    std::vector<TestBranch*> leaves;
    root->CollectOrCreateBranchesAtLevel(leaves, Ipt3(-32, -32, -32), Ipt3(31, 31, 31), 1);
  }
  EXPECT_EQ(gDestroyed, 1 + 8 + 64);
}

namespace
{
class LooseBranch : public LooseOctTreeBranch<LooseBranch>
{
public:
  ~LooseBranch() override { ++gDestroyed; }

protected:
  LooseBranch* CreateBranch() override { return new LooseBranch; }
};
} // namespace

// Each size halves from parent to child, and the child's centre moves by the parent's quarter
// size, 32. The root is a local object, so the closing brace destroys it, and it deletes the child
// and grandchild: 3 in total.
TEST(LooseOctTreeBranchTest, ChildIsOneSizeDownAroundItsOctant)
{
  gDestroyed = 0;
  {
    LooseBranch root;
    root.mQuarterSize = 32.0f;
    root.mHalfSize = 64.0f;
    root.mLooseHalfSize = 128.0f;
    LooseBranch* child = root.CreateChild(6); // -x, +y, +z
    EXPECT_EQ(child->mParent, &root);
    EXPECT_EQ(child->mCentre, Fpt3(-32.0f, 32.0f, 32.0f));
    EXPECT_EQ(child->mLooseHalfSize, 64.0f);
    EXPECT_EQ(child->mHalfSize, 32.0f);
    EXPECT_EQ(child->mQuarterSize, 16.0f);
    // As in the integer tree, 0 counts as the upper side: x and z set 1 and 4, while y at -0.5
    // sets nothing.
    EXPECT_EQ(root.Octant(Fpt3(0.0f, -0.5f, 0.0f)), 5);
    child->CreateChild(0);
  }
  EXPECT_EQ(gDestroyed, 3);
}
