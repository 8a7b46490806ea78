/*
 * Checks that one channel of an RGBA float map is turned into a single-channel float DDS image as
 * (value + offset) x scale. The first tests build the bytes in memory and pick them apart with the
 * small readers below. The fixture tests need a device and reach it through the global gDevice:
 * one saves a cleared render target to a file, the other watches a vertex pool's capacity grow.
 */
#include "Client/Render/RenderDevice.h"
#include "Client/Render/RenderTexture.h"
#include "Client/Render/VertexBufferPool.h"
#include "Pluvane/Graphics/ChannelDDS.h"
#include "Shared/World/DDSImage.h"
#include "Support/GfxTestDevice.h"
#include "Support/TempFolder.h"

#include <cstring>
#include <span>

#include <gtest/gtest.h>

namespace
{
// Counts in four-byte words from the start, so word 3 is bytes 12 to 15. Nothing checks the range;
// callers assert the size first.
uint32_t Word(const std::string& bytes, size_t word)
{
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + word * 4, 4);
  return value;
}

float Value(const std::string& bytes, size_t texel)
{
  float value = 0.0f;
  // The values follow the 4-byte magic and the 124-byte header, so texel 5 is read from bytes 148
  // to 151.
  std::memcpy(&value, bytes.data() + 128 + texel * 4, 4);
  return value;
}

// Texel i of a 3 x 2 map holds (i, 10 + i, 20 + i, 30 + i).
std::vector<float> NumberedTexels()
{
  std::vector<float> rgba;
  for (int i = 0; i < 6; ++i)
    for (int channel = 0; channel < 4; ++channel)
      rgba.push_back(float(channel * 10 + i));
  return rgba;
}
} // namespace

TEST(ChannelDDSTest, AThreeByTwoMapSavedFromGreenDoubledIsTheHeaderAndSixFloatsFirstRowFirst)
{
  std::string bytes = Pluvane::ChannelDDSBytes(NumberedTexels(), 3, 2, 2.0f, 0.0f, 1);
  // 128 header bytes and 3 x 2 texels of 4 bytes make 152.
  ASSERT_EQ(bytes.size(), 152u);
  // Pairs of word index and expected value. Height (word 3) comes before width (word 4), and word
  // 5 is one row of 3 texels x 4 bytes = 12.
  const std::pair<size_t, uint32_t> header[] = {{0, 0x20534444}, {1, 124}, {2, 0x81007}, {3, 2},      {4, 3},
                                                {5, 12},         {6, 0},   {7, 0},       {18, 0},     {19, 32},
                                                {20, 4},         {21, 114}, {22, 0},     {26, 0},     {27, 0x1000},
                                                {28, 0},         {31, 0}};
  for (auto [word, value] : header)
    EXPECT_EQ(Word(bytes, word), value) << "header word " << word;
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(Value(bytes, i), 2.0f * float(10 + i));
  // The server's reader takes it as one float channel.
  DDSImage image;
  ASSERT_EQ(ReadDDSImage(image, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, "test"), 0);
  EXPECT_EQ(image.mFormat, eFormatR32Float);
  EXPECT_EQ(image.mWidth, 3u);
  EXPECT_EQ(image.mHeight, 2u);
}

TEST(ChannelDDSTest, HeightsAreShiftedBySeaLevelBeforeTheyAreScaled)
{
  // Red and green differ so that both cases must give 50; scaling before shifting would give 74.75
  // for red.
  const std::vector<float> texel = {0.75f, 0.5f, 0.0f, 0.0f};
  // (0.75 - 0.25) x 100
  EXPECT_FLOAT_EQ(Value(Pluvane::ChannelDDSBytes(texel, 1, 1, 100.0f, -0.25f, 0), 0), 50.0f);
  // The other maps are not shifted: the green channel with offset 0.
  EXPECT_FLOAT_EQ(Value(Pluvane::ChannelDDSBytes(texel, 1, 1, 100.0f, 0.0f, 1), 0), 50.0f);
}

class RenderedMapTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mGfx.Open();
    if (IsSkipped())
      return;
    // Opening can skip the test from inside the helper, which does not leave SetUp, so the device
    // is taken only after the check.
    gDevice = &mGfx.Device();
  }
  void TearDown() override { gDevice = nullptr; }

  GfxTestDevice mGfx;
};

TEST_F(RenderedMapTest, SaveChannelDDSReadsTheFloatTargetBackAndWritesTheFileWhole)
{
  RenderTexture target;
  ASSERT_EQ(target.Create(3, 2, eGfxFormatR32G32B32A32Float, 1), 0);
  // The channels all differ, so only green doubled gives 1.5; these values are exact in binary,
  // which allows an exact comparison.
  const float colour[4] = {0.125f, 0.75f, 3.5f, 1.0f};
  gDevice->ClearRenderTarget(*target.GetView(), colour);
  TempFolder folder;
  ASSERT_EQ(Pluvane::SaveChannelDDS(target, folder.File("sedimentmap.dds"), 2.0f, 0.0f, 1), 0);
  std::string bytes = folder.Read("sedimentmap.dds");
  ASSERT_EQ(bytes.size(), 152u);
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(Value(bytes, i), 1.5f);
  // A folder that does not exist: logged, nothing written, failure.
  EXPECT_EQ(Pluvane::SaveChannelDDS(target, folder.File("missing/watermap.dds"), 1.0f, 0.0f, 0), -1);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "missing"));
}

TEST_F(RenderedMapTest, PoolUploadsOfTenFifteenAndSixteenVerticesMakeRoomForFifteenFifteenAndTwentyFour)
{
  VertexBufferPool pool;
  VertexBatch* batch = pool.CreateBatch(eVertexFormatComposite);
  // The order matters because one pool serves all three: 10 makes room for half as many again, 15
  // just fits that, and 16 outgrows it and gets 24.
  const std::pair<uint32_t, uint32_t> uploads[] = {{10, 15}, {15, 15}, {16, 24}};
  for (auto [vertices, capacity] : uploads)
  {
    batch->mVertices.assign(size_t(vertices) * 20, 0);
    batch->mVertexCount = vertices;
    ASSERT_EQ(pool.Upload(), 0);
    EXPECT_EQ(pool.VertexCapacity(eVertexFormatComposite), capacity) << vertices << " vertices";
  }
  pool.FreeBatch(batch);
}
