#include "Shared/Model/Deformer.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Shared/Foundation/Quaternion.h"
#include "Shared/Model/Model.h"
#include "Support/LogCapture.h"

namespace
{
const float kHalfSqrt2 = std::sqrt(0.5f);
const Quaternion kQuarterTurnZ(kHalfSqrt2, 0.0f, 0.0f, kHalfSqrt2);
const Quaternion kHalfTurnZ(0.0f, 0.0f, 0.0f, 1.0f);

BoneKey Key(Quaternion rotation, Fpt3 translation = Fpt3(), float scale = 1.0f)
{
  BoneKey key;
  key.mRotation = rotation;
  key.mTranslation = translation;
  key.mScale = scale;
  key.mTransform = Matrix::FromQuaternion(rotation);
  key.mTransform.ScaleBasis(scale);
  key.mTransform.mPos = translation;
  return key;
}

// Appends an animation whose keys give every bone the same key.
void AddAnimation(Model& model, const std::string& name, std::vector<std::pair<float, BoneKey>> keys)
{
  ModelAnimation& animation = model.mAnimations.emplace_back();
  animation.mName = name;
  animation.mBoneMatrices.resize(model.mBones.size());
  for (const auto& [time, boneKey] : keys)
  {
    AnimationKey& key = animation.mKeys.emplace_back();
    key.mTime = time;
    key.mBoneKeys.assign(model.mBones.size(), boneKey);
  }
}

// Bones: 0 root, 1 spine (child of 0), 2 arm (child of 1).
void AddChain(Model& model)
{
  for (int i = 0; i < 3; ++i)
  {
    ModelBone& bone = model.mBones.emplace_back();
    bone.mName = i == 0 ? "Root" : i == 1 ? "Spine" : "Arm";
    bone.mParent = i - 1;
  }
}

bool Near(const Matrix& a, const Matrix& b, float tolerance = 1e-5f)
{
  float x[16];
  float y[16];
  a.ToFloats(x);
  b.ToFloats(y);
  for (int i = 0; i < 16; ++i)
    if (std::fabs(x[i] - y[i]) > tolerance)
      return false;
  return true;
}

class DeformerTest : public testing::Test
{
protected:
  DeformerTest()
  {
    AddChain(mModel);
    AddAnimation(mModel, "Idle", {{0.0f, Key(Quaternion())}, {1.0f, Key(Quaternion())}});
    AddAnimation(mModel, "Turn", {{1.0f, Key(Quaternion())}, {2.0f, Key(kHalfTurnZ)}, {3.0f, Key(Quaternion())}});
    mDeformer.mModel = &mModel;
  }

  // The rotation angle about z of bone 0's pose.
  float RootAngle()
  {
    mDeformer.CalculateBones();
    const Matrix& pose = mDeformer.mPoseMatrices[0];
    return std::atan2(pose.mRight.mY, pose.mRight.mX);
  }

  LogCapture mLog;
  Model mModel;
  Deformer mDeformer;
};
} // namespace

TEST_F(DeformerTest, NonLoopingAnimationHoldsItsLastKey)
{
  mDeformer.PlayAnimation("turn", false);
  mDeformer.Calc(10.0f);
  EXPECT_EQ(mDeformer.GetKeyFrame(mDeformer.mCurrent), 2);
  EXPECT_FLOAT_EQ(mDeformer.mCurrent.mTime, 3.0f);
  EXPECT_EQ(mDeformer.GetNextKeyFrame(mDeformer.mCurrent, 2), 2);
}

TEST_F(DeformerTest, LoopingTimeWrapsByWholeCycles)
{
  mDeformer.SetAnimationState(1, 7.5f, 1.0f, true);
  // Keys at 1, 2 and 3: a cycle of 2 taken off until the time is at most 3.
  EXPECT_EQ(mDeformer.GetKeyFrame(mDeformer.mCurrent), 0);
  EXPECT_FLOAT_EQ(mDeformer.mCurrent.mTime, 1.5f);
  EXPECT_EQ(mDeformer.GetNextKeyFrame(mDeformer.mCurrent, 2), 0);
  // Before the first key the first key is taken.
  mDeformer.mCurrent.mTime = 0.25f;
  EXPECT_EQ(mDeformer.GetKeyFrame(mDeformer.mCurrent), 0);
}

