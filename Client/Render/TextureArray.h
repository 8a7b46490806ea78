#pragma once
// An array of equally sized block-compressed textures, filled slice by slice from DDS files: the
// terrain materials. An expanded array keeps BC1 files as 8-bit RGBA texels instead (for a
// software renderer, which would decode the blocks at every tap; TextureArrayExpansion decodes
// them off the frame's thread). A file is fitted to the array by skipping its levels that are
// larger than the array; a file that still does not fit is refused. Main thread, but for
// ExpandLevels.

#include "Platform/Gfx/GfxResource.h"

#include <cstdint>
#include <string>
#include <vector>

struct DDSImage;
class GfxTexture;

class TextureArray
{
public:
  // BC5 with twoChannel, else BC1, or RGBA when expanded (sRGB with srgb); a full mip chain. 0 or
  // the device's result.
  int Create(uint32_t width, uint32_t height, uint32_t arraySize, bool srgb, bool twoChannel, bool expanded);
  // The file's levels that fill a slice: the first that is as wide as the array, and how many.
  struct Fit
  {
    uint32_t mFirst = 0;
    uint32_t mCount = 0;
  };
  // Reads a DDS file (a content name); 0, or -1 with a log line.
  static int ReadFile(const std::string& path, DDSImage& image);
  // Fills one slice from a file (a content name); 0, or -1 with a log line when the file cannot
  // be read or does not fit the array. An expanded array decodes the file's blocks here.
  int LoadFile(uint32_t slice, const std::string& path);
  int LoadImage(uint32_t slice, const DDSImage& image, const std::string& path);
  // Whether the file can fill the slice (its format, and its size once its wider levels are
  // skipped), and with which levels; false with a log line naming the path.
  bool FitImage(uint32_t slice, const DDSImage& image, const std::string& path, Fit& fit) const;
  // The fitted BC1 levels of a file as 8-bit RGBA texels, the first width x height; false when a
  // level holds too few blocks. Any thread.
  static bool ExpandLevels(const DDSImage& image, const Fit& fit, uint32_t width, uint32_t height,
                           std::vector<std::vector<uint8_t>>& levels);
  // Fills one slice of an expanded array with levels ExpandLevels made; 0, or -1 with a log line.
  int LoadTexels(uint32_t slice, const std::vector<std::vector<uint8_t>>& levels, const std::string& path);
  // Bytes the array takes: width x height x array size / 2 for the first level (8 times that
  // expanded), a quarter of the previous figure for each further one.
  uint64_t GetMemoryUsage() const;

  GfxTexture* GetView() const { return mTexture.get(); }

  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  uint32_t mArraySize = 0;
  uint32_t mTexelCount = 0; // width x height
  uint32_t mMipLevels = 0;
  bool mHalfByte = true;
  bool mExpanded = false;
  GfxPtr<GfxTexture> mTexture;
  int32_t mFormat = 0;
};
