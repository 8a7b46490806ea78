#pragma once
// The local player's own sounds: the landing thud, the looping movement sound (running, the
// death tumble, wading, under water) that plays while the player moves, the sea heard from the
// shore nearest the camera, the wind at speed and the grapple's brake and winch. The loops are
// started at game start (paused) from the sound table by name; a name the table lacks plays
// nothing. A loop whose voice was taken or ended starts again on the next frame. Main thread
// only; needs gSound for everything but Stop.

#include "Client/Sound/SoundChannel.h"
#include "Shared/Foundation/Fpt3.h"

#include <array>
#include <cstdint>

class SoundFile;

class PlayerSounds
{
public:
  enum MovementSound : int32_t
  {
    eRunning = 0,
    eDeathTumble = 1,
    eWading = 2,
    eUnderWater = 3,
  };
  // Above this share of water around the player it wades (and no landing is heard).
  static constexpr float kWading = 0.1f;
  // The movement sound plays above this horizontal speed squared while grounded.
  static constexpr float kMovingSpeedSquared = 5.0f;
  // Speeds above this are heard as wind.
  static constexpr float kWindSpeed = 40.0f;

  // What one frame of the player sounds like.
  struct Frame
  {
    bool mLanded = false;
    float mWaterFraction = 0.0f;
    bool mCameraUnderWater = false;
    bool mAlive = true;
    Fpt3 mVelocity;
    float mAirTime = 0.0f;
    float mLineRate = 0.0f; // the grapple line's shortening, units per second
    bool mLineTaut = false;
    Fpt3 mCamera;          // the eye
    float mMapWidth = 0.0f; // east to west, units
  };

  // Game start: the sounds by name, the loops started paused and the movement sound running.
  void Load();
  void Update(const Frame& frame);
  // Every loop stopped.
  void Stop();
  // The movement sound the state calls for.
  static MovementSound MovementFor(const Frame& frame);

  int32_t mMovement = eRunning;
  SoundChannel mFootsteps;
  SoundChannel mOcean;
  SoundChannel mWind;
  SoundChannel mWinch;
  SoundChannel mBrake;

private:
  void UpdateFootsteps(const Frame& frame);
  void UpdateOcean(const Frame& frame);
  void UpdateWind(const Frame& frame);
  void UpdateGrapple(const Frame& frame);

  std::array<SoundFile*, 4> mMovementSounds{};
  SoundFile* mLanding = nullptr;
};
