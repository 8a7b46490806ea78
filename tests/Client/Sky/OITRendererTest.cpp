// The transparency renderer on a real window, with and without multisampling: transparent quads
// written into its targets by a small weighted-blending shader of the test, then composited over
// a background of a clear colour and an opaque quad.
#include "Client/Sky/OITRenderer.h"

#include "Client/Render/FlatGuiShader.h"
#include "Client/Render/RenderEnvironment.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexFormat.h"
#include "Client/Sky/SkyScene.h"
#include "Shared/Foundation/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace
{
constexpr int kWidth = 160;
constexpr int kHeight = 90; // 1 pixel is 12 x 12 GUI units
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kHalfRed = 0x800000FFu;      // bytes R, G, B, A
constexpr uint32_t kMostlyBlue = 0xC0FF2000u;

// What the transparent draws of the game write: premultiplied colour times a weight and the
// weight into target 0, the coverage into target 1.
constexpr const char* kTransparentPixel = R"(#version 450 core
layout(location = 0) in vec4 vColour;
layout(location = 1) in vec2 vUv;
layout(location = 0) out vec4 Accumulation;
layout(location = 1) out vec4 Revealage;
void TransparentPixel()
{
  float weight = 0.5 + 4.0 * vColour.a;
  Accumulation = vec4(vColour.rgb * vColour.a, vColour.a) * weight;
  Revealage = vec4(vColour.a);
}
)";

class OITRendererTest : public testing::TestWithParam<int>
{
protected:
  void SetUp() override
  {
    mEnvironment.Settings().SetInt("MultiSample", GetParam());
    mEnvironment.StartOnDisplay(kWidth, kHeight);
    if (IsSkipped() || HasFatalFailure())
      return;
    mOpaqueShader.Create();
    mTransparentShader.Create(kTransparentPixel, "TransparentPixel");
    Graphics& g = mEnvironment.Renderer();
    mRenderer = std::make_unique<OITRenderer>(*gVertexBufferPool);
    ASSERT_EQ(mRenderer->Initialize(kWidth, kHeight, uint32_t(g.mMsaaCount)), 0) << mEnvironment.Log().Text();
    mOpaque = std::make_unique<SpriteBatch>(*gVertexBufferPool);
    mOpaque->AppendColoredQuad(0, 0, 480, 1080, kWhite, 0, 0, 1, 1);
    mTransparent = std::make_unique<SpriteBatch>(*gVertexBufferPool);
    mRed = mTransparent->AppendColoredQuad(240, 240, 840, 480, kHalfRed, 0, 0, 1, 1);
    mBlue = mTransparent->AppendColoredQuad(720, 480, 840, 480, kMostlyBlue, 0, 0, 1, 1);
    ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  }

  void TearDown() override
  {
    mTransparent.reset();
    mOpaque.reset();
    mRenderer.reset();
  }

  // A clear colour with an opaque white band on the left, drawn with depth.
  void DrawBackground()
  {
    Graphics& g = mEnvironment.Renderer();
    g.BeginScene(0.1f, 0.3f, 0.2f, 1.0f);
    g.SetBackBufferRenderTarget();
    ASSERT_EQ(g.SetMatrices(Matrix(), Matrix(), g.mGuiProjection, Fpt3()), 0);
    mOpaqueShader.Bind();
    g.SetDepthState(0);
    g.SetBlendState(1);
    g.SetRasterState(1);
    gDevice->SetTopology(eTopologyTriangleList);
    mOpaque->Draw();
  }

  // The background, then one transparency pass with the quads of those offsets in that order.
  Picture DrawPass(std::initializer_list<uint32_t> quads)
  {
    DrawBackground();
    Graphics& g = mEnvironment.Renderer();
    mRenderer->ClearTargets();
    mRenderer->BeginPass();
    EXPECT_EQ(g.SetMatrices(Matrix(), Matrix(), g.mGuiProjection, Fpt3()), 0);
    mTransparentShader.Bind();
    for (uint32_t quad : quads)
      EXPECT_EQ(mTransparent->DrawQuad(quad), 0);
    EXPECT_EQ(mRenderer->Composite(), 0);
    return mEnvironment.ReadBackBuffer();
  }

