#pragma once
// The source images of a small world map, written as the server reads them: height, sediment and
// water maps as float DDS files, the region noise as an 8-bit one, and the map settings, below a
// program folder. For the tests of both programs; no server code is needed to write them.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TestWorld
{
// Below the program folder.
constexpr const char* kSourceFolder = "data/private/noise sources/";
constexpr const char* kSettingsName = "Map Settings.cfg";
constexpr int kRegionNoiseSize = 65536;

// A DDS file of one surface: 32-bit float pixels (four-character code 114) or 8-bit pixels.
inline void WriteDDS(const std::filesystem::path& path, uint32_t width, uint32_t height, const void* pixels,
  bool floats)
{
  uint32_t header[31] = {};
  header[0] = 124;
  header[1] = 0x1 | 0x2 | 0x4 | 0x1000;
  header[2] = height;
  header[3] = width;
  header[4] = width * (floats ? 4 : 1);
  header[18] = 32;
  header[19] = floats ? 0x4 : 0x20000;
  header[20] = floats ? 114 : 0;
  header[21] = floats ? 0 : 8;
  header[22] = floats ? 0 : 0xff;
  header[26] = 0x1000;
  std::ofstream file(path, std::ios::binary);
  file.write("DDS ", 4);
  file.write(reinterpret_cast<const char*>(header), sizeof(header));
  file.write(static_cast<const char*>(pixels), std::streamsize(size_t(width) * height * (floats ? 4 : 1)));
}

struct Sources
{
  uint32_t mWidth = 64;
  uint32_t mHeight = 64;
  std::vector<float> mHeightMap;
  std::vector<float> mSedimentMap;
  std::vector<float> mWaterMap;
  std::vector<uint8_t> mRegionNoise;
};

// Rolling ground between about 4 and 24 cells with a pond in one corner; sediment thins out on
// the slopes.
inline Sources MakeSources(uint32_t width = 64, uint32_t height = 64)
{
  Sources s;
  s.mWidth = width;
  s.mHeight = height;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
    {
      float fx = float(x) / float(width);
      float fy = float(y) / float(height);
      float h = 14.0f + 8.0f * std::sin(fx * 6.0f) * std::cos(fy * 5.0f);
      float pond = (fx - 0.25f) * (fx - 0.25f) + (fy - 0.25f) * (fy - 0.25f) < 0.01f ? 3.0f : 0.0f;
      s.mHeightMap.push_back(h - pond);
      s.mSedimentMap.push_back(1.0f + 5.0f * fy);
      s.mWaterMap.push_back(pond > 0.0f ? 3.5f : 0.0f);
    }
  for (int i = 0; i < kRegionNoiseSize; ++i)
    s.mRegionNoise.push_back(uint8_t((i * 2654435761u) >> 24));
  return s;
}

inline std::string SettingsText(int x, int y, int z, int density = 4, float scale = 1.0f)
{
  return "Map Size X=" + std::to_string(x) + "\nMap Size Y=" + std::to_string(y) + "\nMap Size Z=" +
         std::to_string(z) + "\nSub Region Density=" + std::to_string(density) +
         "\nMap Import Scale=" + std::to_string(scale) + "\n";
}

// Writes the settings and the four images under programFolder.
inline void WriteSources(const std::filesystem::path& programFolder, const Sources& s, const std::string& settings)
{
  std::filesystem::path folder = programFolder / kSourceFolder;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / kSettingsName) << settings;
  WriteDDS(folder / "heightmap.dds", s.mWidth, s.mHeight, s.mHeightMap.data(), true);
  WriteDDS(folder / "SedimentMap.dds", s.mWidth, s.mHeight, s.mSedimentMap.data(), true);
  WriteDDS(folder / "WaterMap.dds", s.mWidth, s.mHeight, s.mWaterMap.data(), true);
  WriteDDS(folder / "RegionNoise.dds", 256, 256, s.mRegionNoise.data(), false);
}
} // namespace TestWorld
