/*
 * Tests loading DDS files into textures and texture arrays, and choosing samplers, on a real
 * graphics device. Each test writes small DDS files into the environment's own data folder,
 * requests them by their game path through gTextureManager or a TextureArray, and checks format,
 * level count, size estimate, caching and log. The files' pixels are one repeated byte, as only
 * sizes and formats matter. The last test covers SamplerStates and takes a different branch on
 * llvmpipe.
 */
#include "Client/Render/SamplerStates.h"
#include "Client/Render/TextureArray.h"
#include "Client/Render/TextureManager.h"
#include "RenderEnvironment.h"
#include "Support/DDSFixture.h"

#include <fstream>

#include <gtest/gtest.h>

using namespace DDSFixture;

namespace
{
class TextureTest : public testing::Test
{
protected:
  void SetUp() override
  {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs a display";
    mEnvironment.PrepareFolder();
    // The folder has to be prepared before the start.
    ASSERT_EQ(mEnvironment.Start(), 0) << mEnvironment.Log().Text();
  }
  // GoogleTest calls this even when SetUp skipped or failed, so Stop also runs on an environment
  // that was never started.
  void TearDown() override { mEnvironment.Stop(); }

  // A file of blocks (BC formats) or texels whose bytes are all `fill`.
  void Write(const std::string& name, DDSFile file, size_t payloadBytes)
  {
    // The payload's size is independent of the header, which lets a test write a file shorter than
    // its header promises.
    file.mPayload.assign(payloadBytes, 0x5A);
    std::filesystem::path path = mEnvironment.Home() / "data" / "startup" / "Textures" / name;
    std::filesystem::create_directories(path.parent_path());
    std::vector<uint8_t> bytes = file.Bytes();
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test asks for it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  std::filesystem::path TexturePath(const std::string& name) const
  {
    return mEnvironment.Home() / "data" / "startup" / "Textures" / name;
  }

  RenderEnvironment mEnvironment;
};

// Bytes of a BC1 (8 per block) or BC3 (16) chain of `levels` levels from `size` x `size`.
size_t ChainBytes(uint32_t size, uint32_t levels, uint32_t blockBytes)
{
  // Each level is counted in whole 4 x 4 blocks, at least one each way. Size 8 with 4 levels of
  // 8-byte blocks gives 32 + 8 + 8 + 8 = 56. The division rounds down, so sizes should be powers
  // of two.
  size_t total = 0;
  for (uint32_t level = 0; level < levels; ++level, size = std::max(1u, size / 2))
    total += size_t(std::max(1u, size / 4)) * std::max(1u, size / 4) * blockBytes;
  return total;
}
} // namespace

TEST_F(TextureTest, APathInAnyLetterCaseIsOneTextureReadOnce)
{
  Write("Rock.dds", FourCCFile("DXT1", 8, 8, 0), 32);
  Texture* first = gTextureManager->GetTexture("Textures\\Rock.dds", false);
  ASSERT_NE(first->GetView(), nullptr);
  // With the file gone, the second request can only be answered from the cache.
  std::filesystem::remove(TexturePath("Rock.dds"));
  EXPECT_EQ(gTextureManager->GetTexture("TEXTURES\\rock.DDS", true), first);
  EXPECT_EQ(first->mFormat, eGfxFormatBC1Unorm) << "the first request's sRGB flag decides";
  EXPECT_EQ(gTextureManager->Count(), 1u);
}

TEST_F(TextureTest, TheSrgbFlagSwapsOnlyTheFormatsThatHaveAnSrgbForm)
{
  struct Case
  {
    const char* mName;
    DDSFile mFile;
    size_t mBytes;
    int32_t mFormat;
  };
  const Case cases[] = {
    {"bc3.dds", FourCCFile("DXT5", 8, 8, 0), 64, eGfxFormatBC3UnormSrgb},
    {"bgra.dds", RgbFile(kRgb | kAlpha, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 8 * 8 * 4, eGfxFormatB8G8R8A8UnormSrgb},
    {"bc5.dds", FourCCFile("ATI2", 8, 8, 0), 64, eGfxFormatBC5Unorm},
  };
  for (const Case& c : cases)
  {
    DDSFile file = c.mFile;
    // RgbFile is given no size above, so it is set here for all the cases.
    file.mWidth = file.mHeight = 8;
    Write(c.mName, file, c.mBytes);
    Texture* texture = gTextureManager->GetTexture(std::string("Textures\\") + c.mName, true);
    // The BC5 row asks for sRGB too and must still load, keeping its plain format.
    EXPECT_NE(texture->GetView(), nullptr) << c.mName << mEnvironment.Log().Text();
    EXPECT_EQ(texture->mFormat, c.mFormat) << c.mName;
  }
}

TEST_F(TextureTest, ACubeMapIsSixSurfacesWithTheirLevels)
{
  DDSFile cube = FourCCFile("DXT1", 8, 8, 4);
  cube.mCaps2 = kCubeMap;
  // The six faces follow one another, each with its full chain of 56 bytes, 336 in all.
  Write("Sky.dds", cube, 6 * ChainBytes(8, 4, 8));
  Texture* texture = gTextureManager->GetTexture("Textures\\Sky.dds", true);
  ASSERT_NE(texture->GetView(), nullptr) << mEnvironment.Log().Text();
  EXPECT_EQ(texture->mMipLevels, 4u);
  // The estimate quarters each level without rounding up to whole blocks: 192 + 48 + 12 + 3 = 255,
  // less than the 336 bytes in the file.
  EXPECT_EQ(texture->mSizeEstimate, 8u * 8 * 6 * 4 / 8 + 8u * 8 * 6 * 4 / 8 / 4 + 8u * 8 * 6 * 4 / 8 / 16 +
                                        8u * 8 * 6 * 4 / 8 / 64);
}

TEST_F(TextureTest, UnreadableFilesStayCachedAsEmptyTextures)
{
  // 64 x 64 texels of DXT1 need 16 * 16 blocks of 8 bytes, 2048 in all, so 100 bytes are too few.
  Write("Short.dds", FourCCFile("DXT1", 64, 64, 0), 100);
  for (const char* name : {"Textures\\Missing.dds", "Textures\\Short.dds"})
  {
    Texture* texture = gTextureManager->GetTexture(name, false);
    EXPECT_EQ(texture->GetView(), nullptr);
    EXPECT_TRUE(mEnvironment.Log().Contains(std::string("Could not load texture: ") + name));
    // A failed load still gives a Texture object whose view is null, and the same object comes
    // back next time. Callers have to test the view, not the pointer.
    EXPECT_EQ(gTextureManager->GetTexture(name, false), texture);
  }
}

// Block-compressed, and expanded as on a software renderer: the same files fit, the same are refused.
TEST_F(TextureTest, ArraysTakeFilesThatFitAndRefuseTheOthers)
{
  for (bool expanded : {false, true})
  {
    SCOPED_TRACE(expanded ? "expanded" : "block-compressed");
    TextureArray terrain;
    ASSERT_EQ(terrain.Create(8, 8, 2, true, false, expanded), 0);
    EXPECT_EQ(terrain.mMipLevels, 4u);
    // Half a byte a texel compressed, four expanded.
    const uint64_t first = 8u * 8 * 2 * (expanded ? 4 : 1) / (expanded ? 1 : 2);
    // The two slices of the first level take 64 bytes compressed and 512 expanded, so the four
    // levels come to 85 and 680.
    EXPECT_EQ(terrain.GetMemoryUsage(), first + first / 4 + first / 16 + first / 64);
    // A 16-texel file skips its first level; one of five levels has one more than the array.
    Write("Big.dds", FourCCFile("DXT1", 16, 16, 5), ChainBytes(16, 5, 8));
    // The file's levels are 16, 8, 4, 2 and 1 texels wide. Without the first, the remaining four
    // match the array's.
    EXPECT_EQ(terrain.LoadFile(0, "Textures\\Big.dds"), 0) << mEnvironment.Log().Text();
    struct Case
    {
      const char* mName;
      DDSFile mFile;
      size_t mBytes;
      uint32_t mSlice;
    };
    // Every payload has the full size its header calls for, so each file is refused for the reason
    // beside it and not for being short. Wide.dds is 8 x 4 after the skip, and the array's two
    // slices are 0 and 1, which leaves no slice 2.
    const Case refused[] = {
      {"Wide.dds", FourCCFile("DXT1", 16, 8, 0), 64, 1},     // the wrong height after the skip
      {"Small.dds", FourCCFile("DXT1", 4, 4, 0), 8, 1},      // narrower than the array
      {"Bc3.dds", FourCCFile("DXT5", 8, 8, 0), 64, 1},       // another format
      {"Fits.dds", FourCCFile("DXT1", 8, 8, 0), 32, 2},      // no such slice
    };
    for (const Case& c : refused)
    {
      Write(c.mName, c.mFile, c.mBytes);
      EXPECT_EQ(terrain.LoadFile(c.mSlice, std::string("Textures\\") + c.mName), -1) << c.mName;
    }
    EXPECT_EQ(terrain.LoadFile(1, "Textures\\Missing.dds"), -1);
    EXPECT_TRUE(mEnvironment.Log().Contains("Could not load texture: Textures\\Missing.dds"));
    // The refused files must not have reached the device as invalid calls.
    EXPECT_EQ(mEnvironment.GfxErrors(), 0u);
  }
}

TEST_F(TextureTest, AnisotropyFollowsTheSettingUpToTheDevicesMaximum)
{
  GfxSamplerDesc one = SamplerStates::Describe(0, 1);
  EXPECT_EQ(one.mFilter, eFilterMinMagMipLinear);
  EXPECT_EQ(one.mMaxAnisotropy, 1u);
  GfxSamplerDesc sixteen = SamplerStates::Describe(1, 16);
  EXPECT_EQ(sixteen.mFilter, eFilterAnisotropic);
  EXPECT_EQ(sixteen.mMaxAnisotropy, 16u);
  EXPECT_EQ(sixteen.mAddressU, eAddressClamp);
  // Samplers 4 and 2 keep their own filters even when 16 is asked for; only some samplers follow
  // the setting.
  EXPECT_EQ(SamplerStates::Describe(4, 16).mFilter, eFilterComparisonMinMagLinearMipPoint);
  EXPECT_EQ(SamplerStates::Describe(2, 16).mFilter, eFilterMinMagMipPoint);

  SamplerStates samplers;
  // Asks for more than a device offers, so the limit shows in both branches below.
  mEnvironment.Settings().SetInt("Anisotropic Filtering", 64);
  ASSERT_EQ(samplers.Create(mEnvironment.Settings()), 0);
  if (gDevice->Adapter().mName.find("llvmpipe") != std::string::npos)
  {
    EXPECT_EQ(samplers.Anisotropy(), 1u) << "the software renderer filters trilinearly";
    EXPECT_TRUE(mEnvironment.Log().Contains("Anisotropic Filtering 64 is off on the software renderer llvmpipe"));
  }
  else
  {
    EXPECT_EQ(samplers.Anisotropy(), gDevice->MaxAnisotropy());
    EXPECT_TRUE(mEnvironment.Log().Contains("Anisotropic Filtering 64 is more than the graphics device offers"));
  }
  // A slot reports kNone until Bind puts a sampler there; here sampler 0 goes into slot 3.
  EXPECT_EQ(samplers.SlotSampler(3), SamplerStates::kNone);
  samplers.Bind(3, 0);
  EXPECT_EQ(samplers.SlotSampler(3), 0);
}
