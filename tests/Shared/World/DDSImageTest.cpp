/*
 * Assembles DDS files in memory from a header description and a payload, then checks what the
 * reader makes of them. Two tables drive the parameterized tests: LayoutCases holds files that
 * must load, with the size of each level, and BadCases holds files that must be refused with a
 * particular message. Single tests check the converted pixel bytes, broken headers and random
 * header damage. The layout tests go through LoadDDSFile and a real file, while most others hand
 * bytes straight to ReadDDSImage.
 */
#include "Shared/World/DDSImage.h"

#include "Support/DDSFixture.h"
#include "Support/LogCapture.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using namespace DDSFixture;

// Bytes run 3, 10, 17 and so on, wrapping at 256. As 7 is odd, 256 bytes pass before the sequence
// repeats, so a shifted copy does not look like the right one.
std::vector<uint8_t> Pattern(size_t count)
{
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i)
    bytes[i] = uint8_t(i * 7 + 3);
  return bytes;
}

// One file that must load, with the expected result. Stored and loaded sizes are kept apart
// because some formats grow on reading: a 4 by 4 image of 24-bit pixels has 48 bytes in the file
// and 64 in memory.
struct LayoutCase
{
  const char* mName;
  DDSFile mFile;
  size_t mStoredBytes; // what follows the header
  int32_t mFormat;
  int32_t mBitsPerPixel;
  size_t mFaces;
  // Sizes of the levels of one face, largest first; the number of elements is also the expected
  // mip count.
  std::vector<size_t> mLevelBytes;
};

std::vector<LayoutCase> LayoutCases()
{
  // Each face has levels of 8, 4 and 2 pixels. DXT1 stores 8 bytes for a block of 4 by 4, and a
  // smaller level still takes a whole block, giving 32, 8 and 8 bytes, six times over.
  DDSFile cube = FourCCFile("DXT1", 8, 8, 3);
  cube.mCaps2 = kCubeMap;
  DDSFile volume = RgbFile(kLuminance, 8, 0xff, 0, 0, 0);
  volume.mFlags |= kDepth | kMipMapCount;
  // Depth halves along with width and height, so the second level is 8 * 8 * 8 = 512 bytes after
  // the first one's 4096.
  volume.mWidth = volume.mHeight = volume.mDepth = 16;
  volume.mMipCount = 2;
  volume.mCaps2 = kVolume;
  DDSFile noMipFlag = FourCCFile("DXT1", 16, 16, 0);
  // The count is set without its header flag and must then be ignored: a single level of 16
  // blocks, 128 bytes, is expected.
  noMipFlag.mMipCount = 5;
  DDSFile palette = RgbFile(kPalette, 8, 0, 0, 0, 0);
  // The pitch of a palettised file counts one byte per index, so it equals the width of 4; the
  // 32-bit case below needs 4 * 4 = 16.
  palette.mPitch = 4;
  DDSFile float32;
  float32.mPixelFlags = kFourCC;
  float32.mFourCC = 114;
  DDSFile pitched = RgbFile(kRgb | kAlpha, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
  pitched.mFlags |= kPitch;
  pitched.mPitch = 16;
  return {
    {"Dxt1With9Mips", FourCCFile("DXT1", 256, 256, 9), 43704, 71, 4, 1,
      {32768, 8192, 2048, 512, 128, 32, 8, 8, 8}},
    {"Dxt3", FourCCFile("DXT3", 4, 4, 0), 16, 74, 8, 1, {16}},
    {"Dxt5SixBySix", FourCCFile("DXT5", 6, 6, 0), 64, 77, 8, 1, {64}},
    {"Ati1", FourCCFile("ATI1", 8, 4, 0), 16, 80, 4, 1, {16}},
    {"Ati2", FourCCFile("ATI2", 4, 4, 0), 16, 83, 8, 1, {16}},
    {"A8R8G8B8", RgbFile(kRgb | kAlpha, 32, 0xff0000, 0xff00, 0xff, 0xff000000), 64, 87, 32, 1, {64}},
    {"A8R8G8B8WithPitch", pitched, 64, 87, 32, 1, {64}},
    {"R8G8B8", RgbFile(kRgb, 24, 0xff0000, 0xff00, 0xff, 0), 48, 88, 32, 1, {64}},
    {"A1R5G5B5", RgbFile(kRgb | kAlpha, 16, 0x7c00, 0x3e0, 0x1f, 0x8000), 32, 86, 16, 1, {32}},
    {"R5G6B5", RgbFile(kRgb, 16, 0xf800, 0x7e0, 0x1f, 0), 32, 85, 16, 1, {32}},
    {"Palettised", palette, 1024 + 16, 87, 32, 1, {64}},
    {"Luminance8", RgbFile(kLuminance, 8, 0xff, 0, 0, 0), 16, 61, 8, 1, {16}},
    {"Alpha8", RgbFile(0x2, 8, 0, 0, 0, 0xff), 16, 61, 8, 1, {16}},
    {"Float32", float32, 64, 41, 32, 1, {64}},
    {"CubeMap3Mips", cube, 6 * (32 + 8 + 8), 71, 4, 6, {32, 8, 8}},
    {"VolumeR8", volume, 4096 + 512, 61, 8, 1, {4096, 512}},
    {"NoMipFlagMeansOneLevel", noMipFlag, 128, 71, 4, 1, {128}},
  };
}

// GoogleTest finds this through the argument's namespace and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.mName; }

class DDSLayoutTest : public testing::TestWithParam<LayoutCase>
{
};
} // namespace

