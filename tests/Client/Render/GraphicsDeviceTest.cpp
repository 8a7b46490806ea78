/*
 * Starts the renderer on a real window under different device limits and settings, then checks
 * what it reports, logs and draws. A test sets its limit or setting first and calls Start
 * afterwards, because the choice of feature level, sample count and frame latency is made during
 * start-up. The feature level limit is set through a static call and so outlives the test's own
 * objects; the fixture takes it off once the renderer is down. Without a display the tests are
 * skipped.
 */
#include "Client/Render/CompiledShader.h"
#include "Client/Render/DepthTexture.h"
#include "Client/Render/ShaderManager.h"
#include "RenderEnvironment.h"

#include <gtest/gtest.h>

namespace
{
class GraphicsDeviceTest : public testing::Test
{
protected:
  // A skip here keeps the test body from running, but TearDown still runs, so it has to cope with
  // a renderer that was never started.
  void SetUp() override
  {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs a display";
    mEnvironment.PrepareFolder();
  }
  void TearDown() override
  {
    // Stop checks its window, graphics and managers for null, so it also serves after a skip or a
    // start that ended halfway.
    mEnvironment.Stop();
    // The limit belongs to the process, not to the environment: left in place, it would hold for
    // the next test's device too.
    GfxDevice::LimitFeatureLevel(0);
  }

  // The tests rely on this size for the GUI scale they expect and for the pixels they read, which
  // must lie below 64.
  int Start() { return mEnvironment.Start(64, 64); }

  RenderEnvironment mEnvironment;
};
} // namespace

TEST_F(GraphicsDeviceTest, TheOneAdapterIsReportedWithItsMemory)
{
  ASSERT_EQ(Start(), 0) << mEnvironment.Log().Text();
  Graphics& g = mEnvironment.Renderer();
  ASSERT_EQ(g.mAdapters.size(), 1u);
  EXPECT_FALSE(g.mAdapterName.empty());
  EXPECT_EQ(g.mFeatureLevel, eFeatureLevel11_0);
  EXPECT_TRUE(mEnvironment.Log().Contains("Video card: " + g.mAdapterName + " With "));
  EXPECT_FALSE(mEnvironment.Log().Contains(" other video cards detected"));
  EXPECT_GT(g.mFreeSystemMemory, 0u);
  EXPECT_EQ(g.mClientWidth, 64);
  // The interface is laid out 1920 units wide, so one pixel of this window covers 1920 / 64 = 30
  // units.
  EXPECT_FLOAT_EQ(g.mGuiScaleX, 1920.0f / 64.0f);
  // The clear colour is raised to 2.2 into the sRGB back buffer: 0.5 comes out as about 128.
  g.BeginScene(0.5f, 0.0f, 1.0f, 1.0f);
  uint32_t pixel = RenderEnvironment::Pixel(mEnvironment.ReadBackBuffer(), 10, 10);
  // Pixel packs red into bits 16 to 23. 0.5 to the power 2.2 is about 0.218, which sRGB encodes as
  // about 0.504, or 128.5 of 255; the tolerance of 2 takes up the rounding.
  EXPECT_NEAR(int(pixel >> 16), 128, 2);
  // Green and blue are left in the low 16 bits. 0 and 1 are the same before and after the curve,
  // so these compare exactly.
  EXPECT_EQ(pixel & 0xFFFF, 0x00FFu);
  EXPECT_EQ(g.Present(), 0);
}

TEST_F(GraphicsDeviceTest, UnsupportedSampleCountsHalveUntilTheDeviceTakesThem)
{
  mEnvironment.Settings().SetInt("MultiSample", 16);
  ASSERT_EQ(Start(), 0) << mEnvironment.Log().Text();
  Graphics& g = mEnvironment.Renderer();
  // Mesa's software renderer offers at most 4 samples.
  EXPECT_TRUE(mEnvironment.Log().Contains("Video card does not support 16x antialiasing. Falling back to 8"));
  EXPECT_TRUE(mEnvironment.Log().Contains("Video card does not support 8x antialiasing. Falling back to 4"));
  // 4 samples are accepted, so the halving ends there: 16, 8, 4 and no further line.
  EXPECT_FALSE(mEnvironment.Log().Contains("Falling back to 2"));
  EXPECT_EQ(g.mMsaaCount, 4);
  g.BeginScene(1.0f, 0.0f, 0.0f, 1.0f);
  // Full red is not changed by the gamma curve, so the read-back can be compared exactly.
  EXPECT_EQ(RenderEnvironment::Pixel(mEnvironment.ReadBackBuffer(), 5, 5), 0xFF0000u);
  EXPECT_EQ(g.Present(), 0);
}

TEST_F(GraphicsDeviceTest, NoMultisamplingAsksNothing)
{
  mEnvironment.Settings().SetInt("MultiSample", 0);
  ASSERT_EQ(Start(), 0);
  // A setting of 0 ends as one sample per pixel, the same as no multisampling, and no fallback
  // line is logged.
  EXPECT_EQ(mEnvironment.Renderer().mMsaaCount, 1);
  EXPECT_FALSE(mEnvironment.Log().Contains("antialiasing"));
}

