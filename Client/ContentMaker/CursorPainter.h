#pragma once
// The mouse pointer "Cursor.cur" (32 x 32: a white arrow with a dark rim, its tip, the top-left
// pixel, the hot spot) and the window icon "Vostrel.ico" (32 x 32 and 16 x 16: a blocky green hill
// under a dusk sky), in the desktop's icon format with 32-bit bitmaps. The same call always writes
// the same bytes.

#include <string>

class CursorPainter
{
public:
  // Writes both into the folder (ending in "/"). 0, or -1 with a line on stderr.
  static int PaintAll(const std::string& folder);
};
