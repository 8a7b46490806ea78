#pragma once
// Paints the interface skins (buttons, check box, slider, scroll bar, border, edit box, drop
// list, tabs, tree list, crosshair, glass pieces, bars, the radar's and the HUD's pictures) from simple shapes,
// at the pixel sizes the widgets cut them by, and writes each as "<name>.dds" into a folder.
// Always the same bytes.

#include <string>

class SkinPainter
{
public:
  // 0, or -1 after a message on stderr naming the skin that could not be written.
  static int PaintAll(const std::string& folder);
};
