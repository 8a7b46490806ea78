#include "Client/Player/Avatar.h"

#include "Shared/Content/AvatarData.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Model/Model.h"
#include "Shared/Model/ModelManager.h"
#include "Support/LogCapture.h"
#include "Support/StagedHome.h"
#include "Support/TempFolder.h"

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace
{
constexpr float kFrame = 1.0f / 60.0f;

// The default avatar as the programs load it: the staged content's settler model through the
// model manager, one avatar type naming it (and a second naming a model without the humanoid
// bones), and the shipped pistol, knife and a weapon no pose fits.
class AvatarTest : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    sHome = new TempFolder;
    StageContent(*sHome);
  }
  static void TearDownTestSuite()
  {
    delete sHome;
    sHome = nullptr;
  }

  void SetUp() override
  {
    FileSystem::Initialize(FileSystem::eServer, sHome->Path().string() + "/");
    mModels = std::make_unique<ModelManager>(false);
    gModelManager = mModels.get();
    gNPCs = &mNPCs;
    AddAvatar("Models\\Settler.tkel");
    AddAvatar("Models\\Crate.tkel");
    mPistol.mWeaponModel = "Models\\Pistol.tkel";
    mPistol.mWeaponAnimation = "pistol"; // the pose table ignores case
    mKnife.mWeaponModel = "Models\\Knife.tkel";
    mKnife.mWeaponAnimation = "Knife";
    mRifle.mWeaponModel = "Models\\Pistol.tkel";
    mRifle.mWeaponAnimation = "Rifle";
  }

  void TearDown() override
  {
    gNPCs = nullptr;
    gModelManager = nullptr;
    mModels.reset();
    FileSystem::Shutdown();
  }

  void AddAvatar(const char* file)
  {
    AvatarData* avatar = new AvatarData();
    avatar->mFileName = file;
    mNPCs.AddAvatar(avatar);
  }

  // Frames of the avatar standing at the origin (identity world) for that long.
  static void Run(Avatar& avatar, float seconds, Fpt3 velocity = Fpt3(), bool onGround = true, float pitch = 0.0f)
  {
    for (float t = 0.0f; t < seconds; t += kFrame)
      avatar.Calc(kFrame, velocity, Matrix(), onGround, pitch);
  }

  static std::string Clip(const Avatar& avatar)
  {
    int32_t index = avatar.mBody.mCurrent.mAnimation;
    return index < 0 ? "" : avatar.mBody.mModel->mAnimations[size_t(index)].mName;
  }

  static bool Overridden(const Avatar& avatar, const char* bone)
  {
    int32_t index = avatar.mBody.mModel->FindBone(bone);
    return index >= 0 && size_t(index) < avatar.mBody.mOverrideSet.size() && avatar.mBody.mOverrideSet[size_t(index)];
  }

  static TempFolder* sHome;
  std::unique_ptr<ModelManager> mModels;
  NPCManager mNPCs;
  WeaponData mPistol;
  WeaponData mKnife;
  WeaponData mRifle;
};
TempFolder* AvatarTest::sHome = nullptr;
} // namespace

// The locomotion clip follows the velocity against the body's facing (it faces -y), the ground
// and the jump; running plays faster the faster the body goes.
TEST_F(AvatarTest, TheLocomotionClipFollowsTheVelocityAndTheGround)
{
  struct Case
  {
    Fpt3 mVelocity;
    bool mOnGround;
    int32_t mState;
    const char* mClip;
  };
  const Case cases[] = {
    {{0.0f, 0.0f, 0.0f}, true, Avatar::eIdle, "Idle"},
    {{0.5f, 0.5f, 0.0f}, true, Avatar::eIdle, "Idle"}, // a drift below 1 unit a second
    {{0.0f, -10.0f, 0.0f}, true, Avatar::eForward, "Run_First_Person"},
    {{0.0f, 10.0f, 0.0f}, true, Avatar::eBackward, "Run_backward"},
    {{10.0f, 0.0f, 0.0f}, true, Avatar::eRight, "Run_right"},
    {{-10.0f, 0.0f, 0.0f}, true, Avatar::eLeft, "Run_left"},
    {{7.0f, -7.0f, 0.0f}, true, Avatar::eForward, "Run_First_Person"}, // diagonal: forward wins
    {{0.0f, -10.0f, 5.0f}, false, Avatar::eJumping, "Jumping_Up"},
  };
  for (const Case& c : cases)
  {
    Avatar avatar;
    avatar.SetAvatarType(0);
    ASSERT_TRUE(avatar.HasModel());
    Run(avatar, 0.1f, c.mVelocity, c.mOnGround);
    EXPECT_EQ(avatar.mLocomotion, c.mState) << c.mClip;
    EXPECT_EQ(Clip(avatar), c.mClip);
    EXPECT_EQ(avatar.mBody.mCurrent.mLoop, c.mState != Avatar::eJumping) << c.mClip;
  }
  Avatar runner;
  runner.SetAvatarType(0);
  Run(runner, 0.1f, {0.0f, 20.0f, 0.0f});
  EXPECT_NEAR(runner.mBody.mCurrent.mSpeed, 20.0f * 0.045f * 1.5f, 1e-4f) << "backwards runs 1.5 times faster";
  Run(runner, 0.1f, {0.0f, -20.0f, 0.0f});
  EXPECT_NEAR(runner.mBody.mCurrent.mSpeed, 20.0f * 0.045f, 1e-4f);
}

