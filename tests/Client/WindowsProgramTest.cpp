// The client's own windows as a player meets them in the folder "make play" prepares, driven by
// xdotool on the virtual display: "Options" on the main menu and its saved setting at the next
// start, "Help" with the readme, and in game the pause menu (F10), its quit question, Cancel, and
// OK, which ends the client and its single-player server.
#include "Support/PlayFolderTest.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace
{
using namespace std::chrono_literals;

constexpr int kWidth = PlayFolderTest::kWidth;
constexpr int kHeight = PlayFolderTest::kHeight;

constexpr Spot kNewGame{760, 368};
constexpr Spot kOptions{760, 479};
constexpr Spot kHelp{760, 516};
constexpr Spot kLoginTab{352, 80};
constexpr Spot kStartGame{760, 479};
constexpr Spot kSelectAvatar{935, 798};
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
  // In game the pointer first comes to rest over the button (its hover shows), then clicks.
  // The window once the part the mask leaves open differs from `before` in a quarter of its
  // pixels or more: a menu drawn over the world, or taken away again. The world behind the game's
  // menus keeps moving (the player's own body breathes through the glass), so these pictures are
  // never still.
  Picture ChangedPicture(const Picture& before, const std::vector<PictureRect>& mask)
  {
    const Picture masked = Masked(before, mask);
    Picture blank = before;
    std::fill(blank.mRgba.begin(), blank.mRgba.end(), uint8_t(0));
    const double open = 1.0 - DifferentShare(Masked(blank, mask), blank, 0);
    Picture now;
    EXPECT_TRUE(mClient->WaitFor(
      [&] {
        now = Masked(CaptureWindow(mWindow), mask);
        return DifferentShare(now, masked, 24) > 0.25 * open;
      },
      60s))
      << "the menu did not change";
    return CaptureWindow(mWindow);
  }

  std::string Settings() const { return ProgramProcess::ReadFile(mFolder.File("Vostrel.cfg")); }
};
} // namespace

TEST_F(WindowsProgramTest, OptionsSaveForTheNextStartHelpShowsTheReadmeAndThePauseMenuQuits)
{
  ASSERT_TRUE(mPrepared);
  ASSERT_TRUE(StartClient()) << mClient->Errors() << mClient->Log();
  StillPicture();
  Click(kOptions);
  ExpectPictureMatches(StillPicture(), "WindowsOptions.png", 24, 0.002);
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
  ExpectPictureMatches(StillPicture({kFPSLine}), "WindowsHelp.png", 24, 0.002);

  // Back to the main menu's tab, and into a new world as the README's way into a game goes.
  Click(kLoginTab);
  StillPicture({kFPSLine});
  Click(kNewGame);
  StillPicture({kFPSLine});
  Click(kStartGame);
  ASSERT_TRUE(mClient->WaitForLog("Avatar choice opened with 1 avatars", kServerWait)) << mClient->Log();
  StillPicture({kFPSLine});
  Click(kSelectAvatar);
  ASSERT_TRUE(mClient->WaitForLog("In game with avatar 0", kServerWait)) << mClient->Log();

  // The pause menu, its question and Cancel, which hides the whole menu: the next F10 shows the
  // menu again (not the question), so its "Quit" and then OK end the client. Were the menu still up
  // after Cancel, that F10 would hide it and nothing would end.
  const Picture playing = CaptureWindow(mWindow);
  Key("F10");
  const Picture menu = ChangedPicture(playing, kAllButPauseMenu);
  Click(kPauseQuit);
  const Picture question = ChangedPicture(menu, kAllButQuestion);
  Click(kDialogCancel);
  const Picture cancelled = ChangedPicture(question, kAllButQuestion);
  Key("F10");
  const Picture again = ChangedPicture(cancelled, kAllButPauseMenu);
  Click(kPauseQuit);
  ChangedPicture(again, kAllButQuestion);
  Click(kDialogOk);
  ASSERT_EQ(mClient->WaitForExit(kServerWait), 0) << mClient->Errors();
  EXPECT_NE(mClient->Log().find("Program end: "), std::string::npos) << mClient->Log();
  EXPECT_TRUE(mClient->WaitFor([&] { return ServerLog().find("Program end: ") != std::string::npos; }, kServerWait))
    << "the single-player server stops with the client";
}
