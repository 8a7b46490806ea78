#include "Client/ContentMaker/TerrainTexturePainter.h"

#include "Client/ContentMaker/BlockTexture.h"
#include "Client/ContentMaker/ContentFile.h"
#include "Client/ContentMaker/TileNoise.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
struct Rgb
{
  float mRed;
  float mGreen;
  float mBlue;
};

// How one material's surface is made. The height field is the sum of the features below, each
// with its weight (0: not there); the colour runs from `mLow` in the hollows to `mHigh` on the
// tops, and the features that have a colour of their own draw towards `mAccent`.
struct Recipe
{
  const char* mName;
  Rgb mLow;
  Rgb mHigh;
  Rgb mAccent;
  uint32_t mSeed;
  int mLumpPeriod;   // cells of the broad lumpy relief across the tile
  float mLumps;      // its weight
  int mStrata;       // bands of layered rock down the tile
  float mStrataWarp; // how far the bands bend
  float mCracks;     // depth of the cracks between blocks
  int mCrackCells;
  float mGrains;     // grains, pebbles or crystals: their relief
  int mGrainCells;
  float mGrainTones; // how much one grain's colour differs from the next (towards the accent)
  float mBlades;     // blades of grass (in the accent colour) over the ground
  int mBladeCells;
  float mSmears;     // wet smears (in the accent colour, flat and smooth)
  float mVeins;      // veins (in the accent colour)
  float mBump;       // the normal map's steepness
};

// Sorted as the default world lists its materials; sRGB colours.
constexpr Recipe kRecipes[] = {
  // name, low, high, accent, seed, lumps (period, weight), strata (bands, warp), cracks (depth, cells),
  // grains (relief, cells, tones), blades (weight, cells), smears, veins, bump
  {"Sky", {0.45f, 0.62f, 0.82f}, {0.55f, 0.70f, 0.88f}, {0.6f, 0.7f, 0.9f}, 1, 2, 1.0f, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0,
   0.0f},
  {"Water", {0.12f, 0.30f, 0.52f}, {0.20f, 0.40f, 0.62f}, {0.3f, 0.5f, 0.7f}, 2, 4, 1.0f, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0,
   0, 1.0f},
  {"Stone", {0.36f, 0.36f, 0.37f}, {0.62f, 0.61f, 0.60f}, {0.22f, 0.22f, 0.23f}, 3, 4, 0.6f, 3, 0.15f, 0.7f, 6, 0.15f,
   24, 0.1f, 0, 1, 0, 0, 6.0f},
  {"Granite", {0.46f, 0.40f, 0.40f}, {0.70f, 0.64f, 0.62f}, {0.12f, 0.11f, 0.12f}, 4, 4, 0.4f, 0, 0, 0.5f, 4, 0.3f, 96,
   0.7f, 0, 1, 0, 0, 5.0f},
  {"Limestone", {0.64f, 0.62f, 0.52f}, {0.86f, 0.84f, 0.74f}, {0.55f, 0.52f, 0.42f}, 5, 4, 0.5f, 6, 0.08f, 0.4f, 5,
   0.1f, 48, 0.1f, 0, 1, 0, 0, 4.0f},
  {"Sandstone", {0.62f, 0.42f, 0.26f}, {0.86f, 0.66f, 0.44f}, {0.55f, 0.32f, 0.18f}, 6, 4, 0.3f, 10, 0.05f, 0.2f, 3,
   0.1f, 160, 0.2f, 0, 1, 0, 0, 4.0f},
  {"Basalt", {0.13f, 0.13f, 0.15f}, {0.32f, 0.32f, 0.35f}, {0.08f, 0.08f, 0.09f}, 7, 4, 0.4f, 0, 0, 0.9f, 5, 0.1f, 64,
   0.2f, 0, 1, 0, 0, 6.0f},
  {"Dirt", {0.30f, 0.20f, 0.12f}, {0.52f, 0.37f, 0.23f}, {0.42f, 0.36f, 0.30f}, 8, 6, 0.8f, 0, 0, 0, 1, 0.3f, 96,
   0.4f, 0, 1, 0, 0, 4.0f},
  {"Grass", {0.20f, 0.30f, 0.10f}, {0.34f, 0.46f, 0.18f}, {0.46f, 0.68f, 0.22f}, 9, 6, 0.5f, 0, 0, 0, 1, 0.1f, 96,
   0.2f, 1.0f, 40, 0, 0, 4.0f},
  {"Sand", {0.72f, 0.62f, 0.42f}, {0.92f, 0.84f, 0.62f}, {0.60f, 0.52f, 0.40f}, 10, 3, 0.4f, 0, 0, 0, 1, 0.4f, 256,
   0.5f, 0, 1, 0, 0, 2.5f},
  {"Clay", {0.48f, 0.26f, 0.18f}, {0.68f, 0.40f, 0.28f}, {0.40f, 0.22f, 0.15f}, 11, 4, 0.7f, 0, 0, 0.3f, 6, 0, 1, 0,
   0, 1, 0, 0, 3.0f},
  {"Mud", {0.20f, 0.14f, 0.09f}, {0.36f, 0.27f, 0.18f}, {0.14f, 0.11f, 0.08f}, 12, 4, 0.7f, 0, 0, 0, 1, 0.1f, 64, 0.2f,
   0, 1, 0.8f, 0, 3.0f},
  {"Gravel", {0.36f, 0.33f, 0.30f}, {0.66f, 0.62f, 0.57f}, {0.30f, 0.27f, 0.24f}, 13, 4, 0.2f, 0, 0, 0, 1, 1.0f, 20,
   0.8f, 0, 1, 0, 0, 6.0f},
  {"Coal", {0.07f, 0.07f, 0.07f}, {0.20f, 0.19f, 0.19f}, {0.52f, 0.50f, 0.47f}, 14, 4, 0.5f, 0, 0, 0.4f, 5, 0.2f, 48,
   0.2f, 0, 1, 0, 0.8f, 5.0f},
  {"SparseGrass", {0.34f, 0.25f, 0.15f}, {0.50f, 0.38f, 0.24f}, {0.44f, 0.60f, 0.22f}, 15, 6, 0.6f, 0, 0, 0, 1, 0.3f,
   96, 0.3f, 0.8f, 20, 0, 0, 4.0f},
};

