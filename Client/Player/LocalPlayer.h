#pragma once
// The local player as the server keeps it: party, vitals with their rates, life, position and
// view, experience and level, the controller's countdown and counter, and the inventory. The
// server's messages set these (Connection); between messages the vitals run on at their rates.
// Input, camera, avatar and weapon control build on this record. One global instance
// (gLocalPlayer), created at start-up. Main thread only.

#include "Client/Player/HotkeyManager.h"
#include "Client/Objects/Grapple.h"
#include "Client/Player/Inventory.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Protocol/UserMessages.h"

#include <cstdint>
#include <memory>

class Deformer;
class InputManager;

class LocalPlayer
{
public:
  // A correction further than this (squared units) holds the controller for kCorrectionHold.
  static constexpr float kFarCorrection = 40000.0f;
  static constexpr float kCorrectionHold = 1.5f; // seconds

  // What drives the player each frame: the game start makes it ready; the countdown holds the
  // player's own movement after a far correction; the counter is above 0 while the player is
  // dead.
  struct Controller
  {
    bool mReady = false;
    float mTimer = 0.0f; // seconds, counted down while ready
    int32_t mCounter = 0;
  };

  // Makes the player's parts that take input: the weapon hotkeys. The input manager must outlive
  // the player.
  void Initialize(InputManager& input);
  // Vitals run on at their rates; the controller's countdown runs while ready; the grapple's rope
  // follows the camera.
  void Calc(float dt);

  // Places the player (and its physics body, when there is one) at the position.
  void SetPosition(Fpt3 position);
  // The server placed the player: far jumps hold the controller, then position, velocity and view
  // are taken over.
  void ApplyCorrection(const UserMessages::Motion& motion);
  // Alive: the counter falls by one; dead: it rises by one.
  void SetAlive(bool alive);
  // Where the body stands: turned by the yaw about z, at the feet.
  Matrix BodyMatrix() const;

  int32_t mPartyId = 0; // 0 none
  UserMessages::Vitals mVitals;
  bool mAlive = true;
  Fpt3 mPosition;
  Fpt3 mVelocity;
  float mYaw = 0.0f;   // radians
  float mPitch = 0.0f; // radians
  float mExperience = 0.0f;
  int32_t mLevel = 0;
  Controller mController;
  Inventory mInventory;
  std::unique_ptr<HotkeyManager> mHotkeys; // made by Initialize
  // The avatar's skeleton, which ray casts test the body against under BodyMatrix; null until the
  // avatar exists.
  Deformer* mAvatarDeformer = nullptr;
  // The player's grapple line and its winch.
  Grapple mGrapple;
};

// The local player; null before start-up creates it and after shutdown.
extern LocalPlayer* gLocalPlayer;
