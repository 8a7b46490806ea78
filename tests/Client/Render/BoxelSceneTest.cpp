#include "Client/Models/ModelShaderSet.h"
#include "Client/Render/BoxMeshBuilders.h"
#include "Client/Render/BoxelRenderer.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/MeshBuffers.h"
#include "Client/Render/ShaderManager.h"
#include "Client/Render/TextureArray.h"
#include "Client/Render/TextureArrayExpansion.h"
#include "Client/Threads/ThreadPool.h"
#include "FlatGuiShader.h"
#include "RenderEnvironment.h"
#include "Shared/Content/MaterialData.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/World/DDSImage.h"
#include "Support/PumpUntil.h"

#include <cstring>

#include <gtest/gtest.h>

namespace
{
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// One BC1 level of a single colour (RGB565), 4 x 4 blocks.
std::vector<uint8_t> SolidBlocks(uint16_t colour, uint32_t width)
{
  uint32_t blocks = std::max(1u, width / 4) * std::max(1u, width / 4);
  std::vector<uint8_t> bytes(blocks * 8, 0);
  for (uint32_t b = 0; b < blocks; ++b)
  {
    std::memcpy(&bytes[b * 8], &colour, 2);
    std::memcpy(&bytes[b * 8 + 2], &colour, 2);
  }
  return bytes;
}

DDSImage SolidImage(uint16_t colour)
{
  DDSImage image;
  image.mWidth = image.mHeight = 8;
  image.mFormat = 71; // BC1
  image.mBitsPerPixel = 4;
  image.mMipLevels = 4;
  image.mFaces.resize(1);
  for (uint32_t w : {8u, 4u, 2u, 1u})
    image.mFaces[0].push_back(SolidBlocks(colour, w));
  return image;
}

class BoxelSceneTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mEnvironment.StartOnDisplay(kWidth, kHeight);
    if (IsSkipped() || HasFatalFailure())
      return;
    gMaterials = &mMaterials;
    mMaterials.SetTerrainTextureIndexer([](const std::string& name) { return name == "grass" ? 0 : name == "dirt" ? 1 : 2; });
    auto* material = new MaterialData();
    material->mEditorName = "Turf";
    material->mTopTexture = "grass";
    material->mSideTexture = "dirt";
    material->mBottomTexture = "stone";
    mMaterials.AddMaterial(material);
  }
  void TearDown() override { gMaterials = nullptr; }

  // The boxes' three materials: green, brown and grey, block-compressed.
  static constexpr uint16_t kColours[3] = {0x07E0, 0x8A22, 0x8410};
  void LoadTerrain(TextureArray& terrain)
  {
    ASSERT_EQ(terrain.Create(8, 8, 3, true, false, false), 0);
    for (uint32_t slice = 0; slice < 3; ++slice)
      ASSERT_EQ(terrain.LoadImage(slice, SolidImage(kColours[slice]), "test"), 0);
  }

  // Draws the scene of the reference picture: two boxes (in the terrain's materials, or the
  // compressed ones of LoadTerrain), a GUI quad at (0, 0), a clockwise triangle and its mirror.
  void DrawScene(const TextureArray* terrain = nullptr)
  {
    Graphics& g = mEnvironment.Renderer();
    ASSERT_EQ(g.InitShaders(), 0) << mEnvironment.Log().Text();
    g.BeginScene(0.3f, 0.4f, 0.6f, 1.0f);
    TextureArray compressed;
    if (terrain == nullptr)
    {
      LoadTerrain(compressed);
      terrain = &compressed;
    }
    DrawBoxes(*terrain);
    DrawGuiShapes();
  }

  void DrawBoxes(const TextureArray& terrain)
  {
    Graphics& g = mEnvironment.Renderer();

    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    BuildBoxMesh(Fpt3(-2, -2, 0), Fpt3(2, 2, 4), vertices, indices);
    AddCubeFaces(vertices, indices, Fpt3(4, 0, 0.5f), 63);
    MeshBuffers mesh;
    ASSERT_EQ(mesh.Create(vertices, indices), 0);

    // Looking north (+y) and a little down from south-west of the boxes, z up.
    Matrix camera;
    Fpt3 forward(0.3f, 1.0f, -0.5f);
    forward.Normalize();
    Fpt3 right = forward.CrossProduct(Fpt3(0, 0, 1));
    right.Normalize();
    Fpt3 up = right.CrossProduct(forward);
    camera.mRight = right;
    camera.mUp = up;
    camera.mForward = forward;
    camera.mPos = Fpt3(-3, -12, 8);
    g.mCamera = camera;
    g.mView = Matrix::InvertRigid(camera);
    BoxelRenderer& boxel = *g.GetBoxelRenderer();
    ASSERT_EQ(boxel.Begin(Matrix(), g.mView, g.mProjection, 0), 0);
    boxel.BindShaders();
    boxel.mDrawValue[0].mValues[0] = 1.0f;
    ASSERT_EQ(boxel.UploadDrawValue(), 0);
    gDevice->SetTexture(ePixelStage, 0, terrain.GetView());
    gSamplerStates->Bind(0, 2);
    g.SetRasterState(1);
    g.SetDepthState(0);
    g.SetBlendState(1);
    gDevice->SetTopology(eTopologyTriangleList);
    mesh.Bind();
    // The pixel shader compiles on first use (here at once: no worker threads).
    boxel.BindShaders();
    gDevice->DrawIndexed(uint32_t(mesh.mIndexCount), 0, 0);
  }

  void DrawGuiShapes()
  {
    Graphics& g = mEnvironment.Renderer();
    FlatGuiShader shader;
    shader.Create();
    if (HasFatalFailure())
      return;

    VertexBatch* batch = gVertexBufferPool->CreateBatch(eVertexFormatGui);
    auto add = [batch](float x, float y, uint32_t colour) { FlatGuiShader::AddVertex(*batch, x, y, colour); };
    constexpr uint32_t kYellow = 0xFF00FFFF; // R, G in the low bytes
    // A quad from GUI (0, 0) to (192, 108): a tenth of the screen each way.
    add(0, 0, kYellow), add(192, 0, kYellow), add(0, 108, kYellow);
    add(192, 0, kYellow), add(192, 108, kYellow), add(0, 108, kYellow);
    // Bottom left a clockwise triangle, bottom right its mirror.
    constexpr uint32_t kWhite = 0xFFFFFFFF;
    add(100, 900, kWhite), add(300, 1000, kWhite), add(100, 1000, kWhite);
    add(1820, 900, kWhite), add(1620, 1000, kWhite), add(1820, 1000, kWhite);
    ASSERT_EQ(gVertexBufferPool->Upload(), 0);

    ASSERT_EQ(g.SetMatrices(Matrix(), Matrix(), g.mGuiProjection, Fpt3()), 0);
    shader.Bind();
    g.SetDepthState(3);
    g.SetRasterState(0);
    gVertexBufferPool->DrawBatch(*batch, 0, batch->mIndexCount);
    gVertexBufferPool->FreeBatch(batch);
  }

  // Queues each slice of the compressed terrain's files, or of `images`, for expansion.
  void QueueSlices(ThreadPool& pool, TextureArrayExpansion& expansion, const TextureArray& compressed,
                   const std::vector<DDSImage>& images)
  {
    for (uint32_t slice = 0; slice < images.size(); ++slice)
    {
      TextureArray::Fit fit;
      ASSERT_TRUE(compressed.FitImage(slice, images[slice], "slice" + std::to_string(slice), fit));
      expansion.Queue(pool, slice, images[slice], fit, "slice" + std::to_string(slice));
    }
  }
  static std::vector<DDSImage> TerrainImages()
  {
    return {SolidImage(kColours[0]), SolidImage(kColours[1]), SolidImage(kColours[2])};
  }

  RenderEnvironment mEnvironment;
  MaterialManager mMaterials;
};
} // namespace

