#pragma once
// The local player's movement input and the switches around it. The movement actions only set
// this frame's inputs (the frame's update clears them after the physics sub-steps used them);
// "Jump" arms a jump, "Flight Mode" switches noclip (with a 5 s hold while the game rules restrict
// it), "Attack" and "Aim Sights" set their flags, the flashlight, beacon, scan and "Toggle GUI" keys
// act through the player. The input block stops the player acting while it is above 0: while
// dead, and while a restricted noclip change is pending.
//
// Owned by the local player; subscribes to its actions from BindActions until it is destroyed.
// Main thread only.

#include "Client/Input/InputAction.h"
#include "Shared/Foundation/Matrix.h"

#include <cstdint>

class InputManager;
class LocalPlayer;
class SettingsFile;
struct MovementState;

class PlayerControls
{
public:
  // A restricted noclip change needs the key held this long (seconds).
  static constexpr float kNoclipHold = 5.0f;
  // The ground ray's distance before its first hit and when it finds nothing.
  static constexpr float kNoGround = 5.25f;
  // Ground normals older than this (seconds) are forgotten.
  static constexpr float kGroundNormalAge = 0.2f;
  // The hold waits at most this long (seconds) for the ground under the player to arrive.
  static constexpr float kGroundWait = 60.0f;

  enum JumpState : int32_t
  {
    eNoJump = 0,
    eJumpWanted = 1,
    eJumped = 2, // waits for the key's release
  };

  explicit PlayerControls(LocalPlayer& player);
  ~PlayerControls();
  PlayerControls(const PlayerControls&) = delete;
  PlayerControls& operator=(const PlayerControls&) = delete;

  // Subscribes every action and reads "Flip Vertical Mouselook".
  void BindActions(InputManager& input, const SettingsFile& settings);
  // The frame's start: the held inputs cleared, the hold counted down (once the ground under the
  // player has arrived), the ground normals aged, the view turned by the mouse.
  void Calc(float dt, float mouseDX, float mouseDY, float fieldOfView);

  // The action callbacks; each reports the action handled.
  bool OnMove(InputAction& action, int state);
  bool OnJump(InputAction& action, int state);
  bool OnFlightMode(InputAction& action, int state);
  bool OnAttack(InputAction& action, int state);
  bool OnAim(InputAction& action, int state);
  bool OnToggle(InputAction& action, int state);

  int32_t mInputBlock = 0;
  bool mStuck = false;
  Fpt3 mFreeSpot;
  bool mFreeSpotFound = false;
  float mNoclipHoldTime = 0.0f;
  bool mNoclipPending = false;
  bool mFlying = false;
  float mSide = 0.0f;     // +1 right, -1 left
  float mForward = 0.0f;  // -1 forward, +1 backward
  float mVertical = 0.0f; // +1 up, -1 down
  bool mSprint = false;
  int32_t mJump = eNoJump;
  bool mAttack = false;
  bool mAim = false;
  bool mFlipVertical = false;
  bool mBeaconOn = false;
  float mWaterFraction = 0.0f;
  bool mFreezeCounting = false; // the game started: the hold counts down
  float mGroundWaited = 0.0f;   // seconds the hold has waited for the ground
  Matrix mYawMatrix;
  float mGroundDistance = kNoGround;

private:
  // The restricted change's end: the block lifted, and when done, noclip switched.
  void EndNoclipChange(bool done);
  void AgeGroundNormals(float dt);
  // The hold runs down while the ground under the player is there (GroundArrival); it waits for
  // terrain that has not arrived or is not meshed yet, at most kGroundWait, so that a new or moved
  // player does not fall through the world on a slow machine.
  void CountHoldDown(float dt, MovementState& movement);

  LocalPlayer& mPlayer;
  InputManager* mInput = nullptr;
};
