#pragma once
// The erosion tool's keyboard and mouse: the state of the 256 virtual keys (bit 7 set while a key
// is down) and the mouse movement since the last read, gathered from the window's events. A read
// while the window is in the background returns nothing new and never fails, so the tool keeps
// running behind other windows. Main thread.

#include <array>
#include <cstddef>
#include <cstdint>

struct WindowEvent;

namespace Pluvane
{
class InputDevice
{
public:
  static constexpr int kEscape = 27;

  // Takes a key or mouse event; other events are ignored.
  void OnEvent(const WindowEvent& event);
  // Hands the gathered movement over as the last movement and starts gathering anew.
  void ReadMouse();

  bool IsKeyDown(int key) const { return key >= 0 && key < 256 && (mKeys[size_t(key)] & 0x80) != 0; }
  int MouseX() const { return mMouseX; }
  int MouseY() const { return mMouseY; }
  // Forgets every held key (the window lost the focus and will not see their release).
  void ReleaseKeys() { mKeys.fill(0); }

private:
  std::array<uint8_t, 256> mKeys{};
  int mGatheredX = 0;
  int mGatheredY = 0;
  int mMouseX = 0;
  int mMouseY = 0;
};
} // namespace Pluvane
