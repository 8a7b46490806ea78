/*
 * Checks how Graphics turns settings into view values and a projection, and how it trades view
 * ranges with the server, all without a window or device. The Graphics objects are only
 * constructed, and the fields a start would fill are set by hand. The settings cases share one
 * parameterised test that lays a single changed value over a valid set. The other tests call one
 * method each and compare the result with worked numbers.
 */
#include "Client/Render/Graphics.h"

#include "Client/State/ClientState.h"

#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/LogCapture.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace
{
struct SettingCase
{
  const char* mKey;
  const char* mValue;
  // A pointer to member lets one test body read a different field of Graphics for each row.
  float Graphics::*mField;
  float mExpected;
  // Whether a warning naming the key is expected; the field of view is brought into its range
  // without one.
  bool mWarns;
};

// GoogleTest finds this by argument-dependent lookup and prints the parameter with it; otherwise a
// failure would show the struct's raw bytes.
void PrintTo(const SettingCase& c, std::ostream* out)
{
  *out << c.mKey << "=" << c.mValue;
}

class GraphicsSettingsTest : public testing::TestWithParam<SettingCase>
{
};

// Each row changes one key and leaves the others at the test's valid values. That is why 0.25 is
// refused as Z Far: it is positive, but lies in front of the Z Near of 0.5 set there.
const SettingCase kCases[] = {
  {"FOV", "30", &Graphics::mFov, 45.0f, false},
  {"FOV", "120", &Graphics::mFov, 110.0f, false},
  {"FOV", "nan", &Graphics::mFov, 45.0f, false}, // refused by the settings file: read as 0
  {"Z Near", "0", &Graphics::mZNear, Graphics::kDefaultZNear, true},
  {"Z Near", "-2", &Graphics::mZNear, Graphics::kDefaultZNear, true},
  {"Z Near", "inf", &Graphics::mZNear, Graphics::kDefaultZNear, true},
  {"Z Far", "0.25", &Graphics::mZFar, Graphics::kDefaultZFar, true},
  {"Viewing Range", "10", &Graphics::mViewingRange, Graphics::kMinimumViewingRange, true},
  {"Viewing Range", "nan", &Graphics::mViewingRange, Graphics::kMinimumViewingRange, true},
  {"Viewing Range", "700", &Graphics::mViewingRange, 700.0f, false},
};
} // namespace

TEST_P(GraphicsSettingsTest, ValuesOutOfRangeFallBackAndTheProjectionStaysFinite)
{
  LogCapture log;
  const SettingCase& c = GetParam();
  SettingsFile settings;
  // A valid set to start from, so that a fallback or warning can only come from the row's own
  // value.
  settings.SetString("Z Near", "0.5");
  settings.SetString("Z Far", "1000");
  settings.SetString("FOV", "60");
  settings.SetString("Viewing Range", "500");
  settings.SetString("Viewing Range Flora", "100");
  // Set last, so that it replaces the valid value of the same key.
  settings.SetString(c.mKey, c.mValue);
  Graphics graphics;
  // No window is opened, so the client size that Initialize would be given is put in by hand
  // before the settings are read.
  graphics.mClientWidth = 1280;
  graphics.mClientHeight = 720;
  graphics.ReadViewSettings(settings);
  EXPECT_FLOAT_EQ(graphics.*c.mField, c.mExpected);
  EXPECT_EQ(log.Contains("Warning: " + std::string(c.mKey)), c.mWarns) << log.Text();
  // A near distance of 0, or one equal to the far distance, can bring infinities or NaN into a
  // perspective matrix; the fallbacks have to come before the matrix is built.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_TRUE(std::isfinite(graphics.mProjection.Get(row, column)));
  // The order of the planes must hold for every row, also where one of them fell back to its
  // default and the other did not.
  EXPECT_GT(graphics.mZFar, graphics.mZNear);
}

