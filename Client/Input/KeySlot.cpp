/*
 * Offers a key press to the bindings in order and routes the states that follow to the one that
 * took it.
 */
#include "Client/Input/KeySlot.h"

#include "Client/Input/InputAction.h"

#include <algorithm>

bool KeySlot::Dispatch(int state, const KeyStates& keyStates)
{
  if (state != eInputPress)
  {
    bool handled = SendToActive(state);
    if (state == eInputRelease)
      mActive.reset();
    return handled;
  }
  // Dropped first, so a press that nobody handles leaves the key without an owner.
  mActive.reset();
  for (const KeyBinding& binding : mBindings)
  {
    bool modifiersDown = std::all_of(binding.mModifiers.begin(), binding.mModifiers.end(),
                                     [&keyStates](int key) { return keyStates[static_cast<size_t>(key)] != 0; });
    // Order decides: a plain binding that handles the press and was added before a Ctrl
    // combination on the same key wins even while Ctrl is down.
    if (modifiersDown && binding.mTrampoline(eInputPress))
    {
      mActive = binding;
      return true;
    }
  }
  return false;
}

bool KeySlot::SendToActive(int state)
{
  if (!mActive)
    return false;
  // The binding may be replaced while it runs (a subscriber that binds keys): call a copy.
  Callback<bool(int)> trampoline = mActive->mTrampoline;
  trampoline(state);
  return true;
}
