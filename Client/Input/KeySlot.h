#pragma once
// What a key number is bound to: bindings in the order they were added, and the one that took the
// key's current press and owns it until the release. Main thread only.

#include "Shared/Network/Callback.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct KeyBinding
{
  // Called with the input state; true when the press was handled. For script bindings the
  // context is the InputAction and the function its Trigger.
  Callback<bool(int state)> mTrampoline;
  // Keys that must be down when the key is pressed.
  std::vector<int> mModifiers;
};

class KeySlot
{
public:
  using KeyStates = std::array<uint8_t, 256>;

  void AddBinding(KeyBinding binding) { mBindings.push_back(std::move(binding)); }

  // A press (state 0) goes to the first binding whose modifiers are all down and that handles
  // it, which then owns the key; a binding without modifiers also matches while modifiers are
  // held. Other states go to the owning binding; a release ends its ownership.
  bool Dispatch(int state, const KeyStates& keyStates);
  // Sends the state to the owning binding; false when none owns the key.
  bool SendToActive(int state);
  // Forgets the owning binding without telling it.
  void ClearActive() { mActive.reset(); }
  bool HasActive() const { return mActive.has_value(); }

  const std::vector<KeyBinding>& Bindings() const { return mBindings; }

private:
  std::vector<KeyBinding> mBindings;
  std::optional<KeyBinding> mActive;
};
