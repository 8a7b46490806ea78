#pragma once
// The default world's terrain textures, plain and small to store: for each texture name the
// default world's materials use (data/shared/mods/world/World.as), Terrain/<name>.dds of one
// colour (BC1) and Terrain/<name>_Normal.dds of a flat surface (BC5), at the terrain array's
// largest slice size with a full mip chain; and NoiseMap.dds, a plain grey noise texture.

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
