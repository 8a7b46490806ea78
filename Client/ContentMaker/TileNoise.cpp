/*
 * Computes repeating noise by wrapping lattice and cell indices before they are hashed, so both
 * edges of the tile draw the same random numbers. Value blends hashed lattice corners, Fractal
 * sums Value at finer scales, and Ridges reshapes Fractal. Cellular and Strokes instead search the
 * cells around the sample for hashed points. Nothing is stored between calls, so threads can
 * sample at the same time.
 */
#include "Client/ContentMaker/TileNoise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// The % operator keeps the sign of the value, so negative results are shifted up: Wrap(-1, 4) gets
// -1 and returns 3. The period must be positive.
int Wrap(int value, int period)
{
  const int r = value % period;
  return r < 0 ? r + period : r;
}

// The slope is zero at 0 and at 1, so neighbouring lattice cells meet without a crease.
float Smooth(float t)
{
  return t * t * (3.0f - 2.0f * t);
}
} // namespace

float TileNoise::Hash(int32_t x, int32_t y, uint32_t seed)
{
  uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  // Only the top 24 bits are kept because a float holds them exactly; the result can therefore
  // never round up to 1.
  return float(h >> 8) / float(1u << 24);
}

float TileNoise::Value(float u, float v, int period, uint32_t seed)
{
  const float x = u * float(period), y = v * float(period);
  const float fx = std::floor(x), fy = std::floor(y);
  // At u = 1 with period 4, x is 4 and wraps to corner 0 with no fraction, the same as at u = 0.
  const int x0 = Wrap(int(fx), period), y0 = Wrap(int(fy), period);
  const int x1 = Wrap(x0 + 1, period), y1 = Wrap(y0 + 1, period);
  const float tx = Smooth(x - fx), ty = Smooth(y - fy);
  const float top = Hash(x0, y0, seed) + (Hash(x1, y0, seed) - Hash(x0, y0, seed)) * tx;
  const float bottom = Hash(x0, y1, seed) + (Hash(x1, y1, seed) - Hash(x0, y1, seed)) * tx;
  return top + (bottom - top) * ty;
}

float TileNoise::Fractal(float u, float v, int period, int octaves, float gain, uint32_t seed)
{
  float sum = 0.0f, weight = 1.0f, total = 0.0f;
  for (int octave = 0; octave < octaves; ++octave)
  {
    // Doubling keeps every period whole, which tiling needs: 4, 8, 16 and so on. The seed moves
    // with the octave so that the layers do not repeat one pattern.
    sum += Value(u, v, period << octave, seed + uint32_t(octave) * 7919u) * weight;
    total += weight;
    weight *= gain;
  }
  // Dividing by the summed weights keeps the range at 0 to 1; at least one octave is needed for a
  // total above zero.
  return sum / total;
}

float TileNoise::Ridges(float u, float v, int period, int octaves, float width, uint32_t seed)
{
  const float distance = std::fabs(Fractal(u, v, period, octaves, 0.5f, seed) - 0.5f);
  return std::max(0.0f, 1.0f - distance / width);
}

TileNoise::Cells TileNoise::Cellular(float u, float v, int cells, uint32_t seed)
{
  const float x = u * float(cells), y = v * float(cells);
  const int cx = int(std::floor(x)), cy = int(std::floor(y));
  Cells result{1e9f, 1e9f, 0.0f};
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
    {
      const int wx = Wrap(cx + dx, cells), wy = Wrap(cy + dy, cells);
      // The hash takes the wrapped cell but the position keeps the unwrapped one, so distances
      // stay right across the tile's edge.
      const float px = float(cx + dx) + Hash(wx, wy, seed), py = float(cy + dy) + Hash(wx, wy, seed + 1u);
      const float d = std::hypot(px - x, py - y);
      if (d < result.mNearest)
      {
        // The old nearest point becomes the second before it is overwritten.
        result.mSecond = result.mNearest;
        result.mNearest = d;
        result.mTone = Hash(wx, wy, seed + 2u);
      }
      else if (d < result.mSecond)
        result.mSecond = d;
    }
  return result;
}

float TileNoise::Strokes(float u, float v, int cells, float length, float width, uint32_t seed)
{
  const float x = u * float(cells), y = v * float(cells);
  const int cx = int(std::floor(x)), cy = int(std::floor(y));
  // A length of 1.6 gives a reach of 2, so 5 x 5 cells are searched for strokes whose foot lies in
  // another cell.
  const int reach = int(std::ceil(length));
  float best = 0.0f;
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx)
    {
      const int wx = Wrap(cx + dx, cells), wy = Wrap(cy + dy, cells);
      const float footX = float(cx + dx) + Hash(wx, wy, seed), footY = float(cy + dy) + Hash(wx, wy, seed + 1u);
      const float angle = 2.0f * std::numbers::pi_v<float> * Hash(wx, wy, seed + 2u);
      const float along = std::cos(angle), across = std::sin(angle);
      const float rx = x - footX, ry = y - footY;
      // The position along the stroke, 0 at the foot and 1 at the tip; the clamp makes points past
      // an end measure their distance to that end.
      const float t = std::clamp((rx * along + ry * across) / length, 0.0f, 1.0f);
      const float d = std::hypot(rx - along * length * t, ry - across * length * t);
      // Narrowing towards the tip, which is lighter than the foot.
      const float halfWidth = width * (1.0f - 0.8f * t);
      // On the middle line this gives 0.5 at the foot and 1 at the tip. Overlapping strokes keep
      // the stronger value rather than adding up.
      if (d < halfWidth)
        best = std::max(best, (1.0f - d / halfWidth) * (0.5f + 0.5f * t));
    }
  return best;
}
