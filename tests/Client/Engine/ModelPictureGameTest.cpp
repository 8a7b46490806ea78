// World objects drawn as instanced models in a single-player game at 1280 x 720: crates of a
// textured cube model beside the terrain, one alone against the sky, then 1,300 of them drawn in
// groups of 512.
#include "Support/DDSFixture.h"
#include "Support/PictureCompare.h"
#include "Support/ServerTestWorld.h"
#include "TerrainGame.h"
#include "../../Shared/Model/ModelFileBuilder.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Lights/LightManager.h"
#include "Client/Models/ModelRenderManager.h"
#include "Client/Objects/Object.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Sky/SkyScene.h"
#include "Platform/Gfx/GfxDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace
{
const std::string kCrates = R"(
int InstallScript()
{
  ObjectData crate;
  crate.mName = "Crate";
  crate.mEditorName = "crate";
  crate.mModelName = "Models\\crate.tkel";
  gObjects.AddObjectData(crate);
  return 0;
}
)";

// A cube of edge 2 standing on its origin, each face with its own normal, textured "Crate.dds".
ModelFileContent CubeContent()
{
  ModelFileContent content;
  ModelPart& part = content.mParts.emplace_back();
  const Fpt3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Fpt3& n : normals)
  {
    // Two axes across the face, chosen so the corners run clockwise seen from outside.
    Fpt3 u = std::abs(n.mZ) > 0.5f ? Fpt3(1, 0, 0) : Fpt3(0, 0, 1);
    Fpt3 v(n.mY * u.mZ - n.mZ * u.mY, n.mZ * u.mX - n.mX * u.mZ, n.mX * u.mY - n.mY * u.mX);
    uint32_t first = uint32_t(content.mVertices.size());
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (const auto& c : corners)
    {
      Fpt3 p = n + u * c[0] + v * c[1] + Fpt3(0, 0, 1);
      ModelVertex vertex = TestVertex(p.mX, p.mY, p.mZ);
      vertex.mNormal = n;
      vertex.mU = (c[0] + 1) * 0.5f;
      vertex.mV = (c[1] + 1) * 0.5f;
      content.mVertices.push_back(vertex);
    }
    part.mIndices.insert(part.mIndices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
  }
  part.mTextures[ModelPart::eTexture] = "Crate.dds";
  content.mBounds.mMin = Fpt3(-1, -1, 0);
  content.mBounds.mMax = Fpt3(1, 1, 2);
  content.mBounds.mRadius = 2.5f;
  content.mBounds.mCentre = Fpt3(0, 0, 1);
  content.mBounds.mCentreRadius = 1.8f;
  return content;
}

class ModelPictureGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    TerrainGame::WriteMap(mGame);
    const std::filesystem::path home = mGame.Home().Path();
    ServerTestWorld::WriteMod(home, "crates", kCrates);
    std::filesystem::create_directories(home / "data/shared/models");
    std::ofstream(home / "data/shared/models/crate.tkel", std::ios::binary) << ModelFileBytes(CubeContent());
    const std::vector<uint8_t> texture = DDSFixture::SolidTexture(0xF0, 0x80, 0x10, 0xFF);
    std::ofstream(home / "data/shared/models/crate.dds", std::ios::binary)
      .write(reinterpret_cast<const char*>(texture.data()), std::streamsize(texture.size()));
    TerrainGame::WriteScreenSettings(mGame, 1280, 720, 1);
    TerrainGame::AllowFlying(mGame);
    ASSERT_EQ(mGame.Initialize(), 0);
    mGame.StartNewGame();
    ASSERT_TRUE(mGame.RunUntilInGame()) << mGame.Home().Read("Vostrel.log");
    ASSERT_TRUE(TerrainGame::Fly(mGame));
    TerrainGame::PlainWhiteLight();
    TerrainGame::PlaceCamera(TerrainGame::WestGround() + Fpt3(0.0f, 0.0f, 40.0f), Fpt3(1.0f, 0.2f, -0.45f));
    ASSERT_TRUE(TerrainGame::RunUntilMeshed(mGame)) << mGame.Home().Read("Vostrel.log");
    gGUIManager->mVisible = false;
  }

  Object* PlaceCrate(Fpt3 position, float scale = 1.0f)
  {
    Object* crate = gObjects->CreateObject(gObjects->GetObjectTypeID("crate"));
    if (crate == nullptr)
      return nullptr;
    crate->mModelView.mPos = position;
    crate->mScale = scale;
    return gObjects->NewObject(crate) ? crate : nullptr;
  }

  // Frames until the pixel shaders' compiles have finished and the frame shows them.
  Picture SettledFrame()
  {
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(mGame.RunUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(2); }));
    Picture picture;
    EXPECT_EQ(gDevice->ReadPixels(*gDevice->BackBuffer(), picture.mRgba, picture.mWidth, picture.mHeight), 0);
    return picture;
  }

  SinglePlayerHarness mGame;
};
} // namespace

