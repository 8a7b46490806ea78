#pragma once
// Noise fields that repeat across a square texture: every field takes texture coordinates u, v
// from 0 to 1 and gives the same value at u and u + 1 (v likewise), so a texture painted from them
// tiles without a seam. Lattice and cell counts are whole numbers for that reason. The same seed
// gives the same field on every machine.

#include <cstdint>

namespace TileNoise
{
// Smooth value noise of `period` lattice cells across the tile, 0 to 1.
float Value(float u, float v, int period, uint32_t seed);

// Octaves of value noise, the first of `period` cells, each next one twice as fine and `gain` as
// strong; 0 to 1.
float Fractal(float u, float v, int period, int octaves, float gain, uint32_t seed);

// Ridges: 1 on the lines where a fractal field crosses its middle, falling to 0 away from them
// within `width` (of the field's 0 to 1 range).
float Ridges(float u, float v, int period, int octaves, float width, uint32_t seed);

// The nearest and second nearest of one random point in each of `cells` x `cells` cells, in cell
// widths, and a value 0 to 1 of the nearest point's own.
struct Cells
{
  float mNearest;
  float mSecond;
  float mTone;
};
Cells Cellular(float u, float v, int cells, uint32_t seed);

// Short strokes, one in each of `cells` x `cells` cells, turned and placed at random, `length` and
// `width` in cell widths: 0 off every stroke, towards 1 at a stroke's middle line and its tip.
float Strokes(float u, float v, int cells, float length, float width, uint32_t seed);

// A hash of whole numbers, 0 to 1.
float Hash(int32_t x, int32_t y, uint32_t seed);
} // namespace TileNoise
