/*
 * Shows a server-simulated creature by sampling its buffered states at a render time and dressing
 * the result with ground contact, tilt, animation and sound. ReceiveUpdate fills the snapshot
 * queue, and Calc samples it each frame, builds mModelView and then picks the animation from the
 * velocity. Initialize has to bind the type before animation or drawing can do anything. Render
 * and RenderShadow only read what Calc left in mModelView and the deformer.
 */
#include "Client/NPCs/NPC.h"

#include "Client/Models/DeformedModel.h"
#include "Client/Models/ModelRenderManager.h"
#include "Client/Lights/LightManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Render/Frustum.h"
#include "Client/Render/Graphics.h"
#include "Client/Players/EntitySnapshot.h"
#include "Client/Sound/SoundFile.h"
#include "Client/Sound/SoundManager.h"
#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/LerpAngle.h"
#include "Shared/Model/Model.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/Script/ScriptCall.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kHalfPi = 1.5707964f;
constexpr float kFar = 1.0e9f;

Fpt3 Lerp(Fpt3 a, Fpt3 b, float t)
{
  return a * (1.0f - t) + b * t;
}

bool IsNear(Fpt3 p)
{
  // A NaN fails these comparisons too, so it counts as not near. The limit also keeps the
  // conversion to int32_t in InWater within range.
  return std::fabs(p.mX) < kFar && std::fabs(p.mY) < kFar && std::fabs(p.mZ) < kFar;
}

bool InWater(Fpt3 p)
{
  if (gVoxelOctree == nullptr || !IsNear(p))
    return false;
  uint32_t voxel = gVoxelOctree->GetMaterialAtPosition(Ipt3(int32_t(p.mX), int32_t(p.mY), int32_t(p.mZ)));
  return voxel >= 1 && voxel <= 4;
}

// Rotation about z by the heading: rows (cos, sin, 0), (-sin, cos, 0), (0, 0, 1).
Matrix Heading(float heading)
{
  Matrix m;
  float c = std::cos(heading);
  float s = std::sin(heading);
  m.mRight = Fpt3(c, s, 0.0f);
  m.mUp = Fpt3(-s, c, 0.0f);
  return m;
}

// Rotation about x by the pitch: rows (1, 0, 0), (0, cos, sin), (0, -sin, cos).
Matrix Tilt(float pitch)
{
  Matrix m;
  float c = std::cos(pitch);
  float s = std::sin(pitch);
  m.mUp = Fpt3(0.0f, c, s);
  m.mForward = Fpt3(0.0f, -s, c);
  return m;
}

float AcrossSquared(Fpt3 v)
{
  return v.mX * v.mX + v.mY * v.mY;
}
} // namespace

NPC::NPC() = default;

NPC::~NPC()
{
  mSoundChannel.Stop();
}

const NPCData* NPC::Type() const
{
  return gNPCs != nullptr ? gNPCs->GetNPCType(mTypeIndex) : nullptr;
}

void NPC::Initialize(uint32_t typeIndex)
{
  mTypeIndex = typeIndex;
  const NPCData* type = Type();
  if (type == nullptr)
    return;
  mModel = gModelManager != nullptr ? gModelManager->GetModel(type->mModelName) : nullptr;
  if (mModel == nullptr)
  {
    // Returning here leaves mModel null, the state that Calc, UpdateAnimation and IsDrawn test
    // for.
    LOG_ERROR("Unable to open model: " + type->mModelName);
    return;
  }
  mHasRunAnimation = mModel->HasAnimation("Run");
  mDeformer.mModel = mModel;
  if (gModelRenders != nullptr)
    mRenderModel = gModelRenders->GetRenderInstance(mModel);
  mDeformer.PlayAnimation("Idle", true);
  if (gSound != nullptr)
  {
    mWalkingSound = gSound->GetSoundIfNamed(type->mWalkingSoundName);
    mRunningSound = gSound->GetSoundIfNamed(type->mRunningSoundName);
  }
}