  RenderEnvironment mEnvironment;
  FlatGuiShader mOpaqueShader;
  FlatGuiShader mTransparentShader;
  std::unique_ptr<OITRenderer> mRenderer;
  std::unique_ptr<SpriteBatch> mOpaque;
  std::unique_ptr<SpriteBatch> mTransparent;
  uint32_t mRed = 0;
  uint32_t mBlue = 0;
};

} // namespace

TEST_P(OITRendererTest, WithNoTransparentDrawTheCompositeLeavesTheFrameUnchanged)
{
  DrawBackground();
  const Picture before = mEnvironment.ReadBackBuffer();
  const uint64_t draws = gDevice->DrawCount();
  const Picture after = DrawPass({});
  EXPECT_EQ(gDevice->DrawCount(), draws + 1) << "the background alone: an empty pass composites nothing";
  ASSERT_EQ(after.mRgba.size(), before.mRgba.size());
  EXPECT_TRUE(after.mRgba == before.mRgba);
  EXPECT_EQ(mEnvironment.GfxErrors(), 0u);
}

TEST_P(OITRendererTest, TwoOverlappingTransparentQuadsGiveTheSameImageInEitherOrder)
{
  const Picture background = DrawPass({});
  const Picture redFirst = DrawPass({mRed, mBlue});
  const Picture blueFirst = DrawPass({mBlue, mRed});
  ASSERT_EQ(redFirst.mRgba.size(), blueFirst.mRgba.size());
  EXPECT_TRUE(redFirst.mRgba == blueFirst.mRgba);
  ExpectPictureMatches(redFirst, "OITOverlappingQuads.png");
  EXPECT_EQ(mEnvironment.GfxErrors(), 0u);

  // Pixels (12 GUI units each) inside the red quad alone, over the white band and over the clear
  // colour, inside both, inside the blue alone, and outside both.
  const auto pixel = [](const Picture& picture, int x, int y) { return RenderEnvironment::Pixel(picture, x, y); };
  const uint32_t redOverWhite = pixel(redFirst, 30, 30), redAlone = pixel(redFirst, 50, 30);
  const uint32_t both = pixel(redFirst, 80, 50), blueAlone = pixel(redFirst, 110, 70);
  EXPECT_NE(redOverWhite, pixel(background, 30, 30));
  EXPECT_NE(redAlone, pixel(background, 50, 30));
  EXPECT_GT(redAlone >> 16, pixel(background, 50, 30) >> 16) << "red shows over the clear colour";
  EXPECT_GT(blueAlone & 0xFF, pixel(background, 110, 70) & 0xFF) << "blue shows over the clear colour";
  for (uint32_t other : {redAlone, blueAlone, pixel(background, 80, 50)})
    EXPECT_NE(both, other) << std::hex << both << " " << other;
  EXPECT_EQ(pixel(redFirst, 150, 10), pixel(background, 150, 10)) << "no quad there";
  EXPECT_EQ(pixel(redFirst, 10, 80), pixel(background, 10, 80)) << "the white band without a quad";
}

// The targets are cleared only when a pass drew into them; each pass still starts from clear
// targets, so nothing of an earlier pass shows in a later one.
TEST_P(OITRendererTest, EachPassStartsFromClearTargets)
{
  DrawPass({});
  const Picture blueAfterEmpty = DrawPass({mBlue});
  DrawPass({mRed});
  const Picture blueAfterRed = DrawPass({mBlue});
  ASSERT_EQ(blueAfterRed.mRgba.size(), blueAfterEmpty.mRgba.size());
  EXPECT_TRUE(blueAfterRed.mRgba == blueAfterEmpty.mRgba);
  EXPECT_EQ(mEnvironment.GfxErrors(), 0u);
}

