/*
 * Checks the cloud resolution setting, the size of the cloud target, the layout of the shader
 * constants and the placement of the cloud quad. The first three come from functions called on
 * plain values; the last builds the clouds on a local pool and reads the quad's vertices back from
 * CPU memory, with no device started.
 */
#include "Client/Sky/Clouds.h"

#include "Client/Render/VertexBufferPool.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CloudsTest, TheResolutionSettingIsHeldBetweenOneAndTheWindowsHeight)
{
  struct Case
  {
    // Setting 0 becomes 1 without a warning, while -1 becomes 1 with one. The upper bound does not
    // drop below 1, so 5000 at height 0 gives 1 and not 0.
    int mSetting, mHeight;
    uint32_t mExpected;
    bool mWarned;
  } cases[] = {{0, 1080, 1, false},   {1, 1080, 1, false},  {2, 1080, 2, false},       {1080, 1080, 1080, false},
               {-1, 1080, 1, true},   {-7, 720, 1, true},   {1081, 1080, 1080, true}, {5000, 0, 1, true}};
  for (const Case& c : cases)
  {
    // A new capture for each case keeps an earlier case's warning from counting for this one.
    LogCapture log;
    EXPECT_EQ(Clouds::Resolution(c.mSetting, c.mHeight), c.mExpected) << c.mSetting << " at " << c.mHeight;
    EXPECT_EQ(log.Contains("Cloud Resolution " + std::to_string(c.mSetting) + " is out of range"), c.mWarned)
      << c.mSetting;
  }
}

TEST(CloudsTest, TheCloudTargetIsTheWindowDividedByTheResolutionAtItsAspect)
{
  struct Case
  {
    uint32_t mResolution;
    int mWidth, mHeight;
    uint32_t mTargetWidth, mTargetHeight;
  } cases[] = {{2, 1920, 1080, 960, 540}, {3, 1366, 768, 455, 256}, {2, 640, 360, 320, 180}, {720, 1280, 720, 1, 1}};
  // The division drops the fraction: 1366 / 3 gives 455, and 1280 / 720 gives 1.
  for (const Case& c : cases)
  {
    uint32_t width = 0, height = 0;
    Clouds::TargetSize(c.mResolution, c.mWidth, c.mHeight, width, height);
    EXPECT_EQ(width, c.mTargetWidth) << c.mWidth << " / " << c.mResolution;
    EXPECT_EQ(height, c.mTargetHeight) << c.mHeight << " / " << c.mResolution;
  }
}

TEST(CloudsTest, TheConstantsLieInTheRowsTheShaderReads)
{
  Matrix sky;
  sky.mPos = Fpt3(1, 2, 3);
  CloudConstants constants =
    Clouds::MakeConstants(sky, Fpt3(4, 5, 6), Fpt3(0, 0, 1), Fpt3(0.8f, 0.9f, 1.0f), 12.5f, 1280, 720, Fpt3(7, 8, 9),
                          2.5f);
  float floats[40];
  static_assert(sizeof(floats) == sizeof(CloudConstants));
  std::memcpy(floats, &constants, sizeof(floats));
  const float expected[][4] = {
    {1, 2, 3, 1},          // position row of the sky matrix, rows as stored
    {1, 1, 1, 1},          // cloud colour
    {4, 5, 6, 0},          // camera
    {0, 0, 1, 0},          // sun direction
    {0.8f, 0.9f, 1.0f, 0}, // sun colour
    {7, 8, 9, 2.5f},       // tuning vector and value (debug key slot 0)
    {12.5f, 1280, 720, 0}, // clock and viewport
  };
  // The first 12 floats, three rows of four, are passed over, so row 0 of the table is row 3 of
  // the constants; the message adds the 3 back.
  for (int row = 0; row < 7; ++row)
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(floats[12 + row * 4 + i], expected[row][i]) << "row " << row + 3 << " float " << i;
}

TEST(CloudsTest, TheCloudQuadStandsJustInsideTheFarPlaneReachingTwiceAsFarToEachSide)
{
  VertexBufferPool pool;
  Clouds clouds(pool, 3000.0f);
  ASSERT_EQ(clouds.Quads().QuadCount(), 1u);
  const WorldQuadVertex first = clouds.Quads().Vertex(0);
  const WorldQuadVertex last = clouds.Quads().Vertex(3);
  // The quad stands at 3000 - 10 = 2990 and reaches 2 * 2990 = 5980 each way. Vertices 0 and 3 are
  // opposite corners, so these two fix its whole extent.
  EXPECT_EQ(first.mPosition, Fpt3(-5980, -5980, 2990));
  EXPECT_EQ(last.mPosition, Fpt3(5980, 5980, 2990));
  EXPECT_EQ(first.mU, 0.0f);
  EXPECT_EQ(first.mV, 1.0f);
  EXPECT_EQ(last.mU, 1.0f);
  EXPECT_EQ(last.mV, 0.0f);
}
