/*
 * Turns the player's input into motion, one physics sub-step at a time. PhysicsTick measures the
 * water, shapes the input into a wanted velocity and then either moves the player directly in
 * flight or hands over to Move. Move first lets FreeFromGround take the step, otherwise it reads
 * the body back from Bullet, applies gravity, GroundSpring, VelocityChange, drag, jump and
 * grapple, and stores the result through SetVelocity. The water share, jump state, stuck state and
 * ground distance live in the player's controls and carry over between steps.
 */
#include "Client/Player/PlayerMovement.h"

#include "Client/Console/DebugInfo.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/PlayerView.h"
#include "Client/World/MovementState.h"
#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/Random.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

namespace
{
// Stamina at or above this gives full speed; below it the factor falls in proportion, so 20 gives
// 0.5.
constexpr float kStaminaFull = 40.0f;
constexpr float kJumpStamina = 20.0f;
constexpr float kLengthFloor = 1e-8f;
// Ground normals the spring and the contacts keep at most.
constexpr size_t kMaxGroundNormals = 64;

btVector3 ToBullet(Fpt3 v)
{
  return btVector3(v.mX, v.mY, v.mZ);
}

Fpt3 FromBullet(const btVector3& v)
{
  return Fpt3(v.x(), v.y(), v.z());
}

bool IsSolid(uint32_t voxel)
{
  // Voxel values fall in three ranges: 0 is empty, 1 to kFullWater is water and anything higher is
  // solid.
  return voxel > PlayerView::kFullWater;
}

// The value nearer to zero.
float NearerZero(float a, float b)
{
  return std::fabs(a) < std::fabs(b) ? a : b;
}
} // namespace

PlayerMovement::PlayerMovement(LocalPlayer& player)
    : mPlayer(player)
{
}

bool PlayerMovement::IsSolidAt(int32_t x, int32_t y, int32_t z) const
{
  return mVoxels != nullptr && IsSolid(mVoxels->GetMaterialAtPosition(Ipt3(x, y, z)));
}

float PlayerMovement::WaterFraction() const
{
  if (mVoxels == nullptr || !mVoxels->Reaches(mPlayer.mPosition))
    return 0.0f;
  const Fpt3 feet = mPlayer.mPosition;
  // The casts cut toward zero, so -0.5 and 0.5 both land in column 0.
  const int32_t x = int32_t(feet.mX), y = int32_t(feet.mY), z = int32_t(feet.mZ);
  int water = 0, open = 0;
  for (int32_t k = 0; k <= 6; ++k)
  {
    const uint32_t voxel = mVoxels->GetMaterialAtPosition(Ipt3(x, y, z + k));
    // Solid points leave both counts: with two solid points and four of the other five in water,
    // the share is 4 / 5 = 0.8, which is above kSwimFraction.
    if (IsSolid(voxel))
      continue;
    ++open;
    if (voxel > 0)
      ++water;
  }
  return open == 0 ? 0.0f : float(water) / float(open);
}

bool PlayerMovement::IsInsideGround() const
{
  if (mVoxels == nullptr || !mVoxels->Reaches(mPlayer.mPosition))
    return false;
  const Fpt3 feet = mPlayer.mPosition;
  const int32_t x = int32_t(feet.mX), y = int32_t(feet.mY), z = int32_t(feet.mZ);
  for (int32_t k = 1; k <= 5; ++k)
    if (mVoxels->GetMaterialAtPosition(Ipt3(x, y, z + k)) != 0)
      return true;
  return false;
}

