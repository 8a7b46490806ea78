// A fixture for tests that meet the game as a player does: the folder "make play" prepares (the
// shipped settings at half size on a port of the test's own), the game client started there on the
// virtual display, and the player's clicks and keys through xdotool at the places the front end
// lays its widgets (in GUI units: the window shows the GUI's 1920 x 1080 at half size).
#pragma once

#include "Shared/Foundation/SettingsFile.h"
#include "Support/ClientProcess.h"
#include "Support/PictureCompare.h"
#include "Support/TempFolder.h"
#include "Support/UdpLoopback.h"
#include "Support/WindowCapture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

protected:
  PlayFolderTest()
  {
    SettingsFile settings;
    settings.LoadSettings(std::string(VOSTREL_SOURCE_DIR) + "/data/Vostrel.cfg");
    settings.SetInt("Screen Width", kWidth);
    settings.SetInt("Screen Height", kHeight);
    settings.SetInt("Single Player Port", FreeUdpPort());
    settings.SaveSettings(mFolder.File("Vostrel.cfg"));
    std::string prepare = std::string(VOSTREL_SOURCE_DIR) + "/scripts/prepare-play '" + mFolder.Path().string() +
                          "' '" + VOSTREL_BINARY_DIR + "' >/dev/null";
    mPrepared = std::system(prepare.c_str()) == 0;
  }

  // Starts the client; its window is mapped.
  bool StartClient()
  {
    mClient = std::make_unique<ClientProcess>(mFolder.Path());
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
  // The window once the part the mask leaves open differs from `before` in a quarter of its
  // pixels or more: a window drawn over the world, or taken away again. In game the world behind
  // the windows keeps moving (the player's own body breathes through the glass), so these pictures
  // are never still.
  Picture ChangedPicture(const Picture& before, const std::vector<PictureRect>& mask)
  {
    const Picture masked = Masked(before, mask);
    Picture blank = before;
    std::fill(blank.mRgba.begin(), blank.mRgba.end(), uint8_t(0));
    const double open = 1.0 - DifferentShare(Masked(blank, mask), blank, 0);
    EXPECT_TRUE(mClient->WaitFor(
      [&] { return DifferentShare(Masked(CaptureWindow(mWindow), mask), masked, 24) > 0.25 * open; },
      std::chrono::seconds(60)))
      << "the window did not change";
    return CaptureWindow(mWindow);
  }
  std::string ServerLog() const { return ProgramProcess::ReadFile(mFolder.File("Server.log")); }

  TempFolder mFolder;
  bool mPrepared = false;
  std::unique_ptr<ClientProcess> mClient;
  unsigned long mWindow = 0;
};
