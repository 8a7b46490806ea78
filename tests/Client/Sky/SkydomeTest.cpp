/*
 * Checks the sky's clocks, its colours by the height of the sun, and its lifetime across game
 * starts. The time of day gives a sky matrix, the matrix gives a sun direction, and the direction
 * gives the light. Static functions cover these steps one by one; a Skydome object then shows the
 * order that matters, as TurnSky fixes the sun that a later Update passes to the light manager.
 * The last test goes through SkyScene, which owns the sky behind the global pointer.
 */
#include "Client/Sky/Skydome.h"

#include "Client/Lights/LightManager.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Render/VertexFormat.h"
#include "Client/Sky/SkyScene.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

void ExpectNear(Fpt3 actual, Fpt3 expected, float tolerance = 1e-4f)
{
  EXPECT_NEAR(actual.mX, expected.mX, tolerance);
  EXPECT_NEAR(actual.mY, expected.mY, tolerance);
  EXPECT_NEAR(actual.mZ, expected.mZ, tolerance);
}

// A sun direction whose z component is the given height.
Fpt3 SunAtHeight(float z)
{
  // The length is one for heights from -1 to 1; beyond that the root is NaN.
  return Fpt3(0.0f, std::sqrt(1.0f - z * z), z);
}
} // namespace

TEST(SkydomeTest, TheDayAdvancesByItsLengthAndWrapsEvenPastWholeDays)
{
  // Whole days drop out however many pass at once: 0.1 + 195 / 60 = 3.35 becomes 0.35, so taking
  // off a single day would not be enough. A day's end must come out as 0, not 1.
  struct Case
  {
    float mStart, mDt, mDayLength, mExpected;
  } cases[] = {
    {0.75f, 600.0f, 1200.0f, 0.25f}, // half a day
    {0.0f, 0.5f, 1200.0f, 0.5f / 1200.0f},
    {0.1f, 3.25f * 60.0f, 60.0f, 0.35f}, // three days and a quarter
    {0.9f, 6.0f, 60.0f, 0.0f},           // lands on the day's end
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Skydome::AdvanceTimeOfDay(c.mStart, c.mDt, c.mDayLength), c.mExpected, 1e-5f)
      << c.mStart << " + " << c.mDt << " of " << c.mDayLength;
}

TEST(SkydomeTest, ADayLengthThatIsNoPositiveNumberStopsTheDayWithOneLogLine)
{
  LogCapture log;
  for (float dayLength : {0.0f, -5.0f, kNaN, kInfinity, -kInfinity})
  {
    VertexBufferPool pool;
    Skydome sky(pool);
    sky.SetTimeOfDay(0.3f);
    // A null light manager is allowed here; the sky still works out its own light.
    sky.Update(0.5f, dayLength, nullptr);
    sky.Update(0.5f, dayLength, nullptr);
    EXPECT_EQ(sky.TimeOfDay(), 0.3f) << dayLength;
    for (float value : {sky.Light().mSunColour.mX, sky.Light().mAmbientColour.mX, sky.SunDirectionNow().mZ})
      EXPECT_TRUE(std::isfinite(value)) << dayLength;
  }
  // Five day lengths with a new sky for each make five lines, although each sky is updated twice.
  EXPECT_EQ(log.Count("is not a positive number of seconds; the day stands still"), 5u);
}

TEST(SkydomeTest, TheServersTimeOfDayWrapsIntoTheDayAndNonNumbersAreIgnored)
{
  struct Case
  {
    float mSent, mExpected;
  } cases[] = {{0.4f, 0.4f}, {1.25f, 0.25f}, {-0.25f, 0.75f}, {1.0f, 0.0f}, {1e9f, 0.0f},
               {kNaN, 0.6f}, {kInfinity, 0.6f}, {-kInfinity, 0.6f}};
  LogCapture log;
  for (const Case& c : cases)
  {
    VertexBufferPool pool;
    Skydome sky(pool);
    // A known time is set first, so an ignored value shows up as 0.6 still being there.
    sky.SetTimeOfDay(0.6f);
    sky.SetTimeOfDay(c.mSent);
    EXPECT_FLOAT_EQ(sky.TimeOfDay(), c.mExpected) << c.mSent;
    EXPECT_GE(sky.TimeOfDay(), 0.0f);
    // One itself is outside the range: a full day sent as 1.0 must be stored as 0.
    EXPECT_LT(sky.TimeOfDay(), 1.0f);
  }
  EXPECT_EQ(log.Count("Ignoring a time of day that is not a number"), 3u);
}

TEST(SkydomeTest, TheCloudClockRestartsAfterTenThousandSeconds)
{
  // The sum 10000.5 keeps its remainder of 0.5, unlike the grass clock, which restarts at 0.
  // Exactly 10000 does not wrap yet.
  EXPECT_FLOAT_EQ(Skydome::AdvanceCloudClock(9999.8f, 0.7f), 0.5f);
  EXPECT_FLOAT_EQ(Skydome::AdvanceCloudClock(10.0f, 0.25f), 10.25f);
  EXPECT_FLOAT_EQ(Skydome::AdvanceCloudClock(9999.5f, 0.5f), 10000.0f);
}

