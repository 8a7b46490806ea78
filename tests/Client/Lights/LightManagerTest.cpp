// The light manager's CPU side: the lights chosen for a draw, the frame's light table and its
// limit, and the lighting globals.

#include "Client/Lights/Light.h"
#include "Client/Lights/LightList.h"
#include "Client/Lights/LightManager.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace
{
// Makes its own manager the global one for the length of a test, since a Light's Enable and
// Disable take no manager and reach it through gLightManager.
class LightManagerTest : public testing::Test
{
protected:
  LightManagerTest() { gLightManager = &mManager; }
  ~LightManagerTest() override
  {
    // The lights go while gLightManager still points at the manager and mCell still exists.
    mLights.clear();
    gLightManager = nullptr;
  }

  // Lights at x = the given values, in that order, in mCell.
  void LightsAlongX(const std::vector<float>& xs)
  {
    for (float x : xs)
    {
      Light& light = mLights.emplace_back();
      light.mPosition = Fpt3(x, 0.0f, 0.0f);
      mCell.Link(light);
    }
  }

  LightManager mManager;
  LightList mCell;
  // A deque, because mCell links the lights themselves: emplace_back leaves earlier elements where
  // they are, while a growing vector would move them.
  std::deque<Light> mLights;
};

TEST_F(LightManagerTest, BelowSixteenLightsAllAreUploadedInListOrder)
{
  std::vector<float> xs;
  // 7 and 15 share no factor, so this gives 15 different positions out of order: 0, 70, 140, 60
  // and so on. Any sorting by distance would show.
  for (int i = 0; i < 15; ++i)
    xs.push_back(float((i * 7) % 15) * 10.0f);
  LightsAlongX(xs);
  ASSERT_EQ(mManager.FillNearest(mCell, Fpt3()), 15);
  for (uint32_t i = 0; i < 15; ++i)
    EXPECT_EQ(mManager.NearestRecord(i).mPosition[0], xs[i]) << i;
}

TEST_F(LightManagerTest, FromSixteenLightsTheSixteenNearestAreUploadedNearestFirst)
{
  struct Case
  {
    int mLights;
    Fpt3 mDrawn;
  };
  // 16 is the smallest count that takes the sorted path. In the last case the drawn position, 395,
  // lies beyond the farthest light at 390, so the nearest lights are those at the end of the row.
  for (const Case& c : {Case{16, Fpt3(0, 0, 0)}, Case{40, Fpt3(0, 0, 0)}, Case{40, Fpt3(395, 0, 0)}})
  {
    // The list is emptied before the lights it links are destroyed.
    mCell.Clear();
    mLights.clear();
    std::vector<float> xs;
    // Interleaved so list order is not distance order.
    for (int i = 0; i < c.mLights; ++i)
      xs.push_back(float((i * 17) % c.mLights) * 10.0f);
    LightsAlongX(xs);
    ASSERT_EQ(mManager.FillNearest(mCell, c.mDrawn), 16);
    for (uint32_t i = 0; i < 16; ++i)
    {
      // Drawn from 0 the slots hold 0, 10, up to 150; drawn from 395 they hold 390, 380, down to
      // 240.
      const float expected = c.mDrawn.mX == 0.0f ? float(i) * 10.0f : 390.0f - float(i) * 10.0f;
      EXPECT_EQ(mManager.NearestRecord(i).mPosition[0], expected) << c.mLights << " lights, slot " << i;
    }
  }
}

TEST_F(LightManagerTest, TheRecordCarriesWhatTheShadersRead)
{
  Light light;
  light.mPosition = Fpt3(1, 2, 3);
  light.mDirection = Fpt3(0, 0, -1);
  light.mLightType = Light::eSpotLight;
  light.mIntensity[1] = 0.5f;
  // The distance is 20 and the attenuation 0.1. The minimum is the attenuation at that distance, 1
  // / (1 + 0.1 * 20 * 20) = 1/41, and the ambient distance is half of it, 10.
  light.SetDistance(20.0f, 0.1f);
  const LightRecord record = light.Record();
  EXPECT_EQ(record.mPosition[2], 3.0f);
  EXPECT_EQ(record.mOne, 1.0f);
  EXPECT_EQ(record.mDirection[2], -1.0f);
  EXPECT_EQ(record.mType, 1);
  EXPECT_EQ(record.mIntensity[1], 0.5f);
  EXPECT_EQ(record.mAttenuation, 0.1f);
  EXPECT_FLOAT_EQ(record.mAttenuationMin, 1.0f / 41.0f);
  EXPECT_EQ(record.mAmbientDistance, 10.0f);
}

TEST_F(LightManagerTest, ANewLightHasNoTableIndexUntilTheFramesUpdate)
{
  Light first, second;
  first.Enable();
  second.Enable();
  EXPECT_EQ(second.mTableIndex, -1);
  // Set after Enable and still found in the table, because the record is filled in by Update.
  second.mPosition = Fpt3(5, 6, 7);
  mManager.Update();
  EXPECT_EQ(mManager.TableCount(), 2);
  EXPECT_EQ(first.mTableIndex, 0);
  EXPECT_EQ(second.mTableIndex, 1);
  EXPECT_EQ(mManager.TableRecord(1).mPosition[1], 6.0f);
  // Takes the indices back as well as emptying the table, so no light keeps a slot from the frame
  // before.
  mManager.ResetFrame();
  EXPECT_EQ(mManager.TableCount(), 0);
  EXPECT_EQ(first.mTableIndex, -1);
  EXPECT_EQ(second.mTableIndex, -1);
}

TEST_F(LightManagerTest, LightsPastTheTablesLimitGetNoIndexAndAreLoggedOnce)
{
  LogCapture log;
  std::deque<Light> lights(LightManager::kTableSize + 2);
  for (Light& light : lights)
    light.Enable();
  mManager.Update();
  // A second update with the same surplus neither grows the table nor logs again.
  mManager.Update();
  EXPECT_EQ(mManager.TableCount(), int32_t(LightManager::kTableSize));
  EXPECT_EQ(lights[LightManager::kTableSize - 1].mTableIndex, int32_t(LightManager::kTableSize - 1));
  EXPECT_EQ(lights[LightManager::kTableSize].mTableIndex, -1);
  EXPECT_EQ(lights[LightManager::kTableSize + 1].mTableIndex, -1);
  EXPECT_EQ(log.Count("lights are enabled; the ones past the light table are left out of it"), 1u);
}

TEST_F(LightManagerTest, RemovingALightMovesTheLastIntoItsPlace)
{
  Light a, b, c;
  for (Light* light : {&a, &b, &c})
    light->Enable();
  // The list goes from a, b, c to c, b. Removal is cheap that way, but the order in which lights
  // were enabled isn't kept.
  a.Disable();
  ASSERT_EQ(mManager.EnabledLights().size(), 2u);
  EXPECT_EQ(mManager.EnabledLights()[0], &c);
  EXPECT_EQ(mManager.EnabledLights()[1], &b);
}

TEST_F(LightManagerTest, GlobalsCarryTheColoursTheNormalisedSunAndTheCount)
{
  mManager.mAmbientColour = Fpt3(0.1f, 0.2f, 0.3f);
  mManager.mSkyColour = Fpt3(0.4f, 0.5f, 0.6f);
  // The length of (0, 3, 4) is 5, so the globals should hold (0, 0.6, 0.8).
  mManager.mSunDirection = Fpt3(0.0f, 3.0f, 4.0f);
  mManager.FillGlobals(7);
  const LightGlobals& globals = mManager.Globals();
  EXPECT_EQ(globals.mAmbient[2], 0.3f);
  EXPECT_EQ(globals.mAmbient[3], 0.0f);
  EXPECT_EQ(globals.mSunColour[0], 1.0f);
  EXPECT_EQ(globals.mSkyColour[1], 0.5f);
  EXPECT_FLOAT_EQ(globals.mSunDirection[1], 0.6f);
  EXPECT_FLOAT_EQ(globals.mSunDirection[2], 0.8f);
  EXPECT_EQ(globals.mLightCount, 7);
}

TEST_F(LightManagerTest, TheCellFinderChoosesTheListForAPosition)
{
  LightsAlongX({1.0f, 2.0f, 3.0f});
  // The finder's lambda has no captures and gets a null context, so it reaches the fixture's list
  // through a static. The static is set in a separate statement because its initialiser would run
  // only once, while each run of the test has a new fixture.
  static LightList* cell = nullptr;
  cell = &mCell;
  mManager.mCellLights = LightManager::CellLightsFinder(
    nullptr, [](void*, Fpt3 position) { return position.mX < 100.0f ? static_cast<const LightList*>(cell) : nullptr; });
  // Without a device the upload itself is skipped; the chosen lights and count are kept.
  mManager.SetLightsAt(Fpt3(5, 0, 0));
  EXPECT_EQ(mManager.Globals().mLightCount, 3);
  // The finder returns null from x = 100 on; no list means a count of zero, not the three lights
  // left from the call before.
  mManager.SetLightsAt(Fpt3(500, 0, 0));
  EXPECT_EQ(mManager.Globals().mLightCount, 0);
}
} // namespace
