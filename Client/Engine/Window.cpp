/*
 * Wraps the native window and turns its events into calls on the input manager. Create opens the
 * window, dresses it and reads its first position; a move event reads the position again. Mouse
 * events take one of two routes, raw reports or plain key and wheel calls, depending on what the
 * input manager asks for. Once mShuttingDown is set, buttons, wheel and raw movement are dropped.
 */
#include "Client/Engine/Window.h"

#include "Client/Input/InputManager.h"
#include "Client/Render/Graphics.h"
#include "Client/State/ClientState.h"
#include "Platform/Window/MessageBox.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Platform/Window/WindowEvent.h"
#include "Shared/Foundation/ErrorLog.h"

Window* gWindow = nullptr;

bool Window::Create(int& width, int& height, bool fullScreen, const std::string& name, bool borders)
{
  mFullScreen = fullScreen;
  mName = name;
  if (!mNative.Create(name, width, height, fullScreen, borders))
    return false;
  LoadPointerImage(kIconFile, CursorFile::eIcon, "icon", "the window keeps the desktop's icon");
  LoadPointerImage(kCursorFile, CursorFile::eCursor, "cursor", "the desktop's pointer is used");
  ReadRect();
  mFocused = mNative.HasFocus();
  return true;
}

void Window::LoadPointerImage(const char* file, CursorFile::Kind kind, const char* what, const char* fallback)
{
  std::string path;
  // This reason stands when the path does not resolve, because the && below then skips
  // LoadLargest.
  std::string reason = "it does not exist";
  CursorImage image;
  const bool loaded = FileSystem::ResolveInFolder(FileSystem::eStartupFolder, file, path) &&
                      CursorFile::LoadLargest(path, kind, image, reason);
  // Stays false when loading failed, so an unfilled image does not reach the native window.
  const bool set = loaded && (kind == CursorFile::eIcon
                                ? mNative.SetIcon(image.mRgba.data(), image.mWidth, image.mHeight)
                                : mNative.SetCursorImage(image.mRgba.data(), image.mWidth, image.mHeight,
                                                         image.mHotX, image.mHotY));
  if (loaded && !set)
    reason = "the window system refused it";
  if (!set)
    LOG_WARNING(std::string("Could not load the ") + what + " Data\\Startup\\" + file + ": " + reason + "; " +
                fallback);
}

void Window::ReadRect()
{
  NativeWindow::Rect rect = mNative.ScreenRect();
  mLeft = rect.mLeft;
  mTop = rect.mTop;
  // Doubling the left edge leaves a single division: left 100 and width 801 give (200 + 801) / 2 =
  // 500.
  mCentreX = (2 * rect.mLeft + rect.mWidth) / 2;
  mCentreY = (2 * rect.mTop + rect.mHeight) / 2;
}

void Window::MouseButton(int key, bool down)
{
  // A negative key is no button and would index before the start of the table below.
  if (key < 0 || gInput == nullptr)
    return;
  if (!gInput->UsesRawMouse())
  {
    if (down)
      gInput->KeyDown(key);
    else
      gInput->KeyUp(key);
    return;
  }
  // The raw report names the buttons by flag: down and up of left, right, middle, 4 and 5.
  static constexpr int kFlagIndex[] = {-1, 0, 1, -1, 2, 3, 4};
  // Keys 0 and 3, and those from 7 up, give -1 and are dropped. Each button owns two neighbouring
  // bits, down then up: key 4 has index 2, so down is 1 << 4 = 16 and up is 2 << 4 = 32.
  int index = key < 7 ? kFlagIndex[key] : -1;
  if (index >= 0)
    gInput->OnRawMouse(0, 0, (down ? 1u : 2u) << (2 * index), 0);
}

void Window::MessageHandler(const WindowEvent& event)
{
  switch (event.mType)
  {
  case WindowEvent::eMoved:
    ReadRect();
    break;
  case WindowEvent::eMouseMove:
    if (gInput == nullptr)
      break;
    // The cursor lives in the GUI's 1920 x 1080 space.
    if (gGraphics)
    {
      // With a scale of 1.5, a window x of 640 becomes 960. The position is kept up to date even
      // during shutdown; the raw deltas below are not.
      gInput->mCursorX = static_cast<float>(event.mX) * gGraphics->mGuiScaleX;
      gInput->mCursorY = static_cast<float>(event.mY) * gGraphics->mGuiScaleY;
    }
    if (gInput->UsesRawMouse() && !mShuttingDown)
      gInput->OnRawMouse(event.mDeltaX, event.mDeltaY, 0, 0);
    break;
  case WindowEvent::eMouseButtonDown:
  case WindowEvent::eMouseButtonUp:
    if (!mShuttingDown)
      MouseButton(event.mKey, event.mType == WindowEvent::eMouseButtonDown);
    break;
  case WindowEvent::eMouseWheel:
    if (gInput == nullptr || mShuttingDown)
      break;
    if (gInput->UsesRawMouse())
      gInput->OnRawMouse(0, 0, InputManager::eRawWheel, event.mWheel);
    else
      gInput->OnWheel(event.mWheel);
    break;
  default:
    break;
  }
}

void Window::OnUserMessage(int code, int value)
{
  if (mUserMessage.IsSet() == 0)
    mUserMessage(code, value);
}

std::string Window::ProgramErrorText()
{
  // The summary is joined straight to "See", so a line break between them has to come from the
  // summary itself.
  std::string logPath = ErrorLog::FileName();
  if (gAdditionalInformation.empty())
    return "Program error:\n" + ErrorLog::mErrorSummary + "See " + logPath + " for more details";
  return "Program error: " + gAdditionalInformation + "\n\nAdditional Info:\n" + ErrorLog::mErrorSummary + "See " +
         logPath + " for more details";
}

void Window::Destroy()
{
  // The pointer comes back before the error box opens, and the native window is hidden for the box
  // but destroyed after it.
  mNative.ShowCursor(true);
  if (mProgramError)
  {
    mNative.Hide();
    ShowMessageBox("Error", ProgramErrorText());
  }
  mNative.Destroy();
}
