#include "Platform/Files/ContentPath.h"
#include "Platform/Sound/AudioFile.h"
#include "Platform/Sound/SoundResult.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Model/Deformer.h"
#include "Shared/Model/Model.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/World/DDSImage.h"
#include "Support/StagedHome.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;

// Where the client looks for a name: before a game (the start-up tree) or in one (the server's
// shared files).
enum Tree
{
  eStartup,
  eShared,
};

enum Kind
{
  eTexture,      // a flat B8G8R8A8 picture
  eBlockTexture, // BC1 blocks
  eVolume,       // a B8G8R8A8 volume
  eSound,
  eMusic,
};

struct FixedName
{
  const char* mName; // as the client's code or the shipped scripts write it
  Tree mTree;
  Kind mKind;
};

// The files the client loads by fixed name, and the start-up script's sounds.
constexpr FixedName kFixedNames[] = {
  {"Textures\\Login Background.dds", eStartup, eTexture},
  {"Textures\\button.dds", eStartup, eTexture},
  {"Textures\\buttonHover.dds", eStartup, eTexture},
  {"Textures\\buttonDown.dds", eStartup, eTexture},
  {"Textures\\Editbox.dds", eStartup, eTexture},
  {"Textures\\White.dds", eStartup, eTexture},
  {"Textures\\Crosshair.dds", eStartup, eTexture},
  {"Textures\\HealthbarBackground.dds", eShared, eTexture},
  {"Textures\\healthbarGreen.dds", eShared, eTexture},
  {"Textures\\healthbarRed.dds", eShared, eTexture},
  {"Textures\\healthbarYellow.dds", eShared, eTexture},
  {"Textures\\Gui Glass Bare.dds", eShared, eTexture},
  {"Textures\\Gui Bottom.dds", eShared, eTexture},
  {"Textures\\Gui Bottom Radar.dds", eShared, eTexture},
  {"Textures\\DividerLine.dds", eShared, eTexture},
  {"Textures\\Tabs Outline.dds", eShared, eTexture},
  {"Textures\\Tabs Background.dds", eShared, eTexture},
  {"Textures\\Tabs Background Hover.dds", eShared, eTexture},
  {"Textures\\TreeList.dds", eShared, eTexture},
  {"Textures\\scrollbar.dds", eShared, eTexture},
  {"Textures\\DropList.dds", eShared, eTexture},
  {"Textures\\DropListBox.dds", eShared, eTexture},
  {"Textures\\DropListBoxMask.dds", eShared, eTexture},
  {"Textures\\checkbox.dds", eShared, eTexture},
  {"Textures\\border.dds", eShared, eTexture},
  {"Textures\\Slider.dds", eShared, eTexture},
  {"Textures\\ui_browser.dds", eShared, eTexture},
  {"Textures\\NoiseMap.dds", eShared, eBlockTexture},
  {"Textures\\Noise3D.dds", eShared, eVolume},
  {"Textures\\NightSky.dds", eShared, eTexture},
  {"Textures\\waves2.dds", eShared, eTexture},
  {"Textures\\Grass.dds", eShared, eTexture},
  {"Textures\\Cable.dds", eShared, eTexture},
  {"Textures\\Sun.dds", eShared, eTexture},
  {"Textures\\MuzzleFlash1.dds", eShared, eTexture},
  {"Textures\\FaceSelection.dds", eShared, eTexture},
  {"Textures\\grapple_line.dds", eShared, eTexture},
  {"Impacts\\debris_random01.dds", eShared, eTexture},
  {"Impacts\\Smoke.dds", eShared, eTexture},
  {"Impacts\\Fire.dds", eShared, eTexture},
  {"Impacts\\Spark.dds", eShared, eTexture},
  {"Impacts\\Blood.dds", eShared, eTexture},
  {"Sounds\\Button Click2D.wav", eStartup, eSound},
  {"Sounds\\Console Click.wav", eStartup, eSound},
  {"Sounds\\Console Chat Click.wav", eStartup, eSound},
  {"Sounds\\Running.wav", eShared, eSound},
  {"Sounds\\Running2D.wav", eShared, eSound},
  {"Sounds\\WaterWalking2D.wav", eShared, eSound},
  {"Sounds\\UnderWater2D.wav", eShared, eSound},
  {"Sounds\\Material Mining2D.wav", eShared, eSound},
  {"Sounds\\Material Mining Failure2D.wav", eShared, eSound},
  {"Sounds\\Material Place2D.wav", eShared, eSound},
  {"Sounds\\Ammobox Pickup2D.wav", eShared, eSound},
  {"Sounds\\Jump2D.wav", eShared, eSound},
  {"Sounds\\Landing2D.wav", eShared, eSound},
  {"Sounds\\Flashlight On2D.wav", eShared, eSound},
  {"Sounds\\Flashlight Off2D.wav", eShared, eSound},
  {"Sounds\\Brake2D.wav", eShared, eSound},
  {"Sounds\\Grapple2D.wav", eShared, eSound},
  {"Sounds\\Wind2D.wav", eShared, eSound},
  {"Sounds\\Ocean.wav", eShared, eSound},
  {"Sounds\\Death Tumble2D.wav", eShared, eSound},
  {"Sounds\\Death.wav", eShared, eSound},
  {"Sounds\\Death2D.wav", eShared, eSound},
  {"Sounds\\Crafting Complete.wav", eShared, eSound},
  {"Sounds\\Crafting Complete2D.wav", eShared, eSound},
  {"Sounds\\Drop.wav", eShared, eSound},
  {"Sounds\\Drop2D.wav", eShared, eSound},
  {"Sounds\\Quest Objective Complete.wav", eShared, eSound},
  {"Sounds\\Explosion.wav", eShared, eSound},
  {"Sounds\\Impact Flesh.wav", eShared, eSound},
  {"Sounds\\Quest Game Start.wav", eShared, eSound},
  {"Music\\Intro.ogg", eStartup, eMusic},
  {"Music\\Game.ogg", eShared, eMusic},
  {"Music\\Death.ogg", eShared, eMusic},
};

