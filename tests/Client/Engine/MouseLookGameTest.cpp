#include "Client/Engine/Window.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Platform/Window/NativeWindowInternals.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/SinglePlayerHarness.h"
#include "Support/StateWait.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace
{
// A single-player game on a display of the test's own, its view turned by the X server's pointer
// as another program (xdotool) moves it, with or without "Use Raw Mouse Input".
class MouseLookGameTest : public testing::TestWithParam<bool>
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(mGame.Display().Running()) << "no display of the test's own (Xvfb)";
    SettingsFile settings;
    settings.LoadSettings(mGame.Home().File("Vostrel.cfg"));
    settings.SetString("Use Raw Mouse Input", GetParam() ? "True" : "False");
    settings.SaveSettings(mGame.Home().File("Vostrel.cfg"));
    ASSERT_EQ(mGame.Initialize(), 0) << mGame.Home().Read("Vostrel.log");
    ASSERT_EQ(gInput->UsesRawMouse(), GetParam());
    mGame.StartNewGame();
    ASSERT_TRUE(mGame.RunUntilInGame()) << mGame.Home().Read("Vostrel.log");
    ASSERT_TRUE(Run([this] { return CorrectionsTaken() > 0; })) << "the server places the player; " << State();
    ASSERT_TRUE(Run([] { return Looking() && Settled(); }))
        << "the game steers the view with the mouse and the pointer rests on the window's centre; " << State();
  }

  // Frames as the main loop runs them (events, a frame, the frame's mouse motion cleared) until
  // done() or the state wait runs out.
  template <class Done>
  bool Run(Done done)
  {
    auto until = std::chrono::steady_clock::now() + kStateWait;
    MainLoop& loop = mGame.Loop();
    while (!done() && std::chrono::steady_clock::now() < until)
    {
      if (!loop.DispatchEvents() || loop.Frame() != 0)
        return false;
      gInput->mMouseDeltaX = 0;
      gInput->mMouseDeltaY = 0;
    }
    return done();
  }

  // The game steers the view with the mouse: its window has the focus and no window of its
  // interface holds the pointer.
  static bool Looking() { return !gInput->mGuiModeOpen && gWindow->mFocused; }

  // The server's position corrections the client took over (each is acknowledged).
  long CorrectionsTaken() const
  {
    const auto& sent = mGame.Sent();
    return std::count(sent.begin(), sent.end(), std::pair<int, int>(eJump, eCorrectionAck));
  }

  // What the client's mouse look stands on, for a failure's message.
  std::string State() const
  {
    int x = 0;
    int y = 0;
    gWindow->Native().CursorScreenPosition(x, y);
    return "interface mode " + std::to_string(gInput->mGuiModeOpen) + ", focus " + std::to_string(gWindow->mFocused) +
           ", pointer " + std::to_string(x) + "," + std::to_string(y) + " centre " + std::to_string(gWindow->mCentreX) +
           "," + std::to_string(gWindow->mCentreY) + ", warp pending " +
           std::to_string(gWindow->Native().GetInternals().mWarpPending) + ", corrections taken " +
           std::to_string(CorrectionsTaken()) + ", hold " + std::to_string(gLocalPlayer->Movement().mHoldTime) + " s";
  }

  // The pointer is back on the centre and the report of the warp that put it there was taken.
  static bool Settled()
  {
    int x = 0;
    int y = 0;
    gWindow->Native().CursorScreenPosition(x, y);
    return x == gWindow->mCentreX && y == gWindow->mCentreY && !gWindow->Native().GetInternals().mWarpPending;
  }

  // The yaw's change, in radians, when the command moves the pointer and the game has taken the
  // move; the pitch stays. The server's position corrections set the view as well (it places the
  // player with one, and sends one when a frame on a busy machine holds the player's reports back
  // too long): a turn that took one is measured again from where the correction left the view.
  float Turn(const std::string& command)
  {
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
      const long corrections = CorrectionsTaken();
      EXPECT_TRUE(Run([] { return Looking() && Settled(); })) << command << ": before it, " << State();
      const float yaw = gLocalPlayer->mYaw;
      const float pitch = gLocalPlayer->mPitch;
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
      const bool turned =
        Run([&] { return (gLocalPlayer->mYaw != yaw || CorrectionsTaken() != corrections) && Settled(); });
      // A few frames more: the warp back must not turn the view again.
      int frames = 0;
      Run([&frames] { return ++frames > 5; });
      if (CorrectionsTaken() != corrections)
        continue;
      EXPECT_TRUE(turned) << command << ": the view turned and the pointer is back on the centre; " << State();
      EXPECT_FLOAT_EQ(gLocalPlayer->mPitch, pitch) << command;
      return std::remainder(gLocalPlayer->mYaw - yaw, 2.0f * float(M_PI));
    }
    ADD_FAILURE() << command << ": a server correction came during each of three tries; " << State();
    return 0.0f;
  }

  static std::string MoveTo(int dx, int dy)
  {
    return "xdotool mousemove " + std::to_string(gWindow->mCentreX + dx) + " " + std::to_string(gWindow->mCentreY + dy);
  }

  SinglePlayerHarness mGame;
};

// Turns agree to a hundredth of their size (pixels of motion are whole; the yaw is a float).
void ExpectSameTurn(float turn, float expected, const std::string& what)
{
  EXPECT_NEAR(turn, expected, std::fabs(expected) * 0.01f) << what;
}
} // namespace

TEST_P(MouseLookGameTest, EqualSidewaysMovesTurnTheViewEquallyAndBack)
{
  const float start = gLocalPlayer->mYaw;
  const long corrections = CorrectionsTaken();
  const float first = Turn("xdotool mousemove_relative -- 150 0");
  ASSERT_GT(std::fabs(first), 0.1f) << "150 pixels sideways turn the view";
  float heading = first;
  for (int step = 2; step <= 3; ++step)
  {
    const float turn = Turn("xdotool mousemove_relative -- 150 0");
    ExpectSameTurn(turn, first, "step " + std::to_string(step));
    heading += turn;
  }
  for (int step = 1; step <= 3; ++step)
  {
    const float turn = Turn("xdotool mousemove_relative -- -150 0");
    ExpectSameTurn(turn, -first, "back " + std::to_string(step));
    heading += turn;
  }
  // Where no correction set the view, the client's own heading is back where it started.
  if (CorrectionsTaken() == corrections)
    heading = std::remainder(gLocalPlayer->mYaw - start, 2.0f * float(M_PI));
  EXPECT_NEAR(heading, 0.0f, std::fabs(first) * 0.01f) << "three moves and their returns come back to the same heading";
}

TEST_P(MouseLookGameTest, MovesToAWindowPositionTurnByItsDistanceFromTheCentre)
{
  const float right = Turn(MoveTo(100, 0));
  ASSERT_GT(std::fabs(right), 0.05f) << "100 pixels right of the centre turn the view";
  ExpectSameTurn(Turn(MoveTo(100, 0)), right, "the same place again");
  ExpectSameTurn(Turn(MoveTo(-100, 0)), -right, "as far left");
  ExpectSameTurn(Turn(MoveTo(200, 0)), 2.0f * right, "twice as far right");
}

INSTANTIATE_TEST_SUITE_P(RawAndCursor, MouseLookGameTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Raw" : "Cursor"; });
