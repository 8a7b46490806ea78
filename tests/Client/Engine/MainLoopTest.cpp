/*
 * Runs the client's main loop inside the test process and checks what input, frames and start-up
 * lead to. The fixture starts the client before a test and shuts it down after. A test queues SDL
 * events, DispatchEvents hands them to the input manager, and subscribers record the resulting
 * action states in one list, in order of arrival. Frame matters to that list too, since a key that
 * is down reports again on each frame. The timing and error text tests call static functions and
 * start no client.
 */
#include "Client/Console/Console.h"
#include "Client/Engine/MainLoop.h"
#include "Client/Engine/Window.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/TextureManager.h"
#include "Client/Render/VertexBufferPool.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Client/Sound/SoundManager.h"
#include "Client/State/ClientState.h"
#include "Client/Threads/ThreadPool.h"
#include "Platform/Window/NativeWindowInternals.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Support/ClientHome.h"
#include "Support/PrivateDisplay.h"
#include "Support/StateWait.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

namespace
{
// The client's start-up, event pump and frames in this process, on the test's display, with the
// shipped key bindings.
class MainLoopTest : public testing::Test
{
protected:
  using Events = std::vector<std::pair<std::string, int>>;
  using Settings = std::vector<std::pair<std::string, std::string>>;

  // Raw mouse input is off because the mouse tests fill in absolute positions and leave the
  // relative motion at zero. Settings given by a derived fixture replace this default whole.
  explicit MainLoopTest(const Settings& settings = {{"Use Raw Mouse Input", "False"}})
      : mHome(settings)
  {
  }

  // The environment is set before Initialize so that start-up can read it. A failed assertion here
  // skips the test body, but GoogleTest still calls TearDown, so Shutdown must also cope with a
  // start-up that failed or never began.
  void SetUp() override
  {
    ASSERT_TRUE(mDisplay.Running()) << "no display of the test's own (Xvfb)";
    ::setenv("VOSTREL_HOME", mHome.Path().c_str(), 1);
    ::setenv("VOSTREL_HEADLESS", "1", 1);
    ASSERT_EQ(mLoop.Initialize(), 0) << mHome.Read("Vostrel.log");
  }
  void TearDown() override
  {
    mLoop.Shutdown();
    ::unsetenv("VOSTREL_HOME");
  }

  // The lambda captures nothing, so the list travels as the untyped first argument. TearDown runs
  // before the fixture's members are destroyed, so that pointer stays valid through Shutdown.
  void Subscribe(const std::string& action)
  {
    gInput->GetAction(action).Subscribe(InputAction::Subscriber(&mSeen, [](void* seen, InputAction& a, int state) {
      static_cast<Events*>(seen)->emplace_back(a.Name(), state);
      return true;
    }));
  }

  // SDL's key, text, button, motion and wheel events keep the window ID at the same offset, so
  // writing it through the key member serves them all. A result of 1 means queued; 0 would mean
  // that an event filter dropped it.
  void Push(SDL_Event event)
  {
    event.key.windowID = SDL_GetWindowID(gWindow->Native().GetInternals().mWindow);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  // The modifier field stays zero, so a chord such as Ctrl+V has to be built from separate key
  // presses.
  void PushKey(uint32_t type, SDL_Keycode key, SDL_Scancode scancode, bool repeat = false)
  {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    event.key.repeat = repeat ? 1 : 0;
    Push(event);
  }
  void PushText(const char* utf8)
  {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, utf8, sizeof(event.text.text));
    Push(event);
  }
  void PushButton(uint32_t type, uint8_t button, int x, int y)
  {
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    Push(event);
  }

  // The window keeps the keyboard focus: no other test's window takes it on this display.
  PrivateDisplay mDisplay;
  ClientHome mHome;
  // Declared after the display and the home, so it is destroyed before them.
  MainLoop mLoop;
  Events mSeen;
};
} // namespace

TEST_F(MainLoopTest, StartsWithItsManagersInPlaceAndTheScriptsBindings)
{
  EXPECT_NE(gWindow, nullptr);
  EXPECT_NE(gInput, nullptr);
  EXPECT_NE(gConsole, nullptr);
  ASSERT_NE(gThreadPool, nullptr);
  EXPECT_EQ(gThreadPool->GetWorkerCount(), 2);
  EXPECT_NE(gClientSettings, nullptr);
  EXPECT_EQ(gConsole->DefaultDisplayTime(), 20.0f);
  // Start-up can return 0 and still have logged an error, so the log is searched as well.
  std::string log = mHome.Read("Vostrel.log");
  EXPECT_NE(log.find("Vostrel Client version 0.68"), std::string::npos) << log;
  EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
}

