#include "Platform/Files/ContentPath.h"
#include "Platform/Sound/AudioFile.h"
#include "Platform/Sound/SoundResult.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Model/Model.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/World/DDSImage.h"
#include "Support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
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
  "Bullet\\Bullet.tkel",    "Skydome\\Skydome.tkel", "Models\\Crate.tkel", "Models\\Furnace.tkel",
  "Models\\Generator.tkel", "Models\\Battery.tkel",  "Models\\Lamp.tkel",  "Models\\Pistol.tkel",
  "Models\\Knife.tkel",
};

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
} // namespace

// A program folder laid out by scripts/stage-content (as `make play` and the play scripts do)
// holds every fixed name where the client looks for it, and each file reads in the form its user
// needs.
TEST(StagedContentTest, EveryFixedNameResolvesAndReads)
{
  TempFolder home;
  const std::string command = "'" + std::string(VOSTREL_SOURCE_DIR) + "/scripts/stage-content' '" +
                              std::string(VOSTREL_BINARY_DIR) + "' '" + home.Path().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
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