// A jump plays once; landing while moving switches straight to a run clip.
TEST_F(AvatarTest, AJumpPlaysOnceAndLandingRuns)
{
  Avatar avatar;
  avatar.SetAvatarType(0);
  Run(avatar, 0.5f, {0.0f, -10.0f, 4.0f}, false);
  EXPECT_EQ(Clip(avatar), "Jumping_Up");
  Run(avatar, 0.1f, {0.0f, -10.0f, 0.0f}, true);
  EXPECT_EQ(Clip(avatar), "Run_First_Person");
}

// The spine bends with the pitch, the weapon arm takes its pose, and only another player's body
// turns its left arm too.
TEST_F(AvatarTest, TheSpineAndArmsAimWithThePitch)
{
  for (bool firstPerson : {false, true})
  {
    Avatar avatar;
    avatar.mFirstPerson = firstPerson;
    avatar.SetAvatarType(0);
    Run(avatar, 0.1f, Fpt3(), true, 0.4f);
    int32_t spine = avatar.mBody.mModel->FindBone("Mixamorig:Spine2");
    ASSERT_TRUE(Overridden(avatar, "Mixamorig:Spine2"));
    EXPECT_EQ(avatar.mBody.mOverrides[size_t(spine)], Matrix(RotateX{0.4f}));
    EXPECT_TRUE(Overridden(avatar, "Mixamorig:RightShoulder"));
    EXPECT_EQ(Overridden(avatar, "Mixamorig:LeftShoulder"), !firstPerson);
  }
}

// The recoil kick bends the first-person spine back and pulls the arm in.
TEST_F(AvatarTest, TheRecoilKicksTheFirstPersonAim)
{
  Avatar avatar;
  avatar.mFirstPerson = true;
  avatar.SetAvatarType(0);
  avatar.mRecoilKick = 2.0f;
  Run(avatar, 0.1f, Fpt3(), true, 0.4f);
  int32_t spine = avatar.mBody.mModel->FindBone("Mixamorig:Spine2");
  EXPECT_EQ(avatar.mBody.mOverrides[size_t(spine)], Matrix(RotateX{0.4f - 0.05f * 2.0f}));
  EXPECT_EQ(avatar.mRecoilOffset, Fpt3(0.0f, 0.0f, -0.6f));
}

// A weapon shows after the old one went down; the pose table ignores case, and a weapon whose
// type no row names shows nothing and adds no layer.
TEST_F(AvatarTest, AWeaponSwapLowersThenShowsThePoseOfItsType)
{
  Avatar avatar;
  avatar.SetAvatarType(0);
  Run(avatar, 0.7f);
  avatar.SetWeapon(&mPistol);
  Run(avatar, 0.2f);
  EXPECT_EQ(avatar.mWeaponPose, -1) << "still lowering";
  Run(avatar, 0.2f);
  EXPECT_EQ(avatar.mShownWeapon, &mPistol);
  EXPECT_EQ(avatar.mWeaponPose, 0);
  ASSERT_EQ(avatar.mBody.mLayers.size(), 1u);
  EXPECT_EQ(avatar.mBody.mLayers[0].mAnimation, avatar.mBody.FindAnimation("pistol_idle"));
  EXPECT_NE(avatar.mWeaponModel, nullptr);

  avatar.SetWeapon(&mRifle);
  Run(avatar, 0.4f);
  EXPECT_EQ(avatar.mShownWeapon, &mRifle);
  EXPECT_EQ(avatar.mWeaponPose, -1);
  EXPECT_TRUE(avatar.mBody.mLayers.empty());
}

// Changing weapons twice within the lowering lowers once and raises the last choice.
TEST_F(AvatarTest, TwoChangesWithinTheLoweringRaiseTheLast)
{
  Avatar avatar;
  avatar.SetAvatarType(0);
  Run(avatar, 0.7f);
  avatar.SetWeapon(&mPistol);
  Run(avatar, 0.1f);
  avatar.SetWeapon(&mKnife);
  Run(avatar, 0.25f);
  EXPECT_EQ(avatar.mShownWeapon, &mKnife);
  EXPECT_EQ(avatar.mWeaponPose, 1);
  EXPECT_FALSE(avatar.mSwapping);
}

