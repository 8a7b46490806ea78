#pragma once
// The program's one desktop window and its event queue, over the platform's window system.
// The window is made for OpenGL drawing (the graphics layer creates its context on it through
// NativeWindowInternals.h, a header for Platform/ sources only). It takes the keyboard focus when
// it opens: on a display without a window manager (a virtual one) nothing else would give it.
// The process's stop signals (SIGINT, SIGTERM) arrive as eQuit events while the window exists.
// Main thread only.

#include "Platform/Window/WindowEvent.h"

#include <cstdint>
#include <memory>
#include <string>

class NativeWindow
{
public:
  struct Rect
  {
    int mLeft = 0; // screen pixels
    int mTop = 0;
    int mWidth = 0;
    int mHeight = 0;
  };
  struct Internals;

  NativeWindow();
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  // Opens the window with name as its title and X11 class. A width of 0 makes width and height
  // the desktop's size (the caller sees the new values). Full screen switches the display to
  // width x height and puts the window at (0, 0) without borders; otherwise the window is
  // centred on the desktop ((desktop - size) / 2, which may be negative), with a title bar and
  // border only when borders is true. False, with a log line, when no window could be made.
  bool Create(const std::string& name, int& width, int& height, bool fullScreen, bool borders);
  // Restores the display mode, closes the window and the video layer. Safe to call twice.
  void Destroy();
  bool IsCreated() const;

  void Hide();
  // Whether the window has the keyboard focus, as of the last event poll.
  bool HasFocus() const;
  // The window's outer rectangle on the screen.
  Rect ScreenRect() const;

  // Cursor in screen pixels. After a warp the report of the jump itself carries no motion, so
  // re-centring never reads as the player moving the mouse. A warp to where the pointer already
  // is does nothing.
  void WarpCursor(int screenX, int screenY);
  // Where the pointer is now, asked of the window system (a round trip): the events taken so far
  // may not tell of every move, and another program may have moved it.
  void CursorScreenPosition(int& x, int& y) const;
  void ShowCursor(bool show);
  // The window's icon, and the pointer's image over it with the pixel that points (hotX, hotY),
  // from RGBA bytes with rows from the top, copied. False when the window system refuses the
  // image (the previous one stays).
  bool SetIcon(const uint8_t* rgba, int width, int height);
  bool SetCursorImage(const uint8_t* rgba, int width, int height, int hotX, int hotY);

  // Takes the next event of the queue; false when none waits. Events of other windows (message
  // boxes) and kinds the game does not use are skipped.
  bool PollEvent(WindowEvent& event);

  // The desktop's size in pixels; false when the video layer cannot tell.
  static bool DesktopSize(int& width, int& height);

  const Internals& GetInternals() const { return *mInternals; }

private:
  std::unique_ptr<Internals> mInternals;
};
