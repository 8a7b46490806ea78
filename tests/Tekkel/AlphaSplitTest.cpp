/*
 * Tests the split of model parts by texture alpha from the bottom up: the triangle test, the block
 * decoders, the alpha plane taken from a loaded image, then whole jobs run through SplitByAlpha.
 * The helpers below build DDS files in memory and a small job whose triangles fall on known
 * texels, so that every expected value can be worked out by hand. A test that needs files writes
 * them to a temporary folder first. The job tests capture standard output around the split,
 * because its messages are part of what they check.
 */
#include "Tekkel/Convert/AlphaSplit.h"

#include <unistd.h>

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "Shared/World/DDSImage.h"
#include "Support/LogCapture.h"
#include "Tekkel/Convert/AlphaPlane.h"

namespace
{
using UVs = std::array<std::array<float, 2>, 3>;

// A DDS file: 32-bit BGRA texels with alpha (no four-character code) or the blocks of one.
std::string DdsFile(uint32_t width, uint32_t height, const char* fourCC, const std::vector<uint8_t>& payload)
{
  // The 32 words are the 4-byte magic and the 124-byte header, 128 bytes in all. Words not set
  // below stay zero, and the payload follows directly.
  uint32_t words[32] = {};
  std::memcpy(&words[0], "DDS ", 4);
  words[1] = 124;
  words[2] = 0x1 | 0x2 | 0x4 | 0x1000;
  words[3] = height;
  words[4] = width;
  words[19] = 32;
  if (fourCC)
  {
    words[20] = 0x4;
    std::memcpy(&words[21], fourCC, 4);
  }
  else
  {
    words[20] = 0x40 | 0x1;
    words[22] = 32;
    // With blue in the lowest byte and alpha in the highest, a texel's bytes lie in memory as B,
    // G, R, A. OneClearTexel relies on this when it writes alpha at byte 3.
    words[23] = 0xff0000;
    words[24] = 0xff00;
    words[25] = 0xff;
    words[26] = 0xff000000;
  }
  words[27] = 0x1000;
  std::string bytes(reinterpret_cast<const char*>(words), 128);
  return bytes + std::string(payload.begin(), payload.end());
}

// A BGRA image whose texels are all opaque but one.
std::string OneClearTexel(uint32_t width, uint32_t height, uint32_t x, uint32_t y, uint8_t alpha)
{
  std::vector<uint8_t> texels(size_t(width) * height * 4, 255);
  // For a 3 x 2 image with x 2 and y 1 this is byte (1 * 3 + 2) * 4 + 3 = 23, the last of its 24.
  texels[(size_t(y) * width + x) * 4 + 3] = alpha;
  return DdsFile(width, height, nullptr, texels);
}

// Two parts of two triangles each: the first triangle's texture coordinates lie inside texel
// (1, 1) of a 4 x 4 image, the second's inside texel (3, 1).
ModelData TwoPartJob()
{
  // In a 4 x 4 image texel (1, 1) spans 0.25 to 0.5 both ways. The shift of 0.5 moves u from
  // 0.3..0.45 to 0.8..0.95, which is column 3, and leaves the row alone.
  ModelData data;
  for (int p = 0; p < 2; ++p)
  {
    Tekkel::ModelPart& part = data.mParts.emplace_back();
    for (float shift : {0.0f, 0.5f})
      for (auto uv : {std::array<float, 2>{0.3f, 0.3f}, {0.45f, 0.3f}, {0.3f, 0.45f}})
      {
        ModelVertex& vertex = data.mVertices.emplace_back();
        vertex.mU = uv[0] + shift;
        vertex.mV = uv[1];
        // Indices count through the vertex array shared by the parts: part 0 uses 0 to 5, part 1
        // uses 6 to 11.
        part.mIndices.push_back(uint32_t(data.mVertices.size() - 1));
      }
    part.mSplitByAlpha = true;
    part.mShaderType = eModelTwoSided;
    part.mAlphaShaderType = eSprite;
    // Numbers 7 and 8 differ from the part indices 0 and 1, so a split that recorded the part's
    // index instead would show.
    data.mPartSourceMesh.push_back(7 + p);
  }
  data.mVertexWeights.resize(data.mVertices.size());
  return data;
}
} // namespace

