/*
 * Animates the player's body, holds a weapon in its right hand and draws both. Each Calc advances
 * the weapon swap, picks a locomotion clip from velocity and surroundings, bends spine and arms
 * through bone overrides, poses the body and then places the weapon on the posed hand. It leaves
 * mWorld and mWeaponMatrix behind, and FireWeapon, Render and RenderShadow work from these. A
 * weapon change is only requested by SetWeapon; AttachWeapon performs it later, when the arm is
 * fully lowered. The bone matrices are computed on demand, guarded by mBody.mBonesValid.
 */
#include "Client/Player/Avatar.h"

#include "Client/Lights/LightManager.h"
#include "Client/Models/DeformedModel.h"
#include "Client/Models/ModelRenderManager.h"
#include "Client/Render/Graphics.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Content/AvatarData.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Model/Model.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/Script/ScriptCall.h"

#include <algorithm>
#include <cmath>

namespace
{
// How long a fire effect may run.
constexpr double kFireEffectSeconds = 1.0;

bool IsWater(uint32_t voxel)
{
  return voxel >= 1 && voxel <= 4;
}

// The voxel 4 units above a position; air outside any world.
uint32_t MediumAt(Fpt3 p)
{
  // The bound keeps the casts to int32_t, and the 4 added to z, within range. A NaN coordinate
  // fails the comparison too, so it also ends up as air.
  constexpr float kFar = 1.0e9f;
  if (gVoxelOctree == nullptr || !(std::fabs(p.mX) < kFar && std::fabs(p.mY) < kFar && std::fabs(p.mZ) < kFar))
    return 0;
  Ipt3 cell(int32_t(p.mX), int32_t(p.mY), int32_t(p.mZ) + 4);
  return gVoxelOctree->GetVoxel(cell);
}

// Treats the point as a row vector, so in a product such as mWeaponMatrix * mWorld the left matrix
// acts first.
Fpt3 TransformPoint(Fpt3 p, const Matrix& m)
{
  return m.mRight * p.mX + m.mUp * p.mY + m.mForward * p.mZ + m.mPos;
}
} // namespace

Avatar::Avatar()
{
  // The pistol names no fire animation, so firing it adds no body layer and goes straight to the
  // fire effect.
  WeaponPose pistol;
  pistol.mKind = 1;
  pistol.mIdleAnimation = "pistol_idle";
  pistol.mWeaponType = "Pistol";
  pistol.mPose = Matrix(RotateX{-0.2f}) * Matrix(RotateY{0.3f});
  WeaponPose knife;
  knife.mKind = 0;
  knife.mFireAnimation = "Stab_First_Person";
  knife.mIdleAnimation = "Knife_Idle";
  knife.mWeaponType = "Knife";
  knife.mPose = Matrix(RotateY{0.5f});
  mPoses = {pistol, knife};
}

Avatar::~Avatar() = default;

// Replaces the body and everything derived from its model. With no avatar types the current body
// stays as it was; an index past the end falls back to type 0.
void Avatar::SetAvatarType(uint32_t index)
{
  if (gNPCs == nullptr || gNPCs->GetAvatarCount() == 0)
  {
    LOG_ERROR("No avatar types: the player's body is not shown");
    return;
  }
  if (index >= gNPCs->GetAvatarCount())
    index = 0;
  mAvatarType = index;
  const AvatarData* type = gNPCs->GetAvatar(index);
  mBodyModel = gModelManager != nullptr && !type->mFileName.empty() ? gModelManager->GetModel(type->mFileName) : nullptr;
  mBodyRender = mBodyModel != nullptr && gModelRenders != nullptr ? gModelRenders->GetRenderInstance(mBodyModel) : nullptr;
  mBody = Deformer();
  mBody.mModel = mBodyModel;
  mUpperBody = SkinnedMeshSubset();
  mLowerBody = SkinnedMeshSubset();
  // Set directly, with the Idle clip started below, because SetLocomotion returns early when the
  // state already matches and would start nothing.
  mLocomotion = eIdle;
  // Without a model each bone index becomes -1, which the users of these indices test for before
  // touching a bone.
  auto bone = [this](const char* name) { return mBodyModel != nullptr ? mBodyModel->FindBone(name) : -1; };
  mSpine2Bone = bone("Mixamorig:Spine2");
  mRightShoulderBone = bone("Mixamorig:RightShoulder");
  mLeftShoulderBone = bone("Mixamorig:LeftShoulder");
  mRightHandBone = bone("Mixamorig:RightHand");
  mHeadBone = bone("Mixamorig:Head");
  if (mBodyModel != nullptr)
  {
    mBody.PlayAnimation("Idle", true);
    // The inverse of the first part's scale turns world units into model units: at a scale of 0.01
    // it is 100, so the half unit GetEyeOffset adds becomes 50 model units.
    float scale = mBodyModel->mParts.empty() ? 1.0f : mBodyModel->mParts[0].mMatrix.mForward.Length();
    mInverseModelScale = scale > 0.0f ? 1.0f / scale : 1.0f;
    mLowerBody.AddBone(bone("Mixamorig:Hips"), false, *mBodyModel);
    mLowerBody.AddBone(bone("Mixamorig:RightUpLeg"), true, *mBodyModel);
    mLowerBody.AddBone(bone("Mixamorig:LeftUpLeg"), true, *mBodyModel);
    mUpperBody.AddBone(mLeftShoulderBone, true, *mBodyModel);
    mUpperBody.AddBone(mRightShoulderBone, true, *mBodyModel);
    mLowerBody.Build();
    mUpperBody.Build();
  }
  // Also overwrites a weapon still pending from a swap in progress, so the new body ends up
  // empty-handed until SetWeapon is called again.
  SetWeapon(nullptr);
}

