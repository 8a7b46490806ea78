#include "Server/WorldSources/WorldSourceImages.h"

#include "Shared/Foundation/NoiseHash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace
{
// Ground below this height (cells) is under water.
constexpr float kWaterLevel = 0.0f;

float Lattice(int32_t i, int32_t j, uint32_t layer)
{
  return NoiseHash(uint32_t(i) + 75326u * uint32_t(j) + 12235u * layer + 12312u);
}

float Smooth(float edge0, float edge1, float x)
{
  float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Lattice values smoothly interpolated; a positive period wraps the lattice, so the noise tiles.
float ValueNoise(float x, float y, uint32_t layer, int32_t period)
{
  float fx = std::floor(x);
  float fy = std::floor(y);
  auto wrap = [period](int32_t k) { return period > 0 ? ((k % period) + period) % period : k; };
  int32_t i0 = wrap(int32_t(fx));
  int32_t i1 = wrap(int32_t(fx) + 1);
  int32_t j0 = wrap(int32_t(fy));
  int32_t j1 = wrap(int32_t(fy) + 1);
  float tx = Smooth(0.0f, 1.0f, x - fx);
  float ty = Smooth(0.0f, 1.0f, y - fy);
  float bottom = Lattice(i0, j0, layer) + (Lattice(i1, j0, layer) - Lattice(i0, j0, layer)) * tx;
  float top = Lattice(i0, j1, layer) + (Lattice(i1, j1, layer) - Lattice(i0, j1, layer)) * tx;
  return bottom + (top - bottom) * ty;
}

// Octaves of value noise, each twice the frequency and half the weight of the one before; 0 to 1.
float Fractal(float x, float y, uint32_t layer, int octaves, int32_t period = 0)
{
  float sum = 0.0f;
  float total = 0.0f;
  float weight = 1.0f;
  for (int octave = 0; octave < octaves; ++octave)
  {
    sum += weight * ValueNoise(x, y, layer + uint32_t(octave), period);
    total += weight;
    weight *= 0.5f;
    x *= 2.0f;
    y *= 2.0f;
    period *= 2;
  }
  return sum / total;
}

// One surface DDS file: 32-bit float pixels (format code 114) or 8-bit luminance.
bool WriteDDS(const std::string& path, int width, int height, const void* pixels, bool floats)
{
  uint32_t header[31] = {};
  header[0] = 124;
  header[1] = 0x1 | 0x2 | 0x4 | 0x1000;
  header[2] = uint32_t(height);
  header[3] = uint32_t(width);
  header[4] = uint32_t(width) * (floats ? 4 : 1);
  header[18] = 32;
  header[19] = floats ? 0x4 : 0x20000;
  header[20] = floats ? 114 : 0;
  header[21] = floats ? 0 : 8;
  header[22] = floats ? 0 : 0xff;
  header[26] = 0x1000;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write("DDS ", 4);
  file.write(reinterpret_cast<const char*>(header), sizeof(header));
  file.write(static_cast<const char*>(pixels), std::streamsize(size_t(width) * size_t(height) * (floats ? 4 : 1)));
  file.close();
  return bool(file);
}
} // namespace

void WorldSourceImages::Make(int edge)
{
  mEdge = edge;
  const size_t pixels = size_t(edge) * size_t(edge);
  mHeightMap.assign(pixels, 0.0f);
  mWaterMap.assign(pixels, 0.0f);
  for (int y = 0; y < edge; ++y)
    for (int x = 0; x < edge; ++x)
    {
      float h = Height((float(x) + 0.5f) / float(edge), (float(y) + 0.5f) / float(edge));
      size_t i = size_t(y) * size_t(edge) + size_t(x);
      mHeightMap[i] = h;
      mWaterMap[i] = std::max(kWaterLevel - h, 0.0f);
    }
  MakeSediment();
  MakeRegionNoise();
}

// u and v run from 0 to 1 across the map.
float WorldSourceImages::Height(float u, float v) const
{
  float du = u - 0.5f;
  float dv = v - 0.5f;
  float r = std::sqrt(du * du + dv * dv);
  // The basin: gentle ground around a lake in the very middle.
  float lake = 10.0f * (1.0f - Smooth(0.02f, 0.13f, r));
  float basin = -6.0f + 18.0f * Fractal(u * 6.0f, v * 6.0f, 1, 5) - lake;
  // The hills: ridges where the noise crosses its middle value.
  float hillNoise = Fractal(u * 5.0f + 3.0f, v * 5.0f + 8.0f, 11, 5);
  float ridge = 1.0f - std::fabs(2.0f * hillNoise - 1.0f);
  float hills = 3.0f + 22.0f * ridge * ridge + 4.0f * Fractal(u * 24.0f, v * 24.0f, 31, 3);
  float upland = Smooth(0.14f, 0.32f, r);
  return basin + (hills - basin) * upland;
}

// Soil is deepest on level ground, thin on slopes and hill tops (2 or less is bare rock); lake
// beds keep theirs. Above the bare-rock limit it is at most 1.5 cells deeper than the grass, so
// the rock lies a short dig under any place where players start.
void WorldSourceImages::MakeSediment()
{
  constexpr float kBareRock = 2.0f;
  constexpr float kSoilShare = 0.25f;
  mSedimentMap.assign(mHeightMap.size(), 0.0f);
  auto at = [this](int x, int y) {
    x = std::clamp(x, 0, mEdge - 1);
    y = std::clamp(y, 0, mEdge - 1);
    return mHeightMap[size_t(y) * size_t(mEdge) + size_t(x)];
  };
  for (int y = 0; y < mEdge; ++y)
    for (int x = 0; x < mEdge; ++x)
    {
      float gx = (at(x + 1, y) - at(x - 1, y)) * 0.5f;
      float gy = (at(x, y + 1) - at(x, y - 1)) * 0.5f;
      float slope = std::sqrt(gx * gx + gy * gy);
      size_t i = size_t(y) * size_t(mEdge) + size_t(x);
      float sediment = 8.0f - 4.0f * slope - 0.3f * std::max(mHeightMap[i] - 16.0f, 0.0f);
      if (sediment > kBareRock)
        sediment = kBareRock + (sediment - kBareRock) * kSoilShare;
      if (mWaterMap[i] > 0.0f)
        sediment = std::max(sediment, 4.0f);
      mSedimentMap[i] = std::clamp(sediment, 0.0f, 8.0f);
    }
}

// Smooth, tiling noise: it shifts region borders by a few cells either way.
void WorldSourceImages::MakeRegionNoise()
{
  mRegionNoise.resize(size_t(kRegionNoiseEdge) * kRegionNoiseEdge);
  for (int y = 0; y < kRegionNoiseEdge; ++y)
    for (int x = 0; x < kRegionNoiseEdge; ++x)
    {
      float value = Fractal(float(x) / 16.0f, float(y) / 16.0f, 41, 3, kRegionNoiseEdge / 16);
      mRegionNoise[size_t(y) * kRegionNoiseEdge + size_t(x)] = uint8_t(std::min(value * 256.0f, 255.0f));
    }
}

int WorldSourceImages::Write(const std::string& folder) const
{
  struct Image
  {
    const char* mName;
    const void* mPixels;
    int mEdge;
    bool mFloats;
  };
  for (const Image& image : {Image{"heightmap.dds", mHeightMap.data(), mEdge, true},
         Image{"SedimentMap.dds", mSedimentMap.data(), mEdge, true}, Image{"WaterMap.dds", mWaterMap.data(), mEdge, true},
         Image{"RegionNoise.dds", mRegionNoise.data(), kRegionNoiseEdge, false}})
    if (!WriteDDS(folder + image.mName, image.mEdge, image.mEdge, image.mPixels, image.mFloats))
    {
      std::fprintf(stderr, "Could not write %s%s\n", folder.c_str(), image.mName);
      return -1;
    }
  return 0;
}