TEST_F(MainLoopTest, TheInterfaceClicksThroughTheSoundManager)
{
  // The callback is called just below, so 0 does not mean unset here.
  ASSERT_EQ(gGUIManager->mPlaySound2D.IsSet(), 0);
  const unsigned before = gSound->NextOneShotSlot();
  gGUIManager->mPlaySound2D(std::string("Button Click2D"));
  // One-shot slots form a ring: after the last index the next is 0, hence the modulo.
  EXPECT_EQ(gSound->NextOneShotSlot(), (before + 1) % unsigned(gSound->OneShotSlots()))
    << "the click took a one-shot voice";
  // An unknown sound name must not use up a slot, so the index stays where the first click left
  // it.
  gGUIManager->mPlaySound2D(std::string("No Such Click"));
  EXPECT_EQ(gSound->NextOneShotSlot(), (before + 1) % unsigned(gSound->OneShotSlots()));
}

TEST_F(MainLoopTest, KeyEventsBecomeActionStatesFrameByFrame)
{
  Subscribe("Inventory");
  PushKey(SDL_KEYDOWN, SDLK_i, SDL_SCANCODE_I);
  ASSERT_TRUE(mLoop.DispatchEvents());
  EXPECT_EQ(mLoop.Frame(), 0);
  PushKey(SDL_KEYDOWN, SDLK_i, SDL_SCANCODE_I, true);
  ASSERT_TRUE(mLoop.DispatchEvents());
  EXPECT_EQ(mLoop.Frame(), 0);
  PushKey(SDL_KEYUP, SDLK_i, SDL_SCANCODE_I);
  ASSERT_TRUE(mLoop.DispatchEvents());
  // One entry per step: press 0, first frame held 2, keyboard repeat 1, second frame held 2,
  // release 3.
  EXPECT_EQ(mSeen, (Events{{"inventory", 0}, {"inventory", 2}, {"inventory", 1}, {"inventory", 2}, {"inventory", 3}}));
}

