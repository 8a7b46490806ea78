/*
 * Fills a cube of hash values and samples it as layered, blended noise. Build must come first; the
 * fill methods then read the lattice and write to the caller's buffer. Both samplers split
 * coordinates into a wrapped cell and a fraction, blend over y and z to get values at two
 * neighbouring columns, and interpolate between these along x. The first octave assigns and later
 * ones add, so the buffer needs no clearing.
 */
#include "Shared/Foundation/NoiseVolume.h"

#include <cmath>

#include "Shared/Foundation/NoiseHash.h"

namespace
{
constexpr int kOctaves = 4;
constexpr int kMask = NoiseVolume::kSize - 1;

// A lattice coordinate split into its wrapped cell and the fraction within it.
struct Split
{
  int cell;
  float fraction;
};

// Rounding down keeps negative positions continuous: -0.25 gives cell -1, masked to 255, and
// fraction 0.75. A tiny negative input can round the fraction up to exactly 1, which the sampling
// loops accept.
Split SplitCoordinate(float w)
{
  float whole = std::floor(w);
  return {int(int64_t(whole)) & kMask, w - whole};
}
} // namespace

void NoiseVolume::Build()
{
  // Every value is written below; the loops follow memory order.
  mData = std::make_unique_for_overwrite<float[]>(size_t(kSize) * kSize * kSize);
  float* out = mData.get();
  for (int z = 0; z < kSize; ++z)
    for (int y = 0; y < kSize; ++y)
    {
      const uint32_t row = 75326u * uint32_t(y) + 12312u + 12235u * uint32_t(z);
      for (int x = 0; x < kSize; ++x)
        *out++ = NoiseHash(uint32_t(x) + row);
    }
}

void NoiseVolume::FillFractal(float* output, int size, int originX, int originY, int originZ) const
{
  FillFractalRows(output, size, originX, originY, originZ, 0, size - 1, 0, size - 1);
}

// Samples are addressed as in the whole size^3 block even for a partial range. A range whose last
// is below its first writes nothing.
void NoiseVolume::FillFractalRows(float* output, int size, int originX, int originY, int originZ, int firstY,
  int lastY, int firstZ, int lastZ) const
{
  if (size <= 0 || firstY < 0 || firstZ < 0 || lastY >= size || lastZ >= size)
    return;
  const size_t plane = size_t(size) * size;
  float frequency = 1.0f / (0.5f * float(size));
  // This is 1 / (0.7 + 0.49 + 0.343 + 0.2401), so the four amplitudes, each 0.7 times the one
  // before, add up to 1.
  float amplitude = 0.563984f;
  for (int octave = 0; octave < kOctaves; ++octave)
  {
    amplitude *= 0.7f;
    for (int z = firstZ; z <= lastZ; ++z)
    {
      Split sz = SplitCoordinate(float(originZ + z) * frequency);
      const float* zi = mData.get() + size_t(kSize) * kSize * sz.cell;
      const float* zj = mData.get() + size_t(kSize) * kSize * ((sz.cell + 1) & kMask);
      for (int y = firstY; y <= lastY; ++y)
      {
        Split sy = SplitCoordinate(float(originY + y) * frequency);
        size_t yi = size_t(kSize) * sy.cell;
        size_t yj = size_t(kSize) * ((sy.cell + 1) & kMask);
        // The lattice value at column x, blended across y and z.
        auto column = [&](int x) {
          return (1.0f - sy.fraction) * ((1.0f - sz.fraction) * zi[x + yi] + sz.fraction * zj[x + yi]) +
                 sy.fraction * ((1.0f - sz.fraction) * zi[x + yj] + sz.fraction * zj[x + yj]);
        };

        Split sx = SplitCoordinate(float(originX) * frequency);
        int cell = sx.cell;
        float fraction = sx.fraction;
        float current = column(cell);
        float next = column((cell + 1) & kMask);
        float value = amplitude * (current + (next - current) * fraction);
        // Between two columns the noise is a straight line, so adding step replaces a full
        // interpolation per sample. Recomputing value at each column change keeps rounding errors
        // from building up along the row.
        float step = (next - current) * amplitude * frequency;
        float* row = output + plane * z + size_t(size) * y;
        for (int x = 0; x < size; ++x)
        {
          // The fraction 1 itself still belongs to the current pair of columns.
          if (fraction > 1.0f)
          {
            // One sample can pass several columns: size 4 starts at frequency 0.5 and reaches 4 in
            // the last octave.
            while (fraction > 1.0f)
            {
              fraction -= 1.0f;
              cell = (cell + 1) & kMask;
            }
            current = column(cell);
            next = column((cell + 1) & kMask);
            value = amplitude * (current + (next - current) * fraction);
            step = (next - current) * amplitude * frequency;
          }
          row[x] = octave == 0 ? value : row[x] + value;
          value += step;
          fraction += frequency;
        }
      }
    }
    frequency *= 2.0f;
  }
}