bool PlayerMovement::IsSpaceFree(Fpt3 p) const
{
  if (mVoxels == nullptr || !mVoxels->Reaches(p))
    return true;
  const int32_t half = mVoxels->mHalfExtent;
  // Steps of 2 units match the cell size, as the shift by one halves a unit coordinate. For p.mX =
  // 10, i takes 9 and 11, which are cells 4 and 5; for p.mZ = 20, k runs 20 to 26, which are cells
  // 10 to 13.
  for (int32_t i = int32_t(p.mX - 1.0f); float(i) <= p.mX + 1.0f; i += 2)
    for (int32_t j = int32_t(p.mY - 1.0f); float(j) <= p.mY + 1.0f; j += 2)
      for (int32_t k = int32_t(p.mZ); float(k) <= p.mZ + 6.0f; k += 2)
      {
        const Ipt3 cell(i >> 1, j >> 1, k >> 1);
        // Cells at or past the half extent are skipped before the lookup, so they count as free.
        if (std::abs(cell.mX) >= half || std::abs(cell.mY) >= half || std::abs(cell.mZ) >= half)
          continue;
        if (IsSolid(mVoxels->GetMaterialAt(cell)))
          return false;
      }
  return true;
}

// The stuck flag and the chosen spot stay in the controls, so a push lasting many steps keeps
// heading for the same place. True means this step has already set velocity and position.
bool PlayerMovement::FreeFromGround(float dt)
{
  PlayerControls& controls = mPlayer.mControls;
  const Fpt3 feet = mPlayer.mPosition;
  if (mVoxels != nullptr && !mVoxels->Reaches(feet))
    controls.mStuck = false; // far outside the world there is nothing to be stuck in
  else if (!controls.mStuck && IsSolidAt(int32_t(feet.mX), int32_t(feet.mY), int32_t(feet.mZ + 3.5f)))
    controls.mStuck = true;
  if (!controls.mStuck)
    return false;
  // Getting stuck takes one solid point 3.5 above the feet, but getting loose needs the whole
  // space free. Clearing the found flag makes the next time start a new search.
  if (IsSpaceFree(feet))
  {
    controls.mStuck = false;
    controls.mFreeSpotFound = false;
    return false;
  }
  // One random candidate is tried per radius, and a draw of 0 to 32767 maps to -0.1 * e to +0.1 *
  // e on each axis. The first try at e = 5 stays within 0.5 units and the last at 1999 within
  // about 200, so near spots are tried first.
  for (int e = kPushOutFirstRadius; !controls.mFreeSpotFound && e < kPushOutLastRadius; ++e)
  {
    const float r1 = float(Random::Next()) / 32767.0f * 0.2f * float(e) - 0.1f * float(e);
    const float r2 = float(Random::Next()) / 32767.0f * 0.2f * float(e) - 0.1f * float(e);
    const float r3 = float(Random::Next()) / 32767.0f * 0.2f * float(e) - 0.1f * float(e);
    const Fpt3 candidate = feet + Fpt3(r3, r2, r1);
    if (IsSpaceFree(candidate))
    {
      controls.mFreeSpot = candidate;
      controls.mFreeSpotFound = true;
    }
  }
  // With no spot found the normal step runs, and the next step searches again.
  if (!controls.mFreeSpotFound)
    return false;
  const Fpt3 way = controls.mFreeSpot - feet;
  // The speed is kPushOutSpeed whatever the distance; the floor prevents a division by zero when
  // the spot is at the feet.
  const Fpt3 velocity = way * (kPushOutSpeed / std::max(way.Length(), kLengthFloor));
  SetVelocity(velocity);
  mPlayer.SetPosition(feet + velocity * dt);
  return true;
}

Fpt3 PlayerMovement::CameraTurned(Fpt3 v) const
{
  const Matrix& camera = mPlayer.mCamera;
  // Forward input is -1, so mForward is subtracted: (0, -1, 0) becomes the camera's forward
  // vector.
  return camera.mRight * v.mX + camera.mUp * v.mZ - camera.mForward * v.mY;
}