TEST_P(DDSLayoutTest, ReadsFacesAndLevelsWithTheirSizes)
{
  // A copy, because the shared parameter is const and the payload still has to be filled in.
  LayoutCase c = GetParam();
  c.mFile.mPayload = Pattern(c.mStoredBytes);
  TempFolder folder;
  std::vector<uint8_t> bytes = c.mFile.Bytes();
  folder.Write("t.dds", std::string(bytes.begin(), bytes.end()));

  DDSImage image;
  image.mFaces.resize(3); // stale faces are discarded
  ASSERT_EQ(LoadDDSFile(image, folder.File("t.dds")), 0);
  EXPECT_EQ(image.mFormat, c.mFormat);
  EXPECT_EQ(image.mBitsPerPixel, c.mBitsPerPixel);
  EXPECT_EQ(image.mWidth, c.mFile.mWidth);
  EXPECT_EQ(image.mHeight, c.mFile.mHeight);
  EXPECT_EQ(image.mMipLevels, c.mLevelBytes.size());
  ASSERT_EQ(image.mFaces.size(), c.mFaces);
  for (const auto& face : image.mFaces)
  {
    ASSERT_EQ(face.size(), c.mLevelBytes.size());
    for (size_t level = 0; level < face.size(); ++level)
      EXPECT_EQ(face[level].size(), c.mLevelBytes[level]) << "level " << level;
  }
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Layouts, DDSLayoutTest, testing::ValuesIn(LayoutCases()),
  [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.mName); });

TEST(DDSImageTest, PlainLevelsKeepTheStoredBytes)
{
  DDSFile f = FourCCFile("DXT5", 4, 4, 0);
  f.mPayload = Pattern(16);
  DDSImage image;
  std::vector<uint8_t> bytes = f.Bytes();
  ASSERT_EQ(ReadDDSImage(image, bytes, "plain"), 0);
  EXPECT_EQ(image.mFaces[0][0], f.mPayload);
}