TEST_P(OITRendererTest, AMissingCompositeShaderFailsTheInitialization)
{
  std::filesystem::remove(mEnvironment.Home() / "data" / "startup" / "Shaders" / "Order Independent Transparency.vs");
  OITRenderer renderer(*gVertexBufferPool);
  EXPECT_EQ(renderer.Initialize(kWidth, kHeight, 1), -1);
  EXPECT_TRUE(mEnvironment.Log().Contains("Order Independent Transparency.vs")) << mEnvironment.Log().Text();
}

INSTANTIATE_TEST_SUITE_P(Samples, OITRendererTest, testing::Values(1, 4),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "x"; });

TEST(OITRendererQuadTest, TheCompositeQuadCoversTheWholeGuiSpaceAtDepthOneTenth)
{
  VertexBufferPool pool;
  {
    OITRenderer renderer(pool);
    ASSERT_EQ(pool.Batches(eVertexFormatComposite).size(), 1u);
    const ScreenQuadBatch& quad = renderer.Quad();
    ASSERT_EQ(quad.QuadCount(), 1u);
    struct Corner
    {
      float mX, mY, mU, mV;
    } corners[] = {{0, 0, 0, 0}, {1920, 0, 1, 0}, {0, 1080, 0, 1}, {1920, 1080, 1, 1}};
    for (uint32_t i = 0; i < 4; ++i)
    {
      const ScreenQuadVertex v = quad.Vertex(i);
      EXPECT_EQ(v.mX, corners[i].mX) << i;
      EXPECT_EQ(v.mY, corners[i].mY) << i;
      EXPECT_EQ(v.mZ, 0.1f) << i;
      EXPECT_EQ(v.mU, corners[i].mU) << i;
      EXPECT_EQ(v.mV, corners[i].mV) << i;
    }
    EXPECT_EQ(quad.Batch().mIndices, (std::vector<uint32_t>{0, 1, 2, 3, 2, 1}));
  }
  EXPECT_TRUE(pool.Batches(eVertexFormatComposite).empty()) << "the quad's batch goes with the renderer";
}

// Game starts of the sky on devices of both kinds: the renderer exists only while transparency is
// on, and a second start replaces it.
class OITRendererGameStartTest : public testing::TestWithParam<int>
{
protected:
  void SetUp() override
  {
    GfxDevice::LimitFeatureLevel(GetParam());
    mEnvironment.StartOnDisplay(64, 64);
  }
  void TearDown() override
  {
    mEnvironment.Stop();
    GfxDevice::LimitFeatureLevel(0);
  }

  RenderEnvironment mEnvironment;
};

TEST_P(OITRendererGameStartTest, EachGameStartReplacesTheRendererOnlyWhileTransparencyIsOn)
{
  const bool on = GetParam() != eFeatureLevel10_0;
  ASSERT_EQ(mEnvironment.Renderer().mOitEnabled, on);
  SettingsFile settings;
  SkyScene scene(*gVertexBufferPool, settings);
  for (int start = 0; start < 2; ++start)
  {
    ASSERT_EQ(scene.StartGame(), 0) << mEnvironment.Log().Text();
    EXPECT_EQ(gOITRenderer, scene.GetTransparency());
    EXPECT_EQ(gOITRenderer != nullptr, on);
    EXPECT_EQ(gVertexBufferPool->Batches(eVertexFormatComposite).size(), on ? 1u : 0u) << "start " << start;
  }
  if (on)
  {
    EXPECT_EQ(gOITRenderer->Accumulation().mWidth, 64u);
    EXPECT_EQ(gOITRenderer->Revealage().mHeight, 64u);
  }
  scene.Release();
  EXPECT_EQ(gOITRenderer, nullptr);
  EXPECT_TRUE(gVertexBufferPool->Batches(eVertexFormatComposite).empty());
}

INSTANTIATE_TEST_SUITE_P(FeatureLevels, OITRendererGameStartTest, testing::Values(eFeatureLevel10_0, eFeatureLevel11_0),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == eFeatureLevel10_0 ? std::string("Level10_0") : std::string("Level11_0");
                         });
