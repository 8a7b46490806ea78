/*
 * Turns key, mouse button and wheel events into press, repeat, hold and release states for the key
 * slots, whose bindings trigger named actions. KeyDown and KeyUp are the common path: mouse
 * buttons and wheel turns are fed through them as key numbers. mKeyStates says which keys count as
 * down, while each slot remembers which binding took the press. Update works from both once a
 * frame. Until Initialize supplies the window, IsFocused is false, so raw mouse reports and
 * recentring do nothing.
 */
#include "Client/Input/InputManager.h"

#include "Client/Engine/Window.h"
#include "Client/Input/VirtualKeyNames.h"
#include "Platform/Window/NativeWindow.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Foundation/UserLocale.h"

#include <algorithm>

InputManager* gInput = nullptr;

namespace
{
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;
constexpr int kMiddleButton = 4;
constexpr int kExtraButton1 = 5;
constexpr int kExtraButton2 = 6;
constexpr int kWheelNotch = 120;

bool SameListener(const InputManager::CharListener& a, const InputManager::CharListener& b)
{
  return a.mContext == b.mContext && a.mFunction == b.mFunction;
}
} // namespace

InputManager::InputManager()
    : mKeyNames(VirtualKeyNames::Build())
{
}

InputManager::~InputManager() = default;

int InputManager::Initialize(Window& window, int width, int height, const SettingsFile& settings)
{
  mWindow = &window;
  mRawMouse = settings.GetBool("Use Raw Mouse Input");
  mFilterScrollWheel = settings.GetBool("Filter Scroll Wheel");
  mScreenWidth = width;
  mScreenHeight = height;
  return 0;
}

bool InputManager::IsFocused() const
{
  return mWindow != nullptr && mWindow->mFocused;
}

int InputManager::Update(float dt)
{
  bool focused = IsFocused();
  for (size_t key = 0; key < kKeyCount; ++key)
  {
    if (mKeyStates[key] != 1)
      continue;
    if (focused)
    {
      mKeySlots[key].SendToActive(eInputHeld);
      continue;
    }
    // Without focus the real key-up may go to another window, so the release is made up here. It
    // must be sent before ClearActive, which forgets the binding that has to receive it.
    mKeySlots[key].SendToActive(eInputRelease);
    mKeySlots[key].ClearActive();
    mKeyStates[key] = 0;
  }
  for (auto& [name, action] : mActions)
    for (DoubleClickBinding& entry : action->DoubleClicks())
      entry.mTimer = std::min(entry.mTimer + dt, DoubleClickBinding::kTimerCap);
  return 0;
}

bool InputManager::IsCharacterKey(int key)
{
  // Backspace, Enter, Space, digits, letters, the numeric pad with its operators, and punctuation
  // keys. Tab (9), Escape (27) and the arrows (37 to 40) are not in the set, so their bindings
  // still work while a text field listens.
  return key == 8 || key == 13 || key == 32 || (key >= 48 && key <= 57) || (key >= 65 && key <= 90) ||
         (key >= 96 && key <= 111) || (key >= 186 && key <= 191) || (key >= 219 && key <= 223) || key == 226;
}

bool InputManager::KeyDown(int key)
{
  if (key < 0 || key >= kKeyCount)
    return false;
  // Returns before the key state is touched, so a key typed as text from rest stays at 0: Update
  // sends no hold for it and KeyUp finds no owner.
  if (!IsKeyDown(kControlKey) && !IsKeyDown(kAltKey) && HasCharListener() && IsCharacterKey(key))
    return false;
  size_t slot = static_cast<size_t>(key);
  if (mKeyStates[slot] == 0)
  {
    // Set before Dispatch so that a subscriber asking IsKeyDown sees the key as down. Further
    // downs without an up between them are repeats and go only to the binding that took the press.
    mKeyStates[slot] = 1;
    return mKeySlots[slot].Dispatch(eInputPress, mKeyStates);
  }
  return mKeySlots[slot].SendToActive(eInputRepeat);
}