// Two pixels of three bytes become two of four: the colour bytes keep their order, and a zero
// follows each triple.
TEST(DDSImageTest, Rgb24PixelsGainAZeroFourthByte)
{
  DDSFile f = RgbFile(kRgb, 24, 0xff0000, 0xff00, 0xff, 0);
  f.mWidth = 2;
  f.mHeight = 1;
  f.mPayload = {10, 20, 30, 40, 50, 60};
  DDSImage image;
  std::vector<uint8_t> bytes = f.Bytes();
  ASSERT_EQ(ReadDDSImage(image, bytes, "rgb"), 0);
  EXPECT_EQ(image.mFormat, eFormatB8G8R8X8);
  EXPECT_EQ(image.mFaces[0][0], (std::vector<uint8_t>{10, 20, 30, 0, 40, 50, 60, 0}));
}

TEST(DDSImageTest, PaletteIndicesBecomeTheirPaletteEntries)
{
  DDSFile f = RgbFile(kPalette, 8, 0, 0, 0, 0);
  f.mWidth = 2;
  f.mHeight = 1;
  f.mPitch = 2;
  // The palette comes first, 256 entries of 4 bytes, and the indices follow it. Entry 1 starts at
  // byte 4 and entry 255 at byte 1020, the last one, so an offset error at either end shows.
  f.mPayload.assign(1024, 0);
  for (int i = 0; i < 4; ++i)
  {
    f.mPayload[4 * 1 + i] = uint8_t(1 + i);
    f.mPayload[4 * 255 + i] = uint8_t(200 + i);
  }
  // The indices are stored in the opposite order to the entries, so the result proves a lookup
  // rather than a plain copy.
  f.mPayload.push_back(255);
  f.mPayload.push_back(1);
  DDSImage image;
  std::vector<uint8_t> bytes = f.Bytes();
  ASSERT_EQ(ReadDDSImage(image, bytes, "palette"), 0);
  EXPECT_EQ(image.mFaces[0][0], (std::vector<uint8_t>{200, 201, 202, 203, 1, 2, 3, 4}));
}

namespace
{
// One file that must be refused; mLog is the part of the message that follows the file name.
struct BadCase
{
  const char* mName;
  DDSFile mFile;
  size_t mStoredBytes;
  const char* mLog;
};

// Apart from the flaw under test, a case should give no earlier reason for refusal, or another
// message would be logged. EndsEarly is one byte short of the 32 that 8 by 8 DXT1 needs, and
// EndsInsideALaterMip breaks off one byte before the end of the third level.
std::vector<BadCase> BadCases()
{
  DDSFile noPixelFormatFlag = FourCCFile("DXT1", 4, 4, 0);
  noPixelFormatFlag.mFlags &= ~kPixelFormat;
  DDSFile x8r8g8b8 = RgbFile(kRgb, 32, 0xff0000, 0xff00, 0xff, 0);
  DDSFile huge = FourCCFile("DXT1", 1u << 20, 1u << 20, 0);
  DDSFile zero = FourCCFile("DXT1", 0, 4, 0);
  // A 4 by 4 image has three levels at most: 4, 2 and 1. The case carries 4096 payload bytes, more
  // than 40 blocks of 8 would need, so shortness cannot be the reason for refusal.
  DDSFile manyMips = FourCCFile("DXT1", 4, 4, 40);
  DDSFile palettePitch = RgbFile(kPalette, 8, 0, 0, 0, 0);
  palettePitch.mPitch = 64;
  DDSFile rgbPitch = RgbFile(kRgb | kAlpha, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
  rgbPitch.mFlags |= kPitch;
  rgbPitch.mPitch = 4000;
  DDSFile cubeShort = FourCCFile("DXT1", 4, 4, 0);
  // A cube map needs six faces of 8 bytes, but the case stores 8 bytes in total.
  cubeShort.mCaps2 = kCubeMap;
  DDSFile hugeVolume = RgbFile(kLuminance, 8, 0xff, 0, 0, 0);
  hugeVolume.mCaps2 = kVolume;
  hugeVolume.mDepth = 100000;
  return {
    {"NoPixelFormatFlag", noPixelFormatFlag, 8, "lacks the caps or pixel format flag"},
    {"X8R8G8B8", x8r8g8b8, 64, "has a pixel format that is not supported"},
    {"EndsEarly", FourCCFile("DXT1", 8, 8, 0), 31, "ends early"},
    {"EndsInsideALaterMip", FourCCFile("DXT1", 8, 8, 4), 32 + 8 + 7, "ends early"},
    {"CubeMapWithOneFace", cubeShort, 8, "ends early"},
    {"PaletteWithoutIndices", palettePitch, 1024, "has a pitch that disagrees with its width"},
    {"RgbPitch", rgbPitch, 64, "has a pitch that disagrees with its width"},
    {"HugeSize", huge, 64, "is larger than any texture can be"},
    {"HugeVolume", hugeVolume, 64, "is larger than any texture can be"},
    {"ZeroWidth", zero, 8, "has a zero size"},
    {"TooManyMips", manyMips, 4096, "has more mip levels than its size allows"},
  };
}

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.mName; }

class DDSBadInputTest : public testing::TestWithParam<BadCase>
{
};
} // namespace