void NPC::SetInitialState(const NPCSnapshot& snapshot, float scale, bool alive)
{
  // Target, blend start and displayed pose all get the same values, so the first frames have
  // nothing to blend from.
  mTargetPosition = snapshot.mPosition;
  mModelView.mPos = snapshot.mPosition;
  mBlendStartPosition = snapshot.mPosition;
  mVelocity = snapshot.mVelocity;
  mTargetHeading = snapshot.mHeading;
  mBlendStartHeading = snapshot.mHeading;
  mDisplayedHeading = snapshot.mHeading;
  mScale = scale;
  mAlive = alive;
  mBlendTime = 0.0f;
}

void NPC::ReceiveUpdate(const NPCSnapshot& snapshot, int32_t renderTime)
{
  // A second state with the same time replaces the first. Neighbouring snapshots therefore differ
  // in time, and Interpolate can divide by their difference.
  if (!mSnapshots.empty() && mSnapshots.back().mTime == snapshot.mTime)
    mSnapshots.back() = snapshot;
  else
  {
    if (mSnapshots.size() >= kMaxSnapshots)
      mSnapshots.pop_front();
    mSnapshots.push_back(snapshot);
  }
  // The pose on screen is saved before Interpolate moves the target, since the blend starts from
  // what was last shown.
  mBlendStartPosition = mModelView.mPos;
  mBlendStartHeading = mDisplayedHeading;
  Interpolate(renderTime);
  Fpt3 jump = mTargetPosition - mBlendStartPosition;
  // This is the squared distance, so the limits 0.1 and 30 stand for about 0.32 and 5.5 units.
  // Other jumps leave the blend timer running, and once it has expired the heading follows the
  // target directly.
  float distance = jump.Dot(jump);
  if (distance > 0.1f && distance < 30.0f)
    mBlendTime = 0.0f;
}

void NPC::Interpolate(int32_t renderTime)
{
  if (mSnapshots.empty())
    return;
  // Drops states until the second one is at or after the render time, always keeping one. With
  // times 1000, 1050 and 1100 and a render time of 1070, the first is dropped and f becomes 20 /
  // 50 = 0.4.
  while (mSnapshots.size() > 1 && ClockDelta(mSnapshots[1].mTime, renderTime) < 0)
    mSnapshots.pop_front();
  const NPCSnapshot& s0 = mSnapshots[0];
  if (mSnapshots.size() > 1)
  {
    const NPCSnapshot& s1 = mSnapshots[1];
    float f = float(ClockDelta(renderTime, s0.mTime)) / float(ClockDelta(s1.mTime, s0.mTime));
    mTargetPosition = Lerp(s0.mPosition, s1.mPosition, f);
    mVelocity = Lerp(s0.mVelocity, s1.mVelocity, f);
    mTargetHeading = LerpAngle(s0.mHeading, s1.mHeading, f);
    return;
  }
  // With a single state left, the position is carried on along its velocity: 200 ms past it at 3
  // units per second adds 0.6 units. A render time before the state adds nothing.
  float ahead = std::max(0.0f, float(ClockDelta(renderTime, s0.mTime)) * 0.001f);
  mTargetPosition = s0.mPosition + s0.mVelocity * ahead;
  mVelocity = s0.mVelocity;
  mTargetHeading = s0.mHeading;
}

void NPC::Calc(float dt, int32_t renderTime)
{
  if (mModel != nullptr)
    mDeformer.Calc(dt);
  mBlendTime += dt;
  mBlendStartPosition += mVelocity * dt;
  // Interpolate overwrites this target whenever a snapshot exists. Before the first update it
  // returns early, and this step alone moves the NPC.
  mTargetPosition += mVelocity * dt;
  Interpolate(renderTime);
  float blend = std::min(mBlendTime / kBlendTime, 1.0f);
  Fpt3 shown = mTargetPosition;
  mDisplayedHeading = mTargetHeading;
  if (blend < 0.99f)
  {
    // The blended position serves only the water test below. The model is placed at the target
    // itself, while the heading is shown blended.
    shown = Lerp(mBlendStartPosition, mTargetPosition, blend);
    mDisplayedHeading = LerpAngle(mBlendStartHeading, mTargetHeading, blend);
  }
  mModelView = Heading(mDisplayedHeading);
  const NPCData* type = Type();
  bool quadruped = type != nullptr && type->mQuadruped && mModel != nullptr;
  // This needs the untilted heading matrix, whose mUp row gives the direction of the slope probe.
  // It also updates mPitch and the target's height, so the tilt and the final position come after
  // it.
  PlaceOnGround(quadruped);
  // In water the fixed pitch replaces the slope pitch just computed.
  if (quadruped && InWater(shown))
    mPitch = kWaterPitch;
  if (quadruped)
    mModelView = Tilt(mPitch) * mModelView;
  // Set last, because the matrix was rebuilt from the heading and the ground step has changed the
  // target's height.
  mModelView.mPos = mTargetPosition;
  UpdateAnimation();
}