TEST_F(DeformerTest, HugeAndSingleKeyTimesNeverSpin)
{
  AddAnimation(mModel, "Pose", {{0.5f, Key(kQuarterTurnZ)}});
  AddAnimation(mModel, "Same", {{0.5f, Key(Quaternion())}, {0.5f, Key(kHalfTurnZ)}});
  struct Case
  {
    int32_t animation;
    float time;
    float expected;
  };
  for (Case c : {Case{2, 100.0f, 0.5f}, Case{3, 100.0f, 0.5f}, Case{1, 1e30f, -1.0f}})
  {
    mDeformer.SetAnimationState(c.animation, c.time, 1.0f, true);
    EXPECT_GE(mDeformer.GetKeyFrame(mDeformer.mCurrent), 0);
    if (c.expected >= 0.0f)
    {
      EXPECT_FLOAT_EQ(mDeformer.mCurrent.mTime, c.expected);
    }
    EXPECT_LE(mDeformer.mCurrent.mTime, 3.0f);
    mDeformer.CalculateBones();
  }
  // Two keys of one time: the factor is 0, so the first key's rotation shows.
  mDeformer.SetAnimationState(3, 0.5f, 1.0f, false);
  EXPECT_NEAR(RootAngle(), 0.0f, 1e-5f);
}

TEST_F(DeformerTest, CalcScalesTimeBySpeedAndAgesFades)
{
  mDeformer.PlayAnimation("Idle", true);
  mDeformer.SetAnimationState(1, 1.0f, 0.5f, true);
  mDeformer.CalculateBones();
  mDeformer.Calc(0.1f);
  EXPECT_FLOAT_EQ(mDeformer.mCurrent.mTime, 1.05f);
  ASSERT_EQ(mDeformer.mFades.size(), 1u);
  EXPECT_FLOAT_EQ(mDeformer.mFades[0].mAge, 0.1f);
  EXPECT_FALSE(mDeformer.mBonesValid);
  mDeformer.Calc(0.11f);
  EXPECT_TRUE(mDeformer.mFades.empty());
}

TEST_F(DeformerTest, FadesBlendTheOldAnimationOutOverAFifthOfASecond)
{
  mDeformer.SetAnimationState(1, 2.0f, 0.0f, false); // holds the half turn
  mDeformer.PlayAnimation("Idle", true);
  EXPECT_NEAR(std::fabs(RootAngle()), 3.14159265f, 1e-4f); // age 0: all old animation
  mDeformer.Calc(0.1f);
  EXPECT_NEAR(std::fabs(RootAngle()), 3.14159265f / 2, 1e-4f); // age 0.1: half way
  mDeformer.PlayAnimation("Idle", true);
  ASSERT_EQ(mDeformer.mFades.size(), 2u);
  EXPECT_EQ(mDeformer.mFades[0].mAnimation, 1);
  EXPECT_EQ(mDeformer.mFades[1].mAnimation, 0); // the newer entry, blended last
  mDeformer.Calc(0.1f);
  EXPECT_EQ(mDeformer.mFades.size(), 2u); // age 0.2 is not yet past
  EXPECT_NEAR(RootAngle(), 0.0f, 1e-4f);  // weight 0 at 0.2
  mDeformer.Calc(0.01f);
  EXPECT_EQ(mDeformer.mFades.size(), 1u);
}

TEST_F(DeformerTest, LayersTakeTheirSubtree)
{
  // Main animation: root at (0,0,1), spine one up, arm one to the side, no rotation.
  Model& model = mModel;
  model.mAnimations.clear();
  AddAnimation(model, "Walk", {{0.0f, Key(Quaternion())}});
  model.mAnimations[0].mKeys[0].mBoneKeys = {Key(Quaternion(), Fpt3(0, 0, 1)), Key(Quaternion(), Fpt3(0, 0, 2)),
                                             Key(Quaternion(), Fpt3(1, 0, 2))};
  AddAnimation(model, "Wave", {{0.0f, Key(kQuarterTurnZ, Fpt3(5, 5, 5), 2.0f)}});
  mDeformer.PlayAnimation("Walk", true);
  AnimationLayer layer;
  layer.mAnimation = 1;
  layer.mLoop = false;
  layer.SetBoneMask("SPINE", model);
  EXPECT_EQ(layer.mBoneMask, (std::vector<int32_t>{0, 2, 1}));
  mDeformer.mLayers.push_back(layer);
  mDeformer.CalculateBones();
  // The spine takes the layer's whole transform; the arm its rotation and scale, with the
  // position chained through the spine's pose from the main animation's offset.
  EXPECT_TRUE(Near(mDeformer.mPoseMatrices[1], model.mAnimations[1].mKeys[0].mBoneKeys[1].mTransform));
  const Matrix& arm = mDeformer.mPoseMatrices[2];
  EXPECT_NEAR(arm.mRight.mY, 2.0f, 1e-5f);
  // Offset (1, 0, 0) through the spine's scaled quarter turn: (0, 2, 0) from (5, 5, 5).
  EXPECT_NEAR(arm.mPos.mX, 5.0f, 1e-5f);
  EXPECT_NEAR(arm.mPos.mY, 7.0f, 1e-5f);
  EXPECT_NEAR(arm.mPos.mZ, 5.0f, 1e-5f);
  EXPECT_TRUE(Near(mDeformer.mPoseMatrices[0], Key(Quaternion(), Fpt3(0, 0, 1)).mTransform));
}