// One texel's height (0 to about 1) and how far its colour is drawn to the accent.
struct Texel
{
  float mHeight;
  float mAccent;
  float mShade; // brightness factor of its own (cracks darker, grains in tones)
};

Texel Sample(const Recipe& r, float u, float v)
{
  using namespace TileNoise;
  Texel texel{0.5f, 0.0f, 1.0f};
  float relief = 0.0f, weight = 0.0f;
  const auto add = [&](float value, float w) {
    relief += value * w;
    weight += w;
  };
  add(Fractal(u, v, r.mLumpPeriod, 6, 0.55f, r.mSeed), r.mLumps);
  if (r.mStrata > 0)
  {
    const float warp = Fractal(u, v, 4, 4, 0.5f, r.mSeed + 11u) - 0.5f;
    const float phase = 2.0f * std::numbers::pi_v<float> * (float(r.mStrata) * v + r.mStrataWarp * 8.0f * warp);
    add(0.5f + 0.5f * std::sin(phase) * std::fabs(std::sin(3.0f * phase)), 0.8f);
  }
  if (r.mGrains > 0.0f)
  {
    const Cells grain = Cellular(u, v, r.mGrainCells, r.mSeed + 23u);
    add(std::clamp(1.0f - grain.mNearest * 1.2f, 0.0f, 1.0f), r.mGrains);
    texel.mShade *= 1.0f + r.mGrainTones * (grain.mTone - 0.5f) * 0.6f;
    if (grain.mTone < 0.25f * r.mGrainTones)
      texel.mAccent = std::max(texel.mAccent, 0.8f);
  }
  if (r.mCracks > 0.0f)
  {
    const Cells block = Cellular(u, v, r.mCrackCells, r.mSeed + 31u);
    // Jagged edges: the crack's width wanders with fine noise.
    const float width = 0.04f + 0.05f * Fractal(u, v, 32, 3, 0.5f, r.mSeed + 37u);
    const float crack = std::clamp(1.0f - (block.mSecond - block.mNearest) / width, 0.0f, 1.0f);
    relief -= crack * r.mCracks * 0.8f;
    texel.mShade *= 1.0f - 0.55f * crack * r.mCracks;
  }
  if (r.mVeins > 0.0f)
    texel.mAccent = std::max(texel.mAccent, std::pow(Ridges(u, v, 3, 5, 0.06f, r.mSeed + 41u), 1.5f) * r.mVeins);
  if (r.mSmears > 0.0f)
  {
    // Wet patches stretched across the tile, flat where the water stands.
    const float wet = Fractal(u * 0.5f + v * 0.5f, v, 4, 5, 0.5f, r.mSeed + 43u);
    const float smear = std::clamp((wet - 0.5f) * 6.0f, 0.0f, 1.0f) * r.mSmears;
    relief = relief * (1.0f - smear) + 0.2f * weight * smear;
    texel.mAccent = std::max(texel.mAccent, smear);
    texel.mShade *= 1.0f + 0.25f * smear * Fractal(u, v, 64, 2, 0.5f, r.mSeed + 47u);
  }
  texel.mHeight = weight > 0.0f ? relief / weight : 0.5f;
  if (r.mBlades > 0.0f)
  {
    const float blades = std::max(Strokes(u, v, r.mBladeCells, 1.6f, 0.12f, r.mSeed + 53u),
                                  Strokes(u, v, r.mBladeCells, 1.3f, 0.10f, r.mSeed + 59u));
    texel.mHeight = std::max(texel.mHeight, blades * r.mBlades);
    texel.mAccent = std::max(texel.mAccent, std::min(1.0f, blades * 1.5f) * r.mBlades);
    texel.mShade *= 0.85f + 0.3f * blades;
  }
  return texel;
}

