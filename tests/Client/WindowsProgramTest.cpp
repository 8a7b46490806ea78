// The client's own windows as a player meets them in the folder "make play" prepares, driven by
// xdotool on the virtual display: "Options" on the main menu and its saved setting at the next
// start, "Help" with the readme, and in game the pause menu (F10, or Escape with nothing to close),
// its quit question, Cancel, and OK, which ends the client and its single-player server.
#include "Support/PlayFolderTest.h"

#include <cstdlib>
#include <chrono>
#include <string>

namespace WindowsProgramTests
{

namespace
{
using namespace std::chrono_literals;

constexpr int kWidth = PlayFolderTest::kWidth;
constexpr int kHeight = PlayFolderTest::kHeight;

constexpr Spot kOptions{760, 479};
constexpr Spot kHelp{760, 516};
constexpr Spot kLoginTab{352, 80};
constexpr Spot kDisplayFPS{765, 486};
constexpr Spot kSave{425, 808};
constexpr Spot kPauseQuit{845, 438};
constexpr Spot kDialogOk{840, 518};
constexpr Spot kDialogCancel{950, 518};

// The FPS line in the top right corner, in window pixels.
const PictureRect kFPSLine{860, 0, 100, 24};
// Everything but the pause menu (GUI (800, 280) to (1030, 560)): the world moves behind it.
const std::vector<PictureRect> kAllButPauseMenu = {
  {0, 0, kWidth, 140}, {0, 280, kWidth, kHeight - 280}, {0, 140, 400, 140}, {515, 140, kWidth - 515, 140}};
// The question's panel (GUI (660, 390) to (1210, 590)) alone.
const std::vector<PictureRect> kAllButQuestion = {
  {0, 0, kWidth, 195}, {0, 295, kWidth, kHeight - 295}, {0, 195, 330, 100}, {605, 195, kWidth - 605, 100}};

// Pixels of the region brighter than the glass behind text.
size_t BrightPixels(const Picture& picture, const PictureRect& rect)
{
  size_t bright = 0;
  for (uint32_t y = rect.mY; y < rect.mY + rect.mHeight && y < picture.mHeight; ++y)
    for (uint32_t x = rect.mX; x < rect.mX + rect.mWidth && x < picture.mWidth; ++x)
    {
      const uint8_t* pixel = &picture.mRgba[(size_t(y) * picture.mWidth + x) * 4];
      bright += pixel[0] > 160 && pixel[1] > 160 && pixel[2] > 160;
    }
  return bright;
}

class WindowsProgramTest : public PlayFolderTest
{
protected:
  // A panel the game draws over its world, which keeps moving behind it (the player's own body
  // breathes through the glass), so these pictures are never still: the panel shows once the
  // window outside the mask matches its reference; it has gone once a quarter of that part or
  // more differs from it. With VOSTREL_UPDATE_REFERENCES=1 the reference is taken once that part
  // differs from `before` in a quarter of its pixels.
  void ExpectPanel(const Picture& before, const std::string& reference, const std::vector<PictureRect>& mask,
                   bool shown, const std::string& step)
  {
    if (UpdatingReferences())
    {
      Picture changed = ChangedPicture(before, mask, step);
      if (shown)
        ExpectPictureMatches(changed, reference);
      return;
    }
    if (shown)
    {
      SCOPED_TRACE(step);
      ExpectShows(reference, kPanelTolerance, kPanelShare, mask);
      return;
    }
    Picture expected;
    ASSERT_TRUE(ReadPng(std::string(VOSTREL_TEST_SOURCE_DIR) + "/" + reference, expected)) << reference;
    PictureMatch match = WaitForMatch(mWindow, expected, kPanelTolerance, 0.25 * OpenShare(mask), mask, 60s, false);
    EXPECT_TRUE(match.mReached) << step << ": only " << match.mDifferentShare * 100 << "% of the pixels differ from "
                                << reference << "; the panel did not go";
  }

  // The share of the window's pixels the mask leaves open.
  static double OpenShare(const std::vector<PictureRect>& mask)
  {
    Picture blank;
    blank.mWidth = kWidth;
    blank.mHeight = kHeight;
    blank.mRgba.assign(size_t(kWidth) * kHeight * 4, 0);
    return 1.0 - DifferentShare(Masked(blank, mask), blank, 0);
  }

