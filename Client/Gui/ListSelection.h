#pragma once
// Keyboard stepping through the rows of a list or grid: one row back (step -1) or on (step +1),
// wrapping past either end, through "none" (-1) when the list allows no selection. A selection
// left beyond a shrunk list steps from the list's end. Returns true when it wrapped.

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