INSTANTIATE_TEST_SUITE_P(Settings, GraphicsSettingsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SettingCase>& info) {
                           // GoogleTest allows only letters, digits and underscores here and wants
                           // each name once. "Z Near" with "-2" becomes Z_Near__2; two rows that
                           // differ only in punctuation would clash.
                           std::string name = std::string(info.param.mKey) + "_" + info.param.mValue;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

TEST(GraphicsTest, SnapToPixelRoundsDownToWholePixels)
{
  Graphics graphics;
  graphics.mGuiScaleX = 1.5f;
  graphics.mGuiScaleY = 1.5f;
  float point[2] = {10.0f, -1.0f};
  graphics.SnapToPixel(point);
  EXPECT_FLOAT_EQ(point[0], 9.0f);
  EXPECT_FLOAT_EQ(point[1], -1.5f);
  // 1e10 / 1.5 is about 6.7e9, more than a 32-bit integer holds, so rounding by way of an int
  // would spoil it. Floats of that size have no fraction left to drop.
  float far[2] = {1e10f, -1e10f};
  graphics.SnapToPixel(far);
  EXPECT_FLOAT_EQ(far[0], 1e10f);
  EXPECT_FLOAT_EQ(far[1], -1e10f);
}

TEST(GraphicsTest, TheGuiProjectionPutsGuiOriginAtTheTopLeft)
{
  // Bottom is 1080 and top is 0, which turns the y axis over: GUI y grows downwards, clip space y
  // upwards.
  Matrix m = Graphics::OrthographicOffCenter(0, 1920, 1080, 0, 0.01f, 1.0f);
  // Vectors are rows here, and the product leaves out the translation, so mPos is added by hand.
  Fpt3 topLeft = Fpt3(0, 0, 0.5f) * m + m.mPos;
  Fpt3 bottomRight = Fpt3(1920, 1080, 0.5f) * m + m.mPos;
  EXPECT_FLOAT_EQ(topLeft.mX, -1.0f);
  EXPECT_FLOAT_EQ(topLeft.mY, 1.0f);
  EXPECT_FLOAT_EQ(bottomRight.mX, 1.0f);
  EXPECT_FLOAT_EQ(bottomRight.mY, -1.0f);
  EXPECT_GT(topLeft.mZ, 0.0f);
  EXPECT_LT(topLeft.mZ, 1.0f);
}

namespace
{
// Keeps what the graphics object sends to the server.
struct SentMessages
{
  // Copies the bytes, so that they can be checked after the message itself is gone.
  void Keep(PacketData message) { mSent.emplace_back(message.mData.begin(), message.mData.end()); }
  std::vector<std::vector<uint8_t>> mSent;
};
} // namespace

TEST(GraphicsTest, TheViewRangeGoesOutOnlyWhileAGameRuns)
{
  Graphics graphics;
  graphics.mViewingRange = 450.0f;
  graphics.mFloraRange = 120.0f;
  SentMessages server;
  // The callback holds a plain pointer to server, which therefore has to live until the last send.
  graphics.mSendToServer = Callback<void(PacketData)>::Bind<&SentMessages::Keep>(&server);
  gGameState = eNotInGame;
  graphics.SendViewRange();
  EXPECT_TRUE(server.mSent.empty());
  gGameState = eInGame;
  graphics.SendViewRange();
  // The game state is global. It is put back before the first ASSERT, which could leave the test
  // early and hand a running game to the tests that follow.
  gGameState = eNotInGame;
  ASSERT_EQ(server.mSent.size(), 1u);
  const std::vector<uint8_t>& sent = server.mSent[0];
  // Two leading bytes and two floats of four bytes each.
  ASSERT_EQ(sent.size(), 10u);
  EXPECT_EQ(sent[0], 7);
  EXPECT_EQ(sent[1], 0);
  PacketData read(sent.data(), uint32_t(sent.size()));
  // Steps over the two bytes checked above, to the viewing range and then the flora range.
  read.mPosition = 2;
  EXPECT_FLOAT_EQ(read.GetFloat(), 450.0f);
  EXPECT_FLOAT_EQ(read.GetFloat(), 120.0f);
}

// The server's word moves the server view range within 16 units of what it streams; the viewing
// range, the player's own, stays. A range that is no distance (at or below 0, or too large to
// square) changes nothing and is logged.
TEST(GraphicsTest, TheServersWordHoldsTheServerViewRangeWithinSixteenUnits)
{
  struct Case
  {
    float mWord;
    float mBefore;
    float mAfter;
    bool mIgnored;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A word of 100 allows 84 to 116: 200 comes down to 116, 20 goes up to 84, and 90 stays. 1e30
  // squared is 1e60, beyond the largest float of about 3.4e38, so it counts as no distance, like
  // NaN, zero and the negative word.
  for (const Case& c : {Case{100.0f, 200.0f, 116.0f, false}, Case{100.0f, 90.0f, 90.0f, false},
                        Case{100.0f, 20.0f, 84.0f, false}, Case{0.0f, 200.0f, 200.0f, true},
                        Case{-100.0f, 200.0f, 200.0f, true}, Case{nan, 200.0f, 200.0f, true},
                        Case{1.0e30f, 200.0f, 200.0f, true}})
  {
    SCOPED_TRACE(c.mWord);
    // A new capture for each case, so that an earlier case's line is not taken for this one's.
    LogCapture log;
    Graphics graphics;
    graphics.mViewingRange = 300.0f;
    graphics.mViewingRangeSquared = 90000.0f;
    graphics.mServerViewRange = c.mBefore;
    graphics.mServerViewRangeSquared = c.mBefore * c.mBefore;
    graphics.ClampToServerViewRange(c.mWord);
    EXPECT_EQ(graphics.mServerViewRange, c.mAfter);
    // The range and its square are separate fields and have to change together. The values are
    // whole numbers that a float holds exactly, so plain equality will do.
    EXPECT_EQ(graphics.mServerViewRangeSquared, c.mAfter * c.mAfter);
    EXPECT_EQ(graphics.mViewingRange, 300.0f);
    EXPECT_EQ(graphics.mViewingRangeSquared, 90000.0f);
    EXPECT_EQ(log.Contains("Ignored a server view range of "), c.mIgnored) << log.Text();
  }
}