TEST_F(DeformerTest, SkinningMatrixIsOffsetTimesPoseTimesBoneMatrix)
{
  mModel.mBones[0].mMatrices[ModelBone::kSkinOffset].mPos = Fpt3(1, 0, 0);
  mModel.mAnimations[1].mBoneMatrices[0].mPos = Fpt3(0, 0, 3);
  mDeformer.SetAnimationState(1, 2.0f, 1.0f, false);
  mDeformer.CalculateBones();
  const Matrix expected = mModel.mBones[0].mMatrices[6] * (mDeformer.mPoseMatrices[0] * mModel.mAnimations[1].mBoneMatrices[0]);
  EXPECT_TRUE(Near(mDeformer.mSkinningMatrices[0], expected));
  // The offset (1, 0, 0) turned half round, then lifted by 3.
  EXPECT_NEAR(mDeformer.mSkinningMatrices[0].mPos.mX, -1.0f, 1e-5f);
  EXPECT_NEAR(mDeformer.mSkinningMatrices[0].mPos.mZ, 3.0f, 1e-5f);
}

TEST_F(DeformerTest, OverridesRotateTheSubtree)
{
  mDeformer.PlayAnimation("Idle", true);
  Matrix turn = Matrix::FromQuaternion(kQuarterTurnZ);
  mDeformer.SetBoneOverride(1, turn);
  mDeformer.SetBoneOverride(7, turn); // beyond the skeleton: ignored
  mDeformer.CalculateBones();
  EXPECT_TRUE(Near(mDeformer.mPoseMatrices[0], Matrix()));
  EXPECT_NEAR(mDeformer.mPoseMatrices[1].mRight.mY, 1.0f, 1e-5f);
  EXPECT_NEAR(mDeformer.mPoseMatrices[2].mRight.mY, 1.0f, 1e-5f); // inherited by the arm
  EXPECT_EQ(mDeformer.mOverrides.size(), 3u);
}

TEST_F(DeformerTest, UnknownAnimationLogsAndStops)
{
  mDeformer.PlayAnimation("Dance", true);
  EXPECT_TRUE(mLog.Contains("Could not find animation: Dance in model: "));
  mDeformer.CalculateBones();
  for (const Matrix& skin : mDeformer.mSkinningMatrices)
    EXPECT_EQ(skin, Matrix());

  // An animating deformer keeps its last computed pose.
  mDeformer.SetAnimationState(1, 2.0f, 1.0f, false);
  mDeformer.CalculateBones();
  std::vector<Matrix> before = mDeformer.mSkinningMatrices;
  mDeformer.PlayAnimation("Dance", true);
  EXPECT_EQ(mDeformer.mCurrent.mAnimation, -1);
  EXPECT_TRUE(mDeformer.mBonesValid);
  mDeformer.Calc(1.0f);
  EXPECT_EQ(mDeformer.mSkinningMatrices, before);
}

TEST_F(DeformerTest, IndicesOutsideTheModelComputeNothing)
{
  for (int32_t index : {5, -7})
  {
    mDeformer.SetAnimationState(index, 0.0f, 1.0f, true);
    EXPECT_EQ(mDeformer.GetKeyFrame(mDeformer.mCurrent), -1);
    mDeformer.CalculateBones();
    EXPECT_EQ(mDeformer.mSkinningMatrices[0], Matrix());
    float distance = 0.0f;
    EXPECT_FALSE(mDeformer.RayIntersect(Fpt3(), Fpt3(0, 0, 1), Matrix(), distance, 1.0f));
  }
  AnimationLayer layer; // its user found no animation
  layer.SetBoneMask("Root", mModel);
  mDeformer.mLayers.push_back(layer);
  mDeformer.PlayAnimation("Turn", true);
  mDeformer.CalculateBones();
  EXPECT_TRUE(mDeformer.mBonesValid);
}

TEST_F(DeformerTest, ParentAfterChildLogsAndKeepsTheRest)
{
  mDeformer.PlayAnimation("Turn", true);
  mDeformer.CalculateBones();
  mModel.mBones[1].mParent = 2;
  mDeformer.mSkinningMatrices[2].mPos = Fpt3(9, 9, 9);
  mDeformer.mCurrent.mTime = 2.0f;
  mDeformer.CalculateBones();
  EXPECT_TRUE(mLog.Contains("Model has parent with a higher index then bone"));
  EXPECT_EQ(mDeformer.mSkinningMatrices[2].mPos, Fpt3(9, 9, 9));
}

