#pragma once
// A script host with the sound registrations, a fresh gSound on the library's null output, a
// console, and a startup content folder that tests fill with their own tones.

#include "Support/TestConsole.h"
#include "Client/Sound/SoundFile.h"
#include "Client/Sound/SoundManager.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/SettingsFile.h"

#include "Shared/Script/ScriptTestSupport.h"
#include "Support/NullSoundOutput.h"
#include "Support/ToneFile.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class SoundTest : public ScriptTest
{
protected:
  using Settings = std::vector<std::pair<std::string, std::string>>;

  void SetUp() override
  {
    ScriptTest::SetUp();
    FileSystem::Initialize(FileSystem::eClient, mFolder.Path().string() + "/");
    StartSound({});
    gConsole = &mConsole;
  }
  void TearDown() override
  {
    gConsole = nullptr;
    StopSound();
    FileSystem::Shutdown();
    ScriptTest::TearDown();
  }

  // A new sound manager with the test defaults and these settings changed.
  void StartSound(const Settings& changed)
  {
    StopSound();
    Settings settings = {{"One Shot Sound Channels", "4"},
                         {"Software Sound Channels", "32"},
                         {"Ambient Volume", "1"},
                         {"Effects Volume", "1"},
                         {"Music Volume", "1"},
                         {"Ambient Volume During Voice", "1"},
                         {"Effects Volume During Voice", "1"},
                         {"Music Volume During Voice", "1"},
                         {"Voice Volume", "1"}};
    settings.insert(settings.end(), changed.begin(), changed.end());
    for (const auto& [key, value] : settings)
      mSettings.SetString(key, value);
    mSound = std::make_unique<SoundManager>(mSettings);
    gSound = mSound.get();
    ASSERT_EQ(mSound->Initialize(mSettings), 0) << LogText();
  }
  void StopSound()
  {
    gSound = nullptr;
    mSound.reset();
  }

  // Writes the tone into the startup content folder; its content name.
  std::string Tone(const std::string& name, const ::Tone& tone = {})
  {
    std::filesystem::path file = mFolder.Path() / "data" / "startup" / "Sounds" / name;
    std::filesystem::create_directories(file.parent_path());
    EXPECT_TRUE(WriteTone(file.string(), tone));
    return "Sounds\\" + name;
  }

  // Declares one definition the way a script does; the script's record afterwards.
  SoundFile* Add(const std::string& name, const std::string& file, bool flat = true)
  {
    mScriptRecord = std::make_unique<SoundFile>();
    mScriptRecord->mSoundName = name;
    mScriptRecord->mFileName = file;
    mScriptRecord->m2D = flat;
    // The manager gives up the script's handle; this test keeps its own.
    mScriptRecord->AddRef();
    mSound->AddSound(mScriptRecord.get());
    return mScriptRecord.get();
  }

  SettingsFile mSettings;
  std::unique_ptr<SoundManager> mSound;
  std::unique_ptr<SoundFile> mScriptRecord;
  TestConsole mConsole;
};
