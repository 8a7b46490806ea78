#pragma once
// How the game's windows hold their glass panels: registered with the owner's three callbacks,
// and, for the windows whose panel lives only until the glass closes, taken out of the glass in
// the close callback (the owner registers it again when it next shows). Main thread.

#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GlassPanel.h"

// The panel under its id with the owner's show, hide and glass-close callbacks; null without a
// glass.
template <auto OnShow, auto OnHide, auto OnGlassClose, class Owner>
GlassPanel* RegisterWindowPanel(Owner* owner, const char* name, int id)
{
  if (gGlass == nullptr)
    return nullptr;
  GlassPanel* panel = gGlass->AddPanel(name, id);
  panel->mOnShow = Callback<void(GlassPanel&)>::template Bind<OnShow>(owner);
  panel->mOnHide = Callback<void(GlassPanel&)>::template Bind<OnHide>(owner);
  panel->mOnGlassClose = Callback<void(GlassPanel&)>::template Bind<OnGlassClose>(owner);
  return panel;
}

// The glass closed: the owner's panel leaves it and the owner forgets it.
inline void RemoveClosedPanel(GlassPanel*& owned, GlassPanel& closed)
{
  if (gGlass == nullptr || &closed != owned)
    return;
  owned = nullptr;
  gGlass->RemovePanel(&closed);
}

// The window's panel shows: the window joins the glass.
inline void AttachToGlass(GuiBase& window)
{
  if (gGlass != nullptr)
    gGlass->AddChild(&window);
}

// The window's panel hides: the window gives up the focus and leaves the glass.
inline void DetachFromGlass(GuiBase& window)
{
  window.ClearFocus();
  if (gGlass != nullptr && window.Parent() == gGlass)
    gGlass->RemoveChild(&window);
}

// The owner goes: its panel leaves the glass, when both are still there.
inline void RemoveWindowPanel(GlassPanel*& owned)
{
  if (gGlass != nullptr && owned != nullptr)
    gGlass->RemovePanel(owned);
  owned = nullptr;
}
