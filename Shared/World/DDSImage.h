#pragma once
// Textures in the DirectDraw Surface format: LoadDDSFile reads a file into a DDSImage whose faces
// and mip levels are ready for the graphics device, with the format given as a DXGI format value.
// The client's textures, the server's world-map sources and the model tool use it. No state:
// LoadDDSFile reads through the general pool and runs on its thread; ReadDDSImage may run on any
// thread that owns the image.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// DXGI format values that the reader produces.
enum DDSFormat : int32_t
{
  eFormatR32Float = 41,
  eFormatR8 = 61,
  eFormatBC1 = 71,
  eFormatBC2 = 74,
  eFormatBC3 = 77,
  eFormatBC4 = 80,
  eFormatBC5 = 83,
  eFormatB5G6R5 = 85,
  eFormatB5G5R5A1 = 86,
  eFormatB8G8R8A8 = 87,
  eFormatB8G8R8X8 = 88,
};

struct DDSImage
{
  bool mCubeMap = false;
  bool mVolume = false;
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  uint32_t mDepth = 1; // 1 unless the image is a volume
  int32_t mBitsPerPixel = 0;
  int32_t mFormat = 0;
  // One entry per face (6 for a cube map), each one byte array per mip level, largest first,
  // holding exactly that level's bytes in the layout of mFormat.
  std::vector<std::vector<std::vector<uint8_t>>> mFaces;
  uint32_t mMipLevels = 0;
};

// Reads the file at path (used as given) into image. 0 on success; -1 with a log line when the
// file cannot be read, is not a DDS file, has a format the reader does not know, or is damaged
// (ends early, absurd sizes or mip counts, a pitch that disagrees with the width). The image's
// previous faces are discarded first; after a failure it holds no faces.
int LoadDDSFile(DDSImage& image, const std::string& path);

// The same over the bytes of a whole file already in memory; name is only used in log lines.
int ReadDDSImage(DDSImage& image, std::span<const uint8_t> bytes, const std::string& name);