float Mix(float a, float b, float t)
{
  return a + (b - a) * t;
}

// The colour picture (sRGB, three floats a texel) and the normal map's slopes of one recipe.
void Paint(const Recipe& r, uint32_t size, std::vector<float>& colour, std::vector<float>& slopes)
{
  std::vector<float> heights(size_t(size) * size);
  colour.assign(heights.size() * 3, 0.0f);
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x)
    {
      const size_t i = size_t(y) * size + x;
      const Texel texel = Sample(r, (float(x) + 0.5f) / float(size), (float(y) + 0.5f) / float(size));
      heights[i] = texel.mHeight;
      const float t = std::clamp((texel.mHeight - 0.25f) * 2.0f, 0.0f, 1.0f);
      const float a = std::clamp(texel.mAccent, 0.0f, 1.0f);
      colour[3 * i] = Mix(Mix(r.mLow.mRed, r.mHigh.mRed, t), r.mAccent.mRed, a) * texel.mShade;
      colour[3 * i + 1] = Mix(Mix(r.mLow.mGreen, r.mHigh.mGreen, t), r.mAccent.mGreen, a) * texel.mShade;
      colour[3 * i + 2] = Mix(Mix(r.mLow.mBlue, r.mHigh.mBlue, t), r.mAccent.mBlue, a) * texel.mShade;
    }
  // Slopes of the same heights, across the tile's edges as it repeats; a texel's height step is
  // `mBump` units of height per texel over the tile's size.
  slopes.assign(heights.size() * 2, 0.0f);
  const float steep = r.mBump * float(size) / 1024.0f;
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x)
    {
      const auto at = [&](uint32_t px, uint32_t py) { return heights[size_t(py % size) * size + px % size]; };
      const float dx = (at(x + 1, y) - at(x + size - 1, y)) * steep;
      const float dy = (at(x, y + 1) - at(x, y + size - 1)) * steep;
      const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
      slopes[2 * (size_t(y) * size + x)] = -dx / length;
      slopes[2 * (size_t(y) * size + x) + 1] = -dy / length;
    }
}
} // namespace

int TerrainTexturePainter::PaintAll(const std::string& folder)
{
  const std::string terrain = folder + "Terrain/";
  std::error_code error;
  std::filesystem::create_directories(terrain, error);
  if (error)
  {
    std::fprintf(stderr, "Could not create %s: %s\n", terrain.c_str(), error.message().c_str());
    return -1;
  }
  // The recipes are painted side by side (each alone decides its bytes), then written in order.
  constexpr size_t kCount = std::size(kRecipes);
  std::vector<std::vector<uint8_t>> colours(kCount), normals(kCount);
  std::atomic<size_t> next{0};
  const auto work = [&] {
    std::vector<float> colour, slopes;
    for (size_t i = next++; i < kCount; i = next++)
    {
      Paint(kRecipes[i], kSize, colour, slopes);
      colours[i] = BlockTexture::ColourFile(colour, kSize);
      normals[i] = BlockTexture::NormalFile(slopes, kSize);
    }
  };
  {
    std::vector<std::jthread> workers(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4) - 1);
    for (std::jthread& worker : workers)
      worker = std::jthread(work);
    work();
  }
  for (size_t i = 0; i < kCount; ++i)
  {
    const std::string name = terrain + kRecipes[i].mName;
    if (!WriteContentFile(name + ".dds", colours[i]) || !WriteContentFile(name + "_Normal.dds", normals[i]))
      return -1;
  }
  std::vector<float> grey(size_t(kNoiseSize) * kNoiseSize * 3, 128.0f / 255.0f);
  return WriteContentFile(folder + "NoiseMap.dds", BlockTexture::ColourFile(grey, kNoiseSize)) ? 0 : -1;
}
