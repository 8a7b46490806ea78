// The local player's own sounds on the sound layer's null output: which movement loop plays and
// when it is heard, the landing, the wind, the grapple's brake and winch and the sea, by the
// voices' state; a taken voice comes back and missing sounds play nothing.

#include "Client/Player/PlayerSounds.h"

#include "Client/Sound/SoundTestSupport.h"
#include "Platform/Sound/SoundSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Checks the player's sounds by reading the state of their voices: paused or not, volume and
// frequency. Load starts the looping channels paused, and Update then takes one frame's state,
// chooses the movement loop, pauses or resumes the loops and adjusts them. Landings go to the
// sound layer's shared one-shot ring instead, so they are counted there. Tests load first and then
// feed frames.
class PlayerSoundsTest : public SoundTest
{
protected:
  void SetUp() override
  {
    SoundTest::SetUp();
    for (const char* name : {"Running2D", "Death Tumble2D", "WaterWalking2D", "UnderWater2D", "Landing2D", "Grapple2D",
                             "Brake2D", "Wind2D"})
      Add(name, Tone(std::string(name) + ".wav"));
    Add("Ocean", Tone("Ocean.wav"), false);
  }

  bool Paused(const SoundChannel& channel)
  {
    bool paused = false;
    EXPECT_EQ(mSound->System().GetPaused(channel.mVoice, paused), 0);
    return paused;
  }
  float Volume(const SoundChannel& channel)
  {
    // Starts at a value no voice has, so a failed read can't pass for silence.
    float volume = -1.0f;
    EXPECT_EQ(mSound->System().GetVolume(channel.mVoice, volume), 0);
    return volume;
  }
  float Frequency(const SoundChannel& channel)
  {
    float frequency = -1.0f;
    EXPECT_EQ(mSound->System().GetFrequency(channel.mVoice, frequency), 0);
    return frequency;
  }
  // Voices of the one-shot ring that play.
  int OneShotsPlaying()
  {
    int playing = 0;
    for (size_t slot = 0; slot < mSound->OneShotSlots(); ++slot)
      playing += mSound->OneShotChannel(slot).IsPlaying() ? 1 : 0;
    return playing;
  }

  PlayerSounds mSounds;
};

TEST_F(PlayerSoundsTest, GameStartStartsEveryLoopPausedWithTheRunningSound)
{
  mSounds.Load();
  for (const SoundChannel* channel : {&mSounds.mFootsteps, &mSounds.mOcean, &mSounds.mWind, &mSounds.mWinch,
                                      &mSounds.mBrake})
  {
    // Must hold before the voice is queried, since the voice number means something only while the
    // channel is valid.
    ASSERT_TRUE(channel->mValidChannel);
    EXPECT_TRUE(Paused(*channel));
  }
  EXPECT_EQ(mSounds.mMovement, PlayerSounds::eRunning);
  // A standing player on dry land: the sea is heard, nothing else.
  mSounds.Update({});
  EXPECT_TRUE(Paused(mSounds.mFootsteps));
  EXPECT_FALSE(Paused(mSounds.mOcean));
  EXPECT_TRUE(Paused(mSounds.mWind));
  EXPECT_TRUE(Paused(mSounds.mWinch));
  EXPECT_TRUE(Paused(mSounds.mBrake));
}

// The frame's state comes first, then the expected loop and whether it is heard.
struct MovementCase
{
  const char* mName;
  bool mUnderWater;
  float mWater;
  bool mAlive;
  Fpt3 mVelocity;
  float mAirTime;
  PlayerSounds::MovementSound mSound;
  bool mHeard;
};

class PlayerMovementSoundTest : public PlayerSoundsTest, public testing::WithParamInterface<MovementCase>
{
};

TEST_P(PlayerMovementSoundTest, PlaysTheStatesLoopWhileMoving)
{
  const MovementCase& c = GetParam();
  mSounds.Load();
  PlayerSounds::Frame frame;
  frame.mCameraUnderWater = c.mUnderWater;
  frame.mWaterFraction = c.mWater;
  frame.mAlive = c.mAlive;
  frame.mVelocity = c.mVelocity;
  frame.mAirTime = c.mAirTime;
  // A single update has to swap the running loop for the state's own and also resume it, since
  // Load leaves the running loop in place.
  mSounds.Update(frame);
  EXPECT_EQ(mSounds.mMovement, c.mSound);
  ASSERT_TRUE(mSounds.mFootsteps.mValidChannel);
  EXPECT_EQ(!Paused(mSounds.mFootsteps), c.mHeard);
}

