/*
 * Generates grids of floats in memory and writes each one as a single-channel DDS image. Both
 * generators begin with Resize, which discards earlier contents, and then fill cells at index y *
 * width + x. The island is computed from cell position and fixed noise layers alone, with no
 * random state carried between cells. Write leaves the grids unchanged and scales a copy for
 * storage.
 */
#include "Pluvane/Inputs/InputMaps.h"

#include "Pluvane/Graphics/ChannelDDS.h"
#include "Platform/Files/AtomicFile.h"
#include "Shared/Foundation/NoiseHash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace Pluvane
{
namespace
{
constexpr float kReadWeight = 0.33f;

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so neighbouring noise cells join without a
// crease; 0.25 becomes 0.15625.
float Smooth(float t)
{
  return t * t * (3.0f - 2.0f * t);
}

// Lattice noise in [0, 1], smoothly interpolated between integer points.
float LatticeNoise(float x, float y, uint32_t layer)
{
  float fx = std::floor(x);
  float fy = std::floor(y);
  auto at = [layer](int32_t ix, int32_t iy) {
    return NoiseHash(uint32_t(ix) * 57u + uint32_t(iy) * 7919u + layer * 104729u);
  };
  int32_t ix = int32_t(fx);
  int32_t iy = int32_t(fy);
  float tx = Smooth(x - fx);
  float ty = Smooth(y - fy);
  float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
  float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
  return top + (bottom - top) * ty;
}

// Octaves of lattice noise, each twice as fine and half as strong; in [0, 1].
float Fractal(float x, float y, uint32_t layer, int octaves)
{
  float sum = 0.0f;
  float weight = 1.0f;
  float total = 0.0f;
  for (int octave = 0; octave < octaves; ++octave)
  {
    sum += weight * LatticeNoise(x, y, layer + uint32_t(octave));
    total += weight;
    x *= 2.0f;
    y *= 2.0f;
    weight *= 0.5f;
  }
  // Dividing by the summed weights keeps the range: four octaves weigh 1 + 0.5 + 0.25 + 0.125 =
  // 1.875. At least one octave is required, or this is 0 / 0.
  return sum / total;
}

int WriteMap(const std::string& path, const std::vector<float>& wanted, int32_t width, int32_t height)
{
  std::vector<float> stored(wanted.size());
  // A wanted 0.5 is stored as about 1.515, which the weight of 0.33 brings back to 0.5.
  std::transform(wanted.begin(), wanted.end(), stored.begin(), [](float v) { return v / kReadWeight; });
  if (!WriteFileAtomically(path, FloatDDSBytes(stored, uint32_t(width), uint32_t(height))))
  {
    std::fprintf(stderr, "Could not write %s\n", path.c_str());
    return -1;
  }
  return 0;
}
} // namespace

void InputMaps::Resize(int32_t width, int32_t height)
{
  mWidth = width;
  mHeight = height;
  size_t texels = size_t(width) * size_t(height);
  mHeights.assign(texels, 0.0f);
  mWater.assign(texels, 0.0f);
  mNoise.assign(texels, 0.5f);
  mSediment.assign(texels, 0.0f);
}

void InputMaps::MakeIsland(int32_t width, int32_t height)
{
  Resize(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
    {
      float u = (float(x) + 0.5f) / float(width);
      float v = (float(y) + 0.5f) / float(height);
      // Zero at the map's border and 1 at its centre. With u = 0.1 and v = 0.5 it is 0.2, giving
      // an island factor of Smooth(0.5) = 0.5; the factor is full from a fifth of the map inwards.
      float edge = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v)) * 2.0f;
      float island = Smooth(std::clamp(edge * 2.5f, 0.0f, 1.0f));
      // Folds the noise so that 0.5 becomes a crest of 1 and both extremes become 0. Noise of 0.3
      // gives 0.6, squared to 0.36 below. The calls in this loop use layers 17-20, 3-8, 43-45 and
      // 61-63, so no two patterns share a layer.
      float ridge = 1.0f - std::fabs(2.0f * Fractal(u * 4.0f, v * 4.0f, 17, 4) - 1.0f);
      float hills = 0.55f * Fractal(u * 3.0f, v * 3.0f, 3, 6) + 0.45f * ridge * ridge;
      float heightValue = std::clamp(hills * island, 0.0f, 1.0f);
      size_t i = size_t(y) * size_t(width) + size_t(x);
      mHeights[i] = heightValue;
      mNoise[i] = Fractal(u * 16.0f, v * 16.0f, 43, 3);
      mSediment[i] = 0.01f * Fractal(u * 8.0f, v * 8.0f, 61, 3);
    }
}

void InputMaps::MakeCone(int32_t width, int32_t height, float top, float foot)
{
  Resize(width, height);
  float radius = 0.5f * float(std::min(width, height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
    {
      float dx = float(x) + 0.5f - 0.5f * float(width);
      float dy = float(y) + 0.5f - 0.5f * float(height);
      // Clamped so corners beyond the radius stay at the foot height. On a 4 x 4 map the radius is
      // 2 and the four middle texels lie 0.707 from the centre, a share of about 0.35.
      float share = std::min(std::sqrt(dx * dx + dy * dy) / radius, 1.0f);
      mHeights[size_t(y) * size_t(width) + size_t(x)] = top + (foot - top) * share;
    }
}

int InputMaps::Write(const std::string& folder) const
{
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
  {
    std::fprintf(stderr, "Could not create %s: %s\n", folder.c_str(), error.message().c_str());
    return -1;
  }
  const std::pair<const char*, const std::vector<float>*> maps[] = {
    {"InitialHeightmap.dds", &mHeights},
    {"InitialWater.dds", &mWater},
    {"ErosionNoise.dds", &mNoise},
    {"InitialSediment.dds", &mSediment},
  };
  // The name is appended directly, hence the folder's trailing slash. The first failure stops the
  // loop and leaves the maps already written.
  for (const auto& [name, values] : maps)
    if (WriteMap(folder + name, *values, mWidth, mHeight) < 0)
      return -1;
  return 0;
}
} // namespace Pluvane
