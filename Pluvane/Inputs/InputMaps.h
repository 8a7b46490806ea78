#pragma once
// The erosion tool's four input maps, made by our own deterministic generator: the same call
// always makes the same values. The tool reads 0.33 x (red + green + blue) of an input texel, so
// the maps are written as one float channel holding the wanted value divided by 0.33. Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace Pluvane
{
class InputMaps
{
public:
  // The default island: hills and ridges of fractal noise that fall towards the sea at the
  // edges, a thin layer of loose sediment on gentle ground, no standing water, and a soft and
  // hard patchwork for the erosion noise. Heights lie in 0 to 1.
  void MakeIsland(int32_t width, int32_t height);
  // A cone: `top` in the middle falling linearly to `foot` at the nearer edge, no sediment, no
  // water, even noise.
  void MakeCone(int32_t width, int32_t height, float top, float foot);

  // Writes "InitialHeightmap.dds", "InitialWater.dds", "ErosionNoise.dds" and
  // "InitialSediment.dds" into the folder (ending in "/", created when missing). 0, or -1 with a
  // line on standard error naming the file.
  int Write(const std::string& folder) const;

  int32_t mWidth = 0;
  int32_t mHeight = 0;
  // Wanted values, row 0 first.
  std::vector<float> mHeights;
  std::vector<float> mWater;
  std::vector<float> mNoise;
  std::vector<float> mSediment;

private:
  void Resize(int32_t width, int32_t height);
};
} // namespace Pluvane
