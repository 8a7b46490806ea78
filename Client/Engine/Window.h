#pragma once
// The client's one window: it opens the desktop window (title and class "Vostrel"), keeps its
// place on the screen for re-centring the cursor, feeds mouse events into the input manager,
// hands the single-player server's messages to a callback, and, when the main loop ended in a
// failure, shows the program-error box as it closes. Main thread only.

#include "Platform/Window/CursorFile.h"
#include "Platform/Window/NativeWindow.h"
#include "Shared/Network/Callback.h"

#include <string>

struct WindowEvent;

class Window
{
public:
  // (context, code, value): a message of the single-player server.
  using UserMessage = Callback<void(int code, int value)>;

  // The window's icon and the pointer's image, in the start-up content ("Data\Startup\" + the
  // name). Either missing or damaged leaves the desktop's own, with a warning.
  static constexpr const char* kIconFile = "Textures\\Vostrel.ico";
  static constexpr const char* kCursorFile = "Textures\\Cursor.cur";

  // Opens the window (a width of 0 takes the desktop size, which the caller then sees) with the
  // game's icon and pointer; a title bar and border only when windowed with borders ("Window
  // Borders"). False, with a log line, when no window could be made.
  bool Create(int& width, int& height, bool fullScreen, const std::string& name, bool borders);
  // The mouse events and window moves that the main loop does not handle itself.
  void MessageHandler(const WindowEvent& event);
  // A message of the single-player server: goes to the user-message callback when one is set.
  void OnUserMessage(int code, int value);
  // Shows the cursor, shows the program-error box when the program-error flag is set, closes the
  // window.
  void Destroy();

  // The text of the program-error box.
  static std::string ProgramErrorText();

  NativeWindow& Native() { return mNative; }

  // Screen pixels: the middle and the top-left corner of the window.
  int mCentreX = 0;
  int mCentreY = 0;
  int mLeft = 0;
  int mTop = 0;
  bool mFullScreen = false;
  bool mProgramError = false; // the main loop ended in a failure
  bool mFocused = false;      // set every frame
  bool mShuttingDown = false; // mouse reports are ignored from then on
  UserMessage mUserMessage;
  std::string mName;

private:
  // Sets the icon or the pointer from the file, or logs why not.
  void LoadPointerImage(const char* file, CursorFile::Kind kind, const char* what, const char* fallback);
  void ReadRect();
  void MouseButton(int key, bool down);

  NativeWindow mNative;
};

// The one window; null before start-up creates it and after shutdown.
extern Window* gWindow;
