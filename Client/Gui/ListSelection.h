#pragma once
// What lists and grids share: keyboard stepping through their rows and the keys they answer.

#include "Client/Gui/ScrollBar.h"
#include "Client/Input/InputAction.h"

// One row back (step -1) or on (step +1), wrapping past either end, through "none" (-1) when the
// list allows no selection. A selection left beyond a shrunk list steps from the list's end.
// Returns true when it wrapped.

inline bool StepSelection(int& selection, int count, bool allowNone, int step)
{
  if (step < 0)
  {
    selection = (selection < count ? selection : count) - 1;
    if (selection >= (allowNone ? -1 : 0))
      return false;
    selection = count - 1;
    return true;
  }
  selection = (selection > -1 ? selection : -1) + 1;
  if (selection < count)
    return false;
  selection = allowNone ? -1 : 0;
  return true;
}

// The keys a focused list or grid answers.
struct ListKeys
{
  InputAction* mPrevious = nullptr;
  InputAction* mNext = nullptr;
  InputAction* mSelect = nullptr;
  InputAction* mScrollUp = nullptr;
  InputAction* mScrollDown = nullptr;
};

// A focused list's answer to an action in that state: the step keys call step(-1) or step(1) on
// a press or a repeat, the select key calls activate() on a press, the scroll keys move the bar a
// row on a press. True when the action is one of the keys, whatever its state.
template <class Step, class Activate>
bool AnswerListKey(const ListKeys& keys, InputAction& action, int state, ScrollBar& bar, Step step,
                   Activate activate)
{
  if (&action == keys.mPrevious || &action == keys.mNext)
  {
    if (state == eInputPress || state == eInputRepeat)
      step(&action == keys.mPrevious ? -1 : 1);
    return true;
  }
  if (&action == keys.mSelect)
  {
    if (state == eInputPress)
      activate();
    return true;
  }
  if (&action == keys.mScrollUp || &action == keys.mScrollDown)
  {
    if (state == eInputPress && &action == keys.mScrollUp)
      bar.ScrollUp();
    else if (state == eInputPress)
      bar.ScrollDown();
    return true;
  }
  return false;
}
