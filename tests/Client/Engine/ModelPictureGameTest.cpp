// World objects drawn as instanced models in a single-player game at 1280 x 720: crates of a
// textured cube model beside the terrain, one alone against the sky, then 1,300 of them drawn in
// groups of 512. Then what the real Server's scripts put in the world: a crate that the world's
// generation places and an NPC that a periodic script spawns are drawn and cast shadows.
#include "Support/DDSFixture.h"
#include "Support/PictureCompare.h"
#include "Support/ServerTestWorld.h"
#include "TerrainGame.h"
#include "../../Shared/Model/ModelFileBuilder.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Lights/LightManager.h"
#include "Client/Models/ModelRenderManager.h"
#include "Client/NPCs/ClientNPCManager.h"
#include "Client/NPCs/NPC.h"
#include "Client/Objects/Object.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/ShaderManager.h"
#include "Client/Shadows/ShadowShader.h"
#include "Client/Sky/SkyScene.h"
#include "Client/Windows/AvatarMenu.h"
#include "Platform/Gfx/GfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <fstream>

namespace
{
// Whether a shader's compile is still running on the workers.
bool ShaderCompilesQueued()
{
  const auto& shaders = gGraphics->GetShaderManager()->Shaders();
  return std::any_of(shaders.begin(), shaders.end(), [](const auto& shader) { return shader->mQueued; });
}

// AddCrate(): the object type "crate" of the model crate.tkel.
const std::string kCrateType = R"(
void AddCrate()
{
  ObjectData crate;
  crate.mName = "Crate";
  crate.mEditorName = "crate";
  crate.mModelName = "Models\\crate.tkel";
  gObjects.AddObjectData(crate);
}
)";

const std::string kCrates = kCrateType + R"(
int InstallScript()
{
  AddCrate();
  return 0;
}
)";

// The brightness (sum of the channels) of a frame's pixel.
int Brightness(const Picture& picture, uint32_t x, uint32_t y)
{
  uint32_t pixel = Pixel(picture, x, y);
  return int(pixel >> 16 & 0xFF) + int(pixel >> 8 & 0xFF) + int(pixel & 0xFF);
}

// The top of the terrain below a point (the voxel hit, one unit up); false when no voxel is there.
bool GroundBelow(Fpt3 above, Fpt3& ground)
{
  Fpt3 down(0.0f, 0.0f, -1.0f);
  Ipt3 hit;
  uint32_t voxel = 0;
  if (!RaycastVoxels(*gVoxelOctree, down, above, above - Fpt3(0.0f, 0.0f, 200.0f), hit, voxel))
    return false;
  ground = Fpt3(float(hit.mX), float(hit.mY), float(hit.mZ) + 1.0f);
  return true;
}

class ModelPictureGameTest : public testing::Test
{
protected:
  void SetUp() override { StartWith(kCrates); }

