// The lights of the client's object octree: which branches a light reaches when it is added, when
// branches appear after it, and when the root grows; and the cell a position looks its lights up in.

#include "Client/Lights/Light.h"
#include "Client/Lights/LightManager.h"
#include "Client/Objects/ObjectManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
class ObjectOctreeLightTest : public testing::Test
{
protected:
  ObjectOctreeLightTest()
  {
    mRoot.MakeRoot();
    gLightManager = &mLights;
    mLights.AddListener(LightManager::Listener::Bind<&ObjectLooseOcttreeBranch::LinkLight>(&mRoot));
  }
  ~ObjectOctreeLightTest() override { gLightManager = nullptr; }

  Object& Insert(Fpt3 position)
  {
    auto& object = mObjects.emplace_back(std::make_unique<Object>(mManager, 0));
    object->mModelView.mPos = position;
    object->mRadius = 0.5f;
    mRoot.InsertObject(*object);
    return *object;
  }
  // Six objects around the point: the branch holding the point is split below the root.
  void Crowd(Fpt3 around)
  {
    for (int i = 0; i < 6; ++i)
      Insert(around + Fpt3(float(i % 2) * 2.0f - 1.0f, float(i / 2 % 2) * 2.0f - 1.0f, float(i / 4) * 2.0f - 1.0f));
  }
  static bool Holds(const ObjectLooseOcttreeBranch& branch, const Light& light)
  {
    return std::find(branch.mLights.begin(), branch.mLights.end(), &light) != branch.mLights.end();
  }
  Light& MakeLight(Fpt3 position, float distance)
  {
    Light& light = *mLightStore.emplace_back(std::make_unique<Light>());
    light.mPosition = position;
    light.SetDistance(distance, 0.01f);
    return light;
  }

  ObjectManager mManager;
  LightManager mLights;
  // Declared after the manager: the lights leave it and the tree's lists before it goes.
  std::vector<std::unique_ptr<Light>> mLightStore;
  ObjectLooseOcttreeBranch mRoot;
  std::vector<std::unique_ptr<Object>> mObjects;
};

TEST_F(ObjectOctreeLightTest, ALightAddedLaterReachesTheBranchesItsBoxMeets)
{
  Crowd(Fpt3(-40, -40, -40));
  Crowd(Fpt3(40, 40, 40));
  ObjectLooseOcttreeBranch* near = mRoot.mChildren[0];
  ObjectLooseOcttreeBranch* far = mRoot.mChildren[7];
  ASSERT_NE(near, nullptr);
  ASSERT_NE(far, nullptr);
  // The far child's loose cube reaches down to 32 - 64 = -32 on each axis.
  Light& light = MakeLight(Fpt3(-60, -60, -60), 20.0f);
  light.Enable();
  EXPECT_TRUE(Holds(mRoot, light));
  EXPECT_TRUE(Holds(*near, light));
  EXPECT_FALSE(Holds(*far, light));
  for (const LightList* list : light.HoldingLists())
    EXPECT_NE(list, &far->mLights);
}

TEST_F(ObjectOctreeLightTest, ABranchMadeAfterALightPicksItUp)
{
  Light& light = MakeLight(Fpt3(30, 30, 30), 5.0f);
  light.Enable();
  Light& away = MakeLight(Fpt3(-200, 0, 0), 5.0f);
  away.Enable();
  EXPECT_TRUE(Holds(mRoot, light));
  Crowd(Fpt3(20, 20, 20));
  ObjectLooseOcttreeBranch* child = mRoot.mChildren[7];
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(Holds(*child, light));
  EXPECT_FALSE(Holds(*child, away));
}

TEST_F(ObjectOctreeLightTest, AGrownRootLinksTheLightsItNowReaches)
{
  Light& light = MakeLight(Fpt3(-300, 0, 0), 10.0f);
  light.Enable();
  EXPECT_FALSE(Holds(mRoot, light));
  // An object at 200 grows the root to half size 256: loose cube to -512.
  Insert(Fpt3(200, 0, 0));
  EXPECT_EQ(mRoot.mHalfSize, 256.0f);
  EXPECT_TRUE(Holds(mRoot, light));
  // Linked once, not once per growth.
  EXPECT_EQ(std::count(mRoot.mLights.begin(), mRoot.mLights.end(), &light), 1);
}

TEST_F(ObjectOctreeLightTest, TheCellOfAPositionIsTheDeepestBranchOnItsWay)
{
  Crowd(Fpt3(-40, -40, -40));
  const Fpt3 crowded(-40, -40, -40);
  ObjectLooseOcttreeBranch& cell = mRoot.FindCell(crowded);
  EXPECT_LT(cell.mHalfSize, mRoot.mHalfSize);
  EXPECT_LE(cell.Distance(crowded), cell.mHalfSize);
  EXPECT_EQ(cell.mChildren[cell.Octant(crowded)], nullptr);
  EXPECT_EQ(&mRoot.FindCell(Fpt3(40, 40, 40)), &mRoot);
  // A point on the centre plane goes to the upper side, where no child is.
  EXPECT_EQ(&mRoot.FindCell(Fpt3(0, -40, -40)), &mRoot);
}

TEST_F(ObjectOctreeLightTest, BranchesThatGoLeaveTheLightsLists)
{
  auto root = std::make_unique<ObjectLooseOcttreeBranch>();
  root->MakeRoot();
  Light& light = MakeLight(Fpt3(0, 0, 0), 10.0f);
  mLights.AddListener(LightManager::Listener::Bind<&ObjectLooseOcttreeBranch::LinkLight>(root.get()));
  light.Enable();
  EXPECT_EQ(light.HoldingLists().size(), 2u);
  root.reset();
  ASSERT_EQ(light.HoldingLists().size(), 1u);
  EXPECT_EQ(light.HoldingLists()[0], &mRoot.mLights);
}
} // namespace