bool InputManager::KeyUp(int key)
{
  if (key < 0 || key >= kKeyCount)
    return false;
  size_t slot = static_cast<size_t>(key);
  // The state is cleared even when no binding took the press; otherwise the next KeyDown would
  // count as a repeat and dispatch nothing.
  if (mKeyStates[slot] == 1)
    mKeyStates[slot] = 0;
  if (!mKeySlots[slot].HasActive())
    return false;
  mKeySlots[slot].SendToActive(eInputRelease);
  mKeySlots[slot].ClearActive();
  return true;
}

bool InputManager::OnChar(int character)
{
  if (mCharListeners.empty())
    return false;
  // A copy is called because the listener may remove itself while it runs, which would erase the
  // list element in use.
  CharListener top = mCharListeners.back();
  top(character);
  return true;
}

void InputManager::OnRawMouse(int x, int y, uint32_t flags, int data)
{
  if (!IsFocused())
    return;
  // An open GUI only stops the camera motion; buttons and wheel are still handled below.
  if (!mGuiModeOpen)
  {
    mMouseDeltaX += x;
    mMouseDeltaY += y;
  }
  struct FlagKey
  {
    uint32_t mFlag;
    int mKey;
    bool mDown;
  };
  // The window system maps swapped buttons before the game sees them.
  static constexpr FlagKey kButtons[] = {
    {eRawLeftDown, kLeftButton, true},       {eRawLeftUp, kLeftButton, false},
    {eRawRightDown, kRightButton, true},     {eRawRightUp, kRightButton, false},
    {eRawMiddleDown, kMiddleButton, true},   {eRawMiddleUp, kMiddleButton, false},
    {eRawButton4Down, kExtraButton1, true},  {eRawButton4Up, kExtraButton1, false},
    {eRawButton5Down, kExtraButton2, true},  {eRawButton5Up, kExtraButton2, false},
  };
  for (const FlagKey& button : kButtons)
  {
    if ((flags & button.mFlag) == 0)
      continue;
    if (button.mDown)
      KeyDown(button.mKey);
    else
      KeyUp(button.mKey);
    return;
  }
  // The low 16 bits of data are a signed wheel distance: 65416 (0xFF88) becomes -120, a turn down.
  if ((flags & eRawWheel) != 0)
    OnWheel(static_cast<int16_t>(data));
}

void InputManager::PressAndRelease(int key)
{
  // The wheel has no up event of its own. Releasing at once puts the state back to 0, so the next
  // notch is a new press and not a repeat, and Update finds nothing to hold.
  KeyDown(key);
  KeyUp(key);
}

void InputManager::OnWheel(int delta)
{
  // Unfiltered, a report gives one press whatever its size: 30 and 240 both press once.
  if (!mFilterScrollWheel)
  {
    if (delta > 0)
      PressAndRelease(kWheelUpKey);
    else if (delta < 0)
      PressAndRelease(kWheelDownKey);
    return;
  }
  // From rest two notches up are needed, one down: the thresholds are 239 and -119.
  mWheelAccumulator += delta;
  // A first notch up leaves 120 and does nothing; a second makes 240, presses once and leaves 120.
  // A third then presses again at once, while a notch down instead only brings the sum back to 0.
  // One report gives at most one press up: 360 from rest presses once and leaves 240.
  if (mWheelAccumulator > 2 * kWheelNotch - 1)
  {
    PressAndRelease(kWheelUpKey);
    mWheelAccumulator -= kWheelNotch;
  }
  if (mWheelAccumulator < -kWheelNotch + 1)
  {
    PressAndRelease(kWheelDownKey);
    mWheelAccumulator += kWheelNotch;
  }
}

