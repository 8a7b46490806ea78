#pragma once
// The sky's and the water's plain default textures: Noise3D.dds, a 32-cubed volume of smooth
// noise that tiles in every direction (one octave a channel: blue, green and red from coarse to
// fine); NightSky.dds, stars of mixed brightness on black, laid out by longitude and latitude;
// and waves2.dds, the tiling normals (x, y, z as red, green, blue around 0.5) of a few crossing
// waves. The same call always writes the same bytes.

#include <cstdint>
#include <string>

class SkyTexturePainter
{
public:
  static constexpr uint32_t kNoiseSize = 32;
  static constexpr int kNightSkyWidth = 1024;
  static constexpr int kNightSkyHeight = 384;
  static constexpr int kStars = 1200;
  static constexpr int kWavesSize = 128;

  // Writes them into the folder (ending in "/"). 0, or -1 with a line on stderr.
  static int PaintAll(const std::string& folder);
};