  // The masked window once the open part differs from `before` in a quarter of its pixels.
  Picture ChangedPicture(const Picture& before, const std::vector<PictureRect>& mask, const std::string& step)
  {
    const Picture masked = Masked(before, mask);
    PictureMatch change = WaitForMatch(mWindow, masked, 24, 0.25 * OpenShare(mask), mask, 60s, false);
    EXPECT_TRUE(change.mReached) << step << ": the window did not change";
    return change.mPicture;
  }

  std::string Settings() const { return ProgramProcess::ReadFile(mFolder.File("Vostrel.cfg")); }

  // The panels let a little of the moving world through their glass.
  static constexpr int kPanelTolerance = 32;
  static constexpr double kPanelShare = 0.002;
};
} // namespace

TEST_F(WindowsProgramTest, OptionsSaveForTheNextStartHelpShowsTheReadmeAndThePauseMenuQuits)
{
  ASSERT_TRUE(mPrepared);
  ASSERT_TRUE(StartClient()) << mClient->Errors() << mClient->Log();
  StillPicture();
  Click(kOptions);
  ExpectShows("WindowsOptions.png", 24, 0.002);
  EXPECT_EQ(BrightPixels(CaptureWindow(mWindow), kFPSLine), 0u) << "no FPS line by default";

  // "Display FPS" shows the line at once and, saved, at the next start.
  Click(kDisplayFPS);
  ASSERT_TRUE(mClient->WaitFor([&] { return BrightPixels(CaptureWindow(mWindow), kFPSLine) > 20; }, 60s));
  Click(kSave);
  ASSERT_TRUE(mClient->WaitFor([&] { return Settings().find("Display FPS=True") != std::string::npos; }, 60s))
    << Settings();
  EXPECT_NE(Settings().find("// Interface."), std::string::npos) << "the comments stay";
  mClient->Signal(SIGTERM);
  ASSERT_EQ(mClient->WaitForExit(), 0) << mClient->Errors();

  ASSERT_TRUE(StartClient()) << mClient->Errors() << mClient->Log();
  ASSERT_TRUE(mClient->WaitFor([&] { return BrightPixels(CaptureWindow(mWindow), kFPSLine) > 20; }, 60s));
  StillPicture({kFPSLine});
  Click(kHelp);
  ExpectShows("WindowsHelp.png", 24, 0.002, {kFPSLine});

  // Back to the main menu's tab, and into a new world as the README's way into a game goes.
  Click(kLoginTab);
  ASSERT_NO_FATAL_FAILURE(EnterNewWorld({kFPSLine}));

  // The pause menu, its question and Cancel, which hides the whole menu: the next Escape, with
  // nothing else open to close, shows the menu again as F10 does (not the question), so its "Quit"
  // and then OK end the client. Were the menu still up after Cancel, that key would hide it and
  // nothing would end.
  const Picture playing = CaptureWindow(mWindow);
  Key("F10");
  ExpectPanel(playing, "WindowsPauseMenu.png", kAllButPauseMenu, true, "F10");
  const Picture menu = CaptureWindow(mWindow);
  Click(kPauseQuit);
  ExpectPanel(menu, "WindowsQuitQuestion.png", kAllButQuestion, true, "Quit");
  const Picture question = CaptureWindow(mWindow);
  Click(kDialogCancel);
  ExpectPanel(question, "WindowsQuitQuestion.png", kAllButQuestion, false, "Cancel");
  ExpectPanel(question, "WindowsPauseMenu.png", kAllButPauseMenu, false, "Cancel");
  const Picture cancelled = CaptureWindow(mWindow);
  Key("Escape");
  ExpectPanel(cancelled, "WindowsPauseMenu.png", kAllButPauseMenu, true, "Escape");
  const Picture again = CaptureWindow(mWindow);
  Click(kPauseQuit);
  ExpectPanel(again, "WindowsQuitQuestion.png", kAllButQuestion, true, "Quit again");
  Click(kDialogOk);
  ASSERT_EQ(mClient->WaitForExit(kServerWait), 0) << mClient->Errors();
  EXPECT_NE(mClient->Log().find("Program end: "), std::string::npos) << mClient->Log();
  EXPECT_TRUE(mClient->WaitFor([&] { return ServerLog().find("Program end: ") != std::string::npos; }, kServerWait))
    << "the single-player server stops with the client";
}

} // namespace WindowsProgramTests
