/*
 * Opens real windows through SDL and checks their place, the translation of SDL events into the
 * game's own, the pointer, and what is reported when no window can be had. Most tests share a
 * fixture that opens a 640 x 480 window; they either push made-up SDL events or move the real
 * pointer, then poll the window until the result arrives. Events from the window's opening sit in
 * the same queue, so a test that expects an exact sequence has to empty it first. The last tests
 * switch environment variables for a failing start and for message boxes without a screen.
 */
#include "Platform/Window/MessageBox.h"
#include "Platform/Window/NativeWindow.h"
#include "Platform/Window/NativeWindowInternals.h"
#include "Support/LogCapture.h"
#include "Support/PrivateDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

namespace
{
// A 640 x 480 window, the only one on a virtual display of the test's own (where no other test's
// window takes its keyboard focus or the pointer).
class NativeWindowTest : public testing::Test
{
protected:
  void SetUp() override
  {
    const char* display = std::getenv("DISPLAY");
    // Without a display the test is skipped, not failed.
    if (!display || !*display)
      GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(mWindow.Create("Vostrel", mWidth, mHeight, false, true)) << mLog.Text();
  }

  // Expects an event to be waiting; if there is none, the test fails and goes on with a default
  // one.
  WindowEvent Poll()
  {
    WindowEvent event;
    EXPECT_TRUE(mWindow.PollEvent(event));
    return event;
  }

  // Drops what the window system reported about the window's opening.
  void Drain()
  {
    WindowEvent event;
    while (mWindow.PollEvent(event))
    {
    }
  }

  // The window number lies at the same place in SDL's key, text, wheel and button events, so
  // setting it through the key member serves them all. A quit event has no such field and is not
  // harmed by it.
  void Push(SDL_Event event)
  {
    event.key.windowID = SDL_GetWindowID(mWindow.GetInternals().mWindow);
    // SDL answers 1 when the event was queued, 0 when a filter dropped it and a negative number on
    // error.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  // Declared before the window, so it is destroyed after it and the window can still close on a
  // running display.
  PrivateDisplay mDisplay;
  LogCapture mLog;
  // Variables and not constants, because Create may write the size it chose back into them.
  int mWidth = 640;
  int mHeight = 480;
  NativeWindow mWindow;
};
} // namespace

TEST_F(NativeWindowTest, OpensCentredWithTheKeyboardFocus)
{
  int desktopWidth = 0;
  int desktopHeight = 0;
  ASSERT_TRUE(NativeWindow::DesktopSize(desktopWidth, desktopHeight));
  NativeWindow::Rect rect = mWindow.ScreenRect();
  // On a desktop 1280 wide, for example, the left edge is (1280 - 640) / 2 = 320.
  EXPECT_EQ(rect.mLeft, (desktopWidth - 640) / 2);
  EXPECT_EQ(rect.mTop, (desktopHeight - 480) / 2);
  EXPECT_EQ(rect.mWidth, 640);
  EXPECT_EQ(rect.mHeight, 480);
  EXPECT_TRUE(mWindow.HasFocus());
  EXPECT_STREQ(SDL_GetWindowTitle(mWindow.GetInternals().mWindow), "Vostrel");
  EXPECT_NE(SDL_GetWindowFlags(mWindow.GetInternals().mWindow) & SDL_WINDOW_OPENGL, 0u);
}

TEST_F(NativeWindowTest, ZeroWidthTakesTheDesktopSize)
{
  // Closes the fixture's window so that the new one is alone on the display.
  mWindow.Destroy();
  int width = 0;
  // A width of zero replaces both sizes, so this height must be overwritten too.
  int height = 123;
  NativeWindow window;
  ASSERT_TRUE(window.Create("Vostrel", width, height, false, false));
  int desktopWidth = 0;
  int desktopHeight = 0;
  ASSERT_TRUE(NativeWindow::DesktopSize(desktopWidth, desktopHeight));
  EXPECT_EQ(width, desktopWidth);
  EXPECT_EQ(height, desktopHeight);
  EXPECT_EQ(window.ScreenRect().mLeft, 0);
}

TEST_F(NativeWindowTest, EventsArriveInTheGamesTerms)
{
  Drain();
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_RCTRL;
  key.key.keysym.scancode = SDL_SCANCODE_RCTRL;
  key.key.repeat = 1;
  Push(key);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // The game's text has one byte a character: e acute fits as E9, the euro sign does not and turns
  // into a question mark.
  std::snprintf(text.text.text, sizeof(text.text.text), "%s", "\xC3\xA9\xE2\x82\xAC"); // e acute, euro sign
  Push(text);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  // Windows counts 120 for each wheel notch, so two notches towards the user must arrive as -240.
  wheel.wheel.y = -2;
  Push(wheel);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONUP;
  // Mouse buttons are reported by their Windows key numbers too; the second extra button is 6.
  button.button.button = SDL_BUTTON_X2;
  Push(button);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);

