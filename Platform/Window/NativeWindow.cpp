/*
 * Opens and closes the SDL window and translates SDL's events into WindowEvents. Create starts the
 * video subsystem, makes the window and then waits for focus; the pointers and flags in Internals
 * tell Destroy how far that got and what to release. WarpCursor leaves its target there too, and
 * PollEvent compares motion reports with it to take out the jump.
 */
#include "Platform/Window/NativeWindow.h"

#include "Platform/Window/NativeWindowInternals.h"
#include "Platform/Window/PointerQuery.h"
#include "Platform/Window/TextEncoding.h"
#include "Platform/Window/VirtualKeys.h"
#include "Shared/Foundation/ErrorLog.h"

#include <chrono>
#include <cstdlib>

namespace
{
constexpr int kWheelNotch = 120;
// How long Create waits for the window system to hand over the keyboard focus.
constexpr auto kFocusWait = std::chrono::milliseconds(500);

// The values follow the Windows virtual-key codes, in which 3 is not a mouse button; -1 marks a
// button that has no code here.
int MouseButtonKey(uint8_t button)
{
  switch (button)
  {
  case SDL_BUTTON_LEFT:
    return 1;
  case SDL_BUTTON_RIGHT:
    return 2;
  case SDL_BUTTON_MIDDLE:
    return 4;
  case SDL_BUTTON_X1:
    return 5;
  case SDL_BUTTON_X2:
    return 6;
  default:
    return -1;
  }
}

// The desktop names the window's class after the program; the window system reads it when the
// video layer starts.
void NameTheProgram(const std::string& name)
{
  SDL_SetHint(SDL_HINT_APP_NAME, name.c_str());
  ::setenv("SDL_VIDEO_X11_WMCLASS", name.c_str(), 1);
}

// The context the graphics layer creates on this window.
void RequestOpenGlCore()
{
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}
} // namespace

NativeWindow::NativeWindow()
    : mInternals(std::make_unique<Internals>())
{
}

NativeWindow::~NativeWindow()
{
  Destroy();
}

// Asks about display 0 only, and leaves width and height untouched on failure.
bool NativeWindow::DesktopSize(int& width, int& height)
{
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
    return false;
  width = mode.w;
  height = mode.h;
  return true;
}

bool NativeWindow::Create(const std::string& name, int& width, int& height, bool fullScreen, bool borders)
{
  Internals& state = *mInternals;
  NameTheProgram(name);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
  {
    LOG_ERROR(std::string("Could not start the window system: ") + SDL_GetError());
    return false;
  }
  // Recorded before anything else can fail, so that Destroy gives the subsystem back even when no
  // window could be made.
  state.mVideoStarted = true;

  int desktopWidth = 0;
  int desktopHeight = 0;
  DesktopSize(desktopWidth, desktopHeight);
  // Only the width is tested: when it is 0 the height is replaced too, whatever it was.
  if (width == 0)
  {
    width = desktopWidth;
    height = desktopHeight;
  }
  // On a 1920 x 1080 desktop an 800 x 600 window opens at (560, 240).
  int x = fullScreen ? 0 : (desktopWidth - width) / 2;
  int y = fullScreen ? 0 : (desktopHeight - height) / 2;
  // Created hidden, so the display mode is dealt with before the window is first shown.
  uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (!borders || fullScreen)
    flags |= SDL_WINDOW_BORDERLESS;

  // SDL uses these attributes when it creates the window and its context, so they must be set
  // first.
  RequestOpenGlCore();
  state.mWindow = SDL_CreateWindow(name.c_str(), x, y, width, height, flags);
  if (state.mWindow == nullptr)
  {
    LOG_ERROR(std::string("Could not create the window: ") + SDL_GetError());
    return false;
  }
  if (fullScreen)
  {
    // The refresh rate of 0 leaves the rate to SDL. A refused switch is not fatal: it is logged
    // and Create goes on with the window it has.
    SDL_DisplayMode mode{SDL_PIXELFORMAT_RGB888, width, height, 0, nullptr};
    if (SDL_SetWindowDisplayMode(state.mWindow, &mode) != 0 ||
        SDL_SetWindowFullscreen(state.mWindow, SDL_WINDOW_FULLSCREEN) != 0)
      LOG_WARNING(std::string("Could not switch the display to full screen: ") + SDL_GetError());
    state.mFullScreen = true;
  }
  SDL_ShowWindow(state.mWindow);
  SDL_RaiseWindow(state.mWindow);
  SDL_SetWindowInputFocus(state.mWindow);
  // SDL sends SDL_TEXTINPUT, the source of eText events, only while text input is started.
  SDL_StartTextInput();

  auto until = std::chrono::steady_clock::now() + kFocusWait;
  // The focus SDL reports changes only as events are pumped, so the loop has to pump. The pumped
  // events stay queued for PollEvent. Running out of time is no error, and Create still returns
  // true.
  while (!HasFocus() && std::chrono::steady_clock::now() < until)
  {
    SDL_PumpEvents();
    SDL_Delay(1);
  }
  return true;
}

