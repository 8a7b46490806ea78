#pragma once
// The game windows the glass shows, found by their class.

#include "Client/Gui/GUIGlass.h"

// The window of that class the glass shows, or null.
template <class Window>
Window* ShownInGlass()
{
  if (gGlass == nullptr)
    return nullptr;
  for (GuiBase* child : gGlass->Children())
    if (auto* window = dynamic_cast<Window*>(child))
      return window;
  return nullptr;
}
