/*
 * Translates engine format numbers into OpenGL terms by scanning two constant tables, one for
 * texture and target storage and one for vertex attributes. The depth-target flag matters for a
 * single typeless format, which moves from colour to depth storage; the rest map the same way
 * whatever the flag says. A format without a row is reported as null or false, so supporting a new
 * one means adding a row. The tables are compile-time constants and the lookups make no OpenGL
 * call, so they need neither a lock nor a current context.
 */
#include "Platform/Gfx/GlFormatTable.h"

#include "Platform/Gfx/GfxFormat.h"

#include <array>

namespace
{
// One row of the storage table. The flags at the end of a row are positional: compressed, depth,
// stencil, integer. A row ending in "false, true, true" is therefore depth with stencil, and flags
// left out are false.
struct FormatEntry
{
  int32_t mFormat;
  // Block-compressed rows leave the upload format and type at 0, because compressed data is
  // uploaded by its internal format; look at mCompressed before using either.
  GlFormat mGl;
};

// Texture and target storage. BGRA data uploads as GL_BGRA into RGBA storage, so shaders read
// red as red; the 16-bit formats keep their bit layouts through the packed upload types.
constexpr std::array kTextureFormats{
  FormatEntry{eGfxFormatR32G32B32A32Float, {GL_RGBA32F, GL_RGBA, GL_FLOAT}},
  FormatEntry{eGfxFormatR32G32B32A32Uint, {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, false, false, false, true}},
  FormatEntry{eGfxFormatR32G32B32A32Sint, {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, false, false, false, true}},
  FormatEntry{eGfxFormatR32G32B32Float, {GL_RGB32F, GL_RGB, GL_FLOAT}},
  FormatEntry{eGfxFormatR16G16B16A16Float, {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT}},
  FormatEntry{eGfxFormatR16G16B16A16Unorm, {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT}},
  FormatEntry{eGfxFormatR32G32Float, {GL_RG32F, GL_RG, GL_FLOAT}},
  FormatEntry{eGfxFormatR10G10B10A2Unorm, {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV}},
  FormatEntry{eGfxFormatR11G11B10Float, {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV}},
  FormatEntry{eGfxFormatR8G8B8A8Unorm, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}},
  FormatEntry{eGfxFormatR8G8B8A8UnormSrgb, {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE}},
  FormatEntry{eGfxFormatR16G16Float, {GL_RG16F, GL_RG, GL_HALF_FLOAT}},
  FormatEntry{eGfxFormatR16G16Unorm, {GL_RG16, GL_RG, GL_UNSIGNED_SHORT}},
  FormatEntry{eGfxFormatR32Float, {GL_R32F, GL_RED, GL_FLOAT}},
  FormatEntry{eGfxFormatR32Uint, {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, false, false, false, true}},
  FormatEntry{eGfxFormatR32Sint, {GL_R32I, GL_RED_INTEGER, GL_INT, false, false, false, true}},
  FormatEntry{eGfxFormatR32Typeless, {GL_R32F, GL_RED, GL_FLOAT}},
  FormatEntry{eGfxFormatD32Float, {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false, true}},
  FormatEntry{eGfxFormatR24G8Typeless, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, true, true}},
  FormatEntry{eGfxFormatD24UnormS8Uint, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, true, true}},
  FormatEntry{eGfxFormatR8G8Unorm, {GL_RG8, GL_RG, GL_UNSIGNED_BYTE}},
  FormatEntry{eGfxFormatR16Float, {GL_R16F, GL_RED, GL_HALF_FLOAT}},
  FormatEntry{eGfxFormatR16Unorm, {GL_R16, GL_RED, GL_UNSIGNED_SHORT}},
  FormatEntry{eGfxFormatR8Unorm, {GL_R8, GL_RED, GL_UNSIGNED_BYTE}},
  FormatEntry{eGfxFormatBC1Unorm, {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true}},
  FormatEntry{eGfxFormatBC1UnormSrgb, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0, true}},
  FormatEntry{eGfxFormatBC2Unorm, {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true}},
  FormatEntry{eGfxFormatBC2UnormSrgb, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0, true}},
  FormatEntry{eGfxFormatBC3Unorm, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true}},
  FormatEntry{eGfxFormatBC3UnormSrgb, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, true}},
  FormatEntry{eGfxFormatBC4Unorm, {GL_COMPRESSED_RED_RGTC1, 0, 0, true}},
  FormatEntry{eGfxFormatBC5Unorm, {GL_COMPRESSED_RG_RGTC2, 0, 0, true}},
  FormatEntry{eGfxFormatB5G6R5Unorm, {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}},
  FormatEntry{eGfxFormatB5G5R5A1Unorm, {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}},
  FormatEntry{eGfxFormatB8G8R8A8Unorm, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}},
  FormatEntry{eGfxFormatB8G8R8X8Unorm, {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE}},
  FormatEntry{eGfxFormatB8G8R8A8UnormSrgb, {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE}},
  FormatEntry{eGfxFormatB8G8R8X8UnormSrgb, {GL_SRGB8, GL_BGRA, GL_UNSIGNED_BYTE}},
};