void Avatar::SetWeapon(const WeaponData* weapon)
{
  // While the arm is already going down only the wish changes, so the last weapon asked for before
  // the swap point wins.
  mPendingWeapon = weapon;
  if (mSwapping)
    return;
  // Turns the time spent raising into the matching time for lowering, so the arm reverses without
  // a jump. Raised for a quarter of kSwapTime, it is still three quarters lowered, and lowering
  // resumes at 0.75 x kSwapTime.
  mSwapTime = std::max(kSwapTime - mSwapTime, 0.0f);
  mSwapping = true;
}

void Avatar::PutWeaponAway()
{
  SetWeapon(nullptr);
}

// Returns how far the arm is lowered, from 0 (up) to 1 (down), squared. mSwapTime counts up in
// both phases: while swapping it is the height itself, afterwards the height is what remains of
// kSwapTime. Attaching at the peak and restarting at 0 keeps the value near 1 across the change.
// Halfway through either phase gives 0.25.
float Avatar::StepSwap(float dt)
{
  mSwapTime += dt;
  if (mSwapping && mSwapTime > kSwapTime)
  {
    mSwapping = false;
    AttachWeapon(mPendingWeapon);
    mPendingWeapon = nullptr;
    mSwapTime = 0.0f;
  }
  float height = mSwapping ? mSwapTime : std::max(kSwapTime - mSwapTime, 0.0f);
  return (height / kSwapTime) * (height / kSwapTime);
}

// Clears the old weapon's state first, so each early return below leaves a consistent result. A
// weapon whose type matches no pose keeps mWeaponPose at -1, which stops it from being fired or
// drawn even if its model loads.
void Avatar::AttachWeapon(const WeaponData* weapon)
{
  mShownWeapon = weapon;
  mAttachment = Matrix();
  mArmOffset = Fpt3();
  mWeaponPose = -1;
  mBody.mLayers.clear();
  mBody.mOverrides.clear();
  mBody.mOverrideSet.clear();
  // The layers and overrides that shaped the current bones are gone, so the next reader must
  // recompute them.
  mBody.mBonesValid = false;
  mWeaponModel = nullptr;
  mWeaponRender = nullptr;
  // Puts the state time far along, so GetEyeOffset stops blending from mStoredEye once this
  // exceeds kEyeBlendTime.
  mStateTime = 1000.0f;
  if (weapon == nullptr || weapon->mWeaponAnimation.empty())
    return;
  const std::string type = ToLower(weapon->mWeaponAnimation);
  for (size_t i = 0; i < mPoses.size() && mWeaponPose < 0; ++i)
    if (ToLower(mPoses[i].mWeaponType) == type)
      mWeaponPose = int32_t(i);
  if (mWeaponPose >= 0 && mBodyModel != nullptr && !mPoses[size_t(mWeaponPose)].mIdleAnimation.empty())
  {
    AnimationLayer idle;
    idle.mAnimation = mBody.FindAnimation(mPoses[size_t(mWeaponPose)].mIdleAnimation);
    idle.SetBoneMask("Mixamorig:Spine", *mBodyModel);
    mBody.mLayers.push_back(idle);
  }
  if (gNPCs != nullptr && mAvatarType < gNPCs->GetAvatarCount())
    if (const WeaponAttachment* attachment = gNPCs->GetAvatar(mAvatarType)->FindWeaponAttachment(weapon->mWeaponAnimation))
    {
      mAttachment = attachment->mOffset;
      mArmOffset = attachment->mArmOffset;
    }
  if (weapon->mWeaponModel.empty() || gModelManager == nullptr)
    return;
  mWeaponModel = gModelManager->GetModel(weapon->mWeaponModel);
  mWeaponDeformer = Deformer();
  mWeaponDeformer.mModel = mWeaponModel;
  if (mWeaponModel == nullptr)
    return;
  mWeaponRender = gModelRenders != nullptr ? gModelRenders->GetRenderInstance(mWeaponModel) : nullptr;
  if (!mWeaponModel->mAnimations.empty())
    mWeaponDeformer.SetAnimationState(0, 0.0f, 1.0f, true);
}