TEST(AlphaSplitTest, TrianglesTouchAlphaBelow250WhereverTheyCoverTheImage)
{
  // One alpha byte per texel, row by row, so texel (1, 1) is at 1 * 4 + 1 = 5.
  std::vector<uint8_t> plane(16, 255);
  plane[5] = 249; // texel (1, 1)
  struct Case
  {
    UVs uvs;
    bool touches;
  };
  // In the fourth case the long edge runs along u + v = -2.7, while texel (1, 1) begins at u + v =
  // 0.5, so only the bounding box reaches it. In the fifth that edge is u + v = 3, beyond the
  // image's far corner at 2. A NaN corner touches nothing, and corners at 1e30, far outside the
  // range of an int, must still give the right answer.
  const Case cases[] = {
    {{{{0.3f, 0.3f}, {0.45f, 0.3f}, {0.3f, 0.45f}}}, true},    // one texel
    {{{{0.3f, 0.3f}, {0.3f, 0.45f}, {0.45f, 0.3f}}}, true},    // the other winding
    {{{{0.0f, 0.0f}, {0.2f, 0.0f}, {0.0f, 0.2f}}}, false},     // texel (0, 0) only
    {{{{-3.0f, -3.0f}, {0.3f, -3.0f}, {-3.0f, 0.3f}}}, false}, // its box, not itself, covers (1, 1)
    {{{{-3.0f, -3.0f}, {6.0f, -3.0f}, {-3.0f, 6.0f}}}, true},  // covers the whole image
    {{{{NAN, 0.3f}, {0.45f, 0.3f}, {0.3f, 0.45f}}}, false},
    {{{{1e30f, 0.3f}, {-1e30f, 0.3f}, {0.3f, 1e30f}}}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AlphaSplit::TriangleTouchesAlpha(c.uvs, 4, 4, plane), c.touches)
      << c.uvs[0][0] << "," << c.uvs[0][1] << " " << c.uvs[1][0] << " " << c.uvs[2][1];
  // 250 is the lowest alpha that counts as opaque; the same triangle touched at 249.
  plane[5] = 250;
  EXPECT_FALSE(AlphaSplit::TriangleTouchesAlpha(cases[0].uvs, 4, 4, plane));
  EXPECT_FALSE(AlphaSplit::TriangleTouchesAlpha(cases[0].uvs, 0, 0, plane));
}

TEST(AlphaSplitTest, BlockDecodersGiveTheAlphaOfEachFormatAndClipAtTheImageEdge)
{
  // The filler 7 marks bytes no decoder has written. At 5 x 3, a block placed at x 4 has only its
  // first column and three rows inside the image.
  RgbaImage image{5, 3, std::vector<uint8_t>(5 * 3 * 4, 7)};
  // BC1 in its three-colour mode (colour 0 <= colour 1), every index 3: black but opaque.
  const uint8_t bc1[8] = {0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  DecodeBC1Block(bc1, 4, 0, image);
  EXPECT_EQ(image.mTexels[(0 * 5 + 4) * 4 + 3], 255);
  EXPECT_EQ(image.mTexels[(0 * 5 + 4) * 4 + 0], 0);
  EXPECT_EQ(image.mTexels[(0 * 5 + 3) * 4 + 3], 7); // left of the block: untouched

  // BC2: explicit alpha, 4 bits a texel, times 17.
  uint8_t bc2[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};
  // Each byte holds two texels, the low half first: 0x10 gives texel 0 alpha 0 and texel 1 alpha 1
  // * 17. Column 3 of row 2 is the block's texel 11, the high half of 0xba, so 11 * 17 = 187.
  DecodeBC2Block(bc2, 0, 0, image);
  EXPECT_EQ(image.mTexels[(0 * 5 + 1) * 4 + 3], 17);
  EXPECT_EQ(image.mTexels[(2 * 5 + 3) * 4 + 3], 11 * 17);

  struct Case
  {
    uint8_t a0;
    uint8_t a1;
    uint8_t expected[8];
  };
  // With the first end value larger, six values lie between the ends: (6 * 200 + 60) / 7 = 180.
  // Otherwise there are four, (4 * 60 + 200) / 5 = 88, and the last two indices mean 0 and 255.
  const Case cases[] = {
    {200, 60, {200, 60, 180, 160, 140, 120, 100, 80}},
    {60, 200, {60, 200, 88, 116, 144, 172, 0, 255}},
  };
  for (const Case& c : cases)
  {
    // Texel i takes index i % 8.
    uint8_t bc3[16] = {c.a0, c.a1, 0x88, 0xc6, 0xfa, 0x88, 0xc6, 0xfa};
    // Read as one little-endian number, the bytes 88 c6 fa hold the 3-bit indices 0 to 7, lowest
    // bits first; they appear twice to fill 16 texels.
    RgbaImage block{4, 4, std::vector<uint8_t>(64)};
    DecodeBC3Block(bc3, 0, 0, block);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(block.mTexels[size_t(i) * 4 + 3], c.expected[i % 8]) << int(c.a0) << " " << i;
  }
}

TEST(AlphaSplitTest, AlphaPlanesComeFromBgraAndBlockImagesOnly)
{
  TempFolder folder;
  folder.Write("bgra.dds", OneClearTexel(3, 2, 2, 1, 9));
  // A 5 x 5 image needs 2 x 2 blocks of 8 bytes, yet its plane must have 25 values, not 64.
  folder.Write("dxt1.dds", DdsFile(5, 5, "DXT1", std::vector<uint8_t>(4 * 8, 0)));
  folder.Write("grey.dds", DdsFile(4, 4, "ATI1", std::vector<uint8_t>(8, 0)));
  DDSImage image;
  std::vector<uint8_t> alpha;
  ASSERT_EQ(LoadDDSFile(image, folder.File("bgra.dds")), 0);
  ASSERT_EQ(ExtractAlphaPlane(image, alpha), 0);
  EXPECT_EQ(alpha, (std::vector<uint8_t>{255, 255, 255, 255, 255, 9}));
  ASSERT_EQ(LoadDDSFile(image, folder.File("dxt1.dds")), 0);
  ASSERT_EQ(ExtractAlphaPlane(image, alpha), 0);
  EXPECT_EQ(alpha, std::vector<uint8_t>(25, 255));
  ASSERT_EQ(LoadDDSFile(image, folder.File("grey.dds")), 0);
  // The old contents show that a refused format leaves the caller's plane as it was.
  alpha = {1, 2};
  EXPECT_EQ(ExtractAlphaPlane(image, alpha), -1);
  EXPECT_EQ(alpha, (std::vector<uint8_t>{1, 2}));
}

TEST(AlphaSplitTest, FlaggedPartsSplitInPartOrderKeepingTheirSourceMeshes)
{
  LogCapture log;
  const TempFolder& folder = log.Folder();
  folder.Write("textures/leaf.dds", OneClearTexel(4, 4, 1, 1, 249));
  folder.Write("textures/opaque.dds", OneClearTexel(4, 4, 1, 1, 250));
  struct Case
  {
    const char* first;
    const char* second;
    std::vector<int32_t> shaders;
    std::vector<int32_t> sources;
  };
  // A split part yields its opaque triangles first, then those touching alpha, both with the
  // source mesh of the original. A missing texture cancels the whole split, so in the last case
  // even the leaf part stays in one piece.
  const Case cases[] = {
    {"leaf.dds", "leaf.dds", {eModelTwoSided, eSprite, eModelTwoSided, eSprite}, {7, 7, 8, 8}},
    {"opaque.dds", "leaf.dds", {eModelTwoSided, eModelTwoSided, eSprite}, {7, 8, 8}},
    {"leaf.dds", "missing.dds", {eModelTwoSided, eModelTwoSided}, {7, 8}},
  };
  for (const Case& c : cases)
  {
    ModelData data = TwoPartJob();
    // Textures are looked up in the folder of the output file, hence an output name inside
    // textures/.
    data.mOutputFilename = folder.File("textures/out.tkel");
    data.mParts[0].mTexture = c.first;
    data.mParts[1].mTexture = c.second;
    testing::internal::CaptureStdout();
    AlphaSplit::SplitByAlpha(data);
    std::string console = testing::internal::GetCapturedStdout();
    std::vector<int32_t> shaders;
    for (const Tekkel::ModelPart& part : data.mParts)
      shaders.push_back(part.mShaderType);
    EXPECT_EQ(shaders, c.shaders) << c.first << " " << c.second;
    EXPECT_EQ(data.mPartSourceMesh, c.sources);
    if (std::string(c.second) == "missing.dds")
    {
      EXPECT_EQ(console, "Could not open texture file " + folder.File("textures/missing.dds") +
                           "\nCanceling mesh split by alpha\n");
    }
  }
}

TEST(AlphaSplitTest, UnknownFormatsKeepThePartWholeAndBareNamesLookInTheWorkingFolder)
{
  TempFolder folder;
  // The file is Leaf.dds but the job asks for leaf.dds. The message about its format, rather than
  // about opening it, shows that the lookup ignores case.
  folder.Write("Leaf.dds", DdsFile(4, 4, "ATI1", std::vector<uint8_t>(8, 0)));
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  ModelData data = TwoPartJob();
  data.mParts.pop_back();
  data.mPartSourceMesh.pop_back();
  data.mOutputFilename = "out.tkel";
  data.mParts[0].mTexture = "leaf.dds";
  testing::internal::CaptureStdout();
  AlphaSplit::SplitByAlpha(data);
  std::string console = testing::internal::GetCapturedStdout();
  // Goes back before the checks, since a failing ASSERT would return and leave later tests in a
  // folder that is being removed.
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(console, "Could not read texture file leaf.dds unknown format\n");
  // One part with all six indices means that both triangles stayed together.
  ASSERT_EQ(data.mParts.size(), 1u);
  EXPECT_EQ(data.mParts[0].mShaderType, eModelTwoSided);
  EXPECT_EQ(data.mParts[0].mIndices.size(), 6u);
}
