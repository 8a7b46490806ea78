#pragma once
// An array of equally sized block-compressed textures, filled slice by slice from DDS files: the
// terrain materials. An expanded array keeps BC1 files as 8-bit RGBA texels instead (for a
// software renderer, which would decode the blocks at every tap). A file is fitted to the array by skipping its levels that are larger than
// the array; a file that still does not fit is refused. Main thread.

#include "Platform/Gfx/GfxResource.h"

#include <cstdint>
#include <string>

struct DDSImage;
class GfxTexture;

class TextureArray
{
public:
  // BC5 with twoChannel, else BC1, or RGBA when expanded (sRGB with srgb); a full mip chain. 0 or
  // the device's result.
  int Create(uint32_t width, uint32_t height, uint32_t arraySize, bool srgb, bool twoChannel, bool expanded);
  // Fills one slice from a file (a content name); 0, or -1 with a log line when the file cannot
  // be read or does not fit the array.
  int LoadFile(uint32_t slice, const std::string& path);
  int LoadImage(uint32_t slice, const DDSImage& image, const std::string& path);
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
