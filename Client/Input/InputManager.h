#pragma once
// Turns keys and the mouse into named input actions. Key numbers are the Windows virtual-key
// numbers 0 to 255 (Platform/Window/VirtualKeys.h), the mouse buttons 1 (left), 2 (right),
// 4 (middle), 5 and 6, the wheel the pseudo-keys 136 (up) and 137 (down). The key-binding script
// binds keys to actions (AddBinding); code subscribes to actions (InputAction). While a text
// field listens for characters, character keys without Ctrl or Alt become text instead of
// actions. The manager also sums the mouse motion that steers the camera (raw mouse) and keeps
// the cursor in the 1920 x 1080 GUI space.
//
// Scripts see the one instance as "InputManager @ gInput". Main thread only.

#include "Client/Input/InputAction.h"
#include "Client/Input/KeySlot.h"
#include "Shared/Network/Callback.h"

#include <angelscript.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class SettingsFile;
class Window;

class InputManager
{
public:
  static constexpr int kKeyCount = 256;
  static constexpr int kWheelUpKey = 136;
  static constexpr int kWheelDownKey = 137;
  static constexpr int kControlKey = 17;
  static constexpr int kAltKey = 18;
  static constexpr float kDoubleClickTime = 0.5f; // seconds

  // Raw mouse report flags: the first one set is handled, no other.
  enum RawMouseFlag : uint32_t
  {
    eRawLeftDown = 0x1,
    eRawLeftUp = 0x2,
    eRawRightDown = 0x4,
    eRawRightUp = 0x8,
    eRawMiddleDown = 0x10,
    eRawMiddleUp = 0x20,
    eRawButton4Down = 0x40,
    eRawButton4Up = 0x80,
    eRawButton5Down = 0x100,
    eRawButton5Up = 0x200,
    eRawWheel = 0x400,
  };

  using ActionListener = Callback<void(const std::string& action, int state)>;
  using CharListener = Callback<void(int character)>;
  // The GUI's first look at every action; true when an element handled it.
  using GuiDispatch = Callback<bool(InputAction& action, int state)>;

  InputManager();
  ~InputManager();
  InputManager(const InputManager&) = delete;
  InputManager& operator=(const InputManager&) = delete;

  // Reads "Use Raw Mouse Input" and "Filter Scroll Wheel" and keeps the window and the client
  // size. 0.
  int Initialize(Window& window, int width, int height, const SettingsFile& settings);
  // Once a frame: keys held down send their hold state; all keys are let go while the window has
  // no focus. 0.
  int Update(float dt);

  // True when the key was consumed (a binding handled it).
  bool KeyDown(int key);
  bool KeyUp(int key);
  static bool IsCharacterKey(int key);
  // A typed character for the character listener on top; false when none listens.
  bool OnChar(int character);

  void OnRawMouse(int x, int y, uint32_t flags, int data);
  void OnWheel(int delta);
  // While the mouse steers the camera (GUI mode closed): adds the cursor's offset from the window
  // centre to the mouse delta (without raw mouse) and puts the cursor back on the centre.
  void RecenterCursor();

  InputAction& GetAction(const std::string& name);
  void PushCharListener(CharListener listener);
  void RemoveCharListener(CharListener listener);
  bool HasCharListener() const { return !mCharListeners.empty(); }

  // The key number of a key name, or -1 with a log line.
  int ParseVKCode(const std::string& name) const;
  // Script methods.
  void AddBinding(const std::string& actionName, const std::string& keys);
  void AddDoubleClickBinding(const std::string& actionName, const std::string& targetName);
  bool IsLocale(const std::string& name) const;

  // Registers the "InputManager" type, its methods and "InputManager @ gInput".
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  bool IsKeyDown(int key) const { return key >= 0 && key < kKeyCount && mKeyStates[static_cast<size_t>(key)] != 0; }
  bool IsFocused() const;
  bool UsesRawMouse() const { return mRawMouse; }
  float DoubleClickTime() const { return mDoubleClickTime; }

  // GUI units.
  float mCursorX = 0.0f;
  float mCursorY = 0.0f;
  // Motion summed since the last frame; the main loop clears it after each frame.
  int mMouseDeltaX = 0;
  int mMouseDeltaY = 0;
  // Told of every action a binding fired and something handled (the connection reports watched
  // actions to the server).
  ActionListener mActionListener;
  // Installed by the GUI, which also says whether GUI mode (a visible cursor) is open.
  GuiDispatch mGuiDispatch;
  bool mGuiModeOpen = true;

private:
  void PressAndRelease(int key);

  Window* mWindow = nullptr;
  float mDoubleClickTime = kDoubleClickTime;
  bool mRawMouse = false;
  bool mFilterScrollWheel = true;
  int mWheelAccumulator = 0;
  int mScreenWidth = 0;
  int mScreenHeight = 0;
  std::vector<CharListener> mCharListeners;
  std::unordered_map<std::string, int> mKeyNames;
  KeySlot::KeyStates mKeyStates{};
  std::array<KeySlot, kKeyCount> mKeySlots;
  std::unordered_map<std::string, std::unique_ptr<InputAction>> mActions;
};

// The one input manager; null before start-up creates it and after shutdown.
extern InputManager* gInput;