TEST_F(BoxelSceneTest, BoxesGuiQuadAndCullingMatchTheReference)
{
  DrawScene();
  Picture picture = mEnvironment.ReadBackBuffer();
  EXPECT_FALSE(mEnvironment.Log().Contains("Error")) << mEnvironment.Log().Text();
  ExpectPictureMatches(picture, "BoxelScene.png");
  constexpr uint32_t kYellowPixel = 0xFFFF00;
  EXPECT_EQ(RenderEnvironment::Pixel(picture, 1, 1), kYellowPixel) << "the GUI quad at (0, 0) is top-left";
  EXPECT_EQ(RenderEnvironment::Pixel(picture, 14, 9), kYellowPixel);
  EXPECT_NE(RenderEnvironment::Pixel(picture, 18, 12), kYellowPixel);
  EXPECT_EQ(RenderEnvironment::Pixel(picture, 78, 47), 0x00FF00u) << "the box's top shows the grass slice, lit";
  uint32_t side = RenderEnvironment::Pixel(picture, 78, 70);
  EXPECT_GT(side >> 16, (side >> 8) & 0xFF) << "the box's shaded side shows the dirt slice";
  EXPECT_EQ(RenderEnvironment::Pixel(picture, 11, 108), 0xFFFFFFu) << "the clockwise triangle is drawn";
  EXPECT_NE(RenderEnvironment::Pixel(picture, 148, 108), 0xFFFFFFu) << "its mirror is culled";
}