void PlayerMovement::PhysicsTick(MovementState& movement, float dt)
{
  PlayerControls& controls = mPlayer.mControls;
  const GameRules& rules = GameRules::Instance();
  if (controls.mInputBlock > 0)
    controls.mSide = controls.mForward = controls.mVertical = 0.0f;
  const float fraction = WaterFraction();
  // Stored before Move is called, because Move reads this value instead of measuring again.
  controls.mWaterFraction = fraction;
  const bool swimming = fraction > kSwimFraction && !controls.mFlying;

  Fpt3 v(controls.mSide, controls.mForward, controls.mVertical);
  if (swimming)
  {
    v = CameraTurned(v);
    if (controls.mJump == PlayerControls::eJumpWanted)
      v.mZ = 1.0f;
  }
  // Scaler gives the squared length. Forward and right together give 2, so the vector is cut back
  // to unit length and diagonal input is no faster by itself.
  float q = v.Scaler();
  if (q > 1.0f)
  {
    v.Normalize();
    q = 1.0f;
  }
  const float stamina = mPlayer.mVitals.mEndurance;
  const float s = stamina >= kStaminaFull ? 1.0f : stamina * 0.025f;
  float u = controls.mSprint ? rules.mPlayerSprintingSpeed : rules.mPlayerRunningSpeed;
  float gait = 1.0f;
  if (v.mY > 0.0f)
    u = rules.mPlayerBackwardsSpeed;
  else if (q > 0.001f)
  {
    const float side = std::fabs(v.mX) / q;
    // Blends by the sideways part: a forward-right diagonal has side = 0.707, so the speed is
    // 0.707 of the sidestep speed plus 0.293 of the running or sprinting speed.
    u = side * rules.mPlayerSideStepSpeed + (1.0f - side) * u;
    if (controls.mSprint)
      gait = (1.0f - side) * 2.5f + 1.0f;
  }
  u *= s;
  const float encumbrance = mPlayer.GetEncumbrance();
  // Stamina counts twice, since u already holds s: at 20 stamina the use drops to a quarter.
  // Sprinting straight ahead costs 3.5 times as much, and an encumbrance of 50 adds half.
  mPlayer.mEnergyUse = u * gait * q * s * (1.0f + 0.01f * encumbrance);
  const Fpt3 desired = v * u;

  if (!controls.mFlying)
  {
    // Carried weight slows only this branch: an encumbrance of 150 halves the wanted velocity,
    // while flight ignores it.
    Move(dt, desired, 150.0f / (150.0f + encumbrance), s);
    return;
  }
  const Fpt3 velocity = CameraTurned(desired);
  SetVelocity(velocity);
  movement.mGroundContact = false;
  mPlayer.SetPosition(mPlayer.mPosition + velocity * dt);
  mPlayer.mGrapple.mTaut = false;
  mPlayer.mGrapple.mLineRate = 0.0f;
}

