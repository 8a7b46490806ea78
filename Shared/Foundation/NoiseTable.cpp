/*
 * Builds one row of smoothed hash noise and draws a fractal curve from it. Build must run first,
 * since Fractal reads the stored row. Each octave steps through that row twice as fast as the one
 * before, at half the strength.
 */
#include "Shared/Foundation/NoiseTable.h"

#include "Shared/Foundation/NoiseHash.h"

namespace
{
float H(int32_t x, int32_t y)
{
  return NoiseHash(uint32_t(x) + 75326u * uint32_t(y));
}

constexpr int kOctaves = 6;
constexpr float kFirstStep = 5.0f / 256.0f;
constexpr float kAmplitudeScale = 1.0158731f; // 64/63: the six halving amplitudes add up to 1
} // namespace

void NoiseTable::Build()
{
  mRows = 1;
  mColumns = kColumns;
  mData = std::make_unique<float[]>(size_t(mRows) * mColumns);
  const int y = 0;
  // Neighbours are hashed, not read from the row, so the ends need no special case.
  for (int x = 0; x < kColumns; ++x)
    mData[x] = H(x, y) + 0.25f * (H(x - 1, y) + H(x + 1, y) + H(x, y - 1) + H(x, y + 1)) +
               0.125f * (H(x - 1, y - 1) + H(x + 1, y - 1) + H(x - 1, y + 1) + H(x + 1, y + 1));
}

void NoiseTable::Fractal(float* output) const
{
  // The first octave covers 2048 * 5 / 256 = 40 columns; the sixth covers 1280, going round the
  // row five times.
  float step = kFirstStep;
  float amplitude = kAmplitudeScale;
  for (int octave = 0; octave < kOctaves; ++octave)
  {
    amplitude *= 0.5f;
    int column = 0;
    float fraction = 0.0f;
    for (int i = 0; i < kCurveLength; ++i)
    {
      float current = mData[column];
      float next = mData[(column + 1) & (kColumns - 1)];
      float value = amplitude * (current + (next - current) * fraction);
      output[i] = octave == 0 ? value : output[i] + value;
      fraction += step;
      while (fraction >= 1.0f)
      {
        fraction -= 1.0f;
        column = (column + 1) & (kColumns - 1);
      }
    }
    step *= 2.0f;
  }
}