TEST_F(MainLoopTest, TypedTextReachesTheListenerAndKeysABindingTookTypeNothing)
{
  Subscribe("Paste Text");
  std::string typed;
  gInput->PushCharListener(InputManager::CharListener(&typed, [](void* t, int c) { *static_cast<std::string*>(t) += char(c); }));
  PushKey(SDL_KEYDOWN, SDLK_e, SDL_SCANCODE_E);
  PushText("\xC3\xA9"); // e acute
  PushKey(SDL_KEYUP, SDLK_e, SDL_SCANCODE_E);
  PushKey(SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  PushKey(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
  // Ctrl+V is bound: its key press types nothing, even when the keyboard sends text with it.
  PushKey(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
  PushKey(SDL_KEYDOWN, SDLK_v, SDL_SCANCODE_V);
  PushText("v");
  ASSERT_TRUE(mLoop.DispatchEvents());
  // The two UTF-8 bytes C3 A9 arrive as the single character E9. Backspace and Return come with no
  // text event, so their characters stem from the key presses.
  EXPECT_EQ(typed, "\xE9\b\r");
  // V is never released, so only the press is recorded.
  EXPECT_EQ(mSeen, (Events{{"paste text", 0}}));
}

TEST_F(MainLoopTest, MouseReportsMoveTheCursorInGuiUnitsAndPressButtons)
{
  Subscribe("Menu Click");
  Subscribe("Scroll Up");
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 320;
  motion.motion.y = 240;
  Push(motion);
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 320, 240);
  PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 320, 240);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  Push(wheel);
  ASSERT_TRUE(mLoop.DispatchEvents());
  EXPECT_FLOAT_EQ(gInput->mCursorX, 960.0f); // 640 pixels wide: 3 GUI units a pixel
  // The axes scale separately: 240 pixels down give 540, which is 2.25 units a pixel against 3
  // across.
  EXPECT_FLOAT_EQ(gInput->mCursorY, 540.0f);
  // A wheel step has no release event of its own, so it yields press and release together.
  EXPECT_EQ(mSeen, (Events{{"menu click", 0}, {"menu click", 3}, {"scroll up", 0}, {"scroll up", 3}}));
}

namespace
{
class WideMainLoopTest : public MainLoopTest
{
protected:
  WideMainLoopTest()
      : MainLoopTest({{"Use Raw Mouse Input", "False"}, {"Screen Width", "1280"}, {"Screen Height", "720"}})
  {
  }
};
} // namespace

// The window's middle, 640 by 360, lands on the same GUI point, 960 by 540, as 320 by 240 does in
// the smaller window.
TEST_F(WideMainLoopTest, TheCursorIsInTheGuiSpaceOfTheWindowSize)
{
  ASSERT_NE(gGraphics, nullptr);
  EXPECT_FLOAT_EQ(gGraphics->mGuiScaleX, 1.5f);
  EXPECT_FLOAT_EQ(gGraphics->mGuiScaleY, 1.5f);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 640;
  motion.motion.y = 360;
  Push(motion);
  ASSERT_TRUE(mLoop.DispatchEvents());
  EXPECT_FLOAT_EQ(gInput->mCursorX, 960.0f);
  EXPECT_FLOAT_EQ(gInput->mCursorY, 540.0f);
}

TEST_F(WideMainLoopTest, FramesDrawAndPresentWithoutDriverErrors)
{
  ASSERT_NE(gVertexBufferPool, nullptr);
  ASSERT_NE(gTextureManager, nullptr);
  ASSERT_NE(gSamplerStates, nullptr);
  ASSERT_NE(gInputLayoutCache, nullptr);
  for (int frame = 0; frame < 3; ++frame)
    ASSERT_EQ(mLoop.Frame(), 0);
  EXPECT_EQ(gDevice->ErrorCount(), 0u);
  std::string log = mHome.Read("Vostrel.log");
  EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
}

TEST_F(MainLoopTest, AQuitRequestEndsTheLoop)
{
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  // The request is queued before Run starts. A loop that missed it would hang here instead of
  // failing.
  EXPECT_EQ(mLoop.Run(), 0);
}

TEST_F(MainLoopTest, AKeyPressedOnTheDisplayReachesItsAction)
{
  // xdotool types into the focused window, so without focus the key would go elsewhere.
  ASSERT_TRUE(gWindow->Native().HasFocus());
  Subscribe("Inventory");
  ASSERT_EQ(std::system("xdotool key i"), 0);
  auto until = std::chrono::steady_clock::now() + kStateWait;
  // The key travels through the X server and may arrive after xdotool has exited, hence the
  // polling. No Frame runs here, so no held state comes between press and release.
  while (mSeen.size() < 2 && std::chrono::steady_clock::now() < until)
  {
    ASSERT_TRUE(mLoop.DispatchEvents());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(mSeen, (Events{{"inventory", 0}, {"inventory", 3}}));
}

TEST(MainLoopTimingTest, FramesSleepByFocusAndLoginState)
{
  struct Case
  {
    bool inGame;
    bool focused;
    int login;
    int frame;
    int lostFocus;
    int sleep;
  };
  // Outside a game the login time counts; in a game the frame time, or the lost-focus time when
  // unfocused. Negative results stop at -1: the last case offers -5, -2 and -3 and expects -1.
  const Case cases[] = {
    {false, true, 20, 5, 50, 20}, {true, true, 20, 5, 50, 5}, {true, false, 20, 5, 50, 50},
    {true, true, 20, 0, 50, 0},   {false, true, -1, -1, -1, -1}, {false, false, -5, -2, -3, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MainLoop::SleepTime(c.inGame, c.focused, c.login, c.frame, c.lostFocus), c.sleep)
        << c.inGame << c.focused << " " << c.login << " " << c.frame << " " << c.lostFocus;
}

TEST(MainLoopTimingTest, TheServerClockAdvancesByFrameTimeRoundedHalfUp)
{
  struct Case
  {
    float dt;
    int milliseconds;
  };
  // 0.0125 s is 12.5 ms and gives 13, where cutting off or rounding half to even would give 12.
  const Case cases[] = {{0.0125f, 13}, {0.0124f, 12}, {0.5f, 500}, {0.01f, 10}, {0.0f, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(MainLoop::ClockStep(c.dt), c.milliseconds) << c.dt;
}

TEST(MainLoopTextTest, ErrorBoxesPutTheReasonAboveTheSummary)
{
  // The summary brings its own line break, which is what puts the pointer to the log on a new
  // line.
  ErrorLog::mErrorSummary = "Could not open Vostrel.cfg\n";
  gAdditionalInformation.clear();
  EXPECT_EQ(MainLoop::StartupErrorText(),
            "Program initialization error:\nCould not open Vostrel.cfg\nSee Vostrel.log for more details");
  gAdditionalInformation = "Server sent invalid mods. Contact server owner for assistance";
  EXPECT_EQ(MainLoop::StartupErrorText(),
            "Program initialization error: Server sent invalid mods. Contact server owner for assistance\n\n"
            "Additional Info:\nCould not open Vostrel.cfg\nSee Vostrel.log for more details");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(Window::ProgramErrorText().rfind("Program error: Server sent invalid mods.", 0), 0u);
  EXPECT_NE(Window::ProgramErrorText().find("\n\nAdditional Info:\nCould not open Vostrel.cfg\nSee "), std::string::npos);
  // Both texts are global and would otherwise leak into later tests in this process.
  gAdditionalInformation.clear();
  ErrorLog::mErrorSummary.clear();
}
