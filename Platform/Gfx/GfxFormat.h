#pragma once
// Pixel and vertex-element formats of the graphics layer. The values are the DXGI format numbers
// the game's files and code use (a DDS header, a texture array's "BC1 sRGB", a render target's
// "R16G16B16A16 float"); the layer maps each to what the driver needs. Plain values: any thread.

#include <cstdint>

enum GfxFormat : int32_t
{
  eFormatUnknown = 0,
  eFormatR32G32B32A32Float = 2,
  eFormatR32G32B32A32Uint = 3,
  eFormatR32G32B32A32Sint = 4,
  eFormatR32G32B32Float = 6,
  eFormatR32G32B32Uint = 7,
  eFormatR32G32B32Sint = 8,
  eFormatR16G16B16A16Float = 10,
  eFormatR16G16B16A16Unorm = 11,
  eFormatR32G32Float = 16,
  eFormatR32G32Uint = 17,
  eFormatR32G32Sint = 18,
  eFormatR10G10B10A2Unorm = 24,
  eFormatR11G11B10Float = 26,
  eFormatR8G8B8A8Unorm = 28,
  eFormatR8G8B8A8UnormSrgb = 29,
  eFormatR16G16Float = 34,
  eFormatR16G16Unorm = 35,
  eFormatR32Typeless = 39,
  eFormatD32Float = 40,
  eFormatR32Float = 41,
  eFormatR32Uint = 42,
  eFormatR32Sint = 43,
  eFormatR24G8Typeless = 44,
  eFormatD24UnormS8Uint = 45,
  eFormatR24UnormX8Typeless = 46,
  eFormatR8G8Unorm = 49,
  eFormatR16Float = 54,
  eFormatR16Unorm = 56,
  eFormatR8Unorm = 61,
  eFormatBC1Unorm = 71,
  eFormatBC1UnormSrgb = 72,
  eFormatBC2Unorm = 74,
  eFormatBC2UnormSrgb = 75,
  eFormatBC3Unorm = 77,
  eFormatBC3UnormSrgb = 78,
  eFormatBC4Unorm = 80,
  eFormatBC5Unorm = 83,
  eFormatB5G6R5Unorm = 85,
  eFormatB5G5R5A1Unorm = 86,
  eFormatB8G8R8A8Unorm = 87,
  eFormatB8G8R8X8Unorm = 88,
  eFormatB8G8R8A8UnormSrgb = 91,
  eFormatB8G8R8X8UnormSrgb = 93,
};

// DXGI formats 70 to 84: the data is 4 x 4 texel blocks.
bool IsBlockCompressed(int32_t format);
// Bytes of one texel, or of one 4 x 4 block for block-compressed formats; 0 for formats the layer
// does not know.
uint32_t FormatElementBytes(int32_t format);
// Bytes of one row of texels (of blocks) of a level width texels wide.
uint64_t FormatRowBytes(int32_t format, uint32_t width);
// Rows of texels (of blocks) of a level height texels high.
uint32_t FormatRowCount(int32_t format, uint32_t height);
// The size in texels of mip level `level` of a texture edge: halved per level, rounded down, at
// least 1.
uint32_t MipExtent(uint32_t extent, uint32_t level);
// True for the formats the layer can create textures or targets in.
bool IsKnownFormat(int32_t format);
