// The inventory window as a player meets it in the folder "make play" prepares, driven by xdotool
// on the virtual display: in a new world the "I" key opens it on its equipment page with what a new
// player starts with, and closes it again; after Escape closed it, the key opens it again.
#include "Support/PlayFolderTest.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace InventoryProgramTests
{

namespace
{
using namespace std::chrono_literals;


// The window's tree rows, where the start items are listed (window pixels), and a stretch of the
// world that the window darkens while it is open.
const PictureRect kTreeRows{155, 70, 320, 50};
const PictureRect kSky{500, 150, 200, 60};
// The most the open glass's region shows over a world darker than its tint.
constexpr double kDarkGlass = 80.0;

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

using InventoryProgramTest = PlayFolderTest;
} // namespace

TEST_F(InventoryProgramTest, TheInventoryKeyOpensTheWindowOnTheStartItemsAndClosesIt)
{
  ASSERT_TRUE(mPrepared);
  ASSERT_TRUE(StartClient()) << mClient->Errors() << mClient->Log();
  ASSERT_NO_FATAL_FAILURE(EnterNewWorld());

  // The world of a new game differs from run to run and shows through the glass, so the picture is
  // compared loosely with the world around the window masked; the rows' text says that the window
  // is there. On a busy machine the game draws the window some frames after the key: the test
  // waits for what the frames show.
  Picture open;
  const auto openedByKey = [&] {
    Key("i");
    return mClient->WaitFor(
      [&] {
        open = CaptureWindow(mWindow);
        return TextPixels(open, kTreeRows) > 200;
      },
      60s);
  };
  Picture closed;
  const auto closedBy = [&](const std::string& key) {
    Key(key);
    return mClient->WaitFor(
      [&] {
        closed = CaptureWindow(mWindow);
        return DifferentShare(Masked(closed, kAroundWindow), Masked(open, kAroundWindow), 24) > 0.2;
      },
      60s);
  };
  ASSERT_TRUE(openedByKey()) << "the start items are listed";
  ExpectPictureMatches(Masked(open, kAroundWindow), "InventoryEquipment.png", 24, 0.5);
  ASSERT_TRUE(closedBy("i")) << "the window and the glass are gone";
  // Over a bright world the glass darkens it; over a dark one (the spawn differs from run to run)
  // it shows no brighter than its own dark tint.
  EXPECT_LT(Brightness(open, kSky), std::max(Brightness(closed, kSky) * 0.8, kDarkGlass))
    << "the glass covers the world behind it";

  // Closed by Escape instead, the window opens again on the next press of its key.
  ASSERT_TRUE(openedByKey());
  ASSERT_TRUE(closedBy("Escape")) << "Escape closes the glass";
  EXPECT_TRUE(openedByKey()) << "the key opens the window again after Escape closed it";
}

} // namespace InventoryProgramTests