TEST_F(GraphicsDeviceTest, BelowFeatureLevel10StartUpEndsAfterTheSwapChain)
{
  GfxDevice::LimitFeatureLevel(eFeatureLevel9_1);
  // Start returns the failure of Graphics::Initialize before it makes the vertex pool and the
  // texture manager; TearDown then stops this half-built environment.
  EXPECT_LT(Start(), 0);
  EXPECT_TRUE(mEnvironment.Log().Contains("Vostrel requires a DX10.0 or higher video card. DX9.0 hardware detected."));
  EXPECT_TRUE(mEnvironment.Log().Contains("Could not initialize Direct3D."));
}

TEST_F(GraphicsDeviceTest, Level10TurnsTransparencyOffAndHidesMultisampledDepth)
{
  GfxDevice::LimitFeatureLevel(eFeatureLevel10_0);
  ASSERT_EQ(Start(), 0) << mEnvironment.Log().Text();
  ASSERT_EQ(mEnvironment.Renderer().InitShaders(), 0) << mEnvironment.Log().Text();
  EXPECT_FALSE(mEnvironment.Renderer().mOitEnabled);
  // One object is created twice: first with 4 samples, where only the depth view may exist, then
  // with a single sample, where the shader view has to appear.
  DepthTexture depth;
  ASSERT_EQ(depth.Create(16, 16, eGfxFormatD24UnormS8Uint, 4), 0);
  EXPECT_NE(depth.mDepthView, nullptr);
  EXPECT_EQ(depth.mShaderView, nullptr);
  ASSERT_EQ(depth.Create(16, 16, eGfxFormatD32Float, 1), 0);
  EXPECT_NE(depth.mShaderView, nullptr);
}

TEST_F(GraphicsDeviceTest, Level10_1NamesItsProfilesAndDefines)
{
  GfxDevice::LimitFeatureLevel(eFeatureLevel10_1);
  ASSERT_EQ(Start(), 0);
  ShaderManager& shaders = *mEnvironment.Renderer().GetShaderManager();
  // The profile is filled in when the record is returned, so the pixel shader need not be bound or
  // compiled to check it.
  CompiledShader* pixel = shaders.GetShader("Shaders\\Boxel.ps", "BoxelPixelShader", "ps", {}, nullptr, false);
  EXPECT_EQ(pixel->mProfile, "ps_4_1");
  std::vector<ShaderDefine> defines;
  AddFeatureLevelDefine(defines);
  EXPECT_EQ(defines, (std::vector<ShaderDefine>{{"FEATURELEVEL", "101"}}));
  EXPECT_TRUE(mEnvironment.Renderer().mOitEnabled);
  DepthTexture depth;
  // The same 4 samples that leave no shader view at level 10.0 do get one here.
  ASSERT_EQ(depth.Create(16, 16, eGfxFormatD32Float, 4), 0);
  EXPECT_NE(depth.mShaderView, nullptr);
}

// "Maximum Frame Latency" is the number of frames the main thread may run ahead of the device;
// outside 1 to 16 it warns and keeps the default of 3.
TEST_F(GraphicsDeviceTest, TheFrameLatencySettingBoundsTheFramesInFlight)
{
  struct Case
  {
    const char* mValue; // null: no such line
    int mLatency;
    bool mWarns;
  };
  for (const Case& c : {Case{nullptr, 3, false}, Case{"1", 1, false}, Case{"16", 16, false}, Case{"0", 3, true},
                        Case{"17", 3, true}, Case{"-4", 3, true}})
  {
    SCOPED_TRACE(c.mValue ? c.mValue : "none");
    // The settings live as long as the environment and are not cleared between cases, so the case
    // without a line has to come first; later it would see the value of the case before it.
    if (c.mValue)
      mEnvironment.Settings().SetString("Maximum Frame Latency", c.mValue);
    ASSERT_EQ(Start(), 0) << mEnvironment.Log().Text();
    Graphics& g = mEnvironment.Renderer();
    EXPECT_EQ(g.FrameLatency(), c.mLatency);
    // The log also runs on through the cases, and the value within the line tells them apart. For
    // the null case the text sought has two spaces and no value.
    EXPECT_EQ(mEnvironment.Log().Contains("Maximum Frame Latency " + std::string(c.mValue ? c.mValue : "") +
                                          " is not between 1 and 16; using 3"),
              c.mWarns)
      << mEnvironment.Log().Text();
    // Three times the latency and two more frames, so 5 frames for a latency of 1 and 50 for 16:
    // enough to go well past the point where the main thread has to wait.
    for (int frame = 0; frame < 3 * c.mLatency + 2; ++frame)
    {
      g.BeginScene(0.0f, 0.0f, 0.0f, 1.0f);
      EXPECT_EQ(g.Present(), 0);
      EXPECT_LE(g.FramesInFlight(), size_t(c.mLatency));
    }
    // Each case needs a fresh start, since the latency is read there; the prepared folder is kept.
    mEnvironment.Stop();
  }
}
