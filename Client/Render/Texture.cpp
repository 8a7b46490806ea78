/*
 * Turns a DDS file into a device texture. Initialize resolves and decodes the file, then
 * CreateFromImage creates the texture and uploads it surface by surface and level by level, with
 * SrgbFormat and RowPitch supplying the format and row layout. The sizes and the memory estimate
 * stay in the members.
 */
#include "Client/Render/Texture.h"

#include "Client/Render/RenderDevice.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/World/DDSImage.h"

#include <algorithm>

int32_t Texture::SrgbFormat(int32_t format, bool srgb)
{
  if (!srgb)
    return format;
  switch (format)
  {
  case eGfxFormatB8G8R8A8Unorm:
    return eGfxFormatB8G8R8A8UnormSrgb;
  case eGfxFormatB8G8R8X8Unorm:
    return eGfxFormatB8G8R8X8UnormSrgb;
  case eGfxFormatBC1Unorm:
    return eGfxFormatBC1UnormSrgb;
  case eGfxFormatBC2Unorm:
    return eGfxFormatBC2UnormSrgb;
  case eGfxFormatBC3Unorm:
    return eGfxFormatBC3UnormSrgb;
  // Formats without a case above, BC5 for one, keep their format even when sRGB is asked for.
  default:
    return format;
  }
}

uint32_t Texture::RowPitch(int32_t format, uint32_t width, int32_t bitsPerPixel)
{
  // A block covers 4 x 4 texels, so it takes 16 * bitsPerPixel / 8 bytes, which is the factor 2.
  // At 4 bits per pixel, a level 10 texels wide has 3 blocks and a pitch of 24 bytes.
  if (IsBlockCompressed(format))
    return std::max<uint32_t>(1, (width + 3) / 4) * uint32_t(bitsPerPixel) * 2;
  return width * uint32_t(bitsPerPixel) / 8;
}

int Texture::Initialize(const std::string& path, bool srgb)
{
  // Set before anything can fail, so TextureManager matches the name even after a failed load.
  mName = ToLower(path);
  std::string resolved = mName;
  FileSystem::ResolvePath(resolved);
  DDSImage image;
  if (resolved.empty() || LoadDDSFile(image, resolved) != 0)
  {
    LOG_ERROR("Could not load texture: " + path);
    return -1;
  }
  if (CreateFromImage(image, srgb) < 0)
  {
    LOG_ERROR("Could not initialize texture: " + path);
    // Some levels may already be uploaded; without this, GetView would hand out a partly filled
    // texture.
    mTexture.reset();
  }
  return 0;
}

int Texture::CreateFromImage(const DDSImage& image, bool srgb)
{
  mWidth = image.mWidth;
  mHeight = image.mHeight;
  mDepth = std::max<uint32_t>(image.mDepth, 1);
  mMipLevels = image.mMipLevels;
  mTexels = mWidth * mHeight * mDepth;
  mFormat = SrgbFormat(image.mFormat, srgb);

  GfxTextureDesc desc;
  desc.mKind = image.mVolume ? eTexture3D : image.mCubeMap ? eTextureCube : eTexture2D;
  desc.mWidth = mWidth;
  desc.mHeight = mHeight;
  desc.mDepth = image.mVolume ? mDepth : 1;
  desc.mArraySize = image.mVolume ? 1 : uint32_t(image.mFaces.size());
  desc.mMipLevels = mMipLevels;
  desc.mFormat = mFormat;
  if (int result = gDevice->CreateTexture(desc, mTexture); result < 0)
    return result;
  for (uint32_t surface = 0; surface < image.mFaces.size(); ++surface)
    for (uint32_t level = 0; level < mMipLevels && level < image.mFaces[surface].size(); ++level)
    {
      // The file's levels halve their width rounding up.
      uint32_t width = mWidth;
      uint32_t height = mHeight;
      for (uint32_t i = 0; i < level; ++i)
      {
        width = (width + 1) / 2;
        height = (height + 1) / 2;
      }
      uint32_t rowPitch = RowPitch(mFormat, width, image.mBitsPerPixel);
      const std::vector<uint8_t>& bytes = image.mFaces[surface][level];
      int result = gDevice->UpdateTexture(*mTexture, level + surface * mMipLevels, bytes.data(), bytes.size(),
                                          rowPitch, rowPitch * FormatRowCount(mFormat, height));
      if (result < 0)
        return result;
    }
  mSizeEstimate = 0;
  if (!image.mVolume)
  {
    // The 64-bit first factor keeps the product from wrapping. Each further level then adds a
    // quarter of the one before: 32768 bytes, 8192, 2048 and so on.
    uint64_t level = uint64_t(mWidth) * mHeight * desc.mArraySize * uint32_t(image.mBitsPerPixel) / 8;
    uint64_t total = level;
    for (uint32_t i = 1; i < mMipLevels; ++i)
    {
      level /= 4;
      total += level;
    }
    mSizeEstimate = uint32_t(std::min<uint64_t>(total, UINT32_MAX));
  }
  return 0;
}