// The order matters: StepSwap may attach a weapon and wipe the overrides, which Aim then sets
// again; ChooseClip reads the new mWorld; Aim must precede mBody.Calc for its overrides to shape
// this frame's pose; PlaceWeapon needs the finished hand bone.
void Avatar::Calc(float dt, Fpt3 velocity, const Matrix& world, bool onGround, float pitch)
{
  mStateTime += dt;
  float lowered = StepSwap(dt);
  DropFinishedLayers();
  mWorld = world;
  mHasWorld = true;
  ChooseClip(velocity, onGround);
  // Moves by 7 per second, so the arm takes about a seventh of a second to go down for a reload or
  // come back.
  mReloadBlend = std::clamp(mReloadBlend + (mReloading ? 7.0f : -7.0f) * dt, 0.0f, 1.0f);
  Aim(pitch, lowered);
  mBody.Calc(dt);
  if (mWeaponModel != nullptr)
    mWeaponDeformer.Calc(dt);
  PlaceWeapon();
}

void Avatar::DropFinishedLayers()
{
  if (mBodyModel == nullptr)
    return;
  // Removes one-shot layers, such as a fire animation, once their time reaches the last key.
  // Looping layers stay until AttachWeapon clears them.
  std::erase_if(mBody.mLayers, [this](const AnimationLayer& layer) {
    if (layer.mLoop || layer.mAnimation < 0 || size_t(layer.mAnimation) >= mBodyModel->mAnimations.size())
      return false;
    const std::vector<AnimationKey>& keys = mBodyModel->mAnimations[size_t(layer.mAnimation)].mKeys;
    return !keys.empty() && layer.mTime >= keys.back().mTime;
  });
}

void Avatar::ChooseClip(Fpt3 v, bool onGround)
{
  if (mBodyModel == nullptr)
    return;
  if (IsWater(MediumAt(mWorld.mPos)))
  {
    if (v.mY <= 1.0f)
      SetLocomotion(eTreading, "Treading_water", true);
    else
      SetLocomotion(eSwimming, "Swimming", true);
    return;
  }
  if (!onGround)
  {
    SetLocomotion(eJumping, "Jumping_Up", false);
    return;
  }
  float across = std::sqrt(v.mX * v.mX + v.mY * v.mY);
  // Compares squares, so a horizontal speed of up to 1 unit per second counts as standing.
  if (across * across <= 1.0f)
  {
    SetLocomotion(eIdle, "Idle", true);
    return;
  }
  float forward = v.Dot(mWorld.mUp);
  float side = v.Dot(mWorld.mRight);
  // The 1.2 favours the forward and backward clips on diagonals: with 5 along and 5.5 sideways, 6
  // beats 5.5 and no sidestep plays. Movement against the matrix's up axis is what plays the
  // forward run.
  if (std::fabs(1.2f * forward) > std::fabs(side))
  {
    if (forward >= 0.0f)
      SetLocomotion(eBackward, "Run_backward", true);
    else
      SetLocomotion(eForward, "Run_First_Person", true);
  }
  else if (side > 0.0f)
    SetLocomotion(eRight, "Run_right", true);
  else
    SetLocomotion(eLeft, "Run_left", true);
  // Set each frame, not just on a state change, so the stride follows the speed: 20 units per
  // second plays at 0.9, or 1.35 backwards.
  mBody.mCurrent.mSpeed = across * 0.045f * (mLocomotion == eBackward ? 1.5f : 1.0f);
}