// The value passed as gravity is the vertical velocity with this step's gravity already applied. A
// ray down from the player finds the ground; within kStandHeight the result is that velocity plus
// a push that is never downward, otherwise it comes back unchanged.
float PlayerMovement::GroundSpring(float gravity, float dt, float& push)
{
  PlayerControls& controls = mPlayer.mControls;
  MovementState& movement = mPlayer.Movement();
  push = 0.0f;
  mRayTouchingGround = false;
  if (mPlayer.mPhysics == nullptr)
    return gravity;
  const btVector3 from = ToBullet(mPlayer.mPosition + Fpt3(0, 0, kRayStart));
  const btVector3 to = from - btVector3(0, 0, kRayLength);
  btCollisionWorld::ClosestRayResultCallback hit(from, to);
  // The ray acts as a player and accepts only the world group, so bodies outside that group cannot
  // hold the player up.
  hit.m_collisionFilterGroup = PhysicsWorld::ePlayerGroup;
  hit.m_collisionFilterMask = PhysicsWorld::eWorldGroup;
  mPlayer.mPhysics->World().rayTest(from, to, hit);
  if (!hit.hasHit())
  {
    controls.mGroundDistance = PlayerControls::kNoGround;
    return gravity;
  }
  // A ray that runs its full length would give 6.25 - 1 = 5.25, the same as kNoGround.
  const float m = hit.m_closestHitFraction * kRayLength - 1.0f;
  if (m > kStandHeight)
  {
    controls.mGroundDistance = m;
    return gravity;
  }
  mRayTouchingGround = true;
  const Fpt3 normal = FromBullet(hit.m_hitNormalWorld);
  movement.mContactNormal = normal;
  if (movement.mContactNormals.size() >= kMaxGroundNormals)
    movement.mContactNormals.erase(movement.mContactNormals.begin());
  movement.mContactNormals.push_back({normal, 0.0f});
  movement.mGroundContact = true;
  // Must be tested before mAirTime is reset below, or no landing would be noticed.
  if (movement.mAirTime > PhysicsWorld::kLandingAirTime)
  {
    movement.mLanded = true;
    if (gDebugInfo != nullptr)
      gDebugInfo->mLastLandingImpact = mPlayer.mVelocity.mZ;
  }
  movement.mAirTime = 0.0f;
  // The rate at which the ground distance changes, negative while sinking; it needs the distance
  // kept from the last step and a dt above zero.
  const float r = (m - controls.mGroundDistance) / dt;
  controls.mGroundDistance = m;
  // Softens rates below 25 and leaves faster ones as they are: -10 gives -7, while -50 stays -50
  // because the formula would give -75.
  const float damped = NearerZero(r, r / 2.0f + 0.02f * r * std::fabs(r));
  float h = (kStandHeight - m) * 3.0f;
  // Limits the braking so that a fall is at most brought to rest, never bounced. With m = 1.05, a
  // velocity of -10 and r = -10, h is 0.6, n is -9.4 and damped is -7, so the push is 7.6 and the
  // result -2.4.
  const float n = std::min(h + gravity, 0.0f);
  h -= std::max(n, damped);
  push = h;
  return gravity + std::max(h, 0.0f);
}

// Returns a change that Move scales by 40 * dt, so the factors here apply in full at a step of
// 1/40 s. Swimming steers on three axes, while ground and air steer only horizontally.
Fpt3 PlayerMovement::VelocityChange(Fpt3 d, Fpt3 velocity, float vertical, float fraction)
{
  const MovementState& movement = mPlayer.Movement();
  if (fraction > kSwimFraction)
  {
    Fpt3 c = (d - Fpt3(velocity.mX, velocity.mY, vertical)) * 0.1f;
    // Upward steering fades near the surface: a share of 0.8 leaves 0.6 of it, and it is whole
    // from about 0.93.
    if (c.mZ > 0.0f)
      c.mZ *= std::min((fraction - 0.6f) * 3.0f, 1.0f);
    return c;
  }
  // A short time off the ground still counts as ground, so small bumps don't take away the grip.
  if (movement.mAirTime < 0.2f)
  {
    Fpt3 c((d.mX - velocity.mX) * 0.2f, (d.mY - velocity.mY) * 0.2f, 0.0f);
    c.ClampLength(7.0f);
    Fpt3 flattest(0, 0, 1);
    if (!movement.mContactNormals.empty())
    {
      flattest = movement.mContactNormals.front().mNormal;
      for (const auto& entry : movement.mContactNormals)
        if (entry.mNormal.mZ > flattest.mZ)
          flattest = entry.mNormal;
    }
    flattest.mZ = std::fabs(flattest.mZ);
    Fpt3 direction = c;
    direction.Normalize();
    // Moving uphill makes the dot product negative: straight up a 30 degree slope it is -0.5,
    // which leaves 0.25 of the change, and from about 42 degrees nothing is left. Level and
    // downhill keep it all.
    const float k = std::clamp(direction.Dot(flattest) * 1.5f + 1.0f, 0.0f, 1.0f);
    mSlope = k;
    return c * k;
  }
  // Only a fifth of the current velocity is opposed, so momentum carries through the air. The 0.09
  // is 0.3 squared, which limits steering to 0.3 * 40 = 12 units per second, each second.
  Fpt3 c((d.mX - 0.2f * velocity.mX) * 0.1f, (d.mY - 0.2f * velocity.mY) * 0.1f, 0.0f);
  if (c.Scaler() > 0.09f)
  {
    c.Normalize();
    c *= 0.3f;
  }
  return c;
}