TEST_P(DDSBadInputTest, IsRefusedWithALogLine)
{
  BadCase c = GetParam();
  c.mFile.mPayload = Pattern(c.mStoredBytes);
  LogCapture log;
  DDSImage image;
  std::vector<uint8_t> bytes = c.mFile.Bytes();
  EXPECT_EQ(ReadDDSImage(image, bytes, "bad.dds"), -1);
  // A refusal must also leave no faces behind, so a caller cannot pick up a partly read image.
  EXPECT_TRUE(image.mFaces.empty());
  EXPECT_TRUE(log.Contains(std::string("DDS file bad.dds ") + c.mLog)) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Files, DDSBadInputTest, testing::ValuesIn(BadCases()),
  [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.mName); });

TEST(DDSImageTest, ShortOrForeignHeadersAndMissingFilesAreRefused)
{
  LogCapture log;
  DDSImage image;
  // 100 bytes are fewer than the 128 that the signature and header take up together.
  std::vector<uint8_t> shortFile(100, 0);
  EXPECT_EQ(ReadDDSImage(image, shortFile, "short.dds"), -1);
  std::vector<uint8_t> foreign = FourCCFile("DXT1", 4, 4, 0).Bytes();
  // Damages the first byte of the signature and leaves the rest of the file valid.
  foreign[0] = 'X';
  EXPECT_EQ(ReadDDSImage(image, foreign, "foreign.dds"), -1);
  EXPECT_EQ(LoadDDSFile(image, log.Folder().File("missing.dds")), -1);
  EXPECT_TRUE(log.Contains("DDS file short.dds is shorter than its header"));
  EXPECT_TRUE(log.Contains("DDS file foreign.dds is not a DDS file"));
  EXPECT_TRUE(log.Contains("Could not open DDS file "));
}

TEST(DDSImageTest, CorruptedHeadersAreReadOrRefusedButNeverOverread)
{
  LogCapture log;
  DDSFile f = FourCCFile("DXT1", 16, 16, 5);
  // The complete payload for five levels of 16, 8, 4, 2 and 1 pixels, so the undamaged file has
  // nothing missing.
  f.mPayload = Pattern(128 + 32 + 8 + 8 + 8);
  std::vector<uint8_t> good = f.Bytes();
  // The fixed seed makes the 2000 rounds damage the same bytes on each run, so a failure can be
  // repeated.
  std::mt19937 generator(3);
  for (int round = 0; round < 2000; ++round)
  {
    std::vector<uint8_t> bytes = good;
    // Changes up to three bytes, all within the 128 bytes of signature and header; the payload
    // stays as it was.
    for (int i = 0; i < 3; ++i)
      bytes[generator() % 128] = uint8_t(generator());
    DDSImage image;
    // Either outcome is acceptable, since some changes leave a readable file; what is ruled out is
    // success without any face.
    if (ReadDDSImage(image, bytes, "fuzz.dds") == 0)
    {
      EXPECT_FALSE(image.mFaces.empty());
    }
  }
}
