// The edit modes' unlit shader: built by the game start's shader families with both input forms,
// it draws a quad in its texture times the caller's colour, whatever the lights.

#include "../Render/RenderEnvironment.h"
#include "Client/Models/ModelNoLightingShader.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/Texture.h"
#include "Client/Render/WorldQuadBatch.h"
#include "Support/DDSFixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
constexpr int kSize = 64;

class ModelNoLightingShaderTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mEnvironment.StartOnDisplay(kSize, kSize);
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_EQ(mEnvironment.Renderer().InitShaders(), 0) << mEnvironment.Log().Text();
  }

  // A 4 x 1 texture: white on the left half, black on the right.
  Texture* HalfWhiteTexture()
  {
    DDSFixture::DDSFile file =
      DDSFixture::RgbFile(DDSFixture::kRgb | DDSFixture::kAlpha, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    file.mWidth = 4;
    file.mHeight = 1;
    file.mPitch = 16;
    file.mPayload = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF};
    const std::vector<uint8_t> bytes = file.Bytes();
    std::filesystem::create_directories(mEnvironment.Home() / "data/startup/Textures");
    std::ofstream(mEnvironment.Home() / "data/startup/Textures/Half.dds", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return gTextureManager->GetTexture("Textures\\Half.dds", false);
  }

  RenderEnvironment mEnvironment;
};
} // namespace

TEST_F(ModelNoLightingShaderTest, BothInputFormsAreBuiltWithTheirLayouts)
{
  ModelNoLightingShader* shader = mEnvironment.Renderer().GetModelNoLightingShader();
  ASSERT_NE(shader, nullptr);
  ASSERT_NE(shader->mLayout, nullptr);
  ASSERT_NE(shader->mNormalMapLayout, nullptr);
  EXPECT_NE(shader->mPixelShader, nullptr);
  // Position, normal, texture coordinate; with tangent and binormal between the last two.
  ASSERT_EQ(shader->mLayout->mElements.size(), 3u);
  EXPECT_EQ(shader->mLayout->mElements[2].mOffset, 24u);
  ASSERT_EQ(shader->mNormalMapLayout->mElements.size(), 5u);
  EXPECT_EQ(shader->mNormalMapLayout->mElements[4].mOffset, 48u);
}

TEST_F(ModelNoLightingShaderTest, AQuadShowsItsTextureTimesTheColourWithoutLight)
{
  Texture* texture = HalfWhiteTexture();
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(texture->GetView(), nullptr) << mEnvironment.Log().Text();
  // A quad of side 4 at the origin facing up, seen from 10 units above, filling the window's
  // middle.
  WorldQuadBatch quads(*gVertexBufferPool);
  const uint32_t quad = quads.AddQuad(-2, -2, 4, 4, 0, 0, 1, 1, 0);
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  Matrix camera;
  camera.mRight = Fpt3(1, 0, 0);
  camera.mUp = Fpt3(0, -1, 0);
  camera.mForward = Fpt3(0, 0, -1);
  camera.mPos = Fpt3(0, 0, 10);
  Graphics& g = mEnvironment.Renderer();
  g.BeginScene(0.0f, 0.0f, 1.0f, 1.0f);
  g.SetDepthState(kDepthTestAndWrite);
  g.SetBlendState(kBlendOpaque);
  g.SetRasterState(kRasterCullNone);
  gDevice->SetTopology(eTopologyTriangleList);
  ASSERT_EQ(g.GetModelNoLightingShader()->Set(Matrix(), Matrix::InvertRigid(camera), g.mProjection,
                                              Fpt3(1.0f, 0.5f, 0.25f)),
            0);
  gDevice->SetTexture(ePixelStage, 0, texture->GetView());
  quads.DrawQuad(quad);
  Picture picture = mEnvironment.ReadBackBuffer();
  // The white half in the colour (stored in sRGB: 0.5 as 188, 0.25 as 137), the black half black,
  // the clear colour around.
  EXPECT_NEAR(int(RenderEnvironment::Pixel(picture, 26, 32) >> 16), 255, 2);
  EXPECT_NEAR(int(RenderEnvironment::Pixel(picture, 26, 32) >> 8 & 0xFF), 188, 3);
  EXPECT_NEAR(int(RenderEnvironment::Pixel(picture, 26, 32) & 0xFF), 137, 3);
  EXPECT_EQ(RenderEnvironment::Pixel(picture, 38, 32), 0x000000u);
  EXPECT_EQ(RenderEnvironment::Pixel(picture, 2, 2), 0x0000FFu);
}
