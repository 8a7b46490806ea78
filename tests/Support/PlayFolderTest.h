// A fixture for tests that meet the game as a player does: the folder "make play" prepares (the
// shipped settings at half size on a port of the test's own), the game client started there on the
// virtual display, and the player's clicks and keys through xdotool at the places the front end
// lays its widgets (in GUI units: the window shows the GUI's 1920 x 1080 at half size).
#pragma once

#include "Shared/Foundation/SettingsFile.h"
#include "Support/ClientProcess.h"
#include "Support/PictureCompare.h"
#include "Support/PrivateDisplay.h"
#include "Support/TempFolder.h"
#include "Support/UdpLoopback.h"
#include "Support/WindowCapture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Where a click lands, in GUI units.
struct Spot
{
  int mX;
  int mY;
};

class PlayFolderTest : public testing::Test
{
public:
  static constexpr int kWidth = 960;
  static constexpr int kHeight = 540;
  static constexpr std::chrono::seconds kServerWait{300};
  // The main menu's "New game", the form's "Start game" and the avatar window's "Select".
  static constexpr Spot kNewGame{760, 368};
  static constexpr Spot kStartGame{760, 479};
  static constexpr Spot kSelectAvatar{935, 798};

protected:
  PlayFolderTest()
  {
    SettingsFile settings;
    settings.LoadSettings(std::string(VOSTREL_SOURCE_DIR) + "/data/Vostrel.cfg");
    settings.SetInt("Screen Width", kWidth);
    settings.SetInt("Screen Height", kHeight);
    settings.SetInt("Single Player Port", FreeUdpPort());
    settings.SetBool("Full Quality On Software Renderer", true);
    settings.SaveSettings(mFolder.File("Vostrel.cfg"));
    std::string prepare = std::string(VOSTREL_SOURCE_DIR) + "/scripts/prepare-play '" + mFolder.Path().string() +
                          "' '" + VOSTREL_BINARY_DIR + "' >/dev/null";
    mPrepared = std::system(prepare.c_str()) == 0;
  }

  // Starts the client (the built one, or the program at that path) on the test's own display; its
  // window is mapped.
  bool StartClient(const std::string& program = "Vostrel")
  {
    if (!mDisplay.Running())
      return false;
    mClient = std::make_unique<ClientProcess>(mFolder.Path(), std::vector<std::string>{}, program);
    mWindow = mClient->WaitForWindow(std::chrono::seconds(90));
    return mWindow != 0;
  }

  void Xdotool(const std::string& action)
  {
    std::string command = "xdotool " + action + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  void Click(Spot spot)
  {
    std::string id = std::to_string(mWindow);
    Xdotool("mousemove --window " + id + " " + std::to_string(spot.mX / 2) + " " + std::to_string(spot.mY / 2) +
            " windowfocus --sync " + id + " click 1");
  }
  void Key(const std::string& key)
  {
    std::string id = std::to_string(mWindow);
    Xdotool("windowfocus --sync " + id + " key " + key);
  }

  Picture StillPicture(const std::vector<PictureRect>& mask = {})
  {
    return WaitForStillPicture(mWindow, std::chrono::seconds(60), mask);
  }

  // The window, the mask painted over, once it matches the reference as ExpectPictureMatches asks
  // (which fails the test with the last picture when the wait runs out). On a busy machine the
  // game draws what a click or key changed some frames later, and a window standing still for a
  // moment may not show it yet: the wait is for the picture itself. With
  // VOSTREL_UPDATE_REFERENCES=1 the still picture becomes the reference.
  Picture ExpectShows(const std::string& reference, int channelTolerance, double share,
                      const std::vector<PictureRect>& mask = {})
  {
    if (UpdatingReferences())
    {
      Picture still = StillPicture(mask);
      ExpectPictureMatches(still, reference, channelTolerance, share);
      return still;
    }
    Picture expected;
    ReadPng(std::filesystem::path(VOSTREL_TEST_SOURCE_DIR) / reference, expected);
    PictureMatch match = WaitForMatch(mWindow, expected, channelTolerance, share, mask, std::chrono::seconds(60));
    ExpectPictureMatches(match.mPicture, reference, channelTolerance, share);
    return match.mPicture;
  }
  // From the main menu into a new world, as the README's way into a game goes: "New game", "Start
  // game", and once the avatar window shows (as in PlayAvatarWindow.png, the mask painted over both),
  // its "Select". The world moves behind that window and never stands still, so the wait is for the
  // window itself. Call through ASSERT_NO_FATAL_FAILURE.
  void EnterNewWorld(const std::vector<PictureRect>& mask = {})
  {
    StillPicture(mask);
    Click(kNewGame);
    StillPicture(mask);
    Click(kStartGame);
    ASSERT_TRUE(mClient->WaitForLog("Avatar choice opened with 1 avatars", kServerWait)) << mClient->Log();
    Picture avatarWindow;
    ASSERT_TRUE(ReadPng(std::filesystem::path(VOSTREL_TEST_SOURCE_DIR) / "PlayAvatarWindow.png", avatarWindow));
    const PictureMatch shown =
      WaitForMatch(mWindow, Masked(avatarWindow, mask), 24, 0.002, mask, std::chrono::seconds(60));
    ASSERT_TRUE(shown.mReached) << "the avatar window did not show: " << shown.mDifferentShare * 100
                                << "% of the pixels differ from PlayAvatarWindow.png";
    Click(kSelectAvatar);
    ASSERT_TRUE(mClient->WaitForLog("In game with avatar 0", kServerWait)) << mClient->Log();
  }
  std::string ServerLog() const { return ProgramProcess::ReadFile(mFolder.File("Server.log")); }

  // The player's keys, clicks and the captures meet this client's window alone.
  PrivateDisplay mDisplay;
  TempFolder mFolder;
  bool mPrepared = false;
  std::unique_ptr<ClientProcess> mClient;
  unsigned long mWindow = 0;
};
