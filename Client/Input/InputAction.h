#pragma once
// A named thing the player can do ("menu click", "console"): keys are bound to actions, code
// subscribes to actions, never to keys. Every press, repeat, hold and release reaches the newest
// subscriber as a state; the GUI gets the first chance at it, and a double press of one action
// can fire another. Actions are made by InputManager::GetAction and live as long as it.
// Main thread only.

#include "Shared/Network/Callback.h"

#include <string>
#include <vector>

class InputManager;
class InputAction;

enum InputState
{
  eInputPress = 0,
  eInputRepeat = 1,   // the key repeat of a held key
  eInputHeld = 2,     // every frame while down
  eInputRelease = 3,
};

// Fires the target action when this action is pressed twice within the double-click time at
// nearly the same cursor position.
struct DoubleClickBinding
{
  static constexpr float kTimerCap = 10000.0f;

  float mTimer = kTimerCap; // seconds since the last press
  float mPressX = 0.0f;     // GUI units
  float mPressY = 0.0f;
  bool mActive = false;     // the target is held through this entry
  InputAction* mTarget = nullptr;
};

class InputAction
{
public:
  // (context, action, state); the return value is not used.
  using Subscriber = Callback<bool(InputAction& action, int state)>;

  InputAction(InputManager& manager, std::string name);

  // Adds the subscriber unless the same pair is already there; the newest one receives the action.
  void Subscribe(Subscriber subscriber);
  // Removes the pair; the others keep their order.
  void Unsubscribe(Subscriber subscriber);

  // Fire, then tells the input manager's action listener when something handled it.
  bool Trigger(int state);
  // Offers the action to the GUI, the double-click entries and the newest subscriber; true when
  // one of them took it.
  bool Fire(int state);

  const std::string& Name() const { return mName; }
  std::vector<DoubleClickBinding>& DoubleClicks() { return mDoubleClicks; }
  size_t SubscriberCount() const { return mSubscribers.size(); }

private:
  bool FireDoubleClicks(int state);

  InputManager& mManager;
  std::string mName; // lower-cased
  std::vector<Subscriber> mSubscribers;
  std::vector<DoubleClickBinding> mDoubleClicks;
};
