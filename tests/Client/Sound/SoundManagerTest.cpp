// The sound manager: the definition table and its script view, one-shots on the ring, the group
// volume ramps, the listener, and what bad input does.

#include "SoundTestSupport.h"

#include "Client/Sound/SoundChannel.h"
#include "Platform/Sound/SoundResult.h"
#include "Shared/World/ObjectRefScript.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace
{
using SoundManagerTest = SoundTest;

// Loop points as a definition gives them and as its loaded sample should report them, counted in
// samples.
struct LoopCase
{
  uint32_t mStart;
  uint32_t mEnd;
  uint32_t mExpectedStart;
  uint32_t mExpectedEnd;
};

class SoundLoopPointTest : public SoundTest, public testing::WithParamInterface<LoopCase>
{
};

// The channel count setting as text and the number of one-shot slots it should give.
struct SlotCase
{
  const char* mSetting;
  size_t mSlots;
};

class SoundRingTest : public SoundTest, public testing::WithParamInterface<SlotCase>
{
};

// A volume setting as text and the volume it should be read as.
struct VolumeCase
{
  const char* mSetting;
  float mVolume;
};

class SoundVolumeSettingTest : public SoundTest, public testing::WithParamInterface<VolumeCase>
{
};
} // namespace

TEST_F(SoundManagerTest, LookupIgnoresCaseAndTheFirstDefinitionWins)
{
  std::string first = Tone("first.wav");
  Add("Click", first);
  Add("CLICK", Tone("second.wav"));
  // The second definition is kept in the table as well, although a lookup by name reaches the
  // first.
  ASSERT_EQ(mSound->Sounds().size(), 2u);
  SoundFile* found = mSound->GetSound("cLiCk");
  ASSERT_NE(found, nullptr);
  // Names are stored in lower case, which is what makes the lookup ignore case. Both entries now
  // have the same name, so the file name shows which one was found.
  EXPECT_EQ(found->mSoundName, "click");
  EXPECT_EQ(found->mFileName, first);
  EXPECT_EQ(mSound->GetSound("No Such Sound"), nullptr);
  EXPECT_TRUE(Logged("Error: Attempted to load invalid sound: No Such Sound"));
  EXPECT_NE(LogText().find(":SoundManager::GetSound:"), std::string::npos);
}

// Content may leave a creature's, a weapon's or an impact's sound unnamed: that is silence, not an
// error; a name that finds nothing is still one.
TEST_F(SoundManagerTest, AnUnnamedSoundIsSilentWithoutALogLineAndAnUnknownNameIsLogged)
{
  Add("Click", Tone("click.wav"));
  EXPECT_EQ(mSound->GetSoundIfNamed(""), nullptr);
  // Must be checked before "Clack" is looked up, because that lookup writes the very words
  // searched for here.
  EXPECT_FALSE(Logged("invalid sound"));
  EXPECT_NE(mSound->GetSoundIfNamed("click"), nullptr);
  EXPECT_EQ(mSound->GetSoundIfNamed("Clack"), nullptr);
  EXPECT_TRUE(Logged("Error: Attempted to load invalid sound: Clack"));
}

TEST_F(SoundManagerTest, AScriptDeclaresSoundsThroughOneRecordThatReadsBackTheDefaults)
{
  ASSERT_EQ(RegisterObjectRefTypes(mScripts.Engine()), 0);
  ASSERT_EQ(SoundManager::RegisterScriptInterface(mScripts.Engine()), 0);
  std::string file = Tone("boom.wav");
  // AddSound takes the values and puts the script's record back to its defaults, so one record can
  // declare many sounds and the second one sets just a name and a file. The volume of 0.25 is read
  // from the sound found by name, which shows that the reset did not reach the stored definition.
  auto* module = BuildText("sounds", R"(
    bool Declare(const string &in file)
    {
      SoundFile sound;
      sound.mSoundName = "Boom";
      sound.mFileName = file;
      sound.mFreqency = 0.5;
      sound.mVolume = 0.25;
      sound.mPan = -0.5;
      sound.mMinDist = 4;
      sound.mMaxDist = 40;
      sound.mPriority = 7;
      gSound.AddSound(sound);
      bool reset = sound.mSoundName == "" && sound.mFileName == "" && sound.mSubtitle == "" &&
                   sound.mVolume == 1 && sound.mMaxDist == 10000 && sound.mMinDist == 1 &&
                   sound.mPriority == 128 && sound.mFreqency == 1 && !sound.m2D;
      sound.mSoundName = "Second";
      sound.mFileName = file;
      gSound.AddSound(sound);
      SoundFile@ found = gSound.GetSound("BOOM");
      return reset && found !is null && found.mVolume == 0.25;
    })");
  ASSERT_NE(module, nullptr) << LogText();
  auto* context = mScripts.Context();
  ASSERT_GE(context->Prepare(module->GetFunctionByName("Declare")), 0);
  context->SetArgObject(0, &file);
  ASSERT_EQ(mScripts.Execute(), 0) << LogText();
  EXPECT_TRUE(context->GetReturnByte());
  ASSERT_EQ(mSound->Sounds().size(), 2u);
  const SoundSample& sample = *mSound->Sounds()[0]->mSound;
  float frequency = 0.0f;
  sample.GetDefaults(frequency);
  // The script's value is a factor on the file's own rate: 0.5 of 44100 Hz gives 22050 Hz.
  EXPECT_EQ(frequency, 22050.0f);
  EXPECT_EQ(sample.Volume(), 0.25f);
  EXPECT_EQ(sample.Pan(), -0.5f);
  EXPECT_EQ(sample.Priority(), 7);
  EXPECT_EQ(sample.MinDistance(), 4.0f);
  EXPECT_EQ(sample.MaxDistance(), 40.0f);
  // The script left m2D false, so the sample is loaded as a 3-D one. The mask ignores the other
  // mode bits.
  EXPECT_EQ(sample.Mode() & eSound3D, eSound3D);
  EXPECT_EQ(mSound->Sounds()[1]->mSoundName, "second");
}

