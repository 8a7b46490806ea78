/*
 * Turns the bytes of an icon or cursor file into RGBA images with the top row first. LoadLargest
 * reads a file under a size cap and hands its bytes to Read, which checks the directory and passes
 * each entry to ReadImage. Sizes are checked before the bytes they cover are read, so the order of
 * the checks matters. The first failure ends the work and leaves its cause in reason.
 */
#include "Platform/Window/CursorFile.h"

#include <fstream>
#include <iterator>

namespace
{
constexpr size_t kDirectorySize = 6;
constexpr size_t kEntrySize = 16;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr int kLargestSide = 256;

// Little-endian: the bytes 0x20 0x01 give 0x0120. The indexing is unchecked, so callers must first
// make sure that at + 1 lies inside the vector.
uint16_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
  return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

uint32_t Dword(const std::vector<uint8_t>& bytes, size_t at)
{
  return uint32_t(Word(bytes, at)) | uint32_t(Word(bytes, at + 2)) << 16;
}

// One directory entry and the bitmap it points at.
bool ReadImage(const std::vector<uint8_t>& bytes, size_t entry, CursorFile::Kind kind, CursorImage& image,
               std::string& reason)
{
  // One byte cannot hold 256, so the entry stores that side as 0.
  image.mWidth = bytes[entry] == 0 ? kLargestSide : bytes[entry];
  image.mHeight = bytes[entry + 1] == 0 ? kLargestSide : bytes[entry + 1];
  if (kind == CursorFile::eCursor)
  {
    image.mHotX = Word(bytes, entry + 4);
    image.mHotY = Word(bytes, entry + 6);
    if (image.mHotX >= image.mWidth || image.mHotY >= image.mHeight)
    {
      reason = "its hot spot lies outside its image";
      return false;
    }
  }
  const uint32_t size = Dword(bytes, entry + 8);
  const uint32_t offset = Dword(bytes, entry + 12);
  const size_t width = size_t(image.mWidth), height = size_t(image.mHeight);
  const size_t colours = width * height * 4;
  // Mask rows are padded to 32 bits: a width of 33 takes 64 / 32 * 4 = 8 bytes.
  const size_t maskRow = (width + 31) / 32 * 4;
  // Comparing size with what is left after offset avoids a sum that could wrap. A 32 x 32 image
  // needs 40 + 4096 + 4 * 32 = 4264 bytes.
  if (offset > bytes.size() || size > bytes.size() - offset || size < kInfoHeaderSize + colours + maskRow * height)
  {
    reason = "an image lies outside the file or is cut short";
    return false;
  }
  const size_t info = offset;
  // The bitmap's height counts the colour rows and the mask rows together, hence twice the entry's
  // height.
  if (Dword(bytes, info) != kInfoHeaderSize || Dword(bytes, info + 4) != width ||
      Dword(bytes, info + 8) != 2 * height || Word(bytes, info + 14) != 32 || Dword(bytes, info + 16) != 0)
  {
    reason = "an image is not an uncompressed 32-bit bitmap of its entry's size";
    return false;
  }
  image.mRgba.resize(colours);
  const size_t pixels = info + kInfoHeaderSize;
  for (size_t y = 0; y < height; ++y)
  {
    // With a height of 32, y = 0 reads stored row 31.
    const uint8_t* row = &bytes[pixels + (height - 1 - y) * width * 4];
    uint8_t* out = &image.mRgba[y * width * 4];
    for (size_t x = 0; x < width; ++x, row += 4, out += 4)
    {
      out[0] = row[2];
      out[1] = row[1];
      out[2] = row[0];
      out[3] = row[3];
    }
  }
  return true;
}
} // namespace

bool CursorFile::Read(const std::vector<uint8_t>& bytes, Kind kind, std::vector<CursorImage>& images,
                      std::string& reason)
{
  images.clear();
  if (bytes.size() < kDirectorySize || Word(bytes, 0) != 0 || Word(bytes, 2) != kind)
  {
    reason = kind == eCursor ? "it is no cursor file" : "it is no icon file";
    return false;
  }
  const uint16_t count = Word(bytes, 4);
  if (count == 0 || count > kMostImages || bytes.size() < kDirectorySize + count * kEntrySize)
  {
    reason = "its directory of " + std::to_string(count) + " images is empty, too long or cut short";
    return false;
  }
  images.resize(count);
  for (uint16_t i = 0; i < count; ++i)
    if (!ReadImage(bytes, kDirectorySize + i * kEntrySize, kind, images[i], reason))
    {
      // One bad entry refuses the whole file, so the caller gets no half-filled images.
      images.clear();
      return false;
    }
  return true;
}

bool CursorFile::LoadLargest(const std::string& path, Kind kind, CursorImage& image, std::string& reason)
{
  std::ifstream file(path, std::ios::binary);
  if (!file)
  {
    reason = "it cannot be opened";
    return false;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(4096);
  // Stops one byte past the limit, which is enough to tell an oversized file from one of exactly
  // kLargestFile bytes.
  for (std::istreambuf_iterator<char> in(file), end; in != end && bytes.size() <= kLargestFile; ++in)
    bytes.push_back(uint8_t(*in));
  if (bytes.size() > kLargestFile)
  {
    reason = "it is larger than " + std::to_string(kLargestFile) + " bytes";
    return false;
  }
  std::vector<CursorImage> images;
  if (!Read(bytes, kind, images, reason))
    return false;
  // Read refuses an empty directory, so there is a first image.
  image = std::move(images[0]);
  for (CursorImage& other : images)
    if (other.mWidth * other.mHeight > image.mWidth * image.mHeight)
      image = std::move(other);
  return true;
}