// Choosing a loop and hearing it are separate results: standing (speed about 2.24) and jumping
// (0.2 s in the air) both keep the running loop but pause it. The wading row is also not alive,
// which shows that water comes before the death tumble. Diving has no velocity and a full second
// of air time, yet is heard, so neither silences the under water loop.
INSTANTIATE_TEST_SUITE_P(
  States, PlayerMovementSoundTest,
  testing::Values(MovementCase{"running", false, 0.0f, true, Fpt3(3, 0, 0), 0.0f, PlayerSounds::eRunning, true},
                  MovementCase{"standing", false, 0.0f, true, Fpt3(2, 1, 0), 0.0f, PlayerSounds::eRunning, false},
                  MovementCase{"jumping", false, 0.0f, true, Fpt3(30, 0, 5), 0.2f, PlayerSounds::eRunning, false},
                  MovementCase{"dead", false, 0.0f, false, Fpt3(0, 3, 0), 0.0f, PlayerSounds::eDeathTumble, true},
                  MovementCase{"wading", false, 0.5f, false, Fpt3(3, 0, 0), 0.1f, PlayerSounds::eWading, true},
                  MovementCase{"diving", true, 1.0f, true, Fpt3(), 1.0f, PlayerSounds::eUnderWater, true}),
  [](const testing::TestParamInfo<MovementCase>& info) { return std::string(info.param.mName); });

TEST_F(PlayerSoundsTest, ALostMovementVoiceStartsAgainOnTheNextFrame)
{
  mSounds.Load();
  mSounds.Update({});
  // Stops the voice behind the player's back, so the channel still believes it is valid.
  ASSERT_EQ(mSound->System().Stop(mSounds.mFootsteps.mVoice), 0);
  PlayerSounds::Frame moving;
  moving.mVelocity = Fpt3(10, 0, 0);
  mSounds.Update(moving);
  EXPECT_FALSE(mSounds.mFootsteps.mValidChannel) << "the gone voice is noticed";
  // Recovery takes two updates: the first finds the voice gone and marks the channel invalid, the
  // second starts a new one.
  mSounds.Update(moving);
  ASSERT_TRUE(mSounds.mFootsteps.mValidChannel);
  EXPECT_FALSE(Paused(mSounds.mFootsteps));
}

TEST_F(PlayerSoundsTest, ALandingIsHeardOnDryLandOnly)
{
  mSounds.Load();
  PlayerSounds::Frame landing;
  landing.mLanded = true;
  // Even shallow water silences the landing, though mLanded is set in both updates.
  landing.mWaterFraction = 0.2f;
  mSounds.Update(landing);
  EXPECT_EQ(OneShotsPlaying(), 0);
  landing.mWaterFraction = 0.0f;
  mSounds.Update(landing);
  EXPECT_EQ(OneShotsPlaying(), 1);
}

TEST_F(PlayerSoundsTest, TheWindRisesWithTheSpeedAbove40)
{
  mSounds.Load();
  PlayerSounds::Frame frame;
  // Exactly 40 is still silent, so the limit itself doesn't count as above.
  frame.mVelocity = Fpt3(0, 0, -40);
  mSounds.Update(frame);
  EXPECT_TRUE(Paused(mSounds.mWind));
  // The wind follows the length of the velocity, here straight down: (115 - 40) / 150 = 0.5, which
  // gives half volume and 28800 + 24000 x 0.5 = 40800 Hz.
  frame.mVelocity = Fpt3(0, 0, -115);
  mSounds.Update(frame);
  EXPECT_FALSE(Paused(mSounds.mWind));
  EXPECT_NEAR(Volume(mSounds.mWind), 0.5f, 1e-4f);
  EXPECT_NEAR(Frequency(mSounds.mWind), 28800.0f + 12000.0f, 0.5f);
  // (500 - 40) / 150 is above 1 and is held at 1, so the frequency ends at 28800 + 24000 = 52800
  // Hz.
  frame.mVelocity = Fpt3(500, 0, 0);
  mSounds.Update(frame);
  EXPECT_FLOAT_EQ(Volume(mSounds.mWind), 1.0f);
  EXPECT_NEAR(Frequency(mSounds.mWind), 52800.0f, 0.5f);
}

