/*
 * Asks the X server itself for the pointer's position, and returns false under other window
 * systems.
 */
#include "Platform/Window/PointerQuery.h"

#include <SDL_syswm.h>

bool QueryPointerPosition(SDL_Window* window, int& x, int& y)
{
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads this version to learn which layout the caller was built with, so it
  // must be filled in first.
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return false;
  Display* display = info.info.x11.display;
  ::Window root = 0;
  ::Window child = 0;
  int rootX = 0;
  int rootY = 0;
  int windowX = 0;
  int windowY = 0;
  unsigned int buttons = 0;
  if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY,
                    &buttons) == False)
    return false;
  x = rootX;
  y = rootY;
  return true;
}
