#pragma once
// The local player's movement, one physics sub-step at a time: the water around the player, the
// input turned into a wanted velocity at the game rules' speeds (stamina and carried weight
// slowing it), then either noclip flight (the body moved without collision) or a step on the
// ground, in the water or in the air: a spring that keeps the feet hovering over the ground, the
// slope, the jump, the grapple, and a push-out that frees a player caught inside terrain.
//
// Installed as the physics world's player tick by the local player, which owns it. The terrain is
// the client's voxel tree; where chunks have not arrived, the world map's column heights stand
// in. Main thread only.

#include "Shared/Foundation/Fpt3.h"

class LocalPlayer;
class VoxelOctree;
struct MovementState;

class PlayerMovement
{
public:
  // The ground spring: its ray from 1.91 above the feet, 6.25 long; standing within kStandHeight.
  static constexpr float kRayStart = 1.91f;
  static constexpr float kRayLength = 6.25f;
  static constexpr float kStandHeight = 1.25f;
  // Above this share of water the player swims.
  static constexpr float kSwimFraction = 0.7f;
  // A velocity change or spring push above this is reported to the server at once.
  static constexpr float kJolt = 20.0f;
  static constexpr float kPushOutSpeed = 30.0f;
  static constexpr int kPushOutFirstRadius = 5;
  static constexpr int kPushOutLastRadius = 2000;

  explicit PlayerMovement(LocalPlayer& player);

  // The physics world's tick while the player is not held.
  void PhysicsTick(MovementState& movement, float dt);
  // The ground, swim or air step toward the wanted velocity (player frame unless swimming).
  void Move(float dt, Fpt3 desired, float weightFactor, float staminaFactor);
  // True while the player is being pushed out of terrain (the normal step is then skipped).
  bool FreeFromGround(float dt);
  // No solid cell in the 2 x 2 x 4 cells around the point (outside the world counts as free).
  bool IsSpaceFree(Fpt3 point) const;
  // Water or ground in any of the points 1 to 5 units above the feet.
  bool IsInsideGround() const;
  // The share of water among the non-solid of the seven points 0 to 6 units above the feet.
  float WaterFraction() const;

  const VoxelOctree* mVoxels = nullptr;
  // What the debug overlay shows of the last step.
  float mSpringPush = 0.0f;
  float mSlope = 0.0f;
  bool mRayTouchingGround = false;

private:
  // The world velocity (flying) from the input turned by the camera.
  Fpt3 CameraTurned(Fpt3 v) const;
  // The spring's vertical velocity after the ground ray; sets on-ground and the ground distance.
  float GroundSpring(float gravity, float dt, float& push);
  // The slope factor of a ground step is kept for the debug overlay.
  Fpt3 VelocityChange(Fpt3 desired, Fpt3 velocity, float vertical, float fraction);
  void SetVelocity(Fpt3 velocity);
  bool IsSolidAt(int32_t x, int32_t y, int32_t z) const;

  LocalPlayer& mPlayer;
};
