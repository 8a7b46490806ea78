#pragma once
// What the physics step and the local player's movement share about the player's body: the
// contacts of the current sub-step, the recent ground normals, time in the air, the landing, and
// the hold that keeps a player still while the game loads. The physics world writes the contact
// fields after every sub-step; the player's movement reads them, ages the normals each frame and
// counts the hold time down.
// Main thread only.

#include "Shared/Foundation/Fpt3.h"

#include <vector>

struct MovementState
{
  // A ground normal with its age in seconds (0 when it is recorded), newest last.
  struct ContactNormal
  {
    Fpt3 mNormal;
    float mW = 0.0f;
  };

  // Seconds a new player is held in place.
  static constexpr float kInitialHoldTime = 2.5f;

  bool mGroundContact = false;
  bool mLanded = false;
  float mAirTime = 0.0f;
  Fpt3 mContactNormal;
  std::vector<ContactNormal> mContactNormals;
  float mHoldTime = kInitialHoldTime;
  // The player's own velocity, zeroed while held.
  Fpt3 mVelocity;
};
