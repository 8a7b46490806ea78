#include "Client/Render/TextureArray.h"

#include "Client/Render/BlockDecoder.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/Texture.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/World/DDSImage.h"

#include <algorithm>
#include <bit>

namespace
{
// Whether a file's format can fill an array of `arrayFormat`.
bool FormatFits(int32_t fileFormat, int32_t arrayFormat)
{
  if (arrayFormat == eGfxFormatBC5Unorm)
    return fileFormat == eGfxFormatBC5Unorm;
  // An expanded array takes BC1 files too.
  return fileFormat == eGfxFormatBC1Unorm || fileFormat == eGfxFormatBC1UnormSrgb;
}
} // namespace

int TextureArray::Create(uint32_t width, uint32_t height, uint32_t arraySize, bool srgb, bool twoChannel,
                         bool expanded)
{
  mWidth = width;
  mHeight = height;
  mArraySize = arraySize;
  mTexelCount = width * height;
  mMipLevels = uint32_t(std::bit_width(std::max(width, height)));
  mExpanded = expanded && !twoChannel;
  if (mExpanded)
    mFormat = srgb ? eGfxFormatR8G8B8A8UnormSrgb : eGfxFormatR8G8B8A8Unorm;
  else
    mFormat = twoChannel ? eGfxFormatBC5Unorm : srgb ? eGfxFormatBC1UnormSrgb : eGfxFormatBC1Unorm;
  GfxTextureDesc desc;
  desc.mKind = eTexture2DArray;
  desc.mWidth = width;
  desc.mHeight = height;
  desc.mArraySize = arraySize;
  desc.mMipLevels = mMipLevels;
  desc.mFormat = mFormat;
  return gDevice->CreateTexture(desc, mTexture);
}

int TextureArray::LoadFile(uint32_t slice, const std::string& path)
{
  std::string resolved = path;
  FileSystem::ResolvePath(resolved);
  DDSImage image;
  if (resolved.empty() || LoadDDSFile(image, resolved) != 0)
  {
    LOG_ERROR("Could not load texture: " + path);
    return -1;
  }
  return LoadImage(slice, image, path);
}

int TextureArray::LoadImage(uint32_t slice, const DDSImage& image, const std::string& path)
{
  // Skip the file's levels that are wider than the array.
  uint32_t skipped = 0;
  uint32_t width = image.mWidth;
  uint32_t height = image.mHeight;
  while (width > mWidth && skipped < image.mMipLevels)
  {
    width = (width + 1) / 2;
    height = (height + 1) / 2;
    ++skipped;
  }
  const char* problem = nullptr;
  if (!mTexture || slice >= mArraySize)
    problem = "has no slice for it in the array";
  else if (!FormatFits(image.mFormat, mFormat) || image.mCubeMap || image.mVolume)
    problem = "is not in the array's format";
  else if (width != mWidth || height != mHeight || skipped >= image.mMipLevels)
    problem = "does not match the array's size";
  if (problem != nullptr)
  {
    LOG_ERROR("Could not load texture: " + path + " (" + problem + ": " + std::to_string(image.mWidth) + " x " +
              std::to_string(image.mHeight) + ")");
    return -1;
  }
  // Levels the array does not have are left out.
  uint32_t levels = std::min(image.mMipLevels - skipped, mMipLevels);
  std::vector<uint8_t> texels;
  for (uint32_t j = 0; j < levels; ++j)
  {
    const std::vector<uint8_t>& stored = image.mFaces[0][skipped + j];
    const bool decoded = mExpanded && BlockDecoder::DecodeBC1(stored.data(), stored.size(), width, height, texels);
    const std::vector<uint8_t>& bytes = mExpanded ? texels : stored;
    const uint32_t rowPitch = mExpanded ? width * 4 : Texture::RowPitch(mFormat, width, image.mBitsPerPixel);
    if ((mExpanded && !decoded) ||
        gDevice->UpdateTexture(*mTexture, j + slice * mMipLevels, bytes.data(), bytes.size(), rowPitch, 0) < 0)
    {
      LOG_ERROR("Could not load texture: " + path + " (level " + std::to_string(skipped + j) + " is damaged)");
      return -1;
    }
    width = std::max(width / 2, 1u);
    height = std::max(height / 2, 1u);
  }
  return 0;
}

uint64_t TextureArray::GetMemoryUsage() const
{
  uint64_t level = uint64_t(mWidth) * mHeight * mArraySize * (mExpanded ? 8 : 1) / 2;
  uint64_t total = level;
  for (uint32_t i = 1; i < mMipLevels; ++i)
  {
    level /= 4;
    total += level;
  }
  return total;
}
