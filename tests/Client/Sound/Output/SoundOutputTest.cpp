// What the sound output really plays: every test records it through the library's wave writer and
// reads the recording back. Tones are made by the tests themselves.

#include "Client/Sound/SoundChannel.h"
#include "Client/Sound/SoundFile.h"
#include "Client/Sound/SoundManager.h"
#include "Platform/Sound/SoundResult.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/SettingsFile.h"

#include "Support/LogCapture.h"
#include "Support/ToneFile.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Support/WaveRecording.h"

namespace
{
// Record reads this file after the manager that wrote it is gone.
const std::string kRecording = WaveRecordingPath(VOSTREL_TEST_BINARY_DIR, "output");

// Plays through a real sound manager and measures the recorded samples. A take runs in a fixed
// order: Start builds the manager, Declare gives it a tone, a play call starts it, and Record lets
// time pass, destroys the manager and returns the samples. A second take in the same test needs
// Start again, as the manager and its sounds are gone.
class SoundOutputTest : public testing::Test
{
protected:
  void SetUp() override { FileSystem::Initialize(FileSystem::eClient, mLog.Folder().Path().string() + "/"); }
  // Also runs after Record has already dropped the manager, where the first two steps change
  // nothing. The manager goes before the file system it loads from.
  void TearDown() override
  {
    gSound = nullptr;
    mSound.reset();
    FileSystem::Shutdown();
  }

