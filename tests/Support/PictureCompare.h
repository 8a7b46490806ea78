#pragma once
// Pictures read back from the graphics device compared with reference PNGs committed beside the
// tests. A picture matches when at most `maxDifferentShare` of its pixels differ from the
// reference by more than `channelTolerance` in any channel (software rendering differs in the
// last bits between machines). A mismatch or a missing reference writes the picture as
// <name>.actual.png into the test's build folder; VOSTREL_UPDATE_REFERENCES=1 writes it over
// the reference instead.

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct Picture
{
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  std::vector<uint8_t> mRgba; // rows from the top
};

inline bool ReadPng(const std::filesystem::path& path, Picture& picture)
{
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return false;
  image.format = PNG_FORMAT_RGBA;
  picture.mWidth = image.width;
  picture.mHeight = image.height;
  picture.mRgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture.mRgba.data(), 0, nullptr) != 0;
}

inline bool WritePng(const std::filesystem::path& path, const Picture& picture)
{
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.mWidth;
  image.height = picture.mHeight;
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, picture.mRgba.data(), 0, nullptr) != 0;
}

// A rectangle of a picture, in pixels from its top left corner.
struct PictureRect
{
  uint32_t mX = 0;
  uint32_t mY = 0;
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
};

// The picture with the rectangles painted over in magenta, so that what changes there (a world
// that moves, a counter) is left out of a comparison; its reference is written masked alike.
inline Picture Masked(Picture picture, const std::vector<PictureRect>& rects)
{
  for (const PictureRect& rect : rects)
    for (uint32_t y = rect.mY; y < rect.mY + rect.mHeight && y < picture.mHeight; ++y)
      for (uint32_t x = rect.mX; x < rect.mX + rect.mWidth && x < picture.mWidth; ++x)
      {
        uint8_t* pixel = &picture.mRgba[(size_t(y) * picture.mWidth + x) * 4];
        pixel[0] = 255;
        pixel[1] = 0;
        pixel[2] = 255;
      }
  return picture;
}

// The share of pixels of two pictures of one size that differ by more than the tolerance in a
// channel.
inline double DifferentShare(const Picture& a, const Picture& b, int channelTolerance)
{
  size_t different = 0;
  for (size_t i = 0; i < a.mRgba.size(); i += 4)
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(int(a.mRgba[i + c]) - int(b.mRgba[i + c])) > channelTolerance)
      {
        ++different;
        break;
      }
  return double(different) / double(a.mWidth * a.mHeight);
}

// Whether this run writes its pictures over the references (VOSTREL_UPDATE_REFERENCES=1).
inline bool UpdatingReferences()
{
  const char* update = std::getenv("VOSTREL_UPDATE_REFERENCES");
  return update != nullptr && std::string(update) == "1";
}

// Fails the test (with what differs) unless the picture matches the reference.
inline void ExpectPictureMatches(const Picture& actual, const std::string& referenceName, int channelTolerance = 16,
                                 double maxDifferentShare = 0.01)
{
  std::filesystem::path reference = std::filesystem::path(VOSTREL_TEST_SOURCE_DIR) / referenceName;
  if (UpdatingReferences())
  {
    ASSERT_TRUE(WritePng(reference, actual));
    return;
  }
  std::filesystem::path written =
    std::filesystem::path(VOSTREL_TEST_BINARY_DIR) / (std::filesystem::path(referenceName).stem().string() + ".actual.png");
  Picture expected;
  if (!ReadPng(reference, expected))
  {
    WritePng(written, actual);
    FAIL() << "no reference picture " << reference << "; this run's picture is " << written;
  }
  ASSERT_EQ(expected.mWidth, actual.mWidth);
  ASSERT_EQ(expected.mHeight, actual.mHeight);
  double share = DifferentShare(actual, expected, channelTolerance);
  if (share > maxDifferentShare)
  {
    WritePng(written, actual);
    FAIL() << share * 100 << "% of the pixels differ from " << reference << "; this run's picture is " << written;
  }
}
