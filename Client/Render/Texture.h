#pragma once
// A texture loaded from a DDS file: plain, cube map or volume, with all its mip levels. Shared
// through the TextureManager's cache by path. Main thread.

#include "Platform/Gfx/GfxResource.h"

#include <cstdint>
#include <string>

struct DDSImage;
class GfxTexture;

class Texture
{
public:
  // Reads and uploads the file (a content name, resolved through the file system); 0, or -1
  // with "Could not load texture: " when the file cannot be read. A file the device cannot take
  // logs "Could not initialize texture: " and leaves a texture without a view (0).
  int Initialize(const std::string& path, bool srgb);
  // Makes the device texture from a decoded image; 0 or the device's negative result.
  int CreateFromImage(const DDSImage& image, bool srgb);

  // The format a DDS format is read in, with or without sRGB decoding.
  static int32_t SrgbFormat(int32_t format, bool srgb);
  // Bytes between rows of a mip level `width` texels wide, as the DDS data is laid out.
  static uint32_t RowPitch(int32_t format, uint32_t width, int32_t bitsPerPixel);

  GfxTexture* GetView() const { return mTexture.get(); }

  std::string mName; // the path as requested, lower-cased
  GfxPtr<GfxTexture> mTexture;
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  uint32_t mDepth = 1;
  uint32_t mMipLevels = 0;
  uint32_t mTexels = 0;
  int32_t mFormat = 0;
  uint32_t mSizeEstimate = 0; // bytes, all levels; 0 for volume textures
};