  // Returns void because the ASSERT macros need it. A failed assertion leaves just this method, so
  // the caller still runs on.
  void Start(float effectsVolume)
  {
    mSettings.SetString("One Shot Sound Channels", "4");
    mSettings.SetString("Software Sound Channels", "0");
    for (const char* key : {"Ambient Volume", "Music Volume", "Voice Volume"})
      mSettings.SetString(key, "1");
    mSettings.SetString("Effects Volume", std::to_string(effectsVolume));
    mSound = std::make_unique<SoundManager>(mSettings);
    gSound = mSound.get();
    ASSERT_EQ(mSound->Initialize(mSettings), 0) << mLog.Text();
    // A silent output would leave nothing to measure, so the test stops here with a clear cause.
    ASSERT_FALSE(mSound->System().IsSilent());
  }
  // Declares a tone made for the test.
  SoundFile* Declare(const std::string& name, bool flat, const Tone& tone, float minDistance = 1, float maxDistance = 100)
  {
    // The file goes under data/startup in the file system's root, so the record can name it
    // without a folder.
    std::filesystem::path file = mLog.Folder().Path() / "data" / "startup" / (name + ".wav");
    std::filesystem::create_directories(file.parent_path());
    EXPECT_TRUE(WriteTone(file.string(), tone));
    auto* record = new SoundFile();
    record->mSoundName = name;
    record->mFileName = name + ".wav";
    record->m2D = flat;
    record->mMinDist = minDistance;
    record->mMaxDist = maxDistance;
    // The manager takes over the record. The sound is then fetched by name, which gives null if
    // loading failed.
    mSound->AddSound(record);
    return mSound->GetSound(name);
  }
  // Lets the output play for a while, then closes it and reads what it wrote.
  Recording Record(double seconds)
  {
    // Elapsed time sets the length of a take, not a number of updates, since a sleep may last
    // longer than the 10 ms asked for.
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
    {
      mSound->Update(0.01f, Matrix());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The recording is complete once the manager is destroyed, so reading must come last.
    // SoundFile pointers from Declare must not be used after this.
    gSound = nullptr;
    mSound.reset();
    return Recording::Read(kRecording);
  }
  // A recording of one 440 Hz flat one-shot with the effects group at `gain`.
  Recording FlatToneAt(float gain)
  {
    // The gain is given as the effects volume setting, so the manager applies it and the tone
    // itself stays the same. Recording 0.5 s leaves room for the whole 0.4 s tone.
    Start(gain);
    SoundFile* tone = Declare("tone", true, ::Tone().Seconds(0.4));
    EXPECT_EQ(mSound->PlayOneShotSound2D(tone), 0);
    return Record(0.5);
  }
  // A recording of one 3-D one-shot ahead of the listener at that distance.
  Recording SpatialToneAt(float distance)
  {
    // The effects volume stays at 1, so two takes differ by distance alone.
    Start(1.0f);
    SoundFile* tone = Declare("tone", false, ::Tone().Seconds(0.4), 1.0f, 100.0f);
    EXPECT_EQ(mSound->PlayOneShotSound(tone, Fpt3(0, 0, distance), Fpt3()), 0);
    return Record(0.5);
  }

  // Owns the folder that holds the tones. Members are destroyed in reverse order, so it outlives
  // the settings and the manager.
  LogCapture mLog;
  SettingsFile mSettings;
  std::unique_ptr<SoundManager> mSound;
};

// Converts a ratio of amplitudes, not of powers, hence the factor 20: a ratio of 2 is about 6 dB
// and 0.25 about -12 dB. The ratio must be above zero to give a finite result.
double Decibels(double ratio)
{
  return 20.0 * std::log10(ratio);
}
} // namespace

TEST_F(SoundOutputTest, AFlatToneIsHeardAtItsFrequencyAndAtTheEffectsGroupsGain)
{
  Recording full = FlatToneAt(1.0f);
  // Requires more than a quarter second of sound, for example 12000 samples at 48000 Hz, before
  // the frequency is looked for.
  ASSERT_GT(full.mSamples.size(), size_t(full.mSampleRate / 4)) << mLog.Text();
  EXPECT_NEAR(full.Peak(100.0, 2000.0, 5.0), 440.0, 5.0);
  Recording quarter = FlatToneAt(0.25f);
  EXPECT_NEAR(quarter.Peak(100.0, 2000.0, 5.0), 440.0, 5.0);
  // Dividing the two takes cancels the tone's own level, so what remains is the gain of 0.25.
  EXPECT_NEAR(quarter.Magnitude(440.0) / full.Magnitude(440.0), 0.25, 0.02);
}

TEST_F(SoundOutputTest, A3DToneAtItsMinimumDistanceIsAtLeastSixDecibelsLouderThanAtHalfItsMaximum)
{
  // The tone's distances run from 1 to 100, so 1 is its minimum and 50 half its maximum. Six
  // decibels mean about twice the amplitude.
  double near = SpatialToneAt(1.0f).Magnitude(440.0);
  double far = SpatialToneAt(50.0f).Magnitude(440.0);
  ASSERT_GT(near, 0.0);
  // The floor keeps the division finite when the far tone is not heard at all.
  EXPECT_GE(Decibels(near / std::max(far, 1e-12)), 6.0);
}

TEST_F(SoundOutputTest, AStolenVoiceTurnsItsChannelInvalidSilently)
{
  Start(1.0f);
  SoundFile* tone = Declare("tone", true, ::Tone().Seconds(1.0));
  // Held by pointer, so each channel keeps its address while the vector grows.
  std::vector<std::unique_ptr<SoundChannel>> channels;
  // Takes every voice the system has, with tones long enough to still be playing when the newcomer
  // asks for one more.
  for (int i = 0; i < mSound->System().VoiceCapacity(); ++i)
  {
    channels.push_back(std::make_unique<SoundChannel>());
    ASSERT_EQ(channels.back()->Play(tone, false), 0);
  }
  SoundChannel newcomer;
  ASSERT_EQ(newcomer.Play(tone, false), 0);
  // The channel does not yet know that its voice is gone. The system reports the theft for the old
  // handle, and the channel's own call then turns that result into 0 and marks itself invalid.
  ASSERT_TRUE(channels[0]->mValidChannel);
  EXPECT_EQ(mSound->System().SetPaused(channels[0]->mVoice, true), eSoundVoiceStolen);
  EXPECT_EQ(channels[0]->SetPaused(true), 0);
  EXPECT_FALSE(channels[0]->mValidChannel);
  // The newcomer costs the first channel its voice and leaves the second one playing.
  EXPECT_TRUE(channels[1]->IsPlaying());
  EXPECT_FALSE(mLog.Contains("Fmod Error")) << mLog.Text();
}