TEST_F(SoundManagerTest, AFileThatCannotBeLoadedIsLoggedAndDropped)
{
  std::filesystem::create_directories(mFolder.Path() / "data" / "startup" / "Sounds");
  // This file exists and begins like a wave file but has no usable content, so it fails in
  // decoding, while the missing one fails in opening. Both must leave the table empty.
  mFolder.Write("data/startup/Sounds/bad.wav", "RIFF....WAVEfmt garbage");
  Add("Bad", "Sounds\\bad.wav");
  Add("Missing", "Sounds\\missing.wav");
  mSound->AddSound(nullptr);
  EXPECT_TRUE(mSound->Sounds().empty());
  EXPECT_NE(LogText().find("Error: Could not load file: Sounds\\bad.wav ("), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("Error: Could not load file: Sounds\\missing.wav"), std::string::npos);
  EXPECT_NE(LogText().find("Error: Fmod Error: "), std::string::npos);
  EXPECT_TRUE(Logged("Error: Attempted to add a null sound"));
}

TEST_P(SoundLoopPointTest, LoopPointsAreSetOnlyWhenEitherIsNonZero)
{
  auto definition = std::make_unique<SoundFile>();
  definition->mSoundName = "Loop";
  definition->mFileName = Tone("loop.wav", ::Tone().Seconds(1.0));
  definition->mLoopStart = GetParam().mStart;
  definition->mLoopEnd = GetParam().mEnd;
  // AddSound gives up a reference to the record it is handed. The extra one keeps the record alive
  // for the unique_ptr, which would otherwise be left owning a released object.
  definition->AddRef();
  mSound->AddSound(definition.get());
  ASSERT_EQ(mSound->Sounds().size(), 1u);
  EXPECT_EQ(mSound->Sounds()[0]->mSound->LoopStart(), GetParam().mExpectedStart);
  EXPECT_EQ(mSound->Sounds()[0]->mSound->LoopEnd(), GetParam().mExpectedEnd);
}

// With both points 0 the sample is left alone and reports 0 and 0. If one is set, both are
// applied, and an end of 0 then means the end of the sample: the one-second tone has 44100
// samples, so 100 and 0 become 100 and 44100.
INSTANTIATE_TEST_SUITE_P(Points, SoundLoopPointTest,
                         testing::Values(LoopCase{0, 0, 0, 0}, LoopCase{0, 44100, 0, 44100},
                                         LoopCase{100, 0, 100, 44100}));

TEST_F(SoundManagerTest, TheFifthOneShotOnFourSlotsReusesSlotZeroWhileTheFirstStillPlays)
{
  // Two seconds keep all five voices sounding until they are counted.
  Add("Hit", Tone("hit.wav", ::Tone().Seconds(2.0)));
  SoundFile* hit = mSound->GetSound("hit");
  ASSERT_EQ(mSound->OneShotSlots(), 4u);
  for (unsigned i = 0; i < 4; ++i)
  {
    EXPECT_EQ(mSound->NextOneShotSlot(), i);
    ASSERT_EQ(mSound->PlayOneShotSound2D(hit), 0);
  }
  EXPECT_EQ(mSound->NextOneShotSlot(), 0u);
  // The handle is copied before the slot is reused, because the slot's channel then refers to the
  // new voice.
  VoiceHandle first = mSound->OneShotChannel(0).mVoice;
  ASSERT_EQ(mSound->PlayOneShotSound2D(hit), 0);
  EXPECT_EQ(mSound->NextOneShotSlot(), 1u);
  bool playing = false;
  // Reusing a slot lets go of the old voice without stopping it. Its handle is still known to the
  // system, and five voices are active on four slots.
  EXPECT_EQ(mSound->System().IsPlaying(first, playing), eSoundOk);
  EXPECT_EQ(mSound->System().ActiveVoices(), 5);
}

