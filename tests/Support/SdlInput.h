#pragma once
// Input for the client's window as the player gives it: SDL events pushed into the queue the main
// loop reads, addressed to the game's window.

#include "Client/Engine/Window.h"
#include "Platform/Window/NativeWindowInternals.h"

#include <SDL.h>
#include <gtest/gtest.h>

inline void PushWindowEvent(SDL_Event event)
{
  event.key.windowID = SDL_GetWindowID(gWindow->Native().GetInternals().mWindow);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

inline void PushKey(SDL_Keycode key, SDL_Scancode scancode, bool down)
{
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = scancode;
  PushWindowEvent(event);
}

// A press and release of the key.
inline void PushKeyPress(SDL_Keycode key, SDL_Scancode scancode)
{
  PushKey(key, scancode, true);
  PushKey(key, scancode, false);
}

// The mouse button going down or up.
inline void PushMouseButton(uint8_t button, bool down)
{
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = button;
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  PushWindowEvent(event);
}

// A press and release of the mouse button.
inline void PushClick(uint8_t button)
{
  PushMouseButton(button, true);
  PushMouseButton(button, false);
}
