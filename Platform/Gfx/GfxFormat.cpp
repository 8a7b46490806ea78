/*
 * Computes the memory layout of texture data from a format number. One switch holds the element
 * sizes, and both the row size and the test for a known format come from it, so a format without a
 * case there is unknown and has rows of 0 bytes. Nothing here keeps state.
 */
#include "Platform/Gfx/GfxFormat.h"

#include <algorithm>

bool IsBlockCompressed(int32_t format)
{
  // The range also takes in numbers the size switch has no case for, such as 70, so a true result
  // does not mean the format is known.
  return format >= 70 && format <= 84;
}

uint32_t FormatElementBytes(int32_t format)
{
  switch (format)
  {
  case eGfxFormatR32G32B32A32Float:
  case eGfxFormatR32G32B32A32Uint:
  case eGfxFormatR32G32B32A32Sint:
  case eGfxFormatBC2Unorm:
  case eGfxFormatBC2UnormSrgb:
  case eGfxFormatBC3Unorm:
  case eGfxFormatBC3UnormSrgb:
  case eGfxFormatBC5Unorm:
    return 16;
  case eGfxFormatR32G32B32Float:
  case eGfxFormatR32G32B32Uint:
  case eGfxFormatR32G32B32Sint:
    return 12;
  case eGfxFormatR16G16B16A16Float:
  case eGfxFormatR16G16B16A16Unorm:
  case eGfxFormatR32G32Float:
  case eGfxFormatR32G32Uint:
  case eGfxFormatR32G32Sint:
  case eGfxFormatBC1Unorm:
  case eGfxFormatBC1UnormSrgb:
  case eGfxFormatBC4Unorm:
    return 8;
  case eGfxFormatR10G10B10A2Unorm:
  case eGfxFormatR11G11B10Float:
  case eGfxFormatR8G8B8A8Unorm:
  case eGfxFormatR8G8B8A8UnormSrgb:
  case eGfxFormatR16G16Float:
  case eGfxFormatR16G16Unorm:
  case eGfxFormatR32Typeless:
  case eGfxFormatD32Float:
  case eGfxFormatR32Float:
  case eGfxFormatR32Uint:
  case eGfxFormatR32Sint:
  case eGfxFormatR24G8Typeless:
  case eGfxFormatD24UnormS8Uint:
  case eGfxFormatR24UnormX8Typeless:
  case eGfxFormatB8G8R8A8Unorm:
  case eGfxFormatB8G8R8X8Unorm:
  case eGfxFormatB8G8R8A8UnormSrgb:
  case eGfxFormatB8G8R8X8UnormSrgb:
    return 4;
  case eGfxFormatR8G8Unorm:
  case eGfxFormatR16Float:
  case eGfxFormatR16Unorm:
  case eGfxFormatB5G6R5Unorm:
  case eGfxFormatB5G5R5A1Unorm:
    return 2;
  case eGfxFormatR8Unorm:
    return 1;
  default:
    return 0;
  }
}

bool IsKnownFormat(int32_t format)
{
  return FormatElementBytes(format) != 0;
}

uint64_t FormatRowBytes(int32_t format, uint32_t width)
{
  // A partly filled block is stored whole, so the width rounds up: a BC1 row 10 texels wide is 3
  // blocks, 24 bytes. Widening before adding 3 keeps the sum from wrapping.
  uint64_t units = IsBlockCompressed(format) ? std::max<uint64_t>(1, (uint64_t(width) + 3) / 4) : width;
  return units * FormatElementBytes(format);
}

uint32_t FormatRowCount(int32_t format, uint32_t height)
{
  // Small mips still occupy a full block: a height of 2 gives 1 row, a height of 5 gives 2.
  return IsBlockCompressed(format) ? std::max<uint32_t>(1, (height + 3) / 4) : height;
}

uint32_t MipExtent(uint32_t extent, uint32_t level)
{
  // Shifting a 32-bit value by 32 or more is undefined, hence the early 1. An extent of 5 gives 2
  // at level 1 and 1 from level 2 on.
  return level >= 32 ? 1 : std::max<uint32_t>(1, extent >> level);
}
