#pragma once
// A window's registration with the glass frame: its id (the tab order) and tab caption, and what
// the glass calls when it shows or hides the window and when the glass closes. Each callback is
// called with the panel; owners fill them after registering. The glass owns its panels.

#include "Shared/Network/Callback.h"

#include <string>

struct GlassPanel
{
  int mId = 0;
  std::string mName;
  Callback<void(GlassPanel& panel)> mOnShow;
  Callback<void(GlassPanel& panel)> mOnHide;
  Callback<void(GlassPanel& panel)> mOnGlassClose;
};
