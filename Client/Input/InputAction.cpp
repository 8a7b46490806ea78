/*
 * Hands each state of an action to the first taker: the GUI, then a double-click entry, then the
 * newest subscriber. An entry that fires triggers another action, which runs through the same
 * steps. Once that action has taken the press, the entry passes it the later states up to the
 * release.
 */
#include "Client/Input/InputAction.h"

#include "Client/Input/InputManager.h"

#include <algorithm>
#include <cmath>

namespace
{
// How near a second press must be to the first, on both axes, to count as a double click.
constexpr float kDoubleClickDistance = 3.0f; // GUI units

bool SamePair(const InputAction::Subscriber& a, const InputAction::Subscriber& b)
{
  return a.mContext == b.mContext && a.mFunction == b.mFunction;
}
} // namespace

InputAction::InputAction(InputManager& manager, std::string name)
    : mManager(manager)
    , mName(std::move(name))
{
}

void InputAction::Subscribe(Subscriber subscriber)
{
  // A pair already in the list keeps its place, so subscribing again does not make it the newest.
  auto same = [&subscriber](const Subscriber& s) { return SamePair(s, subscriber); };
  if (std::none_of(mSubscribers.begin(), mSubscribers.end(), same))
    mSubscribers.push_back(subscriber);
}

void InputAction::Unsubscribe(Subscriber subscriber)
{
  auto same = [&subscriber](const Subscriber& s) { return SamePair(s, subscriber); };
  mSubscribers.erase(std::remove_if(mSubscribers.begin(), mSubscribers.end(), same), mSubscribers.end());
}

bool InputAction::Trigger(int state)
{
  bool handled = Fire(state);
  if (handled && mManager.mActionListener.IsSet() == 0)
    mManager.mActionListener(std::string(mName), state);
  return handled;
}

bool InputAction::Fire(int state)
{
  if (mManager.mGuiDispatch.IsSet() == 0 && mManager.mGuiDispatch(*this, state))
    return true;
  if (FireDoubleClicks(state))
    return true;
  if (mSubscribers.empty())
    return false;
  // Copied because the call may unsubscribe and so change the vector. Its result is ignored:
  // having a subscriber counts as taken.
  Subscriber newest = mSubscribers.back();
  newest(*this, state);
  return true;
}

bool InputAction::FireDoubleClicks(int state)
{
  for (size_t i = 0; i < mDoubleClicks.size(); ++i)
  {
    // Indexed: a target's subscriber may add double-click entries to this action.
    DoubleClickBinding& entry = mDoubleClicks[i];
    if (state != eInputPress)
    {
      if (!entry.mActive)
        continue;
      // Target and flag are settled before the call, since the vector may grow during it and leave
      // entry dangling.
      InputAction* target = entry.mTarget;
      if (state == eInputRelease)
        entry.mActive = false;
      target->Trigger(state);
      return true;
    }
    bool near = std::fabs(mManager.mCursorX - entry.mPressX) < kDoubleClickDistance &&
                std::fabs(mManager.mCursorY - entry.mPressY) < kDoubleClickDistance;
    if (near && entry.mTimer < mManager.DoubleClickTime())
    {
      // The cap makes the next press count as a first one, so four quick presses in one place fire
      // on the second and fourth, not the third.
      entry.mTimer = DoubleClickBinding::kTimerCap;
      if (entry.mTarget->Trigger(eInputPress))
      {
        mDoubleClicks[i].mActive = true;
        return true;
      }
      continue;
    }
    entry.mTimer = 0.0f;
    entry.mPressX = mManager.mCursorX;
    entry.mPressY = mManager.mCursorY;
  }
  return false;
}