TEST_F(BoxelSceneTest, ASecondStartTakesEveryShaderFromTheCacheAndADamagedCacheCompilesAgain)
{
  DrawScene();
  mEnvironment.Stop();
  std::filesystem::path cache = mEnvironment.Home() / "data" / "cache" / "CompiledShaders.dat";
  ASSERT_TRUE(std::filesystem::exists(cache));

  ASSERT_EQ(mEnvironment.Start(kWidth, kHeight), 0);
  uint32_t compiles = CompiledShader::sCompileCount;
  DrawScene();
  EXPECT_EQ(CompiledShader::sCompileCount, compiles) << "nothing compiles on a start from the cache";
  ExpectPictureMatches(mEnvironment.ReadBackBuffer(), "BoxelScene.png");
  mEnvironment.Stop();

  std::filesystem::resize_file(cache, std::filesystem::file_size(cache) - 7);
  ASSERT_EQ(mEnvironment.Start(kWidth, kHeight), 0);
  DrawScene();
  EXPECT_TRUE(mEnvironment.Log().Contains("is damaged")) << mEnvironment.Log().Text();
  // The GUI vertex shader of the start, then the box shaders, the terrain's two vertex shaders,
  // the model set's 18 vertex shaders, the unlit model shader's two, the particle vertex shader
  // and the three shadow vertex shaders, which InitShaders builds at once (pixel shaders compile
  // when first drawn).
  EXPECT_EQ(CompiledShader::sCompileCount, compiles + 5 + ModelShaderSet::kVertexShaders + 2 + 1 + 3)
    << "the shaders the start builds compile again";
  ExpectPictureMatches(mEnvironment.ReadBackBuffer(), "BoxelScene.png");
}

// On a software renderer the terrain's materials are expanded to plain texels on the worker
// threads while the frames go on; once every slice is in, the same boxes draw the same picture.
TEST_F(BoxelSceneTest, TerrainMaterialsExpandedOnTheWorkersDrawTheSamePicture)
{
  TextureArray compressed;
  LoadTerrain(compressed);
  ThreadPool pool;
  ASSERT_GT(pool.Start(2), 0);
  TextureArrayExpansion expansion;
  expansion.Begin(compressed, true);
  QueueSlices(pool, expansion, compressed, TerrainImages());
  bool whole = false;
  ASSERT_TRUE(PumpUntil([&] { pool.Update(), whole = expansion.Advance(); }, [&] { return whole; }))
    << mEnvironment.Log().Text();
  EXPECT_EQ(expansion.SlicesLoaded(), 3u);
  const TextureArray expanded = expansion.Take();
  EXPECT_FALSE(expansion.Running());
  EXPECT_TRUE(expanded.mExpanded);
  // Four bytes a texel over the 8 x 8 chain of each of the three slices.
  EXPECT_EQ(expanded.GetMemoryUsage(), 4u * (64 + 16 + 4 + 1) * 3);
  DrawScene(&expanded);
  Picture picture = mEnvironment.ReadBackBuffer();
  EXPECT_FALSE(mEnvironment.Log().Contains("Error")) << mEnvironment.Log().Text();
  ExpectPictureMatches(picture, "BoxelScene.png");
  EXPECT_EQ(RenderEnvironment::Pixel(picture, 78, 47), 0x00FF00u) << "the box's top shows the grass slice, lit";
}

// Work dropped midway reaches no array: an expansion begun again after a cancel is whole with its
// own slices only; a slice with a level short of blocks ends the expansion with a log line, and
// the compressed materials stay.
TEST_F(BoxelSceneTest, ACancelledOrDamagedExpansionLeavesNothingBehind)
{
  TextureArray compressed;
  LoadTerrain(compressed);
  ThreadPool pool;
  ASSERT_GT(pool.Start(2), 0);
  TextureArrayExpansion expansion;
  // Damaged slices, handed to the workers and then dropped: none of them may surface later.
  std::vector<DDSImage> damaged = TerrainImages();
  for (DDSImage& image : damaged)
    image.mFaces[0][0].resize(8);
  expansion.Begin(compressed, true);
  QueueSlices(pool, expansion, compressed, damaged);
  pool.Update();
  expansion.Cancel();
  EXPECT_FALSE(expansion.Running());
  EXPECT_FALSE(expansion.Advance());

  expansion.Begin(compressed, true);
  QueueSlices(pool, expansion, compressed, TerrainImages());
  bool whole = false;
  ASSERT_TRUE(PumpUntil([&] { pool.Update(), whole = expansion.Advance(); }, [&] { return whole; }))
    << mEnvironment.Log().Text();
  EXPECT_TRUE(expansion.Take().mExpanded);
  EXPECT_FALSE(mEnvironment.Log().Contains("Could not expand texture")) << mEnvironment.Log().Text();

  expansion.Begin(compressed, true);
  std::vector<DDSImage> images = TerrainImages();
  images[1] = damaged[1];
  QueueSlices(pool, expansion, compressed, images);
  ASSERT_TRUE(PumpUntil([&] { pool.Update(), expansion.Advance(); }, [&] { return !expansion.Running(); }))
    << mEnvironment.Log().Text();
  EXPECT_TRUE(mEnvironment.Log().Contains("Could not expand texture: slice1 (a level holds too few blocks)"))
    << mEnvironment.Log().Text();
  EXPECT_TRUE(mEnvironment.Log().Contains("The terrain keeps its compressed textures"));
  // Queued again after it ended, slices go nowhere.
  QueueSlices(pool, expansion, compressed, TerrainImages());
  EXPECT_FALSE(expansion.Advance());
}