float NPC::GroundDistance(Fpt3 from)
{
  if (gPhysicsWorld == nullptr || !IsNear(from))
    return -1.0f;
  btVector3 start(from.mX, from.mY, from.mZ);
  btVector3 end(from.mX, from.mY, from.mZ - kGroundRayLength);
  btCollisionWorld::ClosestRayResultCallback hit(start, end);
  hit.m_collisionFilterGroup = PhysicsWorld::ePlayerGroup;
  hit.m_collisionFilterMask = PhysicsWorld::eWorldGroup;
  gPhysicsWorld->World().rayTest(start, end, hit);
  // The hit fraction runs from 0 to 1 along the ray, so 0.5 means 3 units. The -1 for a miss
  // cannot be confused with a real distance.
  return hit.hasHit() ? hit.m_closestHitFraction * kGroundRayLength : -1.0f;
}

void NPC::PlaceOnGround(bool quadruped)
{
  Fpt3 lift(0.0f, 0.0f, kGroundRayLift);
  float distance = GroundDistance(mTargetPosition + lift);
  // Without ground in reach, from 2 units above the target to 4 below, height and pitch stay as
  // they are.
  if (distance < 0.0f)
    return;
  if (quadruped)
  {
    float ahead = GroundDistance(mTargetPosition + mModelView.mUp * kSlopeProbe + lift);
    // Level ground gives atan2(0.5, 0), a quarter turn, and so a pitch of 0. Ground 0.5 higher
    // ahead gives +0.785. Only a sixth of the new value is taken per call, which smooths steps in
    // the terrain.
    if (ahead >= 0.0f)
      mPitch = (std::atan2(kSlopeProbe, ahead - distance) - kHalfPi) * (1.0f / 6.0f) + mPitch * (5.0f / 6.0f);
  }
  // A distance equal to the lift means the target is already on the ground. A distance of 3.5
  // lowers it by 1.5, and 1.2 raises it by 0.8.
  mTargetPosition.mZ -= distance - kGroundRayLift;
}

bool NPC::ServerAnimationPlaying() const
{
  int32_t index = mDeformer.mCurrent.mAnimation;
  if (mModel == nullptr || index < 0 || size_t(index) >= mModel->mAnimations.size())
    return false;
  const std::vector<AnimationKey>& keys = mModel->mAnimations[size_t(index)].mKeys;
  if (keys.empty())
    return false;
  return keys.back().mTime - keys.front().mTime > mDeformer.mCurrent.mTime;
}

void NPC::StartAnimation(int32_t state, const char* name, bool inRange, SoundFile* sound)
{
  // A new state restarts the animation and swaps the sound. An unchanged state only starts the
  // sound again once the channel has fallen silent.
  if (mAnimationState != state)
  {
    mDeformer.PlayAnimation(name, true);
    mAnimationState = state;
    if (inRange)
    {
      mSoundChannel.Stop();
      if (sound != nullptr)
        mSoundChannel.Play3D(sound, DisplayedPosition(), mVelocity, false);
    }
  }
  else if (inRange && sound != nullptr && !mSoundChannel.IsPlaying())
    mSoundChannel.Play3D(sound, DisplayedPosition(), mVelocity, false);
}

