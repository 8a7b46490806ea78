#pragma once
// The default world's terrain textures: for each texture name the default world's materials use
// (data/shared/mods/world/World.as), Terrain/<name>.dds (BC1) painted from tiling noise fields of
// its own (strata and cracks in rock, blades over soil, grains of sand and gravel, wet smears on
// mud, veins in coal) and Terrain/<name>_Normal.dds (BC5) of the same height field, at the terrain
// array's largest slice size with a full mip chain; and NoiseMap.dds, a plain grey noise texture.

#include <cstdint>
#include <string>

class TerrainTexturePainter
{
public:
  // The slice size at "Terrain Texture Quality" 0: every quality fits it by skipping levels.
  static constexpr uint32_t kSize = 1024;
  static constexpr uint32_t kNoiseSize = 64;

  // Writes them into the folder (ending in "/"). 0, or -1 with a line on stderr.
  static int PaintAll(const std::string& folder);
};