TEST(SkydomeTest, SunSkyAndAmbientColoursFollowTheSunsHeight)
{
  // In the names, e is (height + 0.15) / 1.15, so -0.035 gives 0.1 and -0.15 gives 0. Twilight
  // grows until e = 0.2: at 0.1 the sun has half of (0.9, 0.5, 0.1), and the sky a tenth of that.
  // The ambient light does not fall below 0.4, even at night.
  struct Case
  {
    const char* mName;
    float mHeight;
    Fpt3 mSun, mSky;
    float mAmbient;
  } cases[] = {
    {"overhead", 1.0f, {0.8f, 0.9f, 1.0f}, {0.0636803f, 0.1274176f, 0.2630706f}, 1.0f},
    {"e = 0.3", 0.195f, {0.5f, 0.30625f, 0.1125f}, {0.0490f, 0.0330f, 0.0214f}, 0.525f},
    {"e = 0.1, half twilight", -0.035f, {0.45f, 0.25f, 0.05f}, {0.045f, 0.025f, 0.005f}, 0.4f},
    {"e = 0.2, full twilight", 0.08f, {0.9f, 0.5f, 0.1f}, {0.09f, 0.05f, 0.01f}, 0.4f},
    {"on the horizon line", -0.15f, {0, 0, 0}, {0, 0, 0}, 0.4f},
    {"below", -1.0f, {0, 0, 0}, {0, 0, 0}, 0.4f},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mName);
    SkyLight light = Skydome::LightFor(SunAtHeight(c.mHeight));
    ExpectNear(light.mSunColour, c.mSun);
    ExpectNear(light.mSkyColour, c.mSky);
    ExpectNear(light.mAmbientColour, Fpt3(c.mAmbient, c.mAmbient, c.mAmbient));
  }
}

TEST(SkydomeTest, TheSunRisesOverTheDayAndTheSkyMatrixTurnsAboutATiltedAxis)
{
  // A quarter into the day the sun stands high; at three quarters it is below the horizon.
  const Fpt3 noon = Skydome::SunDirection(Skydome::SkyMatrix(0.25f));
  const Fpt3 midnight = Skydome::SunDirection(Skydome::SkyMatrix(0.75f));
  EXPECT_NEAR(noon.mZ, 0.9494f, 1e-3f);
  // Below -0.15 the sun and sky colours are zero, so this height means full night.
  EXPECT_LT(midnight.mZ, -0.15f);
  for (Fpt3 sun : {noon, midnight})
    EXPECT_NEAR(sun.mX * sun.mX + sun.mY * sun.mY + sun.mZ * sun.mZ, 1.0f, 1e-5f);
  const Matrix sky = Skydome::SkyMatrix(0.0f);
  // At the start of the day the matrix is moved 400 units along a unit vector in the y-z plane.
  ExpectNear(sky.mPos, Fpt3(0.0f, 400.0f * 0.764842f, 400.0f * 0.644218f), 1e-3f);
}

TEST(SkydomeTest, UpdateWritesTheSkysLightIntoTheLightManagerWithTheSunOfTheLastTurn)
{
  VertexBufferPool pool;
  LightManager lights;
  Skydome sky(pool);
  sky.SetTimeOfDay(0.25f);
  sky.TurnSky();
  sky.SetTimeOfDay(0.75f);
  // A step of zero seconds leaves the time at 0.75, so a light computed from the current time
  // would be that of night and fail the checks below.
  sky.Update(0.0f, 1200.0f, &lights);
  // The sky pass turned the sky for a quarter day; the update lights the scene by that sun.
  const Fpt3 sun = Skydome::SunDirection(Skydome::SkyMatrix(0.25f));
  const SkyLight expected = Skydome::LightFor(sun);
  ExpectNear(lights.mSunDirection, sun, 1e-6f);
  EXPECT_EQ(lights.mSunColour, expected.mSunColour);
  EXPECT_EQ(lights.mSkyColour, expected.mSkyColour);
  EXPECT_EQ(lights.mAmbientColour, expected.mAmbientColour);
  EXPECT_EQ(sky.ClearColour(), Fpt3());
}

TEST(SkydomeTest, AGameStartReplacesTheSkyAndItsQuadsWithoutLeavingTheOldOnes)
{
  // The pool is declared before the scene that uses it, so it is destroyed after it.
  VertexBufferPool pool;
  SettingsFile settings;
  SkyScene scene(pool, settings);
  ASSERT_EQ(scene.StartGame(), 0);
  // A time other than 0 makes the second start visible: a sky carried over would still read 0.4.
  scene.SetTimeOfDay(0.4f);
  ASSERT_EQ(scene.StartGame(), 0);
  ASSERT_NE(gSkydome, nullptr);
  EXPECT_EQ(gSkydome, scene.GetSkydome());
  EXPECT_EQ(gSkydome->TimeOfDay(), 0.0f);
  EXPECT_EQ(pool.Batches(eVertexFormatWorldQuad).size(), 1u);
  scene.Release();
  EXPECT_EQ(gSkydome, nullptr);
  EXPECT_TRUE(pool.Batches(eVertexFormatWorldQuad).empty());
}