  WindowEvent event = Poll();
  EXPECT_EQ(event.mType, WindowEvent::eKeyDown);
  EXPECT_EQ(event.mKey, 17);
  EXPECT_TRUE(event.mRepeat);
  event = Poll();
  EXPECT_EQ(event.mType, WindowEvent::eText);
  EXPECT_EQ(event.mText, "\xE9?");
  event = Poll();
  EXPECT_EQ(event.mType, WindowEvent::eMouseWheel);
  EXPECT_EQ(event.mWheel, -240);
  event = Poll();
  EXPECT_EQ(event.mType, WindowEvent::eMouseButtonUp);
  EXPECT_EQ(event.mKey, 6);
  EXPECT_EQ(Poll().mType, WindowEvent::eQuit);
  // Five events were pushed and five came out: nothing was doubled or added.
  EXPECT_FALSE(mWindow.PollEvent(event));
}

TEST_F(NativeWindowTest, WarpingTheCursorReportsNoMotion)
{
  NativeWindow::Rect rect = mWindow.ScreenRect();
  // The second warp starts from the first one's target, so a motion reported by mistake would show
  // up as 200 in both directions.
  for (int target : {100, 300})
  {
    mWindow.WarpCursor(rect.mLeft + target, rect.mTop + target);
    WindowEvent event;
    bool moved = false;
    // The move comes back from the window system a little later, so the test polls for up to 200
    // rounds of at least 1 ms.
    for (int i = 0; i < 200 && !moved; ++i)
    {
      while (mWindow.PollEvent(event))
        if (event.mType == WindowEvent::eMouseMove && event.mX == target && event.mY == target)
          moved = true;
      SDL_Delay(1);
    }
    ASSERT_TRUE(moved);
    EXPECT_EQ(event.mDeltaX, 0);
    EXPECT_EQ(event.mDeltaY, 0);
  }
}

// Another program moving the pointer (as xdotool does, with a warp of its own or a device's move)
// tells the video layer nothing; the window still reads where the pointer is.
TEST(NativeWindowPointerTest, TheCursorPositionIsWhereAnyProgramPutThePointer)
{
  PrivateDisplay display;
  // Required, not skipped: the steps move the real pointer and rely on nobody else touching it.
  ASSERT_TRUE(display.Running()) << "no display of the test's own (Xvfb)";
  NativeWindow window;
  int width = 640;
  int height = 480;
  ASSERT_TRUE(window.Create("Vostrel", width, height, false, true));
  const NativeWindow::Rect rect = window.ScreenRect();
  struct Step
  {
    std::string mCommand; // what moves the pointer
    int mX;               // where it is then, screen pixels
    int mY;
  };
  const int left = rect.mLeft;
  const int top = rect.mTop;
  // Each relative step counts from where the one before left the pointer: 300 - 40 = 260 and 200 +
  // 25 = 225 from the window's corner, later 5 + 30 = 35.
  const Step steps[] = {
    {"xdotool mousemove " + std::to_string(left + 100) + " " + std::to_string(top + 50), left + 100, top + 50},
    {"xdotool mousemove " + std::to_string(left + 300) + " " + std::to_string(top + 200), left + 300, top + 200},
    {"xdotool mousemove_relative -- -40 25", left + 260, top + 225},
    {"", left + 320, top + 240}, // the window's own warp
    {"xdotool mousemove 5 7", 5, 7}, // off the window
    {"xdotool mousemove_relative -- 30 0", 35, 7},
  };
  for (const Step& step : steps)
  {
    if (step.mCommand.empty())
      window.WarpCursor(step.mX, step.mY);
    else
      ASSERT_EQ(std::system(step.mCommand.c_str()), 0) << step.mCommand;
    // The pointer moved when the program that moved it ended; the events about it are taken too.
    WindowEvent event;
    while (window.PollEvent(event))
    {
    }
    // No step ends at -1, so a call that writes nothing is noticed.
    int x = -1;
    int y = -1;
    window.CursorScreenPosition(x, y);
    EXPECT_EQ(x, step.mX) << step.mCommand;
    EXPECT_EQ(y, step.mY) << step.mCommand;
  }
}

TEST(NativeWindowFailureTest, NoWindowSystemFailsWithALogLine)
{
  LogCapture log;
  ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  int width = 640;
  int height = 480;
  NativeWindow window;
  EXPECT_FALSE(window.Create("Vostrel", width, height, false, true));
  ::unsetenv("SDL_VIDEODRIVER");
  // A failed Create leaves the object in the state of a window that was never opened.
  EXPECT_FALSE(window.IsCreated());
  EXPECT_TRUE(log.Contains("Error: Could not start the window system: ")) << log.Text();
}

TEST(MessageBoxTest, HeadlessBoxesGoToStandardErrorAndTheLogWithoutWaiting)
{
  LogCapture log;
  ::setenv("VOSTREL_HEADLESS", "1", 1);
  EXPECT_TRUE(IsHeadless());
  testing::internal::CaptureStderr();
  ShowMessageBox("Error", "Program error:\nSee Vostrel.log for more details");
  std::string errors = testing::internal::GetCapturedStderr();
  ::unsetenv("VOSTREL_HEADLESS");
  // Title, colon, text and a final line break go to standard error; the log check below looks for
  // the text alone.
  EXPECT_EQ(errors, "Error: Program error:\nSee Vostrel.log for more details\n");
  EXPECT_TRUE(log.Contains("Program error:\nSee Vostrel.log for more details")) << log.Text();
}
