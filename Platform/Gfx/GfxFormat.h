#pragma once
// Pixel and vertex-element formats of the graphics layer. The values are the DXGI format numbers
// the game's files and code use (a DDS header, a texture array's "BC1 sRGB", a render target's
// "R16G16B16A16 float"); the layer maps each to what the driver needs. Plain values: any thread.

#include <cstdint>

enum GfxFormat : int32_t
{
  eGfxFormatUnknown = 0,
  eGfxFormatR32G32B32A32Float = 2,
  eGfxFormatR32G32B32A32Uint = 3,
  eGfxFormatR32G32B32A32Sint = 4,
  eGfxFormatR32G32B32Float = 6,
  eGfxFormatR32G32B32Uint = 7,
  eGfxFormatR32G32B32Sint = 8,
  eGfxFormatR16G16B16A16Float = 10,
  eGfxFormatR16G16B16A16Unorm = 11,
  eGfxFormatR32G32Float = 16,
  eGfxFormatR32G32Uint = 17,
  eGfxFormatR32G32Sint = 18,
  eGfxFormatR10G10B10A2Unorm = 24,
  eGfxFormatR11G11B10Float = 26,
  eGfxFormatR8G8B8A8Unorm = 28,
  eGfxFormatR8G8B8A8UnormSrgb = 29,
  eGfxFormatR8G8B8A8Uint = 30,
  eGfxFormatR16G16Float = 34,
  eGfxFormatR16G16Unorm = 35,
  eGfxFormatR32Typeless = 39,
  eGfxFormatD32Float = 40,
  eGfxFormatR32Float = 41,
  eGfxFormatR32Uint = 42,
  eGfxFormatR32Sint = 43,
  eGfxFormatR24G8Typeless = 44,
  eGfxFormatD24UnormS8Uint = 45,
  eGfxFormatR24UnormX8Typeless = 46,
  eGfxFormatR8G8Unorm = 49,
  eGfxFormatR16Float = 54,
  eGfxFormatR16Unorm = 56,
  eGfxFormatR16Uint = 57,
  eGfxFormatR8Unorm = 61,
  eGfxFormatBC1Unorm = 71,
  eGfxFormatBC1UnormSrgb = 72,
  eGfxFormatBC2Unorm = 74,
  eGfxFormatBC2UnormSrgb = 75,
  eGfxFormatBC3Unorm = 77,
  eGfxFormatBC3UnormSrgb = 78,
  eGfxFormatBC4Unorm = 80,
  eGfxFormatBC5Unorm = 83,
  eGfxFormatB5G6R5Unorm = 85,
  eGfxFormatB5G5R5A1Unorm = 86,
  eGfxFormatB8G8R8A8Unorm = 87,
  eGfxFormatB8G8R8X8Unorm = 88,
  eGfxFormatB8G8R8A8UnormSrgb = 91,
  eGfxFormatB8G8R8X8UnormSrgb = 93,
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