void Avatar::SetLocomotion(int32_t state, const char* clip, bool loop)
{
  if (mLocomotion == state)
    return;
  // Must be read before the state time is reset. A change in the middle of a blend then starts
  // from the blended eye, and the view does not jump.
  mStoredEye = GetEyeOffset();
  mLocomotion = state;
  mStateTime = 0.0f;
  mBody.PlayAnimation(clip, loop);
}

void Avatar::Aim(float pitch, float lowered)
{
  float bend = pitch - (mFirstPerson ? 0.05f * mRecoilKick : 0.0f);
  mRecoilOffset = mFirstPerson ? Fpt3(0.0f, 0.0f, -0.3f * mRecoilKick) : Fpt3();
  if (mSpine2Bone >= 0)
    mBody.SetBoneOverride(mSpine2Bone, Matrix(RotateX{bend}));
  if (mRightShoulderBone >= 0)
  {
    Matrix arm = mWeaponPose >= 0 ? mPoses[size_t(mWeaponPose)].mPose : Matrix();
    arm.mPos += mRecoilOffset + (mFirstPerson ? mArmOffset : Fpt3());
    // Takes the larger of the two instead of their sum, so reloading during a swap cannot lower
    // the arm beyond 1.5 radians. A reload blend of 0.5 gives 0.25; with lowered at 0.64 the arm
    // turns by 0.96.
    float down = std::max(mReloadBlend * mReloadBlend, lowered);
    mBody.SetBoneOverride(mRightShoulderBone, arm * Matrix(RotateX{1.5f * down}));
  }
  // Undoes the spine's bend for the left arm, which would otherwise swing with the pitch.
  if (!mFirstPerson && mLeftShoulderBone >= 0)
    mBody.SetBoneOverride(mLeftShoulderBone, Matrix(RotateX{-bend}));
}

Matrix Avatar::FirstPartMatrix() const
{
  return mBodyModel != nullptr && !mBodyModel->mParts.empty() ? mBodyModel->mParts[0].mMatrix : Matrix();
}

// Gives a bone's current placement in model space: the inverted skin offset is its rest placement,
// and the skinning matrix carries that to the present pose. A bad index or missing model gives the
// identity.
Matrix Avatar::BoneTransform(int32_t bone)
{
  if (mBodyModel == nullptr || bone < 0 || size_t(bone) >= mBodyModel->mBones.size())
    return Matrix();
  if (!mBody.mBonesValid)
    mBody.CalculateBones();
  Matrix rest = mBodyModel->mBones[size_t(bone)].mMatrices[ModelBone::kSkinOffset];
  if (!rest.Invert())
    rest = Matrix();
  const Matrix skinning = size_t(bone) < mBody.mSkinningMatrices.size() ? mBody.mSkinningMatrices[size_t(bone)] : Matrix();
  return rest * skinning;
}

void Avatar::PlaceWeapon()
{
  Matrix attachment = mAttachment;
  attachment.mForward = -attachment.mForward;
  attachment.mForwardW = -attachment.mForwardW;
  // Reads right to left as part, hand, attachment. The result is relative to the avatar, so its
  // users multiply by mWorld themselves.
  mWeaponMatrix = attachment * BoneTransform(mRightHandBone) * FirstPartMatrix();
}

// The eye relative to the body, without mWorld. After a clip change it slides from mStoredEye to
// the new pose: a quarter into kEyeBlendTime it is 0.25 new and 0.75 stored.
Fpt3 Avatar::GetEyeOffset()
{
  if (mBodyModel == nullptr || mHeadBone < 0)
    return mStoredEye;
  if (!mBody.mBonesValid)
    mBody.CalculateBones();
  Matrix rest = mBodyModel->mBones[size_t(mHeadBone)].mMatrices[ModelBone::kSkinOffset];
  if (!rest.Invert())
    rest = Matrix();
  Fpt3 head = rest.mPos + Fpt3(0.0f, 0.5f * mInverseModelScale, 0.0f);
  const Matrix skinning =
    size_t(mHeadBone) < mBody.mSkinningMatrices.size() ? mBody.mSkinningMatrices[size_t(mHeadBone)] : Matrix();
  Fpt3 eye = TransformPoint(TransformPoint(head, skinning), FirstPartMatrix());
  if (mStateTime > kEyeBlendTime)
    return eye;
  float c = mStateTime / kEyeBlendTime;
  return eye * c + mStoredEye * (1.0f - c);
}

