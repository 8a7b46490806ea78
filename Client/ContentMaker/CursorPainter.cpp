/*
 * Paints a mouse cursor and an application icon and writes them in the shared ICO/CUR layout.
 * PaintAll draws the pictures, WriteImages builds the directory of entries and Bitmap turns each
 * picture into the bitmap an entry points to. The finished bytes go through WriteContentFile,
 * which reports failures.
 */
#include "Client/ContentMaker/CursorPainter.h"

#include "Client/ContentMaker/BgraImage.h"
#include "Client/ContentMaker/ContentFile.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
constexpr uint16_t kIconKind = 1;
constexpr uint16_t kCursorKind = 2;
constexpr uint32_t kInfoHeaderSize = 40;

void PutWord(std::vector<uint8_t>& bytes, uint32_t value)
{
  bytes.push_back(uint8_t(value));
  bytes.push_back(uint8_t(value >> 8));
}

void PutDword(std::vector<uint8_t>& bytes, uint32_t value)
{
  PutWord(bytes, value & 0xFFFF);
  PutWord(bytes, value >> 16);
}

// One entry's bitmap: the info header, the colours bottom-up with straight alpha, an empty mask.
std::vector<uint8_t> Bitmap(const BgraImage& image)
{
  const uint32_t width = uint32_t(image.Width()), height = uint32_t(image.Height());
  // One mask bit per pixel, with rows padded to 4 bytes: widths of 16 and 32 both give 4.
  const uint32_t maskRow = (width + 31) / 32 * 4;
  std::vector<uint8_t> bytes;
  PutDword(bytes, kInfoHeaderSize);
  PutDword(bytes, width);
  PutDword(bytes, 2 * height); // the colours and the mask
  PutWord(bytes, 1);           // planes
  PutWord(bytes, 32);          // bits a pixel
  PutDword(bytes, 0);          // uncompressed
  PutDword(bytes, width * height * 4 + maskRow * height);
  for (int field = 0; field < 4; ++field)
    PutDword(bytes, 0);
  const std::vector<uint8_t>& pixels = image.Pixels();
  // Tests before decrementing, so the unsigned y runs from height - 1 down to 0.
  for (uint32_t y = height; y-- > 0;)
    for (uint32_t x = 0; x < width; ++x)
    {
      const uint8_t* pixel = &pixels[(y * width + x) * 4];
      const uint8_t alpha = pixel[3];
      // Divides the premultiplied colour by alpha, rounding to nearest: 64 at alpha 128 gives
      // (16320 + 64) / 128 = 128. It fits a byte because Blend keeps colours no larger than alpha.
      // Alpha 0 has no colour to recover and would divide by zero.
      for (int c = 0; c < 3; ++c)
        bytes.push_back(alpha == 0 ? 0 : uint8_t((pixel[c] * 255 + alpha / 2) / alpha));
      bytes.push_back(alpha);
    }
  // The mask is all zeros, so the shape comes from alpha alone.
  bytes.resize(bytes.size() + maskRow * height, 0);
  return bytes;
}

// The file of the images; a cursor's entries point with their top-left pixel.
bool WriteImages(const std::string& path, uint16_t kind, const std::vector<const BgraImage*>& images)
{
  std::vector<uint8_t> bytes;
  PutWord(bytes, 0);
  PutWord(bytes, kind);
  PutWord(bytes, uint32_t(images.size()));
  // Bitmaps start after the 6-byte header and 16 bytes per entry. For the two icon sizes the first
  // is at 38; it takes 40 + 4096 + 128 = 4264 bytes, so the second is at 4302.
  uint32_t offset = uint32_t(6 + 16 * images.size());
  // Gathered apart because all the entries must come before the first bitmap.
  std::vector<uint8_t> bitmaps;
  for (const BgraImage* image : images)
  {
    const std::vector<uint8_t> bitmap = Bitmap(*image);
    bytes.push_back(uint8_t(image->Width() & 0xFF)); // 256 is written as 0
    bytes.push_back(uint8_t(image->Height() & 0xFF));
    bytes.push_back(0); // no palette
    bytes.push_back(0);
    PutWord(bytes, kind == kCursorKind ? 0 : 1);  // hot spot x, or planes
    PutWord(bytes, kind == kCursorKind ? 0 : 32); // hot spot y, or bits a pixel
    PutDword(bytes, uint32_t(bitmap.size()));
    PutDword(bytes, offset);
    offset += uint32_t(bitmap.size());
    bitmaps.insert(bitmaps.end(), bitmap.begin(), bitmap.end());
  }
  bytes.insert(bytes.end(), bitmaps.begin(), bitmaps.end());
  return WriteContentFile(path, bytes);
}

// The tip must stay at the top-left pixel, which WriteImages gives as the hot spot. The dark
// shapes go first and the smaller white ones over them, leaving a rim.
BgraImage Arrow()
{
  BgraImage image(32, 32);
  const Colour rim{0.05f, 0.05f, 0.08f, 1.0f};
  const Colour white{1.0f, 1.0f, 1.0f, 1.0f};
  image.Triangle(0.0f, 0.0f, 0.0f, 24.0f, 17.0f, 17.0f, rim);
  image.Line(6.0f, 18.0f, 11.0f, 29.0f, 5.0f, rim);
  image.Triangle(1.5f, 3.5f, 1.5f, 20.0f, 13.0f, 15.8f, white);
  image.Line(6.5f, 18.5f, 10.5f, 27.5f, 2.0f, white);
  return image;
}

// Dusk sky over a row of voxel columns whose heights wander.
BgraImage Hill(int size)
{
  BgraImage image(size, size);
  image.VerticalGradient(0, 0, size, size, Colour{0.16f, 0.2f, 0.42f, 1.0f}, Colour{0.86f, 0.55f, 0.36f, 1.0f});
  // The size must be a multiple of 8 for the columns to fill the width. At 32 a column is 4 wide
  // and height 3 starts at row 32 - 12 = 20, with a lighter cap of 2 rows.
  const int column = size / 8;
  const int heights[8] = {3, 4, 5, 6, 6, 5, 4, 3};
  for (int i = 0; i < 8; ++i)
  {
    const int top = size - heights[i] * size / 8;
    image.Fill(i * column, top, column, size - top, Colour{0.22f, 0.55f, 0.2f, 1.0f});
    image.Fill(i * column, top, column, std::max(1, size / 16), Colour{0.4f, 0.75f, 0.3f, 1.0f});
  }
  return image;
}
} // namespace

int CursorPainter::PaintAll(const std::string& folder)
{
  const BgraImage arrow = Arrow();
  const BgraImage large = Hill(32);
  const BgraImage small = Hill(16);
  // Stops at the first failure: if the cursor cannot be written the icon is not tried, and if the
  // icon fails the new cursor stays.
  if (!WriteImages(folder + "Cursor.cur", kCursorKind, {&arrow}) ||
      !WriteImages(folder + "Vostrel.ico", kIconKind, {&large, &small}))
    return -1;
  return 0;
}
