#pragma once
// The grass blades' default texture, Grass.dds: a clump of tapering blades standing on the bottom
// edge (the blades' feet) with their tips towards the top, dark green at the foot and lighter at
// the tip, on a transparent ground. The same call always writes the same bytes.

#include <string>

class GrassTexturePainter
{
public:
  static constexpr int kSize = 128;
  static constexpr int kBlades = 14;

  // Writes it into the folder (ending in "/"). 0, or -1 with a line on stderr.
  static int PaintAll(const std::string& folder);
};