  // A new game whose content adds the crate type through the script, looking east over the map's
  // western ground under plain white light once the terrain is meshed.
  void StartWith(const std::string& script)
  {
    TerrainGame::WriteMap(mGame);
    const std::filesystem::path home = mGame.Home().Path();
    ServerTestWorld::WriteMod(home, "crates", script);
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

  // Frames until the pixel shaders' compiles have finished and the frame shows them (a pixel
  // shader is queued when a draw first binds it, so frames in a row must pass with none queued),
  // and every shadow cascade has been redrawn since the scene or the sun changed (the least often
  // redrawn, at "Shadow Update Frequency" 3, waits seven frames). Those frames must also all show
  // what `ready` asks of the scene: a cascade drawn before it held would still show the earlier
  // scene.
  Picture SettledFrame(const std::function<bool()>& ready = [] { return true; })
  {
    constexpr int kFramesToRedrawEveryCascade = 8;
    int idleFrames = 0;
    EXPECT_TRUE(mGame.RunUntil(
        [&] {
          idleFrames = ShaderCompilesQueued() || !ready() ? 0 : idleFrames + 1;
          return idleFrames >= kFramesToRedrawEveryCascade;
        },
        std::chrono::minutes(5)));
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
  // At the shipped settings the shadow's filter takes three by three taps a pixel.
  const CascadeConstants shadow = gGraphics->GetShadowShader()->Map().BuildConstants();
  EXPECT_EQ(shadow.mFilterStart, -1);
  EXPECT_EQ(shadow.mFilterEnd, 2);
  // The sun high ahead of the camera, so what shades a ground point stands beyond it.
  gLightManager->mSunDirection = Fpt3(1.0f, 0.0f, 2.0f);
  const Picture before = SettledFrame();
  // The first of a few ground points right of the view's middle that the sun lights.
  const Fpt3 camera = gGraphics->mCamera.mPos;
  Fpt3 ground;
  uint32_t x = 0, y = 0;
  bool found = false;
  for (float side : {-22.0f, -16.0f, -28.0f, -10.0f})
    if (GroundBelow(Fpt3(camera.mX + 28.0f, camera.mY + side, camera.mZ), ground) &&
        TerrainGame::ProjectToFrame(ground, 1280, 720, x, y) && Brightness(before, x, y) > 180)
    {
      found = true;
      break;
    }
  ASSERT_TRUE(found) << "no sunlit ground right of the middle";
  const int lit = Brightness(before, x, y);
  // A large crate between the point and the sun, well above the ground.
  Fpt3 sun = gLightManager->mSunDirection;
  sun.Normalize();
  ASSERT_NE(PlaceCrate(ground + sun * 14.0f - Fpt3(0.0f, 0.0f, 4.0f), 3.0f), nullptr);
  const int shaded = Brightness(SettledFrame(), x, y);
  EXPECT_LT(shaded, lit - 60) << "at " << x << "," << y;
}

namespace
{
// The crate of the content above placed by the world's generation west of the middle, and one
// NPC, a cube body, that a periodic script spawns once north of it. Also an avatar with that body
// beside the world's plain one.
const std::string kServerModels = kCrateType + R"(
#if SERVER
bool gDummySpawned = false;

int PlaceCrate()
{
  Object@ crate = gObjects.CreateObject(gObjects.GetObjectTypeID("crate"));
  int ground = 0;
  gVoxelTree.FindHighestVoxel(-40, 0, ground);
  Matrix place = crate.mModelView;
  place.mPos = Fpt3(-40.0f, 0.0f, ground);
  crate.mModelView = place;
  crate.mScale = 3.0f;
  gObjects.NewObject(crate);
  return 0;
}

int SpawnDummy()
{
  if (gDummySpawned)
    return 0;
  int ground = 0;
  gVoxelTree.FindHighestVoxel(-40, 24, ground);
  NPC@ dummy = gNPCs.CreateNPC(gNPCs.GetNPCTypeID("Dummy"));
  Matrix place = dummy.mModelView;
  place.mPos = Fpt3(-40.0f, 24.0f, ground);
  dummy.mModelView = place;
  gNPCs.FinalizeNPC(dummy);
  gDummySpawned = true;
  return 0;
}
#endif

int InstallScript()
{
  AddCrate();
  Faction dummies;
  dummies.mName = "Dummies";
  gNPCs.AddFaction(dummies);
  NPCData dummy;
  dummy.mName = "Dummy";
  dummy.mEditorName = "DUMMY";
  dummy.mModelName = "Models\\dummy.tkel";
  dummy.mFactionName = "dummies";
  dummy.mSpeed = 0.0f;
  gNPCs.AddNPC(dummy);
  AvatarData turning;
  turning.mName = "Turning";
  turning.mFileName = "Models\\dummy.tkel";
  gNPCs.AddAvatar(turning);
#if SERVER
  gScript.AddWorldGenScript(PlaceCrate);
  gScript.AddPeriodicScript(SpawnDummy, 0.5f);
#endif
  return 0;
}
)";

constexpr float kBodyHalf = 3.0f; // the placed crate's and the NPC model's half edge

bool IsOrange(uint32_t pixel)
{
  return (pixel >> 16 & 0xFF) > (pixel & 0xFF) + 60;
}

class ServerModelGameTest : public ModelPictureGameTest
{
protected:
  void SetUp() override
  {
    const std::filesystem::path models = mGame.Home().Path() / "data/shared/models";
    std::filesystem::create_directories(models);
    // A body that stands still through its animation. A turning one shows another angle in each
    // picture, and each shadow cascade the angle of the frame that last redrew it: when frames come
    // slowly, those are half a second of turning apart.
    std::ofstream(models / "dummy.tkel", std::ios::binary) << ModelFileBytes(SkinnedCubeContent(kBodyHalf, 0.0f));
    StartWith(kServerModels);
  }

  static Object* PlacedCrate()
  {
    for (const std::unique_ptr<Object>& object : gObjects->Objects())
      if (object->mInstancedModel != nullptr)
        return object.get();
    return nullptr;
  }

  // A body of half edge `half` standing at base shows the crate's orange on its top; with the sun
  // high on its +x side the ground just beyond its -x side lies in its shadow, and is darker than
  // with the sun on the other side. Both pictures are taken from the placed camera.
  void ExpectDrawnWithShadow(Fpt3 base, float half, const char* what)
  {
    Fpt3 ground;
    ASSERT_TRUE(GroundBelow(base + Fpt3(-1.5f * half, 0.0f, 30.0f), ground)) << what;
    const Fpt3 eye = ground + Fpt3(half, -28.0f, 16.0f);
    Fpt3 forward = (base + ground) * 0.5f - eye;
    forward.Normalize();
    TerrainGame::PlaceCamera(eye, forward);
    ASSERT_TRUE(TerrainGame::RunUntilMeshed(mGame)) << mGame.Home().Read("Vostrel.log");
    // A player whose frames come slower than the server's position timeout is put back where it
    // last reported, which can be the place before this one: the camera is placed again until a
    // frame is drawn from it.
    auto placed = [&] {
      if ((gGraphics->mCamera.mPos - eye).Length() <= 0.01f)
        return true;
      TerrainGame::PlaceCamera(eye, forward);
      return false;
    };
    gLightManager->mSunDirection = Fpt3(1.0f, 0.0f, 2.0f);
    const Picture shaded = SettledFrame(placed);
    gLightManager->mSunDirection = Fpt3(-1.0f, 0.0f, 2.0f);
    const Picture lit = SettledFrame(placed);
    uint32_t x = 0, y = 0;
    ASSERT_TRUE(TerrainGame::ProjectToFrame(base + Fpt3(0.0f, 0.0f, 2.0f * half), 1280, 720, x, y)) << what;
    EXPECT_TRUE(IsOrange(Pixel(shaded, x, y + 2))) << what << " " << std::hex << Pixel(shaded, x, y + 2);
    // The probe: the drawn ground in the middle of the band beyond the body's -x side that its top
    // edge shades (two units down for one across), as wide as half the top's height above that
    // ground, which rises here. The top of a voxel can stand a unit or two above the ground drawn
    // there, where the camera would see the ground beyond it, past the shadow of a small body.
    auto drawnGround = [&](float across) {
      return TerrainGame::CollisionGroundBelow(Fpt3(base.mX - across, base.mY, ground.mZ + 10.0f), 40.0f);
    };
    std::optional<float> drawn = drawnGround(1.5f * half);
    ASSERT_TRUE(drawn) << what;
    const float across = half + 0.25f * (base.mZ + 2.0f * half - *drawn);
    drawn = drawnGround(across);
    ASSERT_TRUE(drawn && across > half) << what;
    ASSERT_TRUE(TerrainGame::ProjectToFrame(Fpt3(base.mX - across, base.mY, *drawn), 1280, 720, x, y)) << what;
    EXPECT_LT(Brightness(shaded, x, y), Brightness(lit, x, y) - 60) << what << " at " << x << "," << y;
  }
};
} // namespace

TEST_F(ServerModelGameTest, AScriptPlacedCrateAndAScriptSpawnedNPCAreDrawnAndCastShadows)
{
  ASSERT_TRUE(mGame.RunUntil([] { return PlacedCrate() != nullptr && !gClientNPCs->mNPCs.empty(); }))
    << mGame.Home().Read("Vostrel.log");
  ExpectDrawnWithShadow(PlacedCrate()->mModelView.mPos, kBodyHalf, "the crate");
  // The server draws each NPC at a scale of its own around the type's.
  const NPC& npc = *gClientNPCs->mNPCs.front();
  ExpectDrawnWithShadow(npc.DisplayedPosition(), kBodyHalf * npc.mScale, "the NPC");
}

TEST(AvatarPreviewGameTest, TheAvatarWindowShowsTheChosenAvatarTurning)
{
  SinglePlayerHarness game;
  game.mChooseAvatar = false;
  TerrainGame::WriteMap(game);
  const std::filesystem::path home = game.Home().Path();
  ServerTestWorld::WriteMod(home, "crates", kServerModels);
  std::filesystem::create_directories(home / "data/shared/models");
  std::ofstream(home / "data/shared/models/crate.tkel", std::ios::binary) << ModelFileBytes(CubeContent());
  std::ofstream(home / "data/shared/models/dummy.tkel", std::ios::binary)
    << ModelFileBytes(SkinnedCubeContent(1.0f, 1.5707964f));
  const std::vector<uint8_t> texture = DDSFixture::SolidTexture(0xF0, 0x80, 0x10, 0xFF);
  std::ofstream(home / "data/shared/models/crate.dds", std::ios::binary)
    .write(reinterpret_cast<const char*>(texture.data()), std::streamsize(texture.size()));
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntil([] { return gAvatarMenu->mVisible; })) << game.Home().Read("Vostrel.log");
  // The world's plain avatar has no body: "Next" until the turning one shows.
  for (int step = 0; step < 2 && gAvatarMenu->mPreview == nullptr; ++step)
    gAvatarMenu->mNext.mCallback(gAvatarMenu->mNext);
  ASSERT_NE(gAvatarMenu->mPreview, nullptr) << game.Home().Read("Vostrel.log");
  // Two frames an eighth of a turn apart (the loop is a quarter turn), once the preview's shaders
  // have compiled.
  auto compiling = [] { return ShaderCompilesQueued(); };
  auto frameAt = [&](float from, float to) {
    int checks = 0; // the first comes before any frame
    EXPECT_TRUE(game.RunUntil([&] {
      if (++checks < 2 || compiling())
        return false;
      const float time = std::fmod(gAvatarMenu->mPreview->mCurrent.mTime, 1.0f);
      return time >= from && time < to;
    }));
    Picture picture;
    EXPECT_EQ(gDevice->ReadPixels(*gDevice->BackBuffer(), picture.mRgba, picture.mWidth, picture.mHeight), 0);
    return picture;
  };
  const Picture first = frameAt(0.0f, 0.25f);
  const Picture turned = frameAt(0.375f, 0.625f);
  size_t orange = 0, changed = 0;
  for (uint32_t y = 0; y < first.mHeight; ++y)
    for (uint32_t x = 0; x < first.mWidth; ++x)
    {
      const bool before = IsOrange(Pixel(first, x, y));
      orange += before ? 1 : 0;
      changed += before != IsOrange(Pixel(turned, x, y)) ? 1 : 0;
    }
  EXPECT_GT(orange, 400u) << "the body is drawn";
  EXPECT_GT(changed, orange / 20) << "and turns";
}
