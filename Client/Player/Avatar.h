#pragma once
// The animated body of a player: the local player's own (first person) and every other player's.
// Loads the model of the player's avatar type, picks a locomotion clip from the velocity and the
// medium, bends the spine and arms with the view pitch and the recoil, carries the weapon in the
// right hand with the pose of its type (lowering and raising it over kSwapTime on a change),
// plays the fire pose and runs the weapon's fire effect at the muzzle, and gives the eye point
// the camera looks from. A model without the humanoid bones gets no aiming, no subsets and the
// eye stays at kStartEye. Main thread only.

#include "Client/Models/SkinnedMeshSubset.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Model/Deformer.h"

#include <cstdint>
#include <string>
#include <vector>

class Model;
class RenderModel;
class WeaponData;

class Avatar
{
public:
  enum Locomotion : int32_t
  {
    eIdle = 0,
    eForward = 1,
    eBackward = 2,
    eLeft = 3,
    eRight = 4,
    eJumping = 5,
    eSwimming = 6,
    eTreading = 7,
  };

  // How a weapon type is held: the arm's pose matrix, the idle clip of the spine and the fire clip.
  struct WeaponPose
  {
    int32_t mKind = 0;
    std::string mFireAnimation;
    std::string mIdleAnimation;
    std::string mWeaponType;
    Matrix mPose;
  };

  // Seconds to lower a weapon, and again to raise the next.
  static constexpr float kSwapTime = 0.3f;
  // Seconds over which the eye glides to the new clip's head after a change of clip.
  static constexpr float kEyeBlendTime = 0.1f;
  static constexpr Fpt3 kStartEye{0.0f, 0.0f, 5.5f};
  // Seconds in the air that still count as standing, for the owner's on-ground flag.
  static constexpr float kGroundedAirTime = 0.2f;
  // Where the fire effect leaves a weapon model without a "Barrel Tip Offset".
  static constexpr Fpt3 kDefaultBarrelTip{-13.0f, 19.0f, 0.0f};

  Avatar();
  ~Avatar();
  Avatar(const Avatar&) = delete;
  Avatar& operator=(const Avatar&) = delete;

  // Loads the model of that avatar type (an index beyond the list becomes 0), plays "Idle",
  // builds the body subsets and starts putting any weapon away. Without avatar types nothing is
  // loaded, with a log line.
  void SetAvatarType(uint32_t index);
  // The frame's update: swap, finished fire poses, clip choice, aiming, reload lowering, bones and
  // the weapon's placement under the owner's world matrix.
  void Calc(float dt, Fpt3 velocity, const Matrix& world, bool onGround, float pitch);
  // Shows that weapon (or none) after lowering the one held; during a lowering only the weapon to
  // come changes.
  void SetWeapon(const WeaponData* weapon);
  // The weapon control's reload, which lowers the arm while it runs.
  void SetReloading(bool reloading) { mReloading = reloading; }
  // The local player holds no weapon any more: the shown one is lowered and nothing follows.
  void PutWeaponAway();
  // The weapon's fire pose and fire effect; the shooter's velocity goes to the effect.
  void FireWeapon(Fpt3 shooterVelocity);
  // The eye point in the model frame.
  Fpt3 GetEyeOffset();
  // The body (whole, or the subset's triangles) and, when asked and a weapon pose is set, the
  // weapon, with the renderer's camera.
  void Render(int pass, bool drawWeapon, const SkinnedMeshSubset* subset);
  void RenderShadow();

  bool HasModel() const { return mBodyModel != nullptr; }
  const Matrix& WeaponMatrix() const { return mWeaponMatrix; }
  // The muzzle and the direction the fire effect gets, from the weapon's placement in the world.
  void Muzzle(Fpt3& muzzle, Fpt3& direction) const;

  int32_t mLocomotion = eIdle;
  std::vector<WeaponPose> mPoses;
  uint32_t mAvatarType = 0;
  const Model* mWeaponModel = nullptr;
  const WeaponData* mShownWeapon = nullptr;
  const WeaponData* mPendingWeapon = nullptr;
  bool mSwapping = false;
  float mReloadBlend = 0.0f;
  float mSwapTime = 0.0f;
  RenderModel* mWeaponRender = nullptr; // the model render manager's instance
  Deformer mWeaponDeformer;
  Matrix mAttachment;
  Fpt3 mArmOffset;
  Fpt3 mRecoilOffset;
  float mInverseModelScale = 1.0f;
  const Model* mBodyModel = nullptr;
  RenderModel* mBodyRender = nullptr; // the model render manager's instance
  Fpt3 mStoredEye = kStartEye;
  float mStateTime = 0.0f;
  Matrix mWorld;
  bool mHasWorld = false;
  Matrix mWeaponMatrix;
  bool mAlive = true;
  Deformer mBody;
  SkinnedMeshSubset mUpperBody;
  SkinnedMeshSubset mLowerBody;
  bool mReloading = false; // set each frame by the weapon control
  bool mFirstPerson = false;
  int32_t mWeaponPose = -1;
  float mRecoilKick = 0.0f; // the local player's recoil, set each frame by the weapon control

private:
  // Advances the swap; the weight by which the weapon is lowered.
  float StepSwap(float dt);
  void AttachWeapon(const WeaponData* weapon);
  void DropFinishedLayers();
  void ChooseClip(Fpt3 velocity, bool onGround);
  void SetLocomotion(int32_t state, const char* clip, bool loop);
  void Aim(float pitch, float lowered);
  void PlaceWeapon();
  // The bone's transform in the model's mesh space as posed now; identity without the bone.
  Matrix BoneTransform(int32_t bone);
  Matrix FirstPartMatrix() const;
  void RunFireEffect(Fpt3 muzzle, Fpt3 direction, Fpt3 shooterVelocity) const;

  // The humanoid bones, -1 where the model lacks one.
  int32_t mSpine2Bone = -1;
  int32_t mRightShoulderBone = -1;
  int32_t mLeftShoulderBone = -1;
  int32_t mRightHandBone = -1;
  int32_t mHeadBone = -1;
};
