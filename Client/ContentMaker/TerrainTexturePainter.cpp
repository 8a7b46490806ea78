#include "Client/ContentMaker/TerrainTexturePainter.h"

#include "Client/ContentMaker/ContentFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace
{
struct TerrainColour
{
  const char* mName;
  uint8_t mRed;
  uint8_t mGreen;
  uint8_t mBlue;
};

// One colour for each texture name the default world's materials use.
constexpr TerrainColour kColours[] = {
  {"Sky", 128, 170, 220},       {"Water", 40, 90, 150},      {"Stone", 128, 128, 128},
  {"Granite", 150, 140, 135},   {"Limestone", 200, 195, 170}, {"Sandstone", 195, 150, 100},
  {"Basalt", 60, 60, 65},       {"Dirt", 115, 80, 50},        {"Grass", 70, 130, 50},
  {"Sand", 220, 200, 140},      {"Clay", 160, 95, 70},        {"Mud", 80, 60, 45},
  {"Gravel", 140, 130, 120},    {"Coal", 35, 35, 35},
};

constexpr uint32_t kBC1BlockBytes = 8;
constexpr uint32_t kBC5BlockBytes = 16;

void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
  for (int i = 0; i < 4; ++i)
    bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

uint32_t MipCount(uint32_t size)
{
  uint32_t levels = 1;
  while (size > 1)
  {
    size /= 2;
    ++levels;
  }
  return levels;
}

// A square block-compressed DDS of `size` with a full mip chain, every block the same bytes.
std::vector<uint8_t> BlockFile(uint32_t size, const char* fourCC, const std::vector<uint8_t>& block)
{
  const uint32_t levels = MipCount(size);
  const uint32_t topBlocks = (size + 3) / 4;
  std::vector<uint8_t> bytes(128, 0);
  std::memcpy(bytes.data(), "DDS ", 4);
  PutU32(bytes, 4, 124);
  // Caps, height, width, pixel format, mip map count, linear size.
  PutU32(bytes, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000);
  PutU32(bytes, 12, size);
  PutU32(bytes, 16, size);
  PutU32(bytes, 20, topBlocks * topBlocks * uint32_t(block.size()));
  PutU32(bytes, 28, levels);
  PutU32(bytes, 76, 32);
  PutU32(bytes, 80, 0x4);
  std::memcpy(bytes.data() + 84, fourCC, 4);
  // Texture, mip map, complex.
  PutU32(bytes, 108, 0x1000 | 0x400000 | 0x8);
  for (uint32_t level = 0, edge = size; level < levels; ++level, edge = edge > 1 ? edge / 2 : 1)
  {
    const uint32_t blocks = (edge + 3) / 4;
    for (uint32_t i = 0; i < blocks * blocks; ++i)
      bytes.insert(bytes.end(), block.begin(), block.end());
  }
  return bytes;
}

// BC1: both end colours the same 5:6:5 colour, every index 0.
std::vector<uint8_t> PlainBC1Block(uint8_t red, uint8_t green, uint8_t blue)
{
  const uint16_t colour = uint16_t((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
  std::vector<uint8_t> block(kBC1BlockBytes, 0);
  block[0] = block[2] = uint8_t(colour);
  block[1] = block[3] = uint8_t(colour >> 8);
  return block;
}

// BC5 of a flat surface: both channels 128 (0.5), every index 0.
std::vector<uint8_t> FlatNormalBC5Block()
{
  std::vector<uint8_t> block(kBC5BlockBytes, 0);
  block[0] = block[1] = block[8] = block[9] = 128;
  return block;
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
  const std::vector<uint8_t> normal = BlockFile(kSize, "ATI2", FlatNormalBC5Block());
  for (const TerrainColour& colour : kColours)
  {
    const std::string name = terrain + colour.mName;
    if (!WriteContentFile(name + ".dds", BlockFile(kSize, "DXT1", PlainBC1Block(colour.mRed, colour.mGreen, colour.mBlue))) ||
        !WriteContentFile(name + "_Normal.dds", normal))
      return -1;
  }
  return WriteContentFile(folder + "NoiseMap.dds", BlockFile(kNoiseSize, "DXT1", PlainBC1Block(128, 128, 128))) ? 0 : -1;
}