void NoiseVolume::FillFractal(float* output, int size, float frequency, float persistence, int octaves,
  int originX, int originY, int originZ) const
{
  FillFractalCorner(output, size, size, frequency, persistence, octaves, originX, originY, originZ);
}

// size sets the frequency and the z stride while count limits what is written, which is why the
// corner matches the whole block. A size above 256 would make the stride index past the lattice.
// With size 16 the stride is 256, so one z cell up reads the same place as one y cell up.
void NoiseVolume::FillFractalCorner(float* output, int size, int count, float frequency, float persistence,
  int octaves, int originX, int originY, int originZ) const
{
  if (size <= 0 || size > kSize || count <= 0 || count > size || octaves <= 0)
    return;
  // The lattice is read with the block's own z stride; the output is packed by count.
  const size_t plane = size_t(size) * size;
  const size_t outPlane = size_t(count) * count;
  float total = 0.0f;
  float power = 1.0f;
  for (int t = 0; t < octaves; ++t)
  {
    power *= persistence;
    total += power;
  }
  float step = frequency / float(size);
  float weightPower = 1.0f;
  for (int octave = 0; octave < octaves; ++octave)
  {
    weightPower *= persistence;
    // Persistence 0.5 over three octaves sums to 0.875, giving weights 0.571, 0.286 and 0.143.
    // Persistence 0 sums to zero and gives zero weights instead of a division by zero.
    float weight = total != 0.0f ? weightPower / total : 0.0f;
    for (int c = 0; c < count; ++c)
    {
      Split sz = SplitCoordinate(float(originZ + c) * step);
      size_t zi = plane * size_t(sz.cell);
      size_t zj = plane * size_t((sz.cell + 1) & kMask);
      for (int b = 0; b < count; ++b)
      {
        Split sy = SplitCoordinate(float(originY + b) * step);
        size_t yi = size_t(kSize) * sy.cell;
        size_t yj = size_t(kSize) * ((sy.cell + 1) & kMask);
        auto lattice = [&](int x) {
          const float* a = mData.get() + x;
          return (1.0f - sy.fraction) * ((1.0f - sz.fraction) * a[yi + zi] + sz.fraction * a[yi + zj]) +
                 sy.fraction * ((1.0f - sz.fraction) * a[yj + zi] + sz.fraction * a[yj + zj]);
        };
        Split sx = SplitCoordinate(float(originX) * step);
        int xi = sx.cell;
        float fx = sx.fraction;
        float* row = output + outPlane * c + size_t(count) * b;
        int a = 0;
        // Each pass handles one pair of columns. The inner loop runs zero times while fx is still
        // above 1, so a step longer than a column skips ahead.
        while (a < count)
        {
          int xj = (xi + 1) & kMask;
          float vi = lattice(xi);
          float vj = lattice(xj);
          for (; fx <= 1.0f && a < count; ++a)
          {
            float value = weight * (vi + (vj - vi) * fx);
            row[a] = octave == 0 ? value : row[a] + value;
            fx += step;
          }
          fx = float(double(fx) - 1.0);
          xi = xj;
        }
      }
    }
    step *= 2.0f;
  }
}