TEST_F(ModelPictureGameTest, ACrateStandsAgainstTheSkyInItsTexture)
{
  const Fpt3 position = gGraphics->mCamera.mPos + Fpt3(30.0f, 6.0f, -4.0f);
  Object* crate = PlaceCrate(position);
  ASSERT_NE(crate, nullptr) << mGame.Home().Read("Vostrel.log");
  ASSERT_NE(crate->mInstancedModel, nullptr);
  Picture picture = SettledFrame();
  ASSERT_EQ(crate->mInstancedModel->InstanceCount(), 1u);
  uint32_t x = 0, y = 0;
  ASSERT_TRUE(TerrainGame::ProjectToFrame(position + Fpt3(0.0f, 0.0f, 1.0f), 1280, 720, x, y));
  // The texture's orange, lit: red well above green above blue; the sky above it is not.
  uint32_t lit = Pixel(picture, x, y);
  EXPECT_GT(lit >> 16 & 0xFF, (lit >> 8 & 0xFF) + 40) << std::hex << lit;
  EXPECT_GT(lit >> 8 & 0xFF, lit & 0xFF) << std::hex << lit;
  EXPECT_NE(Pixel(picture, x, 5), lit);
  ExpectPictureMatches(picture, "ModelCrate.png");
}

TEST_F(ModelPictureGameTest, ThirteenHundredCratesDrawInGroupsOf512)
{
  // 26 rows of 50 half-size crates, 1.2 units apart, floating in a block ahead of and below the
  // camera.
  const Fpt3 camera = gGraphics->mCamera.mPos;
  InstancedModel* model = nullptr;
  for (int row = 0; row < 26; ++row)
    for (int column = 0; column < 50; ++column)
    {
      Object* crate = PlaceCrate(camera + Fpt3(24.0f + 1.2f * float(row), -24.0f + 1.2f * float(column), -14.0f), 0.5f);
      ASSERT_NE(crate, nullptr);
      model = crate->mInstancedModel;
    }
  ASSERT_NE(model, nullptr);
  Picture picture = SettledFrame();
  EXPECT_EQ(model->InstanceCount(), 1300u);
  EXPECT_EQ(model->LastGroupStarts(), (std::vector<uint32_t>{0, 512, 1024}));
  ExpectPictureMatches(picture, "ModelCrateRows.png");
}

TEST_F(ModelPictureGameTest, ACrateInTheSunShadesTheGroundBehindIt)
{
  // The sun high ahead of the camera, so what shades a ground point stands beyond it.
  gLightManager->mSunDirection = Fpt3(1.0f, 0.0f, 2.0f);
  const Picture before = SettledFrame();
  auto brightness = [](const Picture& picture, uint32_t x, uint32_t y) {
    uint32_t pixel = Pixel(picture, x, y);
    return int(pixel >> 16 & 0xFF) + int(pixel >> 8 & 0xFF) + int(pixel & 0xFF);
  };
  // The first of a few ground points right of the view's middle that the sun lights.
  const Fpt3 camera = gGraphics->mCamera.mPos;
  Fpt3 ground;
  uint32_t x = 0, y = 0;
  bool found = false;
  for (float side : {-22.0f, -16.0f, -28.0f, -10.0f})
  {
    Fpt3 down(0.0f, 0.0f, -1.0f);
    Ipt3 hit;
    uint32_t voxel = 0;
    const Fpt3 above(camera.mX + 28.0f, camera.mY + side, camera.mZ);
    if (!RaycastVoxels(*gVoxelOctree, down, above, above - Fpt3(0.0f, 0.0f, 200.0f), hit, voxel))
      continue;
    ground = Fpt3(float(hit.mX), float(hit.mY), float(hit.mZ) + 1.0f);
    if (TerrainGame::ProjectToFrame(ground, 1280, 720, x, y) && brightness(before, x, y) > 180)
    {
      found = true;
      break;
    }
  }
  ASSERT_TRUE(found) << "no sunlit ground right of the middle";
  const int lit = brightness(before, x, y);
  // A large crate between the point and the sun, well above the ground.
  Fpt3 sun = gLightManager->mSunDirection;
  sun.Normalize();
  ASSERT_NE(PlaceCrate(ground + sun * 14.0f - Fpt3(0.0f, 0.0f, 4.0f), 3.0f), nullptr);
  const int shaded = brightness(SettledFrame(), x, y);
  EXPECT_LT(shaded, lit - 60) << "at " << x << "," << y;
}