// The models the client loads by fixed name and those the shipped scripts name.
constexpr const char* kModels[] = {
  "Bullet\\Bullet.tkel",    "Models\\Crate.tkel", "Models\\Furnace.tkel",
  "Models\\Generator.tkel", "Models\\Battery.tkel",  "Models\\Lamp.tkel",  "Models\\Pistol.tkel",
  "Models\\Knife.tkel",    "Models\\Pickaxe.tkel", "Models\\Stall.tkel", "Models\\Settler.tkel", "Models\\Wuson.tkel",
};

// The default avatar: its model, the bones the avatar code turns, carries the weapon by and
// splits the body at, and its clips.
constexpr const char* kAvatar = "Models\\Settler.tkel";
constexpr const char* kAvatarBones[] = {
  "Mixamorig:Hips",         "Mixamorig:Spine",        "Mixamorig:Spine2",       "Mixamorig:Head",
  "mixamorig:LeftShoulder", "mixamorig:RightShoulder", "Mixamorig:RightHand",   "Mixamorig:LeftUpLeg",
  "Mixamorig:RightUpLeg",
};
constexpr const char* kAvatarClips[] = {
  "Idle",          "Run_First_Person", "Run_backward", "Run_left",   "Run_right",         "Jumping_Up",
  "Swimming",      "Treading_water",   "pistol_idle",  "Knife_Idle", "Stab_First_Person",
};


// The bone and, with descendants, every bone below it.
std::set<int32_t> BonesFrom(const Model& model, const char* name, bool descendants)
{
  std::set<int32_t> bones{model.FindBone(name)};
  for (size_t bone = 0; descendants && bone < model.mBones.size(); ++bone)
    if (bones.contains(model.mBones[bone].mParent))
      bones.insert(int32_t(bone));
  return bones;
}

// How many triangles have a corner whose first influence is one of the bones: the triangles of a
// body subset.
size_t TrianglesOf(const Model& model, const std::set<int32_t>& bones)
{
  size_t count = 0;
  for (const ModelPart& part : model.mParts)
    for (size_t corner = 0; corner + 2 < part.mIndices.size(); corner += 3)
      count += std::any_of(part.mIndices.begin() + long(corner), part.mIndices.begin() + long(corner) + 3,
                           [&](uint32_t vertex) { return bones.contains(model.mSkinnedVertices[vertex].mBones[0]); });
  return count;
}

// The lowest and highest points of the animated body at a clip's time, in world units (z up).
struct Extent
{
  Fpt3 mLow{1e9f, 1e9f, 1e9f};
  Fpt3 mHigh{-1e9f, -1e9f, -1e9f};
};
Extent PosedExtent(const Model& model, const char* clip, float seconds)
{
  Deformer deformer;
  deformer.mModel = &model;
  deformer.PlayAnimation(clip, true);
  deformer.Calc(seconds);
  deformer.mFades.clear();
  Extent extent;
  const Matrix& place = model.mParts.front().mMatrix;
  for (const DeformedVertex& vertex : deformer.GetDeformedVertices())
  {
    const Fpt3 point = vertex.mPosition * place + place.mPos;
    extent.mLow = {std::min(extent.mLow.mX, point.mX), std::min(extent.mLow.mY, point.mY),
                   std::min(extent.mLow.mZ, point.mZ)};
    extent.mHigh = {std::max(extent.mHigh.mX, point.mX), std::max(extent.mHigh.mY, point.mY),
                    std::max(extent.mHigh.mZ, point.mZ)};
  }
  return extent;
}