// Each part is tested and then cleared, so a second call, or one after a Create that failed
// half-way, does only what is left to do. The video subsystem goes last because the window and the
// cursor belong to it.
void NativeWindow::Destroy()
{
  Internals& state = *mInternals;
  if (state.mWindow != nullptr)
  {
    if (state.mFullScreen)
      SDL_SetWindowFullscreen(state.mWindow, 0);
    SDL_DestroyWindow(state.mWindow);
    state.mWindow = nullptr;
  }
  if (state.mCursor != nullptr)
  {
    SDL_FreeCursor(state.mCursor);
    state.mCursor = nullptr;
  }
  if (state.mVideoStarted)
  {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    state.mVideoStarted = false;
  }
}

bool NativeWindow::IsCreated() const
{
  return mInternals->mWindow != nullptr;
}

void NativeWindow::Hide()
{
  if (IsCreated())
    SDL_HideWindow(mInternals->mWindow);
}

bool NativeWindow::HasFocus() const
{
  return IsCreated() && SDL_GetKeyboardFocus() == mInternals->mWindow;
}

NativeWindow::Rect NativeWindow::ScreenRect() const
{
  Rect rect;
  if (IsCreated())
  {
    SDL_GetWindowPosition(mInternals->mWindow, &rect.mLeft, &rect.mTop);
    SDL_GetWindowSize(mInternals->mWindow, &rect.mWidth, &rect.mHeight);
  }
  return rect;
}

void NativeWindow::WarpCursor(int screenX, int screenY)
{
  Internals& state = *mInternals;
  int x = 0;
  int y = 0;
  // A warp to where the pointer is already sends no report that could be waited for.
  if (!IsCreated() || (QueryPointerPosition(state.mWindow, x, y) && x == screenX && y == screenY))
    return;
  Rect rect = ScreenRect();
  // Only one target is kept: a second warp before the first one's report arrives replaces it.
  state.mWarpPending = true;
  // Motion events carry window coordinates, so the target is converted: with the window at (560,
  // 240), a warp to screen (960, 540) waits for (400, 300).
  state.mWarpX = screenX - rect.mLeft;
  state.mWarpY = screenY - rect.mTop;
  SDL_WarpMouseGlobal(screenX, screenY);
}

void NativeWindow::CursorScreenPosition(int& x, int& y) const
{
  // The direct query fails without a window or outside X11; SDL's own idea of the position then
  // has to do.
  if (!QueryPointerPosition(mInternals->mWindow, x, y))
    SDL_GetGlobalMouseState(&x, &y);
}

namespace
{
// A surface over the caller's pixels (RGBA bytes, rows from the top), which it does not own.
SDL_Surface* RgbaSurface(const uint8_t* rgba, int width, int height)
{
  // The pitch of width * 4 means rows must be packed without padding. The caller's pixels must
  // outlive the surface.
  return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height, 32, width * 4,
                                            SDL_PIXELFORMAT_RGBA32);
}
} // namespace