TEST_F(DeformerTest, SlerpTakesTheShortWayAndIsLinearWhenClose)
{
  Quaternion a(1, 0, 0, 0);
  Quaternion close(0.99999f, 0.0f, 0.0f, 0.0044721f);
  Quaternion mid = Quaternion::Slerp(a, close, 0.5f);
  EXPECT_FLOAT_EQ(mid.mW, 0.5f * (1.0f + 0.99999f));
  EXPECT_FLOAT_EQ(mid.mZ, 0.5f * 0.0044721f);
  // -q is the same rotation as q: the result stays near a, not through the long way.
  Quaternion far = Quaternion::Slerp(a, Quaternion(-kHalfSqrt2, 0, 0, -kHalfSqrt2), 0.5f);
  EXPECT_NEAR(far.mW, std::cos(3.14159265f / 8), 1e-5f);
  EXPECT_NEAR(far.mZ, std::sin(3.14159265f / 8), 1e-5f);
  EXPECT_EQ(Quaternion::Slerp(a, kHalfTurnZ, 1.0f), kHalfTurnZ);
}

TEST_F(DeformerTest, SkinsVerticesAndRayTestsTheAnimatedTriangles)
{
  // One triangle around the origin bound to the root, which the "Turn" key moves by (0, 0, 5).
  mModel.mVertices.resize(3);
  mModel.mVertices[0].mPosition = Fpt3(-1, -1, 0);
  mModel.mVertices[1].mPosition = Fpt3(1, -1, 0);
  mModel.mVertices[2].mPosition = Fpt3(0, 1, 0);
  mModel.mVertexCount = 3;
  mModel.mBoneWeights = {{{0, 0.5f}, {1, 0.5f}}, {{0, 1.0f}}, {}};
  mModel.mParts.emplace_back().mIndices = {0, 1, 2};
  for (AnimationKey& key : mModel.mAnimations[0].mKeys)
    for (BoneKey& bone : key.mBoneKeys)
      bone = Key(Quaternion(), Fpt3(0, 0, 5));

  float distance = 0.0f;
  EXPECT_TRUE(mDeformer.RayIntersect(Fpt3(0, 0, 10), Fpt3(0, 0, -1), Matrix(), distance, 1.0f));
  EXPECT_NEAR(distance, 10.0f, 1e-5f); // at rest without an animation

  mDeformer.PlayAnimation("Idle", true);
  const std::vector<DeformedVertex>& vertices = mDeformer.GetDeformedVertices();
  EXPECT_TRUE(mDeformer.mVerticesValid);
  // Spine: root (0,0,5) plus a chained offset of zero, so every bone sits at z = 5.
  EXPECT_NEAR(vertices[0].mPosition.mZ, 5.0f, 1e-5f);
  EXPECT_NEAR(vertices[1].mPosition.mZ, 5.0f, 1e-5f);
  EXPECT_NEAR(vertices[2].mPosition.mZ, 0.0f, 1e-5f); // no weights: stays
  EXPECT_TRUE(mDeformer.RayIntersect(Fpt3(0.5f, -0.9f, 10), Fpt3(0, 0, -1), Matrix(), distance, 1.0f));
  EXPECT_GT(distance, 5.0f);

  // A part matrix in the key lifts the part by 2 more.
  for (AnimationKey& key : mModel.mAnimations[0].mKeys)
  {
    key.mPartMatrices.resize(1);
    key.mPartMatrices[0].mPos = Fpt3(0, 0, 2);
  }
  float lifted = 0.0f;
  EXPECT_TRUE(mDeformer.RayIntersect(Fpt3(0.5f, -0.9f, 10), Fpt3(0, 0, -1), Matrix(), lifted, 1.0f));
  EXPECT_NEAR(lifted, distance - 2.0f, 1e-4f);
}

TEST_F(DeformerTest, CountsAnimationsByTheStartOfTheirNames)
{
  for (const char* name : {"Die1", "die2", "Dead", "Attack1"})
    AddAnimation(mModel, name, {{0.0f, Key(Quaternion())}});
  const struct
  {
    const char* mPrefix;
    int32_t mCount;
  } cases[] = {{"die", 2}, {"attack", 1}, {"idle", 1}, {"dead", 1}, {"run", 0}, {"", 6}};
  for (const auto& c : cases)
    EXPECT_EQ(mDeformer.CountAnimations(c.mPrefix), c.mCount) << c.mPrefix;
  Deformer empty;
  EXPECT_EQ(empty.CountAnimations("die"), 0);
}