void InputManager::RecenterCursor()
{
  // IsFocused is false for a null window, so this test also guards the uses of mWindow below.
  if (!IsFocused() || mGuiModeOpen)
    return;
  NativeWindow& native = mWindow->Native();
  const int centreX = mWindow->mCentreX;
  const int centreY = mWindow->mCentreY;
  // Asked of the window system each frame: the motion reports alone miss moves that leave the
  // window and moves another program makes, and a cursor left off the centre stops the look.
  int x = 0;
  int y = 0;
  native.CursorScreenPosition(x, y);
  if (x == centreX && y == centreY)
    return;
  // With raw mouse the motion reports carry the motion (the warp's own report carries none).
  if (!mRawMouse)
  {
    // A cursor at x 970 with the centre at 960 adds 10. The warp below then makes the next frame's
    // offset start from 0 again.
    mMouseDeltaX += x - centreX;
    mMouseDeltaY += y - centreY;
  }
  native.WarpCursor(centreX, centreY);
}

InputAction& InputManager::GetAction(const std::string& name)
{
  // Lower-casing makes "Jump" and "jump" the same action.
  std::string key = ToLower(name);
  auto found = mActions.find(key);
  if (found != mActions.end())
    return *found->second;
  auto action = std::make_unique<InputAction>(*this, key);
  // The action lives on the heap, so this reference survives both the move and any later rehash of
  // the map. Key bindings and double-click entries keep pointers to actions and rely on that.
  InputAction& created = *action;
  mActions.emplace(key, std::move(action));
  return created;
}

void InputManager::PushCharListener(CharListener listener)
{
  // Pushing a listener that is already listed moves it to the top instead of listing it twice.
  RemoveCharListener(listener);
  mCharListeners.push_back(listener);
}

void InputManager::RemoveCharListener(CharListener listener)
{
  auto same = [&listener](const CharListener& l) { return SameListener(l, listener); };
  mCharListeners.erase(std::remove_if(mCharListeners.begin(), mCharListeners.end(), same), mCharListeners.end());
}

int InputManager::ParseVKCode(const std::string& name) const
{
  if (name.size() == 1)
  {
    // For digits and letters the key number equals the upper-case ASCII code, so "a" and "A" both
    // give 65. Other single characters, such as "-", end in the error below and need their long
    // name ("vk_oem_minus").
    char c = name[0];
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
      return c;
    if (c >= 'a' && c <= 'z')
      return c - 'a' + 'A';
  }
  else
  {
    auto found = mKeyNames.find(ToLower(name));
    if (found != mKeyNames.end())
      return found->second;
  }
  LOG_ERROR("Could not identify keycode for binding: " + name);
  return -1;
}

void InputManager::AddBinding(const std::string& actionName, const std::string& keys)
{
  std::vector<int> codes;
  // For "vk_control+s" the first round takes "vk_control" (17) and moves start to 11, the second
  // takes "s" (83) and moves it to 13, past the size of 12. Empty pieces, as in "a++b", are
  // skipped.
  for (size_t start = 0; start <= keys.size();)
  {
    size_t plus = std::min(keys.find('+', start), keys.size());
    std::string piece = keys.substr(start, plus - start);
    start = plus + 1;
    if (piece.empty())
      continue;
    int code = ParseVKCode(piece);
    // One unknown name drops the whole binding, before GetAction could create an action for it.
    if (code < 0)
      return;
    codes.push_back(code);
  }
  if (codes.empty())
    return;
  // The last key fires the binding and the ones before it become modifiers: 17 and 83 give slot 83
  // with modifier 17.
  int key = codes.back();
  codes.pop_back();
  InputAction& action = GetAction(actionName);
  mKeySlots[static_cast<size_t>(key)].AddBinding(
      KeyBinding{Callback<bool(int)>::Bind<&InputAction::Trigger>(&action), std::move(codes)});
}

void InputManager::AddDoubleClickBinding(const std::string& actionName, const std::string& targetName)
{
  InputAction& target = GetAction(targetName);
  DoubleClickBinding entry;
  entry.mTarget = &target;
  // This GetAction may add to the map, but the target pointer taken above stays valid since
  // actions do not move.
  GetAction(actionName).DoubleClicks().push_back(entry);
}

bool InputManager::IsLocale(const std::string& name) const
{
  // A substring test without regard to case: "DE" matches both "de-DE" and "de-AT".
  return ToLower(GetUserLocaleName()).find(ToLower(name)) != std::string::npos;
}
