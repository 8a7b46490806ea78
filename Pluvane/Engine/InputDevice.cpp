/*
 * Collects key states and mouse motion from events between frames; ReadMouse then moves the summed
 * motion out, so that each movement is reported once.
 */
#include "Pluvane/Engine/InputDevice.h"

#include "Platform/Window/WindowEvent.h"

namespace Pluvane
{
void InputDevice::OnEvent(const WindowEvent& event)
{
  switch (event.mType)
  {
  case WindowEvent::eKeyDown:
  case WindowEvent::eKeyUp:
    // Keys without a number arrive as -1 and must not index the table.
    if (event.mKey >= 0 && event.mKey < 256)
      mKeys[size_t(event.mKey)] = event.mType == WindowEvent::eKeyDown ? 0x80 : 0;
    break;
  case WindowEvent::eMouseMove:
    mGatheredX += event.mDeltaX;
    mGatheredY += event.mDeltaY;
    break;
  default:
    break;
  }
}

void InputDevice::ReadMouse()
{
  mMouseX = mGatheredX;
  mMouseY = mGatheredY;
  mGatheredX = 0;
  mGatheredY = 0;
}
} // namespace Pluvane
