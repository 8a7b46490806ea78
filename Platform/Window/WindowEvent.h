#pragma once
// One thing that happened to the program's window or process, as the window layer reports it:
// keys as virtual-key numbers (VirtualKeys.h), typed text as game bytes (TextEncoding.h), mouse
// positions in the window's client pixels.

#include <string>

struct WindowEvent
{
  enum Type
  {
    eNone,
    eQuit,            // the window was closed, or the process was asked to stop (SIGINT, SIGTERM)
    eKeyDown,         // mKey; mRepeat for the key repeat of a held key
    eKeyUp,           // mKey
    eText,            // mText: one or more typed characters
    eMouseMove,       // mX, mY the cursor; mDeltaX, mDeltaY the motion since the last report
    eMouseButtonDown, // mKey: 1 left, 2 right, 4 middle, 5 and 6 the extra buttons
    eMouseButtonUp,   // mKey as above
    eMouseWheel,      // mWheel: +120 a notch away from the user, -120 towards
    eMoved,           // the window moved on the screen
  };

  Type mType = eNone;
  int mKey = -1; // -1: a key the game has no number for
  bool mRepeat = false;
  std::string mText;
  int mX = 0;
  int mY = 0;
  int mDeltaX = 0;
  int mDeltaY = 0;
  int mWheel = 0;
};