void ExpectReadable(const FixedName& entry, const std::string& path)
{
  if (entry.mKind == eSound || entry.mKind == eMusic)
  {
    AudioFile file;
    std::string reason;
    ASSERT_EQ(file.Open(path, reason), eSoundOk) << entry.mName << ": " << reason;
    EXPECT_EQ(file.Channels(), 1) << entry.mName;
    EXPECT_GT(file.Frames(), 0) << entry.mName;
    if (entry.mKind == eMusic)
    {
      std::string title;
      EXPECT_TRUE(file.GetTag(AudioFile::eTitle, title)) << entry.mName;
      EXPECT_FALSE(title.empty()) << entry.mName;
    }
    return;
  }
  DDSImage image;
  ASSERT_EQ(LoadDDSFile(image, path), 0) << entry.mName;
  EXPECT_EQ(image.mFormat, entry.mKind == eBlockTexture ? eFormatBC1 : eFormatB8G8R8A8) << entry.mName;
  EXPECT_EQ(image.mVolume, entry.mKind == eVolume) << entry.mName;
  EXPECT_FALSE(image.mCubeMap) << entry.mName;
  EXPECT_GE(image.mWidth, 4u) << entry.mName;
}
// One program folder laid out by scripts/stage-content (as `make play` and the play scripts do)
// for the suite.
class StagedContentTest : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    sHome = new TempFolder;
    StageContent(*sHome);
  }
  static void TearDownTestSuite()
  {
    delete sHome;
    sHome = nullptr;
  }

  static TempFolder* sHome;
};
TempFolder* StagedContentTest::sHome = nullptr;
} // namespace

// The staged folder holds every fixed name where the client looks for it, and each file reads in
// the form its user needs.
TEST_F(StagedContentTest, EveryFixedNameResolvesAndReads)
{
  const TempFolder& home = *sHome;
  for (const FixedName& entry : kFixedNames)
  {
    const fs::path tree = home.Path() / "data" / (entry.mTree == eStartup ? "startup" : "shared");
    std::string path;
    ASSERT_EQ(ResolveContentPath(tree.string(), entry.mName, path), eContentFound) << entry.mName;
    ExpectReadable(entry, path);
  }
  // The models load as the game loads them, and each part's texture (named relative to the
  // model's folder) is there and reads as a picture.
  FileSystem::Initialize(FileSystem::eServer, home.Path().string() + "/");
  {
    ModelManager models(false);
    for (const char* name : kModels)
    {
      const Model* model = models.GetModel(name);
      ASSERT_NE(model, nullptr) << name;
      ASSERT_FALSE(model->mParts.empty()) << name;
      for (const ModelPart& part : model->mParts)
      {
        EXPECT_FALSE(part.mIndices.empty()) << name;
        std::string texture = part.mTextures[ModelPart::eTexture];
        ASSERT_TRUE(FileSystem::ResolvePath(texture)) << name << ": " << part.mTextures[ModelPart::eTexture];
        ExpectReadable({name, eShared, eTexture}, texture);
      }
    }
  }
  FileSystem::Shutdown();
}

// The made models show their outsides (the sky dome its inside): each triangle, placed by its
// part's matrix, runs counter-clockwise seen from where its corners' normals point, as the
// creature's triangles from its third-party file do. A skinned model's part matrix mirrors, so
// its stored triangles run the other way round.
TEST_F(StagedContentTest, TheMadeModelsTurnTheirFrontsTheWayTheirNormalsPoint)
{
  FileSystem::Initialize(FileSystem::eServer, sHome->Path().string() + "/");
  {
    ModelManager models(false);
    for (const char* name : kModels)
    {
      const Model* model = models.GetModel(name);
      ASSERT_NE(model, nullptr) << name;
      size_t triangles = 0, backwards = 0;
      for (const ModelPart& part : model->mParts)
      {
        const Matrix& placed = part.mMatrix;
        const float handedness = placed.mRight.CrossProduct(placed.mUp).Dot(placed.mForward) < 0.0f ? -1.0f : 1.0f;
        for (size_t corner = 0; corner + 2 < part.mIndices.size(); corner += 3)
        {
          const ModelVertex& a = model->mVertices[part.mIndices[corner]];
          const ModelVertex& b = model->mVertices[part.mIndices[corner + 1]];
          const ModelVertex& c = model->mVertices[part.mIndices[corner + 2]];
          const Fpt3 along = b.mPosition - a.mPosition, across = c.mPosition - a.mPosition;
          const Fpt3 facing = along.CrossProduct(across);
          const float longest =
            std::max({along.Scaler(), across.Scaler(), (c.mPosition - b.mPosition).Scaler()});
          if (facing.Scaler() <= 1e-12f * longest * longest)
            continue; // a sliver (at the dome's pole) faces no way
          const Fpt3 normal = a.mNormal + b.mNormal + c.mNormal;
          ++triangles;
          backwards += handedness * facing.Dot(normal) <= 0.0f;
        }
      }
      EXPECT_GT(triangles, 0u) << name;
      EXPECT_EQ(backwards, 0u) << name << ": of " << triangles << " triangles";
    }
  }
  FileSystem::Shutdown();
}