void Avatar::FireWeapon(Fpt3 shooterVelocity)
{
  if (mWeaponPose < 0)
    return;
  const WeaponPose& pose = mPoses[size_t(mWeaponPose)];
  if (!pose.mFireAnimation.empty() && mBodyModel != nullptr)
  {
    AnimationLayer fire;
    fire.mAnimation = mBody.FindAnimation(pose.mFireAnimation);
    // DropFinishedLayers removes only layers that do not loop.
    fire.mLoop = false;
    fire.SetBoneMask(mFirstPerson ? "Mixamorig:Spine" : "Mixamorig:Hips", *mBodyModel);
    mBody.mLayers.insert(mBody.mLayers.begin(), fire);
    mBody.mBonesValid = false;
  }
  if (!mHasWorld)
    return;
  Fpt3 muzzle;
  Fpt3 direction;
  // Uses the weapon placement of the last Calc; the layer just added does not move the muzzle
  // until the next one.
  Muzzle(muzzle, direction);
  RunFireEffect(muzzle, direction, shooterVelocity);
}

void Avatar::Muzzle(Fpt3& muzzle, Fpt3& direction) const
{
  Matrix placed = mWeaponMatrix * mWorld;
  muzzle = placed.mPos;
  if (mWeaponModel != nullptr)
  {
    Fpt3 tip = kDefaultBarrelTip;
    if (const GenericTypeEntry* entry = mWeaponModel->mExtraData.Find("Barrel Tip Offset"))
      if (entry->mType == eGenericFpt3)
        tip = entry->mFpt3Value;
    muzzle = TransformPoint(tip, placed);
  }
  direction = -placed.mRight;
  // The floor keeps the division finite if the placed axis has collapsed to zero length.
  float length = std::max(direction.Length(), 1e-8f);
  direction *= 1.0f / length;
}

void Avatar::RunFireEffect(Fpt3 muzzle, Fpt3 direction, Fpt3 shooterVelocity) const
{
  if (mShownWeapon == nullptr || mShownWeapon->mFireEffect.Get() == nullptr || gScript == nullptr)
    return;
  ScriptCall call(*gScript, mShownWeapon->mFireEffect.Get());
  if (!call.Ready())
    return;
  // These point at this call's own copies, so a script that writes to them leaves the caller's
  // vectors unchanged.
  call.Context()->SetArgObject(0, &muzzle);
  call.Context()->SetArgObject(1, &direction);
  call.Context()->SetArgObject(2, &shooterVelocity);
  call.Execute(kFireEffectSeconds);
}

// The subset limits the body alone; the weapon is drawn whole or, without drawWeapon, not at all.
void Avatar::Render(int pass, bool drawWeapon, const SkinnedMeshSubset* subset)
{
  if (!mHasWorld || !mAlive || gGraphics == nullptr)
    return;
  const Graphics& graphics = *gGraphics;
  if (mBodyRender != nullptr)
    DeformedModel::Render(*mBodyRender, mBody, graphics.mProjection, graphics.mView, mWorld, pass, subset, nullptr);
  if (mWeaponPose >= 0 && drawWeapon && mWeaponRender != nullptr)
    DeformedModel::Render(*mWeaponRender, mWeaponDeformer, graphics.mProjection, graphics.mView, mWeaponMatrix * mWorld,
                          pass, nullptr, nullptr);
}

// Draws the full body and the held weapon from the light's view, whatever subset or drawWeapon
// choice Render was given.
void Avatar::RenderShadow()
{
  if (!mHasWorld || !mAlive || gLightManager == nullptr)
    return;
  const LightManager& lights = *gLightManager;
  if (mBodyRender != nullptr)
    DeformedModel::RenderShadow(*mBodyRender, mBody, lights.mLightProjection, lights.mLightView, mWorld);
  if (mWeaponPose >= 0 && mWeaponRender != nullptr)
    DeformedModel::RenderShadow(*mWeaponRender, mWeaponDeformer, lights.mLightProjection, lights.mLightView,
                                mWeaponMatrix * mWorld);
}
