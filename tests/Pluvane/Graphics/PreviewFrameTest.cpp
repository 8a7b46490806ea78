/*
 * Renders the map preview into a small window and compares pixels of the back buffer with expected
 * colours. The fixture opens the window, then the graphics on it, then the samplers. The test
 * uploads one quad, fills float targets with flat terrain and water values, and draws a dry and a
 * wet frame that differ only in their water.
 */
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/RenderTexture.h"
#include "Client/Render/VertexBufferPool.h"
#include "Pluvane/Graphics/BatchGeometry.h"
#include "Pluvane/Graphics/Graphics.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Window/NativeWindow.h"
#include "Shared/Foundation/SettingsFile.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// The tool's graphics on a 64 x 48 window with the shipped shaders.
class PreviewFrameTest : public testing::Test
{
protected:
  // Larger than the 16 x 12 map, so part of the window stays uncovered and can be checked for
  // black.
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  void SetUp() override
  {
    // An unset and an empty variable both skip, before any window is created.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
      GTEST_SKIP() << "needs a display";
    int width = kWidth;
    int height = kHeight;
    ASSERT_TRUE(mWindow.Create("Engine", width, height, false, false));
    const std::string folder = std::string(VOSTREL_SOURCE_DIR) + "/data/pluvane/";
    ASSERT_EQ(mGraphics.Initialize(mWindow, width, height, mSettings, folder, mLayouts), 0);
    ASSERT_EQ(mGraphics.CreateSamplers(), 0);
  }
  void TearDown() override
  {
    // Runs after a skip or a failed assertion in SetUp too, so these calls can meet objects that
    // were never opened. The window goes last because the graphics were initialized on it.
    mLayouts.Release();
    mGraphics.Shutdown();
    mWindow.Destroy();
  }

  // The back buffer's pixel as 0xRRGGBB.
  static uint32_t Pixel(const std::vector<uint8_t>& rgba, int x, int y)
  {
    // Rows are kWidth pixels of four bytes, first row on top: (7, 5) starts at byte (5 x 64 + 7) x
    // 4 = 1308. Alpha is dropped.
    const uint8_t* p = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }

  SettingsFile mSettings;
  NativeWindow mWindow;
  Pluvane::Graphics mGraphics;
  InputLayoutCache mLayouts;
};
} // namespace

TEST_F(PreviewFrameTest, TheMapShowsAtOnePixelPerTexelInTheTopLeftCornerWithWaterInBlue)
{
  const int mapWidth = 16;
  const int mapHeight = 12;
  VertexBufferPool pool;
  VertexBatch* batch = pool.CreateBatch(eVertexFormatComposite);
  // The preview quad as the simulation adds it: window pixels, one per texel.
  uint32_t preview = Pluvane::AddUnitQuad(*batch, 0.0f, 0.0f, float(mapWidth), float(mapHeight), 0.1f);
  // The quad has to be in the pool before Render draws from it; both frames use this one upload.
  ASSERT_EQ(pool.Upload(), 0);
  RenderTexture terrain;
  RenderTexture dry;
  RenderTexture wet;
  for (RenderTexture* target : {&terrain, &dry, &wet})
    ASSERT_EQ(target->Create(mapWidth, mapHeight, eGfxFormatR32G32B32A32Float, 1), 0);
  // Only red is set, yet the dry frame must show grey in all three colours: 0.5 x 255 = 127.5,
  // close to 0x7f.
  const float grey[4] = {0.5f, 0.0f, 0.0f, 0.0f};
  const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const float deep[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  gDevice->ClearRenderTarget(*terrain.GetView(), grey);
  gDevice->ClearRenderTarget(*dry.GetView(), none);
  gDevice->ClearRenderTarget(*wet.GetView(), deep);

  struct Frame
  {
    RenderTexture* mWater;
    uint32_t mInside;
  };
  // Terrain and quad stay the same, so the change from grey to blue can only come from the water
  // target.
  for (Frame frame : {Frame{&dry, 0x7f7f7f}, Frame{&wet, 0x2e57d1}})
  {
    Pluvane::FrameContent content;
    content.mPreviewBatch = batch;
    content.mPreviewStart = preview;
    content.mTerrain = terrain.GetView();
    content.mWater = frame.mWater->GetView();
    mGraphics.Render(content, pool);
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_EQ(gDevice->ReadPixels(*gDevice->BackBuffer(), rgba, width, height), 0);
    // The first and last covered pixels, (0, 0) and (15, 11), and one between them.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{mapWidth - 1, mapHeight - 1}, std::pair{7, 5}})
    {
      uint32_t pixel = Pixel(rgba, x, y);
      // Each colour byte is compared by itself with a tolerance of 2, so 0x7f accepts 0x7d to 0x81
      // and rounding does not matter.
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((pixel >> shift) & 0xFF), int((frame.mInside >> shift) & 0xFF), 2)
          << x << ", " << y << ": " << std::hex << pixel;
    }
    // (16, 0) and (0, 12) are the first pixels past the quad's right and bottom edges, so a quad
    // one pixel too large fails here.
    for (auto [x, y] : {std::pair{mapWidth, 0}, std::pair{0, mapHeight}, std::pair{kWidth - 1, kHeight - 1}})
      EXPECT_EQ(Pixel(rgba, x, y), 0u) << x << ", " << y;
  }
  pool.FreeBatch(batch);
}
