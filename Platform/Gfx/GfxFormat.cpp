#include "Platform/Gfx/GfxFormat.h"

#include <algorithm>

bool IsBlockCompressed(int32_t format)
{
  return format >= 70 && format <= 84;
}

uint32_t FormatElementBytes(int32_t format)
{
  switch (format)
  {
  case eFormatR32G32B32A32Float:
  case eFormatR32G32B32A32Uint:
  case eFormatR32G32B32A32Sint:
  case eFormatBC2Unorm:
  case eFormatBC2UnormSrgb:
  case eFormatBC3Unorm:
  case eFormatBC3UnormSrgb:
  case eFormatBC5Unorm:
    return 16;
  case eFormatR32G32B32Float:
  case eFormatR32G32B32Uint:
  case eFormatR32G32B32Sint:
    return 12;
  case eFormatR16G16B16A16Float:
  case eFormatR16G16B16A16Unorm:
  case eFormatR32G32Float:
  case eFormatR32G32Uint:
  case eFormatR32G32Sint:
  case eFormatBC1Unorm:
  case eFormatBC1UnormSrgb:
  case eFormatBC4Unorm:
    return 8;
  case eFormatR10G10B10A2Unorm:
  case eFormatR11G11B10Float:
  case eFormatR8G8B8A8Unorm:
  case eFormatR8G8B8A8UnormSrgb:
  case eFormatR16G16Float:
  case eFormatR16G16Unorm:
  case eFormatR32Typeless:
  case eFormatD32Float:
  case eFormatR32Float:
  case eFormatR32Uint:
  case eFormatR32Sint:
  case eFormatR24G8Typeless:
  case eFormatD24UnormS8Uint:
  case eFormatR24UnormX8Typeless:
  case eFormatB8G8R8A8Unorm:
  case eFormatB8G8R8X8Unorm:
  case eFormatB8G8R8A8UnormSrgb:
  case eFormatB8G8R8X8UnormSrgb:
    return 4;
  case eFormatR8G8Unorm:
  case eFormatR16Float:
  case eFormatR16Unorm:
  case eFormatB5G6R5Unorm:
  case eFormatB5G5R5A1Unorm:
    return 2;
  case eFormatR8Unorm:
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
  uint64_t units = IsBlockCompressed(format) ? std::max<uint64_t>(1, (uint64_t(width) + 3) / 4) : width;
  return units * FormatElementBytes(format);
}

uint32_t FormatRowCount(int32_t format, uint32_t height)
{
  return IsBlockCompressed(format) ? std::max<uint32_t>(1, (height + 3) / 4) : height;
}

uint32_t MipExtent(uint32_t extent, uint32_t level)
{
  return level >= 32 ? 1 : std::max<uint32_t>(1, extent >> level);
}
