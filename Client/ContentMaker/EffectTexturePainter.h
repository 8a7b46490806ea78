#pragma once
// The sprites of the sky and the particle effects, painted into the content folder:
// "Textures/Sun.dds", a white-hot disc in a warm corona that fades out before the edges;
// "Textures/MuzzleFlash1.dds", a six-pointed burst around a hot core; and
// "Impacts/debris_random01.dds", a 4 x 4 sheet of grey-brown rock chips, one per cell, that the
// terrain tools' debris particles and the impacts on rock and soil pick from; and the impact
// effects' sprites: "Impacts/Smoke.dds", a 2 x 2 sheet of lumpy white puffs that the effects
// tint as dust or smoke; "Impacts/Fire.dds", the same kind of sheet in flame colours, white-yellow
// at the heart; "Impacts/Spark.dds", a hot streak long along the picture's height; and
// "Impacts/Blood.dds", a 2 x 2 sheet of dark red droplet clusters. All have transparent borders
// so the quads show no edge. The same call always writes the same bytes.

#include <string>

class EffectTexturePainter
{
public:
  static constexpr int kSunSize = 128;
  static constexpr int kFlashSize = 128;
  static constexpr int kDebrisCell = 64;
  static constexpr int kDebrisCells = 4; // per side of the sheet
  static constexpr int kBillowCell = 64;
  static constexpr int kBillowCells = 2; // per side of the smoke and fire sheets
  static constexpr int kSparkSize = 64;
  static constexpr int kBloodCell = 64;
  static constexpr int kBloodCells = 2;

  // Writes them below the content folder (ending in "/"; its Textures/ exists). 0, or -1 with a
  // line on stderr.
  static int PaintAll(const std::string& folder);
};