void NPC::UpdateAnimation()
{
  const NPCData* type = Type();
  if (mModel == nullptr || type == nullptr)
    return;
  Fpt3 listener = gLocalPlayer != nullptr ? gLocalPlayer->mPosition : Fpt3();
  Fpt3 away = DisplayedPosition() - listener;
  float audible = mWalkingSound != nullptr ? mWalkingSound->mMaxDist : 0.0f;
  // The walking sound's range decides for both sounds, so a type without one is never in range.
  bool inRange = mWalkingSound != nullptr && audible * audible > away.Dot(away);
  float across = AcrossSquared(mVelocity);
  bool moving = across > 1.0f;
  if (mSoundChannel.mValidChannel && !(moving && mAlive && inRange))
    mSoundChannel.Stop();
  if (mAlive)
  {
    if (mAnimationState == eServerAnimation)
    {
      mSoundChannel.Stop();
      // The speed gets no say until the server's animation has run its length. After that the
      // state still differs from idle, walking and running, so whichever is chosen starts anew.
      if (ServerAnimationPlaying())
        return;
    }
    if (!moving)
    {
      if (mAnimationState != eIdle)
      {
        mDeformer.PlayAnimation("Idle", true);
        mAnimationState = eIdle;
        mSoundChannel.Stop();
      }
    }
    else
    {
      float speed = std::sqrt(across);
      // A type speed of 5 at scale 2 makes running start at 5 * 0.6 * 2 = 6 units per second.
      bool running = speed >= type->mSpeed * kRunShare * mScale;
      if (running)
        StartAnimation(eRunning, mHasRunAnimation ? "Run" : "Walk", inRange, mRunningSound);
      else
        StartAnimation(eWalking, "Walk", inRange, mWalkingSound);
      float factor = running ? type->mAnimationSpeedRun : type->mAnimationSpeedWalk;
      // Playback follows the actual speed and slows with size: speed 6, factor 0.5 and scale 2
      // give 1.5. A zero scale would divide by zero, so it leaves the playback speed alone.
      if (mScale != 0.0f)
        mDeformer.mCurrent.mSpeed = speed * factor / mScale;
    }
  }
  if (mSoundChannel.mValidChannel)
    mSoundChannel.Set3DAttributes(DisplayedPosition(), mVelocity);
}

void NPC::RunGoreScript()
{
  const NPCData* type = Type();
  if (type == nullptr || type->mGoreFunction.Get() == nullptr || gScript == nullptr)
    return;
  Fpt3 point = Fpt3(0.0f, 0.0f, 2.0f) * mModelView + mModelView.mPos;
  ScriptCall call(*gScript, type->mGoreFunction.Get());
  if (!call.Ready())
    return;
  call.Context()->SetArgObject(0, &point);
  call.Execute();
}

bool NPC::IsDrawn() const
{
  if (mRenderModel == nullptr || gGraphics == nullptr)
    return false;
  const Graphics& graphics = *gGraphics;
  Fpt3 p = DisplayedPosition();
  Fpt3 d = p - graphics.mCamera.mPos;
  // Both limits are squared distances, and 1024 comes off the square: a server range of 256 units
  // becomes about 254, not 224.
  float range = std::min(graphics.mViewingRangeSquared, graphics.mServerViewRangeSquared - 1024.0f);
  if (d.mX * d.mX + d.mY * d.mY + d.mZ * d.mZ > range)
    return false;
  return graphics.GetFrustum()->CheckSphere(p.mX, p.mY, p.mZ, mDeformer.BoundsRadius(1.0f));
}

void NPC::Render(int pass)
{
  // IsDrawn has already ruled out a null render model and null graphics, which the call
  // dereferences.
  if (IsDrawn())
    DeformedModel::Render(*mRenderModel, mDeformer, gGraphics->mProjection, gGraphics->mView, ScaledPlacement(), pass,
                          nullptr, nullptr);
}

void NPC::RenderShadow()
{
  if (IsDrawn() && gLightManager != nullptr)
    DeformedModel::RenderShadow(*mRenderModel, mDeformer, gLightManager->mLightProjection, gLightManager->mLightView,
                                ScaledPlacement());
}

Matrix NPC::ScaledPlacement() const
{
  // The position row stays unscaled, so the NPC grows about its own origin.
  Matrix world = mModelView;
  world.mRight = world.mRight * mScale;
  world.mUp = world.mUp * mScale;
  world.mForward = world.mForward * mScale;
  return world;
}
