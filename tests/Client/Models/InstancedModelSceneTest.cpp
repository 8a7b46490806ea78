// 1,300 crates of a model that the model tool (the real Tekkel program) converted from an OBJ
// file: drawn as instances, in groups of 512, they give the picture that 1,300 single draws of
// the same model give.

#include "../Render/RenderEnvironment.h"
#include "Client/Lights/LightManager.h"
#include "Client/Models/InstancedModel.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/VertexFormat.h"
#include "Support/DDSFixture.h"
#include "Support/TekkelProgram.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace
{
constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr int kRows = 26;
constexpr int kColumns = 50;
constexpr float kScale = 0.5f;

// A cube of edge 2 around (0, 0, 1), faces wound for a left-handed view, with the material
// "Crate" whose texture is crate.png.
const char* const kCrateObj = "mtllib crate.mtl\no Crate\n"
                              "v -1 -1 0\nv 1 -1 0\nv -1 1 0\nv 1 1 0\nv -1 -1 2\nv 1 -1 2\nv -1 1 2\nv 1 1 2\n"
                              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                              "vn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\nvn 0 0 -1\nvn 0 0 1\n"
                              "usemtl Crate\n"
                              "f 1/1/1 5/2/1 7/3/1 3/4/1\nf 2/1/2 4/2/2 8/3/2 6/4/2\nf 1/1/3 2/2/3 6/3/3 5/4/3\n"
                              "f 3/1/4 7/2/4 8/3/4 4/4/4\nf 1/1/5 3/2/5 4/3/5 2/4/5\nf 5/1/6 6/2/6 8/3/6 7/4/6\n";
const char* const kCrateMtl = "newmtl Crate\nKd 1 1 1\nmap_Kd crate.png\n";
const char* const kConvertJob = "int TkelScript() { ModelData@ job = ModelData(); job.mInputFilename = \"art/crate.obj\";"
                                " job.mOutputFilename = \"data/startup/models/crate.tkel\"; ProcessModel(job);"
                                " return 0; }";

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A 4 x 4 texture: orange with a dark left half, so the faces show their texture's way round.
std::string CrateTexture()
{
  DDSFixture::DDSFile file =
    DDSFixture::RgbFile(DDSFixture::kRgb | DDSFixture::kAlpha, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  file.mPitch = 16;
  for (int i = 0; i < 16; ++i)
    if (i % 4 < 2)
      file.mPayload.insert(file.mPayload.end(), {0x10, 0x40, 0x70, 0xFF}); // b, g, r, a
    else
      file.mPayload.insert(file.mPayload.end(), {0x10, 0x80, 0xF0, 0xFF});
  const std::vector<uint8_t> bytes = file.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

class InstancedModelSceneTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mEnvironment.StartOnDisplay(kWidth, kHeight);
    if (IsSkipped() || HasFatalFailure())
      return;
    const std::filesystem::path home = mEnvironment.Home();
    WriteFile(home / "art/crate.obj", kCrateObj);
    WriteFile(home / "art/crate.mtl", kCrateMtl);
    WriteFile(home / "convert.as", kConvertJob);
    std::filesystem::create_directories(home / "data/startup/models");
    TekkelRun run = RunTekkel(home, "convert.as");
    ASSERT_EQ(run.mExitCode, 0) << run.mOutput;
    WriteFile(home / "data/startup/models/crate.dds", CrateTexture());
    mModel.mBuildCollisionShapes = false;
    ASSERT_EQ(mModel.LoadModel("Models\\crate.tkel"), 0) << run.mOutput;
    ASSERT_EQ(mModel.mParts.size(), 1u);
    EXPECT_EQ(mModel.mParts[0].mTextures[ModelPart::eTexture], "Models\\crate.dds");

    ASSERT_EQ(mEnvironment.Renderer().InitShaders(), 0) << mEnvironment.Log().Text();
    ASSERT_EQ(mLights.Initialize(), 0);
    gLightManager = &mLights;
    mLights.mSunDirection = Fpt3(-0.5f, -1.0f, 2.0f);
    mInstanced = std::make_unique<InstancedModel>();
    ASSERT_EQ(mInstanced->Create(mModel), 0);
    // Above the block of crates, looking down on it at a slant.
    Graphics& g = mEnvironment.Renderer();
    Matrix camera;
    Fpt3 forward(0.0f, 0.8f, -0.6f);
    camera.mRight = Fpt3(1, 0, 0);
    camera.mUp = Fpt3(0, 0.6f, 0.8f);
    camera.mForward = forward;
    camera.mPos = Fpt3(0.0f, -30.0f, 32.0f);
    g.mCamera = camera;
    g.mView = Matrix::InvertRigid(camera);
  }

  void TearDown() override
  {
    if (mInstanced)
      mInstanced->Release();
    mLights.Release();
    gLightManager = nullptr;
  }

  // The crate of a row and column: 1.5 units apart on the ground, every fifth one turned.
  static Matrix CrateWorld(int row, int column)
  {
    Matrix world;
    if ((row + column) % 5 == 0)
      world = Matrix(::RotateZ{0.6f});
    world.mPos = Fpt3(-37.0f + 1.5f * float(column), -10.0f + 1.5f * float(row), 0.0f);
    return world;
  }

  void BeginFrame()
  {
    Graphics& g = mEnvironment.Renderer();
    g.BeginScene(0.2f, 0.3f, 0.6f, 1.0f);
    g.SetDepthState(kDepthTestAndWrite);
    g.SetBlendState(kBlendOpaque);
    g.SetRasterState(kRasterCullBack);
    gDevice->SetTopology(eTopologyTriangleList);
  }

  Picture DrawInstanced()
  {
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column < kColumns; ++column)
        mInstanced->AddInstance(CrateWorld(row, column), kScale, nullptr, nullptr);
    mInstanced->FlushInstances();
    EXPECT_EQ(gVertexBufferPool->Upload(), 0);
    BeginFrame();
    mInstanced->Render(0);
    return mEnvironment.ReadBackBuffer();
  }

  Picture DrawSingly()
  {
    BeginFrame();
    const RenderModel& single = mInstanced->GetRenderModel();
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column < kColumns; ++column)
      {
        Matrix world = CrateWorld(row, column);
        world.mRight = world.mRight * kScale;
        world.mUp = world.mUp * kScale;
        world.mForward = world.mForward * kScale;
        single.Render(world, 0);
      }
    return mEnvironment.ReadBackBuffer();
  }

  RenderEnvironment mEnvironment;
  LightManager mLights;
  Model mModel;
  std::unique_ptr<InstancedModel> mInstanced; // after the vertex pool, which gives it its batch
};
} // namespace

TEST_F(InstancedModelSceneTest, ThirteenHundredInstancesLookLikeThirteenHundredSingleDraws)
{
  const Picture instanced = DrawInstanced();
  EXPECT_EQ(mInstanced->InstanceCount(), 1300u);
  EXPECT_EQ(mInstanced->LastGroupStarts(), (std::vector<uint32_t>{0, 512, 1024}));
  const Picture single = DrawSingly();
  EXPECT_EQ(mEnvironment.GfxErrors(), 0u) << mEnvironment.Log().Text();
  // The crates' orange (red above blue, unlike the clear colour) covers much of the frame ...
  int orange = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
    {
      const uint32_t pixel = RenderEnvironment::Pixel(instanced, x, y);
      orange += (pixel >> 16) > (pixel & 0xFF) + 40 ? 1 : 0;
    }
  EXPECT_GT(orange, kWidth * kHeight / 5);
  // ... and the same picture, but for the last bits of software rasterising.
  EXPECT_LE(DifferentShare(instanced, single, 6), 0.002);
  ExpectPictureMatches(instanced, "InstancedCrates.png", 8, 0.002);
}
