#pragma once
// 48-cubed voxel blocks that the mesher tests and benchmarks run on: each filled from a function
// of the block index (x, y, z), 0 air, 1 to 4 water, 5 and above solid.

#include <cmath>
#include <cstdint>
#include <vector>

using TerrainBlockBytes = std::vector<uint8_t>;

template <typename CellValue> TerrainBlockBytes MakeTerrainBlock(CellValue&& value)
{
  TerrainBlockBytes block(48 * 48 * 48);
  for (int z = 0; z < 48; ++z)
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x)
        block[size_t(x + 48 * y + 2304 * z)] = uint8_t(value(x, y, z));
  return block;
}

// Solid `material` below block height `height`, air above.
inline TerrainBlockBytes FlatGroundBlock(int height, int material = 5)
{
  return MakeTerrainBlock([=](int, int, int z) { return z < height ? material : 0; });
}

// Air and solid cells alternating on every axis, the solid ones cycling through eleven materials:
// every cell is crossed and nearly every triangle blended.
inline TerrainBlockBytes CheckerboardBlock()
{
  return MakeTerrainBlock([](int x, int y, int z) { return (x + y + z) % 2 ? 0 : 5 + (x + 2 * y + 3 * z) % 11; });
}

// Rolling ground with soil over two rocks and ponds of still water in its hollows: the kind of
// block a default world streams.
inline TerrainBlockBytes RollingGroundBlock(int seed)
{
  return MakeTerrainBlock([seed](int x, int y, int z) {
    double ground = 21.0 + 3.0 * std::sin(x / 6.0 + seed) + 2.5 * std::cos(y / 8.0 + 0.7 * seed);
    if (z < ground - 3.0)
      return (x / 11 + z / 5 + seed) % 3 ? 5 : 6;
    if (z < ground)
      return 7 + (y / 17 + seed) % 2;
    return z < 20 ? 4 : 0;
  });
}