bool NativeWindow::SetIcon(const uint8_t* rgba, int width, int height)
{
  SDL_Surface* surface = mInternals->mWindow ? RgbaSurface(rgba, width, height) : nullptr;
  if (surface == nullptr)
    return false;
  SDL_SetWindowIcon(mInternals->mWindow, surface);
  // SDL has made its own copy of the icon by now, so the surface can go at once.
  SDL_FreeSurface(surface);
  return true;
}

bool NativeWindow::SetCursorImage(const uint8_t* rgba, int width, int height, int hotX, int hotY)
{
  // A cursor depends on the video subsystem and not on the window, so this test differs from the
  // one in SetIcon.
  SDL_Surface* surface = mInternals->mVideoStarted ? RgbaSurface(rgba, width, height) : nullptr;
  if (surface == nullptr)
    return false;
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
  SDL_FreeSurface(surface);
  if (cursor == nullptr)
    return false;
  // The new cursor becomes active before the old one is freed, so the one in use is not pulled
  // away. The failures above return earlier and keep the old one.
  SDL_SetCursor(cursor);
  if (mInternals->mCursor != nullptr)
    SDL_FreeCursor(mInternals->mCursor);
  mInternals->mCursor = cursor;
  return true;
}

void NativeWindow::ShowCursor(bool show)
{
  if (mInternals->mVideoStarted)
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool NativeWindow::PollEvent(WindowEvent& event)
{
  Internals& state = *mInternals;
  SDL_Event sdl;
  // Skipped events go round the loop again, so false means an empty queue or no video subsystem,
  // not an ignored event.
  while (state.mVideoStarted && SDL_PollEvent(&sdl) != 0)
  {
    // Starts afresh for each event, so no field of an earlier or skipped one is left in it.
    event = WindowEvent();
    switch (sdl.type)
    {
    case SDL_QUIT:
      event.mType = WindowEvent::eQuit;
      return true;
    case SDL_WINDOWEVENT:
      if (sdl.window.windowID != SDL_GetWindowID(state.mWindow))
        continue;
      if (sdl.window.event == SDL_WINDOWEVENT_CLOSE)
        event.mType = WindowEvent::eQuit;
      else if (sdl.window.event == SDL_WINDOWEVENT_MOVED)
        event.mType = WindowEvent::eMoved;
      else
        continue;
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      event.mType = sdl.type == SDL_KEYDOWN ? WindowEvent::eKeyDown : WindowEvent::eKeyUp;
      event.mKey = VirtualKeys::FromSdl(sdl.key.keysym.sym, sdl.key.keysym.scancode);
      event.mRepeat = sdl.key.repeat != 0;
      return true;
    case SDL_TEXTINPUT:
      event.mType = WindowEvent::eText;
      event.mText = Utf8ToGameText(sdl.text.text);
      return true;
    case SDL_MOUSEMOTION:
      event.mType = WindowEvent::eMouseMove;
      event.mX = sdl.motion.x;
      event.mY = sdl.motion.y;
      // The first report that lands exactly on the target is taken for the jump: its position is
      // passed on without deltas and the waiting ends. Reports from elsewhere that arrive before
      // it keep their motion.
      if (state.mWarpPending && sdl.motion.x == state.mWarpX && sdl.motion.y == state.mWarpY)
        state.mWarpPending = false;
      else
      {
        event.mDeltaX = sdl.motion.xrel;
        event.mDeltaY = sdl.motion.yrel;
      }
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      event.mType = sdl.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::eMouseButtonDown : WindowEvent::eMouseButtonUp;
      event.mKey = MouseButtonKey(sdl.button.button);
      event.mX = sdl.button.x;
      event.mY = sdl.button.y;
      return true;
    case SDL_MOUSEWHEEL:
      event.mType = WindowEvent::eMouseWheel;
      // A flipped wheel reports the opposite sign, which is turned back here: y = -2 when flipped
      // gives -2 * 120 * -1 = 240.
      event.mWheel = sdl.wheel.y * kWheelNotch * (sdl.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1);
      return true;
    default:
      continue;
    }
  }
  return false;
}
