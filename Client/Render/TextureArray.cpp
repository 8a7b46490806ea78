/*
 * Creates one array texture and fills its slices with the mip levels of DDS images. FitImage
 * chooses the levels that match the array; LoadImage then uploads them as stored or, for an
 * expanded array, passes them through ExpandLevels and LoadTexels. Create has to come first,
 * because the fitting and the uploads rely on the sizes, format and level count it stores.
 */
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
  // BC1 blocks are laid out alike with or without sRGB, so either variant is accepted and the
  // array's own format decides how they are read.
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
  // The bit width of the larger side counts the levels down to 1 x 1: 1024 gives 11, and 512 x 256
  // gives 10.
  mMipLevels = uint32_t(std::bit_width(std::max(width, height)));
  // Two channels win over expansion, since ExpandLevels decodes BC1 blocks only.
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

int TextureArray::ReadFile(const std::string& path, DDSImage& image)
{
  std::string resolved = path;
  FileSystem::ResolvePath(resolved);
  if (resolved.empty() || LoadDDSFile(image, resolved) != 0)
  {
    LOG_ERROR("Could not load texture: " + path);
    return -1;
  }
  return 0;
}

int TextureArray::LoadFile(uint32_t slice, const std::string& path)
{
  DDSImage image;
  if (ReadFile(path, image) < 0)
    return -1;
  return LoadImage(slice, image, path);
}

bool TextureArray::FitImage(uint32_t slice, const DDSImage& image, const std::string& path, Fit& fit) const
{
  // Skip the file's levels that are wider than the array.
  uint32_t skipped = 0;
  uint32_t width = image.mWidth;
  uint32_t height = image.mHeight;
  // A 2048 x 2048 file with 12 levels meets a 512 x 512 array after two skips, so the fit starts
  // at level 2 and takes 10 levels. If the levels run out first, the size check below refuses the
  // file. A file smaller than the array skips nothing and is refused there too.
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
    return false;
  }
  // Levels the array does not have are left out.
  fit = {skipped, std::min(image.mMipLevels - skipped, mMipLevels)};
  return true;
}

int TextureArray::LoadImage(uint32_t slice, const DDSImage& image, const std::string& path)
{
  Fit fit;
  if (!FitImage(slice, image, path, fit))
    return -1;
  if (mExpanded)
  {
    std::vector<std::vector<uint8_t>> levels;
    if (!ExpandLevels(image, fit, mWidth, mHeight, levels))
    {
      LOG_ERROR("Could not load texture: " + path + " (a level holds too few blocks)");
      return -1;
    }
    return LoadTexels(slice, levels, path);
  }
  uint32_t width = mWidth;
  // A file with fewer levels than the array leaves the slice's smallest levels unwritten.
  for (uint32_t j = 0; j < fit.mCount; ++j)
  {
    const std::vector<uint8_t>& bytes = image.mFaces[0][fit.mFirst + j];
    const uint32_t rowPitch = Texture::RowPitch(mFormat, width, image.mBitsPerPixel);
    // j counts from the array's first level, mFirst + j from the file's. Levels of a slice are
    // numbered in a row: with 10 levels, level 2 of slice 3 is 32.
    if (gDevice->UpdateTexture(*mTexture, j + slice * mMipLevels, bytes.data(), bytes.size(), rowPitch, 0) < 0)
    {
      LOG_ERROR("Could not load texture: " + path + " (level " + std::to_string(fit.mFirst + j) + " is damaged)");
      return -1;
    }
    // In an array taller than it is wide, the width reaches 1 before the chain ends and has to
    // stay there.
    width = std::max(width / 2, 1u);
  }
  return 0;
}

// Works on its arguments alone, which lets SliceJob run it on a worker while the main thread uses
// the arrays.
bool TextureArray::ExpandLevels(const DDSImage& image, const Fit& fit, uint32_t width, uint32_t height,
                                std::vector<std::vector<uint8_t>>& levels)
{
  levels.assign(fit.mCount, {});
  for (uint32_t j = 0; j < fit.mCount; ++j)
  {
    const std::vector<uint8_t>& stored = image.mFaces[0][fit.mFirst + j];
    if (!BlockDecoder::DecodeBC1(stored.data(), stored.size(), width, height, levels[j]))
      return false;
    width = std::max(width / 2, 1u);
    height = std::max(height / 2, 1u);
  }
  return true;
}

int TextureArray::LoadTexels(uint32_t slice, const std::vector<std::vector<uint8_t>>& levels, const std::string& path)
{
  uint32_t width = mWidth;
  for (uint32_t j = 0; j < levels.size() && j < mMipLevels; ++j)
  {
    const std::vector<uint8_t>& texels = levels[j];
    // TextureArrayExpansion calls this without going through FitImage, so the slice is checked
    // here as well. A block-compressed array has to refuse these levels, whose rows are width * 4
    // bytes of plain texels.
    if (!mExpanded || slice >= mArraySize ||
        gDevice->UpdateTexture(*mTexture, j + slice * mMipLevels, texels.data(), texels.size(), width * 4, 0) < 0)
    {
      LOG_ERROR("Could not load texture: " + path + " (its expanded level " + std::to_string(j) + " does not fit)");
      return -1;
    }
    width = std::max(width / 2, 1u);
  }
  return 0;
}

uint64_t TextureArray::GetMemoryUsage() const
{
  // BC1 takes half a byte per texel and RGBA four bytes, 8 times as much. For 1024 x 1024 and 4
  // slices, the first level is 2 MiB, or 16 MiB expanded.
  uint64_t level = uint64_t(mWidth) * mHeight * mArraySize * (mExpanded ? 8 : 1) / 2;
  uint64_t total = level;
  for (uint32_t i = 1; i < mMipLevels; ++i)
  {
    level /= 4;
    total += level;
  }
  return total;
}