// The default avatar loads as the game loads it, with the humanoid skeleton the avatar code
// looks for, every clip it plays, a lower body (hips and legs) and an upper body (the arms) to
// draw apart, and a body that stands about six units tall on its feet and moves its legs when
// it runs.
TEST_F(StagedContentTest, TheDefaultAvatarHasItsBonesClipsAndBodyHalves)
{
  const TempFolder& home = *sHome;
  FileSystem::Initialize(FileSystem::eServer, home.Path().string() + "/");
  {
    ModelManager models(false);
    const Model* avatar = models.GetModel(kAvatar);
    ASSERT_NE(avatar, nullptr);
    for (const char* bone : kAvatarBones)
    {
      EXPECT_GE(avatar->FindBone(bone), 0) << bone;
    }
    for (const char* clip : kAvatarClips)
    {
      EXPECT_TRUE(avatar->HasAnimation(clip)) << clip;
    }
    ASSERT_EQ(avatar->mSkinnedVertices.size(), avatar->mVertices.size());
    std::set<int32_t> lower = BonesFrom(*avatar, "Mixamorig:Hips", false);
    std::set<int32_t> upper;
    for (const char* leg : {"Mixamorig:RightUpLeg", "Mixamorig:LeftUpLeg"})
      lower.merge(BonesFrom(*avatar, leg, true));
    for (const char* shoulder : {"Mixamorig:LeftShoulder", "Mixamorig:RightShoulder"})
      upper.merge(BonesFrom(*avatar, shoulder, true));
    size_t triangles = 0;
    for (const ModelPart& part : avatar->mParts)
      triangles += part.mIndices.size() / 3;
    for (const std::set<int32_t>* half : {&lower, &upper})
    {
      EXPECT_GT(TrianglesOf(*avatar, *half), 0u);
      EXPECT_LT(TrianglesOf(*avatar, *half), triangles / 2);
    }

    const Extent standing = PosedExtent(*avatar, "Idle", 0.0f);
    EXPECT_NEAR(standing.mLow.mZ, 0.0f, 0.1f);
    EXPECT_NEAR(standing.mHigh.mZ, 5.85f, 0.25f);
    EXPECT_LT(standing.mHigh.mX - standing.mLow.mX, 2.5f);
    EXPECT_LT(standing.mHigh.mY - standing.mLow.mY, 1.2f) << "upright, every bone where it stands at rest";
    const Extent stride = PosedExtent(*avatar, "Run_First_Person", 0.2f);
    EXPECT_GT(stride.mHigh.mY - stride.mLow.mY, standing.mHigh.mY - standing.mLow.mY + 1.0f) << "legs apart";
    const Extent swimming = PosedExtent(*avatar, "Swimming", 0.0f);
    EXPECT_LT(swimming.mHigh.mZ - swimming.mLow.mZ, 3.0f) << "lying in the water";
  }
  FileSystem::Shutdown();
}

// The creature stands on the ground, about as long as a settler is tall, and has the clips the
// creatures play.
TEST_F(StagedContentTest, TheCreatureStandsOnTheGroundWithItsClips)
{
  FileSystem::Initialize(FileSystem::eServer, sHome->Path().string() + "/");
  {
    ModelManager models(false);
    const Model* creature = models.GetModel("Models\\Wuson.tkel");
    ASSERT_NE(creature, nullptr);
    for (const char* clip : {"Idle", "Run", "Walk"})
    {
      EXPECT_TRUE(creature->HasAnimation(clip)) << clip;
    }
    const Extent standing = PosedExtent(*creature, "Idle", 0.0f);
    EXPECT_NEAR(standing.mLow.mZ, 0.0f, 0.1f);
    EXPECT_NEAR(standing.mHigh.mZ, 2.25f, 0.25f);
    EXPECT_NEAR(standing.mHigh.mY - standing.mLow.mY, 4.1f, 0.4f) << "nose to tail";
    const Extent running = PosedExtent(*creature, "Run", 0.3f);
    EXPECT_GT(std::abs(running.mHigh.mZ - standing.mHigh.mZ) + std::abs(running.mLow.mY - standing.mLow.mY), 0.01f)
      << "the run moves the body";
  }
  FileSystem::Shutdown();
}
