#pragma once
// The power cables' default texture, Cable.dds: across its width (u) a round, dark insulated
// cable lit from one side, with transparent margins that soften the ribbon's edges; along its
// height (v, which repeats every 4 units of cable) a few shallow grooves, so a cable shows its
// length and direction. The same call always writes the same bytes.

#include <string>

class CableTexturePainter
{
public:
  static constexpr int kWidth = 32;
  static constexpr int kHeight = 64;
  static constexpr int kGrooves = 4;

  // Writes it into the folder (ending in "/"). 0, or -1 with a line on stderr.
  static int PaintAll(const std::string& folder);
};
