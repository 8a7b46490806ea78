/*
 * Shows a remote player from received snapshots. AddSnapshot queues them; each frame Update has
 * Interpolate turn the queue into a transform, velocity and view angles, and then drives the body,
 * footsteps, flashlight and grapple line from those. The render methods use the same transform and
 * only add a distance check, so Update should come before them in a frame.
 */
#include "Client/Players/Entity.h"

#include "Client/Sound/SoundManager.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/LerpAngle.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kHalfPi = 1.5707964f;

Fpt3 Lerp(Fpt3 a, Fpt3 b, float t)
{
  return a * (1.0f - t) + b * t;
}

bool IsWater(uint32_t voxel)
{
  return voxel >= 1 && voxel <= 4;
}

// The voxel of the cell `up` units above a position; air far outside any world.
uint32_t VoxelAbove(Fpt3 p, int32_t up)
{
  constexpr float kFar = 1.0e9f;
  // Converting a float beyond the integer's range is undefined, and the limit also leaves room to
  // add `up`. The negated test rejects NaN too, since its comparisons are false.
  if (gVoxelOctree == nullptr || !(std::fabs(p.mX) < kFar && std::fabs(p.mY) < kFar && std::fabs(p.mZ) < kFar))
    return 0;
  Ipt3 cell(int32_t(p.mX), int32_t(p.mY), int32_t(p.mZ) + up);
  return gVoxelOctree->GetVoxel(cell);
}
} // namespace

Entity::Entity(int32_t userId, std::string name, int32_t avatar)
    : mUserId(userId)
    , mAvatar(avatar)
    , mName(std::move(name))
{
  mLight.mLightType = Light::eSpotLight;
  mLight.SetDistance(Light::kDefaultDistance, Light::kDefaultAttenuation);
  mBody.SetAvatarType(uint32_t(mAvatar));
}

Entity::~Entity() = default;

void Entity::StartFootsteps(SoundFile* sound)
{
  // Starts silent; UpdateFootsteps unpauses the loop when steps are due.
  if (sound != nullptr && gSound != nullptr)
    mFootsteps.Play3DLoop(sound, Position(), mVelocity, true);
}

void Entity::SetFlashlight(bool on)
{
  if (!on)
  {
    mLight.Disable();
    return;
  }
  // Aimed before it is enabled, so the light does not first appear at an old place.
  AimLight();
  mLight.Enable();
}

void Entity::AddSnapshot(const EntitySnapshot& snapshot)
{
  // Two neighbours with equal clocks would make Interpolate divide by zero.
  if (!mSnapshots.empty() && mSnapshots.back().mClock == snapshot.mClock)
  {
    mSnapshots.back() = snapshot;
    return;
  }
  if (mSnapshots.size() >= kMaxSnapshots)
    mSnapshots.pop_front();
  mSnapshots.push_back(snapshot);
}

void Entity::Interpolate(int32_t renderTime)
{
  if (mSnapshots.empty())
    return;
  // Leaves the render time between the first two snapshots. With clocks 1000, 1050 and 1100 and a
  // render time of 1070, the first is dropped and t is 20 / 50 = 0.4. The last one is kept to
  // extrapolate from.
  while (mSnapshots.size() > 1 && ClockDelta(renderTime, mSnapshots[1].mClock) > 0)
    mSnapshots.pop_front();
  const EntitySnapshot& s0 = mSnapshots[0];
  mAlive = s0.mAlive;
  mOnGround = s0.mOnGround;
  Fpt3 position;
  // Blending towards a placement by the server would slide the body across the map, so it runs on
  // until that snapshot's time has passed.
  if (mSnapshots.size() > 1 && mSnapshots[1].mOwnMovement)
  {
    const EntitySnapshot& s1 = mSnapshots[1];
    float t = float(ClockDelta(renderTime, s0.mClock)) / float(ClockDelta(s1.mClock, s0.mClock));
    position = Lerp(s0.mPosition, s1.mPosition, t);
    mVelocity = Lerp(s0.mVelocity, s1.mVelocity, t);
    mYaw = LerpAngle(s0.mYaw, s1.mYaw, t);
    mPitch = LerpAngle(s0.mPitch, s1.mPitch, t);
  }
  else
  {
    // Milliseconds to seconds, and never negative, so the body is not moved backwards from a
    // snapshot still to come.
    float ahead = std::max(0.0f, float(ClockDelta(renderTime, s0.mClock)) * 0.001f);
    position = s0.mPosition + s0.mVelocity * ahead;
    mVelocity = s0.mVelocity;
    mYaw = s0.mYaw;
    mPitch = s0.mPitch;
  }
  mTransform = Matrix();
  float c = std::cos(mYaw);
  float s = std::sin(mYaw);
  // Only yaw turns the body's transform; Update hands the pitch to the body separately.
  mTransform.mRight = Fpt3(c, s, 0.0f);
  mTransform.mUp = Fpt3(-s, c, 0.0f);
  mTransform.mPos = position;
}

void Entity::Update(float dt, int32_t renderTime)
{
  // Comes first, because everything below reads the position, velocity and angles it sets.
  Interpolate(renderTime);
  mAirTime = mOnGround ? 0.0f : mAirTime + dt;
  mBody.mAlive = mAlive;
  mBody.Calc(dt, mVelocity, mTransform, mAirTime < kFootstepAirTime, mPitch);
  UpdateFootsteps(FootstepsAudible());
  AimLight();
  if (mLight.IsEnabled())
    mLight.Update();
  mGrapple.UpdateLine(Position(), nullptr);
}

bool Entity::FootstepsAudible() const
{
  uint32_t voxel = VoxelAbove(Position(), 4);
  // The speed is squared, and 1 is its own square; any other limit would have to be squared as
  // well.
  float across = mVelocity.mX * mVelocity.mX + mVelocity.mY * mVelocity.mY;
  return !IsWater(voxel) && across > 1.0f && mAirTime < kFootstepAirTime;
}

void Entity::UpdateFootsteps(bool audible)
{
  mFootstepsPlaying = audible && mFootsteps.mValidChannel;
  if (!mFootsteps.mValidChannel)
    return;
  if (audible)
    mFootsteps.Set3DAttributes(Position(), mVelocity);
  // Pausing instead of stopping keeps the channel, so the loop can resume later.
  mFootsteps.SetPaused(!audible);
}

void Entity::AimLight()
{
  Fpt3 position = Position();
  mLight.mPosition = position + Fpt3(std::sin(mYaw), -std::cos(mYaw), 5.0f);
  Matrix aim = Matrix(RotateX{mPitch + kHalfPi}) * Matrix(RotateZ{mYaw});
  mLight.mDirection = aim.mForward;
}

bool Entity::InDrawRange(Fpt3 camera, float rangeSquared) const
{
  Fpt3 offset = Position() - camera;
  // Compares squares to avoid a root: for a range of 100 units the caller passes 10000.
  return offset.Dot(offset) < rangeSquared;
}

void Entity::Render(int pass, Fpt3 camera, float rangeSquared)
{
  if (InDrawRange(camera, rangeSquared))
    mBody.Render(pass, true, nullptr);
}

void Entity::RenderShadow(Fpt3 camera, float rangeSquared)
{
  if (InDrawRange(camera, rangeSquared))
    mBody.RenderShadow();
}
