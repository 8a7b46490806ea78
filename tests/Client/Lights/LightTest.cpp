// Lights and their lists: enabling, disabling, moving and following an owner, and the links
// between lights and the lists of the cells they reach.

#include "Client/Lights/Light.h"
#include "Client/Lights/LightList.h"
#include "Client/Lights/LightManager.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// A light manager without a device whose one listener files every light it is told of into one
// list, as a spatial tree with a single cell would.
class LightTest : public testing::Test
{
protected:
  // Lights find their manager through the global pointer, so it is set before a test body makes
  // one. Lights local to a test are destroyed before the fixture, while the pointer still holds.
  LightTest()
  {
    gLightManager = &mManager;
    mManager.AddListener(LightManager::Listener::Bind<&LightTest::Listen>(this));
  }
  ~LightTest() override { gLightManager = nullptr; }

  // mCalls counts announcements while mCell shows their effect, so a test can tell a repeated
  // registration from a light that is merely still linked.
  void Listen(Light& light)
  {
    ++mCalls;
    mCell.Link(light);
  }

  LightManager mManager;
  LightList mCell;
  int mCalls = 0;
};

TEST_F(LightTest, NewLightHasTheDefaultsAndNoTableIndex)
{
  Light light;
  EXPECT_EQ(light.mLightType, Light::ePointLight);
  EXPECT_EQ(light.mDistance, 100.0f);
  EXPECT_EQ(light.mAttinuation, 0.01f);
  EXPECT_FLOAT_EQ(light.mAttenuationMin, 1.0f / 101.0f);
  // A table index of -1 means the light has no place in the manager's table for the frame.
  EXPECT_EQ(light.mTableIndex, -1);
  EXPECT_FALSE(light.IsEnabled());
  EXPECT_EQ(light.RefCount(), 1);
}

TEST_F(LightTest, SetDistanceGivesTheAttenuationAtTheReach)
{
  Light light;
  light.SetDistance(100.0f, 0.01f);
  EXPECT_FLOAT_EQ(light.mAttenuationMin, 1.0f / 101.0f);
  // The attenuation falls with the square of the distance: 1 / (1 + 0.5 * 10 * 10) = 1/51.
  light.SetDistance(10.0f, 0.5f);
  EXPECT_FLOAT_EQ(light.mAttenuationMin, 1.0f / 51.0f);
  EXPECT_EQ(light.mDistance, 10.0f);
  EXPECT_EQ(light.mAttinuation, 0.5f);
}

TEST_F(LightTest, EnableTwiceRegistersOnceAndDisableOnADisabledLightDoesNothing)
{
  Light light;
  light.Disable();
  EXPECT_TRUE(mManager.EnabledLights().empty());
  light.Enable();
  light.Enable();
  EXPECT_EQ(mCalls, 1);
  EXPECT_EQ(mManager.EnabledLights().size(), 1u);
  EXPECT_EQ(mCell.Size(), 1u);
  light.Disable();
  EXPECT_TRUE(mManager.EnabledLights().empty());
  EXPECT_TRUE(mCell.Empty());
  // Disabling cuts both directions: the cell no longer lists the light and the light no longer
  // lists the cell.
  EXPECT_TRUE(light.HoldingLists().empty());
  light.Disable();
  EXPECT_EQ(mCalls, 1);
}

TEST_F(LightTest, ALightIsRegisteredAgainOnlyAfterMovingMoreThanTenAlongAnAxis)
{
  struct Case
  {
    Fpt3 mMove;
    bool mRegistered;
  };
  // Each axis is compared on its own. The first move is about 14 units long but stays under ten on
  // x and on y, so it does not register; 10.1 along one axis does, in either direction.
  const Case cases[] = {
    {{9.9f, 9.9f, 0.0f}, false},
    {{0.0f, 0.0f, 10.1f}, true},
    {{-10.1f, 0.0f, 0.0f}, true},
    {{0.0f, -9.9f, 9.9f}, false},
  };
  for (const Case& c : cases)
  {
    Light light;
    light.mPosition = Fpt3(100.0f, 200.0f, 50.0f);
    light.Enable();
    // mCalls runs on through all cases, so each one compares against the count taken just after
    // its own Enable.
    const int before = mCalls;
    light.mPosition += c.mMove;
    light.Update();
    EXPECT_EQ(mCalls - before, c.mRegistered ? 1 : 0) << c.mMove.mX << " " << c.mMove.mY << " " << c.mMove.mZ;
    // mRegisteredPosition changes only when the light is registered again; after a smaller move it
    // still holds the place of the last registration.
    EXPECT_EQ(light.mRegisteredPosition == light.mPosition, c.mRegistered);
    // Registered again, the light sits in the cell once.
    EXPECT_EQ(mCell.Size(), 1u);
    light.Disable();
  }
}