TEST_F(SoundManagerTest, AOneShotThatCannotStartLeavesTheSlotWhereItWas)
{
  Add("Flat", Tone("flat.wav"));
  Add("Spatial", Tone("spatial.wav"), false);
  SoundFile* flat = mSound->GetSound("flat");
  SoundFile* spatial = mSound->GetSound("spatial");
  // One good play moves the ring to slot 1, so a failure that advanced it or set it back to 0
  // would both show.
  ASSERT_EQ(mSound->PlayOneShotSound(spatial, Fpt3(1, 2, 3), Fpt3()), 0);
  EXPECT_EQ(mSound->NextOneShotSlot(), 1u);
  struct Failure
  {
    int mResult;
    const char* mLog;
  };
  // The plays run while this table is being filled, in the order written, so the log already holds
  // all four lines when the loop begins.
  const Failure failures[] = {
    {mSound->PlayOneShotSound(nullptr, Fpt3(), Fpt3()), "Attempted to play Null sound"},
    {mSound->PlayOneShotSound(flat, Fpt3(), Fpt3()), "Attempted to play 2d sound as 3d"},
    {mSound->PlayOneShotSound2D(spatial), "Attempted to play 3d sound as 2d"},
    {mSound->PlayOneShotSound2D(nullptr), "Attempted to play Null sound"},
  };
  for (const Failure& failure : failures)
  {
    EXPECT_EQ(failure.mResult, -1) << failure.mLog;
    EXPECT_TRUE(Logged(failure.mLog)) << failure.mLog;
  }
  EXPECT_EQ(mSound->NextOneShotSlot(), 1u);
  EXPECT_EQ(LogText().find("Error: "), std::string::npos) << "detail lines only";
}

TEST_P(SoundRingTest, HasAtLeastOneSlot)
{
  StartSound({{"One Shot Sound Channels", GetParam().mSetting}});
  EXPECT_EQ(mSound->OneShotSlots(), GetParam().mSlots);
  Add("Hit", Tone("hit.wav"));
  EXPECT_EQ(mSound->PlayOneShotSound2D(mSound->GetSound("hit")), 0);
  // On a ring of one slot the second play must reuse the slot that the first has just taken.
  EXPECT_EQ(mSound->PlayOneShotSound2D(mSound->GetSound("hit")), 0);
}

// Settings of 0 and -3 are raised to 1, since the ring needs a slot to play on; 1 and 6 are taken
// as they are.
INSTANTIATE_TEST_SUITE_P(Settings, SoundRingTest,
                         testing::Values(SlotCase{"0", 1}, SlotCase{"-3", 1}, SlotCase{"1", 1}, SlotCase{"6", 6}));

TEST_P(SoundVolumeSettingTest, ReadsAsAVolumeFromZeroToOne)
{
  StartSound({{"Music Volume", GetParam().mSetting}});
  // The wanted volume, the current volume and the group's volume start out equal, so no ramp runs
  // after the start.
  EXPECT_EQ(mSound->mMusicVolume, GetParam().mVolume);
  EXPECT_EQ(mSound->mCurrentMusicVolume, GetParam().mVolume);
  EXPECT_EQ(mSound->System().GroupVolume(mSound->Group(SoundManager::eMusic)), GetParam().mVolume);
}

// A setting of 2 is cut to 1 and -1 raised to 0. Values that are not finite read as 0: a plain
// clamp would let nan through and turn inf into full volume.
INSTANTIATE_TEST_SUITE_P(Settings, SoundVolumeSettingTest,
                         testing::Values(VolumeCase{"0.5", 0.5f}, VolumeCase{"2", 1.0f}, VolumeCase{"-1", 0.0f},
                                         VolumeCase{"nan", 0.0f}, VolumeCase{"inf", 0.0f}));

TEST_F(SoundManagerTest, SpeechLowersTheMusicOverOneSecondAndIsReadyWhenItArrives)
{
  // The music falls from 1.0 to 0.2 within one second, which is 0.8 per second or 0.08 for each
  // update of 0.1 s. The tenth update arrives at 0.2, and the voice is reported ready in that
  // update and not before.
  StartSound({{"Music Volume During Voice", "0.2"}});
  mSound->mVoicePending = true;
  for (int frame = 1; frame <= 10; ++frame)
  {
    ASSERT_EQ(mSound->Update(0.1f, Matrix()), 0);
    EXPECT_NEAR(mSound->mCurrentMusicVolume, 1.0f - 0.08f * float(frame), 1e-5f) << frame;
    EXPECT_EQ(mSound->mVoiceReady, frame == 10) << frame;
  }
  EXPECT_NEAR(mSound->mCurrentMusicVolume, 0.2f, 1e-6f);
  EXPECT_NEAR(mSound->System().GroupVolume(mSound->Group(SoundManager::eMusic)), 0.2f, 1e-6f);
  // With no speech pending the ready flag drops at the next update, and the music climbs back at
  // the same rate, from 0.2 to 0.28.
  mSound->mVoicePending = false;
  mSound->Update(0.1f, Matrix());
  EXPECT_FALSE(mSound->mVoiceReady);
  EXPECT_NEAR(mSound->mCurrentMusicVolume, 0.28f, 1e-5f);
}