// Typeless storage read as depth when the texture is a depth target.
constexpr GlFormat kDepth32{GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false, true};

// One row of the vertex table; its values are the component count, the component type, then the
// normalized and integer flags.
struct VertexEntry
{
  int32_t mFormat;
  // Normalized makes a stored byte of 255 arrive in the shader as 1.0, while integer keeps it as
  // 255.
  GlVertexFormat mGl;
};

// The two tables cover different sets: B8G8R8A8Unorm can be stored but not fed to a vertex input,
// and R32G32B32Uint is the reverse.
constexpr std::array kVertexFormats{
  VertexEntry{eGfxFormatR32G32B32A32Float, {4, GL_FLOAT}},
  VertexEntry{eGfxFormatR32G32B32Float, {3, GL_FLOAT}},
  VertexEntry{eGfxFormatR32G32Float, {2, GL_FLOAT}},
  VertexEntry{eGfxFormatR32Float, {1, GL_FLOAT}},
  VertexEntry{eGfxFormatR32G32B32A32Uint, {4, GL_UNSIGNED_INT, false, true}},
  VertexEntry{eGfxFormatR32G32B32Uint, {3, GL_UNSIGNED_INT, false, true}},
  VertexEntry{eGfxFormatR32G32Uint, {2, GL_UNSIGNED_INT, false, true}},
  VertexEntry{eGfxFormatR32Uint, {1, GL_UNSIGNED_INT, false, true}},
  VertexEntry{eGfxFormatR32G32B32A32Sint, {4, GL_INT, false, true}},
  VertexEntry{eGfxFormatR32G32B32Sint, {3, GL_INT, false, true}},
  VertexEntry{eGfxFormatR32G32Sint, {2, GL_INT, false, true}},
  VertexEntry{eGfxFormatR32Sint, {1, GL_INT, false, true}},
  VertexEntry{eGfxFormatR8G8B8A8Unorm, {4, GL_UNSIGNED_BYTE, true}},
  VertexEntry{eGfxFormatR8G8B8A8Uint, {4, GL_UNSIGNED_BYTE, false, true}},
  VertexEntry{eGfxFormatR16Uint, {1, GL_UNSIGNED_SHORT, false, true}},
  VertexEntry{eGfxFormatR16G16B16A16Float, {4, GL_HALF_FLOAT}},
  VertexEntry{eGfxFormatR16G16Float, {2, GL_HALF_FLOAT}},
};
} // namespace

// The result points into constant data that lasts as long as the program, so callers may keep it
// and must not free it. The D32Float row and kDepth32 hold equal fields at different addresses, so
// compare fields, not pointers.
const GlFormat* FindGlFormat(int32_t format, bool depthTarget)
{
  // Tested before the scan because the table has its own R32Typeless row, which gives colour
  // storage (GL_R32F) and would be found instead. R24G8Typeless needs no such case: its row is
  // depth with stencil already.
  if (depthTarget && format == eGfxFormatR32Typeless)
    return &kDepth32;
  for (const FormatEntry& entry : kTextureFormats)
    if (entry.mFormat == format)
      return &entry.mGl;
  return nullptr;
}

// Writes out on a match alone; after false it still holds what the caller put there.
bool FindGlVertexFormat(int32_t format, GlVertexFormat& out)
{
  for (const VertexEntry& entry : kVertexFormats)
    if (entry.mFormat == format)
    {
      out = entry.mGl;
      return true;
    }
  return false;
}
