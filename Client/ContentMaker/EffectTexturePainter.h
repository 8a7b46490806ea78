#pragma once
// The sprites of the sky and the particle effects, painted into the content folder:
// "Textures/Sun.dds", a white-hot disc in a warm corona that fades out before the edges;
// "Textures/MuzzleFlash1.dds", a six-pointed burst around a hot core; and
// "Impacts/debris_random01.dds", a 4 x 4 sheet of grey-brown rock chips, one per cell, that the
// terrain tools' debris particles pick from. All have transparent borders so the quads show no
// edge. The same call always writes the same bytes.

#include <string>

class EffectTexturePainter
{
public:
  static constexpr int kSunSize = 128;
  static constexpr int kFlashSize = 128;
  static constexpr int kDebrisCell = 64;
  static constexpr int kDebrisCells = 4; // per side of the sheet

  // Writes them below the content folder (ending in "/"; its Textures/ exists). 0, or -1 with a
  // line on stderr.
  static int PaintAll(const std::string& folder);
};
