#pragma once
// A child that a window shows only while it applies (a button offered in some states): added or
// taken out only when that changes. Main thread.

#include "Client/Gui/GuiBase.h"

inline void OfferChild(GuiBase& window, GuiBase& child, bool& offered, bool offer)
{
  if (offer == offered)
    return;
  offered = offer;
  if (offer)
    window.AddChild(&child);
  else
    window.RemoveChild(&child);
}
