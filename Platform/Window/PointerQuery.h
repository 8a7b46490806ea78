#pragma once
// Where the pointer is on the screen now, asked of the window system in a round trip: what the
// video layer remembers of the pointer follows only the motion it was told of, and another
// program can move the pointer without telling it. For NativeWindow only.

#include <SDL.h>

// The pointer in screen pixels; false when the window system cannot be asked directly (the
// caller then has only the video layer's own idea of it).
bool QueryPointerPosition(SDL_Window* window, int& x, int& y);