TEST_F(SoundManagerTest, ChangedVolumesRampAtOnePerSecondUntilTheyArrive)
{
  // The caller writes the wanted volume and raises the flag; Update lowers the flag on arrival.
  // The rate is 1 per second whatever the distance, so 1.0 to 0.5 takes five updates of 0.1 s.
  mSound->mEffectsVolume = 0.5f;
  mSound->mVolumesChanged = true;
  for (int frame = 1; frame <= 5; ++frame)
  {
    mSound->Update(0.1f, Matrix());
    EXPECT_NEAR(mSound->mCurrentEffectsVolume, 1.0f - 0.1f * float(frame), 1e-5f) << frame;
    EXPECT_EQ(mSound->mVolumesChanged, frame < 5) << frame;
  }
  // A ramp of this kind has nothing to do with speech, so it must not report the voice as ready.
  EXPECT_FALSE(mSound->mVoiceReady);
}

TEST_F(SoundManagerTest, TheListenerMovesWithTheCameraAtItsSpeed)
{
  Matrix camera;
  // The first update has no earlier position to compare with, so the velocity must be zero.
  mSound->Update(0.1f, camera);
  EXPECT_EQ(mSound->ListenerVelocity(), Fpt3());
  mSound->Update(0.1f, camera);
  EXPECT_EQ(mSound->ListenerVelocity(), Fpt3());
  // The velocity is the way moved divided by the time passed: (2, 0, -1) over 0.5 s gives (4, 0,
  // -2).
  camera.mPos = Fpt3(2, 0, -1);
  mSound->Update(0.5f, camera);
  EXPECT_EQ(mSound->ListenerVelocity(), Fpt3(4, 0, -2));
  camera.mPos = Fpt3(3, 0, -1);
  // The camera moved but no time passed. The velocity is zero here, because dividing by the time
  // would give an infinite one.
  mSound->Update(0.0f, camera);
  EXPECT_EQ(mSound->ListenerVelocity(), Fpt3());
}

TEST_F(SoundManagerTest, ClearingSoundsStopsTheirVoicesAndEmptiesTheTable)
{
  Add("Hum", Tone("hum.wav", ::Tone().Seconds(2.0)));
  // This channel belongs to the test and not to the manager's ring, so clearing must also reach
  // voices held by other owners.
  SoundChannel loop;
  ASSERT_EQ(loop.PlayLoop(mSound->GetSound("hum")), 0);
  ASSERT_EQ(loop.SetPaused(false), 0);
  ASSERT_EQ(mSound->PlayOneShotSound2D(mSound->GetSound("hum")), 0);
  EXPECT_EQ(mSound->System().ActiveVoices(), 2);
  mSound->ClearSounds();
  EXPECT_EQ(mSound->System().ActiveVoices(), 0);
  EXPECT_TRUE(mSound->Sounds().empty());
  // Asked before the flag is read, since a channel can learn from its own calls that its voice is
  // gone.
  EXPECT_FALSE(loop.IsPlaying());
  EXPECT_FALSE(loop.mValidChannel);
  EXPECT_EQ(mSound->GetSound("hum"), nullptr);
}

TEST_F(SoundManagerTest, AVoiceThatIsGoneTurnsItsChannelInvalidWithoutALogLine)
{
  Add("Blip", Tone("blip.wav", ::Tone().Seconds(0.02)));
  SoundChannel channel;
  ASSERT_EQ(channel.Play(mSound->GetSound("blip"), false), 0);
  ASSERT_TRUE(channel.mValidChannel);
  // Waits for the 0.02 s tone to end, with updates in between. The loop stops as soon as no voice
  // is active and gives up after 200 rounds, about a second.
  for (int i = 0; i < 200 && mSound->System().ActiveVoices() > 0; ++i)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    mSound->Update(0.005f, Matrix());
  }
  // Pausing a voice that has ended counts as success. The call is also what makes the channel mark
  // itself invalid.
  EXPECT_EQ(channel.SetPaused(true), 0);
  EXPECT_FALSE(channel.mValidChannel);
  EXPECT_EQ(LogText().find("Fmod Error"), std::string::npos) << LogText();
}