// The knife's fire pose plays once as a layer over the idle pose and leaves when it has played;
// the pistol has none.
TEST_F(AvatarTest, TheFirePosePlaysOnceAndLeaves)
{
  Avatar avatar;
  avatar.SetAvatarType(0);
  avatar.SetWeapon(&mKnife);
  Run(avatar, 1.0f);
  ASSERT_EQ(avatar.mWeaponPose, 1);
  ASSERT_EQ(avatar.mBody.mLayers.size(), 1u);
  avatar.FireWeapon(Fpt3());
  ASSERT_EQ(avatar.mBody.mLayers.size(), 2u);
  EXPECT_EQ(avatar.mBody.mLayers[0].mAnimation, avatar.mBody.FindAnimation("Stab_First_Person"));
  EXPECT_FALSE(avatar.mBody.mLayers[0].mLoop);
  Run(avatar, 3.0f);
  ASSERT_EQ(avatar.mBody.mLayers.size(), 1u) << "the stab played and left";
  EXPECT_EQ(avatar.mBody.mLayers[0].mAnimation, avatar.mBody.FindAnimation("Knife_Idle"));

  Avatar gunner;
  gunner.SetAvatarType(0);
  gunner.SetWeapon(&mPistol);
  Run(gunner, 1.0f);
  gunner.FireWeapon(Fpt3());
  EXPECT_EQ(gunner.mBody.mLayers.size(), 1u);
}

// The weapon sits at the right hand, and the eye at the head, about 5.5 units up; after a clip
// change the eye glides there from where it was.
TEST_F(AvatarTest, TheWeaponSitsInTheRightHandAndTheEyeAtTheHead)
{
  Avatar avatar;
  avatar.SetAvatarType(0);
  avatar.SetWeapon(&mPistol);
  Run(avatar, 1.0f);
  const Model& model = *avatar.mBody.mModel;
  Fpt3 eye = avatar.GetEyeOffset();
  EXPECT_NEAR(eye.mZ, 5.5f, 0.5f);
  EXPECT_LT(std::fabs(eye.mX), 0.5f);
  Fpt3 hand = avatar.WeaponMatrix().mPos;
  EXPECT_GT(hand.mZ, 1.5f);
  EXPECT_LT(hand.mZ, 5.5f);
  EXPECT_GT(std::fabs(hand.mX), 0.2f) << "beside the body";
  EXPECT_GE(model.FindBone("Mixamorig:RightHand"), 0);

  Avatar jumper;
  jumper.SetAvatarType(0);
  Run(jumper, 0.5f);
  Fpt3 standing = jumper.GetEyeOffset();
  jumper.Calc(kFrame, {0.0f, 0.0f, 5.0f}, Matrix(), false, 0.0f);
  Fpt3 blended = jumper.GetEyeOffset();
  EXPECT_NEAR((blended - standing).Length(), 0.0f, 0.2f) << "the eye does not jump with the clip";
}

// A model without the humanoid bones gets no aiming and no body halves, and the eye stays where
// it starts; an avatar type beyond the list is the first one.
TEST_F(AvatarTest, AModelWithoutTheBonesKeepsTheStartingEye)
{
  Avatar crate;
  crate.SetAvatarType(1);
  ASSERT_TRUE(crate.HasModel());
  crate.SetWeapon(&mPistol);
  Run(crate, 1.0f, {0.0f, -10.0f, 0.0f}, true, 0.5f);
  EXPECT_EQ(crate.GetEyeOffset(), Avatar::kStartEye);
  EXPECT_TRUE(crate.mBody.mOverrideSet.empty());
  for (const std::vector<uint32_t>& triangles : crate.mUpperBody.mTriangles)
    EXPECT_TRUE(triangles.empty());
  for (const std::vector<uint32_t>& triangles : crate.mLowerBody.mTriangles)
    EXPECT_TRUE(triangles.empty());

  Avatar beyond;
  beyond.SetAvatarType(7);
  EXPECT_EQ(beyond.mAvatarType, 0u);
  EXPECT_EQ(beyond.mBody.mModel, mModels->GetModel("Models\\Settler.tkel"));

  Avatar settler;
  settler.SetAvatarType(0);
  size_t lower = 0;
  size_t upper = 0;
  for (const std::vector<uint32_t>& triangles : settler.mLowerBody.mTriangles)
    lower += triangles.size();
  for (const std::vector<uint32_t>& triangles : settler.mUpperBody.mTriangles)
    upper += triangles.size();
  EXPECT_GT(lower, 0u);
  EXPECT_GT(upper, 0u);
}

// Without avatar types nothing is loaded or drawn, with a log line; the avatar still runs.
TEST_F(AvatarTest, NoAvatarTypesLoadNothing)
{
  NPCManager empty;
  gNPCs = &empty;
  LogCapture log;
  Avatar avatar;
  avatar.SetAvatarType(0);
  EXPECT_FALSE(avatar.HasModel());
  EXPECT_TRUE(log.Contains("No avatar types"));
  avatar.SetWeapon(&mPistol);
  Run(avatar, 1.0f, {0.0f, -10.0f, 0.0f});
  avatar.FireWeapon(Fpt3());
  EXPECT_EQ(avatar.GetEyeOffset(), Avatar::kStartEye);
  avatar.Render(0, true, nullptr);
  gNPCs = &mNPCs;
}