TEST_F(PlayerSoundsTest, TheBrakeSingsWhileTheTautLinePaysOutAndTheWinchWhileItReelsIn)
{
  mSounds.Load();
  PlayerSounds::Frame frame;
  frame.mLineTaut = true;
  // A negative rate means the line pays out, a positive one that it is reeled in, so brake and
  // winch never sound together here.
  frame.mLineRate = -50.0f;
  mSounds.Update(frame);
  EXPECT_FALSE(Paused(mSounds.mBrake));
  EXPECT_NEAR(Volume(mSounds.mBrake), 0.5f, 1e-5f);
  EXPECT_NEAR(Frequency(mSounds.mBrake), 33000.0f, 0.5f);
  EXPECT_TRUE(Paused(mSounds.mWinch));

  frame.mLineRate = 14.0f;
  mSounds.Update(frame);
  EXPECT_TRUE(Paused(mSounds.mBrake));
  EXPECT_FALSE(Paused(mSounds.mWinch));
  // 14 / 150 + 1 / 15 = 0.16, used both as the volume and for the frequency: 4400 + 44000 x 0.16 =
  // 11440 Hz.
  const float c = 14.0f / 150.0f + 1.0f / 15.0f;
  EXPECT_NEAR(Volume(mSounds.mWinch), c, 1e-5f);
  EXPECT_NEAR(Frequency(mSounds.mWinch), 4400.0f + 44000.0f * c, 0.5f);

  // The rate stays at 14, so it is the slack line alone that silences the winch.
  frame.mLineTaut = false;
  mSounds.Update(frame);
  EXPECT_TRUE(Paused(mSounds.mBrake));
  EXPECT_TRUE(Paused(mSounds.mWinch));
}

TEST_F(PlayerSoundsTest, TheSeaLiesBeyondTheCameraAndFadesBelowSeaLevel)
{
  mSounds.Load();
  PlayerSounds::Frame frame;
  // At 250 below zero the volume is half, which fits 1 + z / 500. The heights of 600 and -600
  // further down would give 2.2 and -0.2 and are held at 1 and 0.
  frame.mCamera = Fpt3(30, 40, -250);
  frame.mMapWidth = 100.0f;
  mSounds.Update(frame);
  EXPECT_FALSE(Paused(mSounds.mOcean));
  EXPECT_NEAR(Volume(mSounds.mOcean), 0.5f, 1e-5f);
  frame.mCamera = Fpt3(0, 0, 600);
  mSounds.Update(frame);
  EXPECT_FLOAT_EQ(Volume(mSounds.mOcean), 1.0f);
  frame.mCamera = Fpt3(0, 0, -600);
  mSounds.Update(frame);
  EXPECT_FLOAT_EQ(Volume(mSounds.mOcean), 0.0f);
}

TEST_F(PlayerSoundsTest, WithoutTheSoundsNothingPlaysAndEachMissingNameIsLogged)
{
  // Has to come before Load, so that its lookups by name find nothing.
  mSound->ClearSounds();
  mSounds.Load();
  PlayerSounds::Frame frame;
  frame.mLanded = true;
  frame.mVelocity = Fpt3(100, 0, 0);
  frame.mLineTaut = true;
  frame.mLineRate = 20.0f;
  mSounds.Update(frame);
  // A lost loop is started again only on a later update, so the second one also covers the retry
  // with no sound to play.
  mSounds.Update(frame);
  EXPECT_EQ(mSound->System().ActiveVoices(), 0);
  EXPECT_FALSE(mSounds.mFootsteps.mValidChannel);
  EXPECT_NE(LogText().find("Attempted to load invalid sound: Running2D"), std::string::npos);
  EXPECT_NE(LogText().find("Attempted to load invalid sound: Ocean"), std::string::npos);
}
} // namespace
