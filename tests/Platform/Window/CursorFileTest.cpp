// The game's own pointer and icon as the content maker paints them, and what damaged copies of
// them give.
#include "Platform/Window/CursorFile.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace
{
// Reads a file from the build folder's content. One that is missing gives an empty vector and no
// error, so the test fails later, when the bytes are refused or found too short.
std::vector<uint8_t> ContentFile(const char* name)
{
  std::ifstream file(std::filesystem::path(VOSTREL_BINARY_DIR) / "content" / "Textures" / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
} // namespace

TEST(CursorFileTest, ThePaintedPointerPointsWithItsTipAndTheIconHasBothSizes)
{
  std::vector<CursorImage> images;
  std::string reason;
  ASSERT_TRUE(CursorFile::Read(ContentFile("Cursor.cur"), CursorFile::eCursor, images, reason)) << reason;
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].mWidth, 32);
  EXPECT_EQ(images[0].mHeight, 32);
  EXPECT_EQ(images[0].mHotX, 0);
  EXPECT_EQ(images[0].mHotY, 0);
  ASSERT_EQ(images[0].mRgba.size(), 32u * 32u * 4u);
  // The tip is drawn, the far corner is clear; rows come from the top.
  EXPECT_GT(images[0].mRgba[3], 0);
  // Four bytes a pixel with alpha last: pixel 1023 starts at byte 4092, so its alpha is byte 4095.
  EXPECT_EQ(images[0].mRgba[(32 * 32 - 1) * 4 + 3], 0);

  // The vector still holds the pointer's image; a count of two shows that Read replaces the
  // contents and does not append.
  ASSERT_TRUE(CursorFile::Read(ContentFile("Vostrel.ico"), CursorFile::eIcon, images, reason)) << reason;
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].mWidth, 32);
  EXPECT_EQ(images[1].mWidth, 16);
  // Opaque sky at the top, green ground at the bottom.
  EXPECT_EQ(images[1].mRgba[3], 255);
  // Row 15, column 8 of the 16 x 16 image, at byte 992. Green must exceed both red and blue there.
  const uint8_t* ground = &images[1].mRgba[(15 * 16 + 8) * 4];
  EXPECT_GT(ground[1], ground[0]);
  EXPECT_GT(ground[1], ground[2]);
}

TEST(CursorFileTest, DamagedFilesAreRefusedWithTheirReason)
{
  struct Case
  {
    const char* mName;
    std::function<void(std::vector<uint8_t>&)> mDamage;
    const char* mReason;
  };
  // The offsets follow the file's layout: a 6-byte header with the type at 2 and the count at 4,
  // then one 16-byte directory entry with the hot spot from 10 and the data offset from 18, then
  // the bitmap header at 22. Cutting to 20 bytes therefore ends inside the entry, and a hot spot
  // of 40 lies off a picture 32 wide.
  const Case cases[] = {
    {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "it is no cursor file"},
    {"an icon", [](std::vector<uint8_t>& b) { b[2] = 1; }, "it is no cursor file"},
    {"no images", [](std::vector<uint8_t>& b) { b[4] = 0; }, "directory of 0 images"},
    {"too many images", [](std::vector<uint8_t>& b) { b[4] = 17; }, "directory of 17 images"},
    {"a directory past the end", [](std::vector<uint8_t>& b) { b.resize(20); }, "directory of 1 images"},
    {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }, "cut short"},
    {"an offset past the end", [](std::vector<uint8_t>& b) { b[18] = b[19] = b[20] = b[21] = 0xFF; },
     "outside the file"},
    {"a hot spot outside", [](std::vector<uint8_t>& b) { b[10] = 40; }, "hot spot lies outside"},
    {"8 bits a pixel", [](std::vector<uint8_t>& b) { b[22 + 14] = 8; }, "not an uncompressed 32-bit bitmap"},
    {"compressed", [](std::vector<uint8_t>& b) { b[22 + 16] = 1; }, "not an uncompressed 32-bit bitmap"},
    {"another size", [](std::vector<uint8_t>& b) { b[22 + 4] = 64; }, "not an uncompressed 32-bit bitmap"},
  };
  const std::vector<uint8_t> good = ContentFile("Cursor.cur");
  // The cases write to bytes as far as 38 without checking, so the file must be there and longer
  // than both headers.
  ASSERT_GT(good.size(), 22u + 40u);
  for (const Case& c : cases)
  {
    // A fresh copy each time, so every case has just its own damage.
    std::vector<uint8_t> bytes = good;
    c.mDamage(bytes);
    std::vector<CursorImage> images;
    std::string reason;
    EXPECT_FALSE(CursorFile::Read(bytes, CursorFile::eCursor, images, reason)) << c.mName;
    EXPECT_NE(reason.find(c.mReason), std::string::npos) << c.mName << ": " << reason;
    // No half-read result remains, even when the fault is found after the directory was accepted.
    EXPECT_TRUE(images.empty()) << c.mName;
  }
}

TEST(CursorFileTest, AMissingOrOversizedFileIsRefused)
{
  CursorImage image;
  std::string reason;
  EXPECT_FALSE(CursorFile::LoadLargest("/nonexistent/Cursor.cur", CursorFile::eCursor, image, reason));
  EXPECT_EQ(reason, "it cannot be opened");
  TempFolder folder;
  std::vector<uint8_t> bytes = ContentFile("Cursor.cur");
  // The front is still a valid pointer and only zeros are added, so the one byte over the limit is
  // the sole reason to refuse it.
  bytes.resize(CursorFile::kLargestFile + 1);
  std::ofstream(folder.File("Big.cur"), std::ios::binary)
    .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  EXPECT_FALSE(CursorFile::LoadLargest(folder.File("Big.cur"), CursorFile::eCursor, image, reason));
  EXPECT_NE(reason.find("larger than"), std::string::npos) << reason;
  ASSERT_TRUE(CursorFile::LoadLargest(std::string(VOSTREL_BINARY_DIR) + "/content/Textures/Vostrel.ico",
                                      CursorFile::eIcon, image, reason))
    << reason;
  // The icon holds 32 and 16 pixel images, and the larger one is chosen.
  EXPECT_EQ(image.mWidth, 32);
}
