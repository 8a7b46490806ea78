// The inventory window as a player meets it in the folder "make play" prepares, driven by xdotool
// on the virtual display: in a new world the "I" key opens it on its equipment page with what a new
// player starts with, and closes it again.
#include "Support/PlayFolderTest.h"

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace
{
constexpr Spot kNewGame{760, 368};
constexpr Spot kStartGame{760, 479};
constexpr Spot kSelectAvatar{935, 798};

// The window's tree rows, where the start items are listed (window pixels), and a stretch of sky
// that the window darkens while it is open.
const PictureRect kTreeRows{155, 70, 320, 50};
const PictureRect kSky{500, 150, 200, 60};

// The mean of the region's red, green and blue.
double Brightness(const Picture& picture, const PictureRect& rect)
{
  double sum = 0.0;
  for (uint32_t y = rect.mY; y < rect.mY + rect.mHeight; ++y)
    for (uint32_t x = rect.mX; x < rect.mX + rect.mWidth; ++x)
    {
      const uint8_t* pixel = &picture.mRgba[(size_t(y) * picture.mWidth + x) * 4];
      sum += (pixel[0] + pixel[1] + pixel[2]) / 3.0;
    }
  return sum / (double(rect.mWidth) * rect.mHeight);
}

// Pixels of the region where text is drawn: near white on the dark glass.
size_t TextPixels(const Picture& picture, const PictureRect& rect)
{
  size_t text = 0;
  for (uint32_t y = rect.mY; y < rect.mY + rect.mHeight; ++y)
    for (uint32_t x = rect.mX; x < rect.mX + rect.mWidth; ++x)
    {
      const uint8_t* pixel = &picture.mRgba[(size_t(y) * picture.mWidth + x) * 4];
      text += pixel[0] > 150 && pixel[1] > 150 && pixel[2] > 150;
    }
  return text;
}

// The world around the window, GUI (290, 85) to (1572, 935) at half size.
const std::vector<PictureRect> kAroundWindow = {{0, 0, PlayFolderTest::kWidth, 42},
                                                {0, 467, PlayFolderTest::kWidth, PlayFolderTest::kHeight - 467},
                                                {0, 42, 145, 425},
                                                {786, 42, PlayFolderTest::kWidth - 786, 425}};

class InventoryProgramTest : public PlayFolderTest
{
protected:
  // The region's brightness once it has changed by less than a level over half a second: the glass
  // in front of it has finished sliding. The world behind the glass never stands still (the
  // player's own body breathes, creatures walk about), so the whole window is never still.
  double SettledBrightness(const PictureRect& rect)
  {
    double now = -1.0;
    EXPECT_TRUE(mClient->WaitFor(
      [&] {
        const double before = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        now = Brightness(CaptureWindow(mWindow), rect);
        return std::fabs(now - before) < 1.0;
      },
      kServerWait))
      << "the region settles";
    return now;
  }
};
} // namespace

TEST_F(InventoryProgramTest, TheInventoryKeyOpensTheWindowOnTheStartItemsAndClosesIt)
{
  ASSERT_TRUE(mPrepared);
  ASSERT_TRUE(StartClient()) << mClient->Errors() << mClient->Log();
  StillPicture();
  Click(kNewGame);
  StillPicture();
  Click(kStartGame);
  ASSERT_TRUE(mClient->WaitForLog("Avatar choice opened with 1 avatars", kServerWait)) << mClient->Log();
  StillPicture();
  Click(kSelectAvatar);
  ASSERT_TRUE(mClient->WaitForLog("In game with avatar 0", kServerWait)) << mClient->Log();

  // The world of a new game differs from run to run and shows through the glass, so the test waits
  // for the window's own marks (the rows' text, then the glass settled), and the picture is
  // compared loosely with the world around the window masked. The sky the glass darkens is
  // measured once the window has gone again: before the key the avatar window's glass may still be
  // sliding away.
  Key("i");
  EXPECT_TRUE(mClient->WaitFor([&] { return TextPixels(CaptureWindow(mWindow), kTreeRows) > 200; }, kServerWait))
    << "the start items are listed";
  SettledBrightness(kSky);
  const Picture open = CaptureWindow(mWindow);
  ExpectPictureMatches(Masked(open, kAroundWindow), "InventoryEquipment.png", 24, 0.5);
  EXPECT_GT(TextPixels(open, kTreeRows), 200u) << "the start items are listed";
  Key("i");
  const Picture openWindow = Masked(open, kAroundWindow);
  EXPECT_TRUE(mClient->WaitFor(
    [&] { return DifferentShare(Masked(CaptureWindow(mWindow), kAroundWindow), openWindow, 24) > 0.2; }, kServerWait))
    << "the window is gone";
  EXPECT_LT(Brightness(open, kSky), SettledBrightness(kSky) * 0.8) << "the glass darkened the sky, and is gone";
}
