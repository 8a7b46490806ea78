/*
 * Keeps five looping channels in step with the player's state and plays a one-shot on landing.
 * Load finds the sounds and starts the loops, and must run before Update, which then picks the
 * movement loop and sets pause, volume, pitch and position from one Frame. Sounds that don't apply
 * are mostly paused rather than stopped, so they resume without a new lookup.
 */
#include "Client/Player/PlayerSounds.h"

#include "Client/Sound/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr float kPerSpeed = 0.006666667f; // 1 / 150
constexpr float kWindBaseFrequency = 28800.002f;
constexpr float kWindFrequencyRange = 24000.0f;
constexpr float kBrakeFrequency = 33000.0f;
constexpr float kWinchBaseFrequency = 4400.0f;
constexpr float kWinchFrequencyRange = 44000.0f;
// The sea lies at least this far beyond the camera, and at least this share of the map's width
// from its middle.
constexpr float kOceanBeyond = 20.0f;
constexpr float kOceanMapShare = 0.45f;
// The sea falls silent this far below sea level (per unit of depth).
constexpr float kOceanFadePerUnit = 0.002f;

SoundFile* Find(const char* name)
{
  return gSound->GetSound(name);
}
} // namespace

void PlayerSounds::Load()
{
  Stop();
  // The order must match the MovementSound values, which index this array.
  mMovementSounds = {Find("Running2D"), Find("Death Tumble2D"), Find("WaterWalking2D"), Find("UnderWater2D")};
  mLanding = Find("Landing2D");
  mMovement = eRunning;
  if (mMovementSounds[eRunning] != nullptr)
    mFootsteps.PlayLoop(mMovementSounds[eRunning]);
  using Loop = std::pair<SoundChannel*, const char*>;
  for (auto [channel, name] : {Loop{&mWinch, "Grapple2D"}, Loop{&mBrake, "Brake2D"}, Loop{&mWind, "Wind2D"}})
    if (SoundFile* sound = Find(name))
      channel->PlayLoop(sound);
  if (SoundFile* ocean = Find("Ocean"))
    mOcean.PlayAmbient3DLoop(ocean, Fpt3(), Fpt3(), true);
}

void PlayerSounds::Stop()
{
  for (SoundChannel* channel : {&mFootsteps, &mOcean, &mWind, &mWinch, &mBrake})
    channel->Stop();
}

PlayerSounds::MovementSound PlayerSounds::MovementFor(const Frame& frame)
{
  // The order sets the priority: under water beats wading, and wading beats the death tumble, so a
  // dead player in water still sounds like wading.
  if (frame.mCameraUnderWater)
    return eUnderWater;
  if (frame.mWaterFraction > kWading)
    return eWading;
  return frame.mAlive ? eRunning : eDeathTumble;
}

void PlayerSounds::Update(const Frame& frame)
{
  if (frame.mLanded && frame.mWaterFraction < kWading && mLanding != nullptr)
    gSound->PlayOneShotSound2D(mLanding);
  UpdateFootsteps(frame);
  UpdateOcean(frame);
  UpdateWind(frame);
  UpdateGrapple(frame);
}

void PlayerSounds::UpdateFootsteps(const Frame& frame)
{
  const MovementSound wanted = MovementFor(frame);
  // An invalid channel also restarts the loop, even when the wanted sound is unchanged.
  if (wanted != mMovement || !mFootsteps.mValidChannel)
  {
    mFootsteps.Stop();
    mMovement = wanted;
    if (SoundFile* sound = mMovementSounds[size_t(wanted)])
      mFootsteps.PlayLoop(sound);
  }
  if (wanted == eUnderWater)
  {
    mFootsteps.SetPaused(false);
    return;
  }
  const Fpt3 v = frame.mVelocity;
  // A squared speed of 5 is about 2.24 units per second; the short air time allowed keeps the
  // steps from cutting out over bumps.
  const bool moving = v.mX * v.mX + v.mY * v.mY > kMovingSpeedSquared && frame.mAirTime < 0.2f;
  mFootsteps.SetPaused(!moving);
}

void PlayerSounds::UpdateOcean(const Frame& frame)
{
  const Fpt3 camera = frame.mCamera;
  const float distance = std::hypot(camera.mX, camera.mY);
  const float scale = 1.0f / std::max(distance, 1e-8f);
  // Puts the sea on the line from the map's middle through the camera. A camera at (300, 400) on a
  // map 2000 wide is 500 out, so away is max(520, 900) = 900 and the sound sits at (540, 720).
  const float away = std::max(distance + kOceanBeyond, frame.mMapWidth * kOceanMapShare);
  mOcean.Set3DAttributes(Fpt3(camera.mX * scale * away, camera.mY * scale * away, 0.0f), Fpt3());
  // Half volume at a height of -250, silent from -500 down and full at sea level or above.
  mOcean.SetVolume(std::clamp(1.0f + kOceanFadePerUnit * camera.mZ, 0.0f, 1.0f));
  mOcean.SetPaused(false);
}

void PlayerSounds::UpdateWind(const Frame& frame)
{
  const float speed = frame.mVelocity.Length();
  if (speed <= kWindSpeed)
  {
    mWind.SetPaused(true);
    return;
  }
  mWind.SetPaused(false);
  // At speed 115 t is 75 / 150 = 0.5, which gives half volume and a frequency of about 40800; both
  // peak at 190.
  const float t = std::clamp((speed - kWindSpeed) * kPerSpeed, 0.0f, 1.0f);
  mWind.SetVolume(t);
  mWind.SetFrequency(kWindBaseFrequency + kWindFrequencyRange * t);
}

// The brake sings while the taut line pays out, the winch while it reels in.
void PlayerSounds::UpdateGrapple(const Frame& frame)
{
  const float v = frame.mLineRate;
  // A negative rate is line paying out: -50 gives half volume and -100 full. Rates from 0.1 to 1
  // leave both brake and winch silent.
  if (v >= 0.1f || !frame.mLineTaut)
    mBrake.SetPaused(true);
  else
  {
    mBrake.SetVolume(std::clamp(-0.01f * v, 0.0f, 1.0f));
    mBrake.SetPaused(false);
    mBrake.SetFrequency(kBrakeFrequency);
  }
  if (v <= 1.0f || !frame.mLineTaut)
  {
    mWinch.SetPaused(true);
    return;
  }
  mWinch.SetPaused(false);
  // A rate of 50 gives 0.333 + 0.067 = 0.4 and so a frequency of 22000; full volume comes at 140.
  const float c = std::clamp(std::fabs(v) * kPerSpeed + 0.06666667f, 0.0f, 1.0f);
  mWinch.SetVolume(c);
  mWinch.SetFrequency(kWinchBaseFrequency + kWinchFrequencyRange * c);
}