void PlayerMovement::Move(float dt, Fpt3 d, float weightFactor, float staminaFactor)
{
  PlayerControls& controls = mPlayer.mControls;
  MovementState& movement = mPlayer.Movement();
  const GameRules& rules = GameRules::Instance();
  if (FreeFromGround(dt))
    return;
  Fpt3 velocity = mPlayer.mVelocity;
  if (mPlayer.mPhysics != nullptr)
  {
    btRigidBody& body = mPlayer.mPhysics->PlayerBody();
    // Bullet may have changed the velocity in a collision, so the body's own values are the
    // starting point; mPlayer.mVelocity still holds the last stored one for the jolt test below.
    velocity = FromBullet(body.getLinearVelocity());
    mPlayer.mPosition = FromBullet(body.getWorldTransform().getOrigin()) - Fpt3(0, 0, LocalPlayer::kBodyAboveFeet);
  }
  const float fraction = controls.mWaterFraction;
  // Above the swim share PhysicsTick has already turned the input by the camera, so turning it by
  // yaw too would rotate it twice.
  if (fraction <= kSwimFraction)
    d = d * controls.mYawMatrix;
  d *= weightFactor;

  // Water takes up to 80 percent of gravity away; a share of 0.5 leaves 60 percent.
  float vertical = velocity.mZ - dt * (1.0f - 0.8f * fraction) * rules.mPlayerGravity;
  float push = 0.0f;
  if (fraction <= kSwimFraction)
  {
    if (gDebugInfo != nullptr)
      gDebugInfo->mOnGround = false;
    vertical = GroundSpring(vertical, dt, push);
  }
  mSpringPush = push;
  Fpt3 next = Fpt3(velocity.mX, velocity.mY, vertical) + VelocityChange(d, velocity, vertical, fraction) * (40.0f * dt);
  next.ApplyDrag(0.1f * fraction, dt);

  if (fraction <= kSwimFraction && controls.mJump == PlayerControls::eJumpWanted &&
      mPlayer.mVitals.mEndurance > kJumpStamina && movement.mGroundContact)
  {
    controls.mJump = PlayerControls::eJumped;
    // Replaces the vertical speed instead of adding to it. The stamina needed is above 20, so the
    // factor lies between 0.5 and 1.
    next.mZ = staminaFactor * rules.mPlayerJump;
    mPlayer.SendJump();
  }
  mPlayer.mGrapple.Update(mPlayer.mInventory, mPlayer.mPosition, next, dt);

  const Fpt3 previous = mPlayer.mVelocity;
  // The change counts for no more than the larger of the two speeds. Stopping dead from 30 gives
  // 30 and is reported, but turning from +15 to -15 gives 15, not 30, and is not.
  const float e = std::sqrt(std::min((next - previous).Scaler(), std::max(next.Scaler(), previous.Scaler())));
  if (gDebugInfo != nullptr)
  {
    gDebugInfo->mRayTouchingGround = mRayTouchingGround;
    gDebugInfo->mOnGround = movement.mGroundContact;
    gDebugInfo->mSpringLength = controls.mGroundDistance;
    gDebugInfo->mSlope = mSlope;
    if (e > kJolt)
      gDebugInfo->mLastCollisionImpact = e;
  }
  SetVelocity(next);
  if (e > kJolt || push > kJolt)
  {
    mPlayer.mVelocityJump = std::max(e, push);
    mPlayer.SendState();
  }
}

// Keeps the player's, the movement state's and the body's velocity equal; writing only one would
// let the next step start from a different value.
void PlayerMovement::SetVelocity(Fpt3 velocity)
{
  mPlayer.mVelocity = velocity;
  mPlayer.Movement().mVelocity = velocity;
  if (mPlayer.mPhysics != nullptr)
    mPlayer.mPhysics->PlayerBody().setLinearVelocity(ToBullet(velocity));
}
