#pragma once
// For Platform/ sources only (the graphics layer): what a NativeWindow holds of the window
// system. No header outside Platform/ may include this one.

#include "Platform/Window/NativeWindow.h"

#include <SDL.h>

struct NativeWindow::Internals
{
  SDL_Window* mWindow = nullptr;
  SDL_Cursor* mCursor = nullptr; // the game's own pointer image; null: the system's
  bool mVideoStarted = false;
  bool mFullScreen = false;
  // The target of the last warp until its report arrives.
  bool mWarpPending = false;
  int mWarpX = 0; // client pixels
  int mWarpY = 0;
};