TEST_F(LightTest, ALightFollowsItsOwnersPlacementWithTheOffset)
{
  // The owner's axes are permuted, so an offset taken in world axes would give a different
  // position from one turned by the placement.
  Matrix placement;
  placement.mRight = Fpt3(0.0f, 1.0f, 0.0f);
  placement.mUp = Fpt3(0.0f, 0.0f, 1.0f);
  placement.mForward = Fpt3(1.0f, 0.0f, 0.0f);
  placement.mPos = Fpt3(10.0f, 20.0f, 30.0f);
  ObjectRefHolder owner;
  // The finder pairs a context pointer, here the matrix, with a function that gets it back along
  // with the reference. It answers null for a reference of another kind than eObject.
  mManager.mOwnerPlacement = LightManager::OwnerPlacementFinder(&placement, [](void* matrix, const ObjectRef& ref) {
    return ref.GetKind() == ObjectRef::eObject ? static_cast<const Matrix*>(matrix) : nullptr;
  });
  Light light;
  light.mOwner.Set(ObjectRef::eObject, &owner);
  light.mOffset = Fpt3(0.0f, 0.0f, 2.0f);
  light.mDirection = Fpt3(0.0f, 0.0f, -1.0f);
  light.Update();
  // The offset of 2 along forward, which is world x, gives 10 + 2 = 12.
  EXPECT_EQ(light.mPosition, Fpt3(12.0f, 20.0f, 30.0f));
  // The direction is the light's own.
  EXPECT_EQ(light.mDirection, Fpt3(0.0f, 0.0f, -1.0f));
  light.mOffset = Fpt3(1.0f, 3.0f, 0.0f);
  light.Update();
  // One along right (world y) and three along up (world z) give 20 + 1 and 30 + 3.
  EXPECT_EQ(light.mPosition, Fpt3(10.0f, 21.0f, 33.0f));
}

TEST_F(LightTest, ListAndLightCutTheirLinkFromEitherSide)
{
  // Held by pointer so that the light can be destroyed while mCell still lives, the reverse of the
  // inner list going first.
  auto light = std::make_unique<Light>();
  {
    LightList cell;
    cell.Link(*light);
    mCell.Link(*light);
    EXPECT_EQ(light->HoldingLists().size(), 2u);
  }
  // The cell went: the light forgets it and keeps the other.
  ASSERT_EQ(light->HoldingLists().size(), 1u);
  EXPECT_EQ(light->HoldingLists()[0], &mCell);
  light.reset();
  EXPECT_TRUE(mCell.Empty());
}

TEST_F(LightTest, ClearingAListKeepsTheOtherLightsLinksWhole)
{
  Light a, b, c;
  LightList other;
  for (Light* light : {&a, &b, &c})
  {
    mCell.Link(*light);
    other.Link(*light);
  }
  // The light in the middle leaves both lists, so the links of the lights around it must still be
  // right when mCell is cleared afterwards.
  b.DetachFromObjects();
  EXPECT_EQ(mCell.Size(), 2u);
  EXPECT_EQ(other.Size(), 2u);
  mCell.Clear();
  for (Light* light : {&a, &c})
  {
    ASSERT_EQ(light->HoldingLists().size(), 1u);
    EXPECT_EQ(light->HoldingLists()[0], &other);
  }
}

TEST_F(LightTest, LightsThatAreNotFiniteAreNeverRegistered)
{
  LogCapture log;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case
  {
    Fpt3 mPosition;
    float mDistance;
  };
  // A NaN, an infinity and a reach that is NaN: one bad number in the position or the distance is
  // enough.
  const Case cases[] = {{{nan, 0.0f, 0.0f}, 100.0f}, {{0.0f, 0.0f, inf}, 100.0f}, {{0.0f, 0.0f, 0.0f}, nan}};
  for (const Case& c : cases)
  {
    Light light;
    light.mPosition = c.mPosition;
    // Written straight to the field, so SetDistance has no part in what Enable sees.
    light.mDistance = c.mDistance;
    light.Enable();
    EXPECT_FALSE(light.IsEnabled());
  }
  EXPECT_EQ(mCalls, 0);
  EXPECT_TRUE(mManager.EnabledLights().empty());
  EXPECT_EQ(log.Count("not a finite number was not enabled"), 3u);

  // One that turns so later leaves its lists and the frame's table.
  Light light;
  light.Enable();
  light.mPosition.mX = nan;
  // The light was finite when enabled, so the manager's own update has to notice the change: it
  // unlinks the light from the cell and leaves the table empty.
  mManager.Update();
  EXPECT_TRUE(mCell.Empty());
  EXPECT_EQ(light.mTableIndex, -1);
  EXPECT_EQ(mManager.TableCount(), 0);
}
} // namespace
