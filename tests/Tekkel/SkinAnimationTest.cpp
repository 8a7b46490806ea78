// Skins, animations and animation files into bones, weights and keys.

#include "Tekkel/Convert/AnimationReader.h"

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "ConversionRun.h"
#include "ModelFixtures.h"
#include "SceneFixtures.h"
#include "Support/LogCapture.h"

namespace
{
// Converts small generated models with the model tool and checks the bones, weights and keys that
// come out. The data takes one of two routes: glTF files written into the test's folder and
// converted from disk, or scenes built in memory and handed straight to the converter. Results are
// read either from the job, which the conversion fills in, or from the written model as the game
// loads it. Animation files have to lie beside the model before the conversion runs. Conversions
// from disk within a test share one output path, so a loaded model belongs to the latest of them.
class SkinAnimationTest : public testing::Test
{
protected:
  // The skinned two-bone model "Model.gltf" with the animation files beside it.
  ModelData SkinnedJob(const ModelFixtures::SkeletonScene& model = {})
  {
    // A second call in the same test overwrites this file, which lets one test convert several
    // variants of the model.
    mLog.Folder().Write("art/Model.gltf", ModelFixtures::SkinnedGltf(model));
    ModelData job;
    job.mInputFilename = mLog.Folder().File("art/Model.gltf");
    job.mOutputFilename = GameModels::OutputPath(mLog.Folder(), "model.tkel");
    return job;
  }

  void WriteAnimationFile(const std::string& name, float seconds, float kneeLength = 1.0f)
  {
    ModelFixtures::SkeletonScene file;
    // Without the mesh the file holds only nodes and the animation. Its animation is called
    // "Take", so a result named "Walk" must have got its name from the file name.
    file.mMesh = false;
    file.mAnimation = "Take";
    file.mSeconds = seconds;
    file.mKneeLength = kneeLength;
    mLog.Folder().Write("art/" + name, ModelFixtures::SkinnedGltf(file));
  }

  std::string Written(ModelData& job)
  {
    ConversionRun run = ConversionRun::Of(job);
    // An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a
    // value. Callers go on even when the conversion failed.
    EXPECT_TRUE(run.mWritten) << run.mConsole;
    return mLog.Folder().Read("data/shared/models/model.tkel");
  }

  // googletest builds a new fixture object for each test, so files and jobs of one test do not
  // reach the next.
  LogCapture mLog;
};

// The reference points into the model, so the model must outlive it. The animation must have at
// least one key.
const AnimationKey& LastKey(const Model& model, const std::string& animation)
{
  for (const ModelAnimation& a : model.mAnimations)
    if (a.mName == animation)
      return a.mKeys.back();
  // Static, so that the reference stays valid after the return when the name is not found; the
  // failure is recorded and the test continues.
  static const AnimationKey none;
  ADD_FAILURE() << "no animation " << animation;
  return none;
}
} // namespace

TEST_F(SkinAnimationTest, SkinnedModelWithAnimationFilesLoadsWithBonesWeightsAndKeys)
{
  ModelData job = SkinnedJob();
  WriteAnimationFile("Model@Walk.gltf", 1.0f);
  WriteAnimationFile("Model@Run.gltf", 0.5f);
  // Prefix and extension differ in case from the model's name and must still match.
  WriteAnimationFile("model@jump.GLTF", 0.1f);
  // Another model's prefix: this file must not be read.
  WriteAnimationFile("Other@Walk.gltf", 1.0f);
  // A folder with the right prefix must not be taken for an animation file.
  std::filesystem::create_directories(mLog.Folder().Path() / "art/Model@Folder");
  ConversionRun run = ConversionRun::Of(job);
  ASSERT_TRUE(run.mWritten) << run.mConsole;
  EXPECT_TRUE(run.Printed("Model contains 1 Animation Stack(s)\nAnimation stack contains 1 Animation Layer(s)\n"));
  EXPECT_TRUE(run.Printed("Reading Animation File: " + mLog.Folder().File("art/model@jump.GLTF") +
                          "\nAnimation file contains 1 Animation Stack(s)\n"))
    << run.mConsole;
  // Run was written after Walk, so finding it first shows that the files are read in order of
  // name.
  EXPECT_LT(run.mConsole.find("Model@Run.gltf"), run.mConsole.find("Model@Walk.gltf"));
  EXPECT_FALSE(run.Printed("Other@Walk"));

  GameModels game(mLog.Folder());
  Model* model = game.Get("model.tkel");
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->mBones.size(), 2u);
  EXPECT_EQ(model->mBones[0].mName, "Hip");
  EXPECT_EQ(model->mBones[0].mParent, -1);
  EXPECT_EQ(model->mBones[1].mName, "Knee");
  EXPECT_EQ(model->mBones[1].mParent, 0);
  // The model's own animation comes first, then the files by name regardless of case: a plain byte
  // order would put "Run" before "jump". Key counts are seconds * 30 + 1, so Run's 0.5 s gives 16.
  const std::vector<std::pair<std::string, size_t>> animations = {
    {"Idle", 31}, {"jump", 4}, {"Run", 16}, {"Walk", 31}};
  ASSERT_EQ(model->mAnimations.size(), animations.size());
  for (size_t i = 0; i < animations.size(); ++i)
  {
    EXPECT_EQ(model->mAnimations[i].mName, animations[i].first);
    EXPECT_EQ(model->mAnimations[i].mKeys.size(), animations[i].second) << animations[i].first;
    EXPECT_FLOAT_EQ(model->mAnimations[i].mKeys.back().mTime, float(animations[i].second - 1) / 30.0f);
  }
  // Six corners after the weld: the bottom row on Hip, the middle half and half, the top on Knee.
  ASSERT_EQ(model->mVertexCount, 6);
  for (size_t v = 0; v < 6; ++v)
  {
    // An animated model's vertices stay in the mesh's own (y up) space; its part matrix places them.
    float height = model->mVertices[v].mPosition.mY;
    const std::vector<BoneWeight>& weights = model->mBoneWeights[v];
    // The rows lie at heights 0, 1 and 2, so the limits 0.5 and 1.5 fall halfway between them.
    if (height < 0.5f)
    {
      // The file stores four joint slots per vertex, the spare ones with weight 0. A size of 1
      // shows that those were dropped.
      EXPECT_TRUE(weights.size() == 1 && weights[0].mBone == 0);
    }
    else if (height < 1.5f)
    {
      EXPECT_TRUE(weights.size() == 2 && weights[0].mWeight == 0.5f && weights[0].mBone == 0);
    }
    else
      EXPECT_TRUE(weights.size() == 1 && weights[0].mBone == 1);
  }
  // The knee turns a quarter about the file's z: its x axis goes to the file's y, the tool's z.
  const Matrix& knee = LastKey(*model, "Walk").mBoneKeys[1].mTransform;
  EXPECT_NEAR(knee.mRight.mZ, 1.0f, 1e-5f);
  // The knee turns about its own joint, so it stays 1 above the hip.
  EXPECT_NEAR(knee.mPos.mZ, 1.0f, 1e-5f);
  // Walk's last pose: the strip stands 1 high to the knee and its top bends over sideways.
  const ModelBounds& walk = model->mAnimations[3].mBounds;
  // The top row starts at (+-0.1, 1) from the knee and turns to (-1, +-0.1), which puts its
  // highest corner at 1.1; hence the wide tolerance.
  EXPECT_NEAR(walk.mMax.mZ, 1.0f, 0.15f);
  // Adding both horizontal extents makes the check independent of the axis and direction in which
  // the strip bends. It reaches about 1 to one side.
  EXPECT_GT(walk.mMax.mY - walk.mMin.mY + walk.mMax.mX - walk.mMin.mX, 0.9f);
}

TEST_F(SkinAnimationTest, RetargetingKeepsTheModelsBoneLengths)
{
  struct Case
  {
    bool modelAnimated;
    bool retarget;
    // Expected height of Knee in Walk's last key: 1 is the model's own bone length, 2 the one in
    // the animation file.
    float kneeHeight;
  };
  // A model without animation keeps its bones as roots without lengths: they follow the file.
  for (const Case& c : {Case{true, true, 1.0f}, Case{true, false, 2.0f}, Case{false, true, 2.0f}})
  {
    ModelFixtures::SkeletonScene scene;
    if (!c.modelAnimated)
      scene.mAnimation.clear();
    ModelData job = SkinnedJob(scene);
    job.mRetargetAnimations = c.retarget;
    // The knee is twice as far from the hip here as in the model, so the result tells whose length
    // was used.
    WriteAnimationFile("Model@Walk.gltf", 1.0f, 2.0f);
    Written(job);
    GameModels game(mLog.Folder());
    Model* model = game.Get("model.tkel");
    ASSERT_NE(model, nullptr);
    EXPECT_NEAR(LastKey(*model, "Walk").mBoneKeys[size_t(model->FindBone("Knee"))].mTranslation.mZ, c.kneeHeight,
                1e-5f)
      << c.modelAnimated << c.retarget;
  }
}

TEST_F(SkinAnimationTest, MeshesSharingASkeletonShareItsBones)
{
  ModelFixtures::SkeletonScene scene;
  // Both nodes use the same mesh and skin: two parts must come out, but still two bones rather
  // than four.
  scene.mSecondMesh = true;
  ModelData job = SkinnedJob(scene);
  ConversionRun run = ConversionRun::Of(job);
  ASSERT_TRUE(run.mWritten) << run.mConsole;
  ASSERT_EQ(job.mBones.size(), 2u);
  EXPECT_EQ(job.mParts.size(), 2u);
  for (const auto& weights : job.mVertexWeights)
    for (const BoneWeight& weight : weights)
      EXPECT_LT(weight.mBone, 2);
  for (const Tekkel::AnimationKey& key : job.mAnimations[0].mKeys)
    EXPECT_EQ(key.mBones.size(), 2u);
}

TEST_F(SkinAnimationTest, AnimationLengthsGiveThirtyKeysASecondBothEndsIncluded)
{
  EXPECT_EQ(AnimationReader::KeyCount(0.0), 1);
  EXPECT_EQ(AnimationReader::KeyCount(9.0 / 30.0), 10);
  EXPECT_EQ(AnimationReader::KeyCount(3.0), 91);
  // 0.999 * 30 is 29.97: only the 29 whole steps count, plus the key at 0. A begun step gets no
  // key.
  EXPECT_EQ(AnimationReader::KeyCount(0.999), 30);
  // Lengths that are negative, not a number or too long give -1 instead of a count.
  EXPECT_EQ(AnimationReader::KeyCount(-1.0), -1);
  EXPECT_EQ(AnimationReader::KeyCount(NAN), -1);
  EXPECT_EQ(AnimationReader::KeyCount(601.0), -1);

  // A take of frames 10 to 19 arrives from the importer starting at 0.
  SourceScene model = SceneFixtures::Empty();
  SceneFixtures::AddMesh(model, SceneFixtures::AddNode(model, "Mesh", 0), 1);
  SourceScene file = SceneFixtures::Empty();
  SceneFixtures::AddAnimation(file, "Take", 9.0 / 30.0);
  ModelData job;
  ASSERT_TRUE(SceneFixtures::Convert(job, model, {{"Model@Wave.fbx", file}}));
  ASSERT_EQ(job.mAnimations.size(), 1u);
  EXPECT_EQ(job.mAnimations[0].mName, "Wave");
  ASSERT_EQ(job.mAnimations[0].mKeys.size(), 10u);
  // Compared exactly: each time must equal its index divided by 30, which adding up steps of 1/30
  // could miss through rounding.
  for (size_t k = 0; k < 10; ++k)
    EXPECT_EQ(job.mAnimations[0].mKeys[k].mTime, float(k) / 30.0f);
}

TEST_F(SkinAnimationTest, SplitsCutTheFirstAnimationIntoNamedSpans)
{
  SourceScene model = SceneFixtures::Empty();
  int32_t node = SceneFixtures::AddNode(model, "Mesh", 0);
  SceneFixtures::AddMesh(model, node, 1);
  // The part rises 1 per second over keys 0 to 90, so its height in a key equals the source time.
  SceneFixtures::AddTrack(SceneFixtures::AddAnimation(model, "Long", 3.0), node, {0, 0, 0}, {0, 0, 3});
  ModelData job;
  job.AddAnimationSplit("Mid", 30, 60, 30);
  // Runs past the last key, 90, and is cut there: keys 75 to 90 are 16.
  job.AddAnimationSplit("Late", 75, 150, 30);
  // Starts after the last key, so no animation comes of it.
  job.AddAnimationSplit("Never", 100, 120, 30);
  ASSERT_TRUE(SceneFixtures::Convert(job, model));
  // The spans replace "Long", which is no longer in the list itself.
  ASSERT_EQ(job.mAnimations.size(), 2u);
  EXPECT_EQ(job.mAnimations[0].mName, "Mid");
  ASSERT_EQ(job.mAnimations[0].mKeys.size(), 31u);
  EXPECT_EQ(job.mAnimations[0].mKeys.front().mTime, 0.0f);
  EXPECT_NEAR(job.mAnimations[0].mKeys.back().mTime, 1.0f, 1e-6f);
  // The first key of the span is the source's key at 1 s, where the part had risen by 1.
  EXPECT_NEAR(job.mAnimations[0].mKeys.front().mPartMatrices[0].mPos.mZ, 1.0f, 1e-5f);
  EXPECT_EQ(job.mAnimations[1].mName, "Late");
  EXPECT_EQ(job.mAnimations[1].mKeys.size(), 16u);
}

TEST_F(SkinAnimationTest, TweaksTurnTheNamedBoneAndItsChildrenInTheNamedAnimation)
{
  WriteAnimationFile("Model@Walk.gltf", 1.0f);
  WriteAnimationFile("Model@Run.gltf", 0.5f);
  ModelData plainJob = SkinnedJob();
  const std::string plain = Written(plainJob);

  ModelData missing = SkinnedJob();
  // The model has no such bone, so the output must stay the same byte for byte.
  missing.AnimationTweak("Walk", "Elbow", Matrix(RotateZ{1.0f}));
  EXPECT_TRUE(Written(missing) == plain);

  ModelData tweaked = SkinnedJob();
  const Matrix turn(RotateZ{1.0f});
  // Written in another case than "Walk" and "Hip": both names must match regardless of case.
  tweaked.AnimationTweak("walk", "HIP", turn);
  Written(tweaked);
  for (const Tekkel::ModelAnimation& animation : tweaked.mAnimations)
    for (size_t k = 0; k < animation.mKeys.size(); ++k)
      for (size_t bone = 0; bone < 2; ++bone)
      {
        // The position in the list pairs the animations of the two jobs; it holds because both
        // converted the same files.
        const Matrix& original = plainJob.mAnimations[size_t(&animation - tweaked.mAnimations.data())]
                                   .mKeys[k]
                                   .mBones[bone]
                                   .mTransform;
        // Hip is Knee's parent, so the turn reaches both bones. Idle and Run must stay exactly as
        // they were.
        Matrix expected = animation.mName == "Walk" ? turn * original : original;
        EXPECT_EQ(animation.mKeys[k].mBones[bone].mTransform, expected) << animation.mName << k << bone;
      }
}

TEST_F(SkinAnimationTest, SwitchesDropOrBakeTheAnimations)
{
  WriteAnimationFile("Model@Walk.gltf", 1.0f);
  ModelData ignoring = SkinnedJob();
  ignoring.mIgnoreAnimations = true;
  Written(ignoring);
  EXPECT_TRUE(ignoring.mAnimations.empty());
  EXPECT_FALSE(ignoring.mHasAnimations);

  ModelData baking = SkinnedJob();
  baking.mBakeFirstAnimationFrame = true;
  Written(baking);
  EXPECT_TRUE(baking.mAnimations.empty());
  EXPECT_FALSE(baking.mHasAnimations);
  // The placing has gone into the vertices, so a matrix left here would apply it twice.
  for (const Tekkel::ModelPart& part : baking.mParts)
    EXPECT_EQ(part.mMatrix, Matrix());

  GameModels game(mLog.Folder());
  Model* model = game.Get("model.tkel");
  ASSERT_NE(model, nullptr);
  // Baking keeps the bones themselves but clears the weights of the vertices.
  EXPECT_EQ(model->mBones.size(), 2u);
  for (const auto& weights : model->mBoneWeights)
    EXPECT_TRUE(weights.empty());
  // Baked: the strip stands 2 high along z, mirrored in x.
  EXPECT_NEAR(model->mBounds.mMax.mZ, 2.0f, 1e-5f);
  EXPECT_NEAR(model->mBounds.mMin.mX, -0.1f, 1e-5f);
}

// Needs the Assimp test models installed under /usr/share/assimp/models.
TEST_F(SkinAnimationTest, AssimpTestModelsKeepTheirSkeletons)
{
  struct Case
  {
    const char* file;
    const char* animation;
    size_t keys;
    size_t bones;
    size_t roots;
  };
  const Case cases[] = {
    {"FBX/animation_with_skeleton.fbx", "Armature|ArmatureAction", 26, 14, 2},
    // Two spines hang from a joint without weights.
    {"X/Testwuson.X", "Wuson_Run", 30, 37, 2},
  };
  for (const Case& c : cases)
  {
    ModelData job;
    job.mInputFilename = std::string("/usr/share/assimp/models/") + c.file;
    job.mOutputFilename = GameModels::OutputPath(mLog.Folder(), "model.tkel");
    Written(job);
    GameModels game(mLog.Folder());
    Model* model = game.Get("model.tkel");
    ASSERT_NE(model, nullptr) << c.file;
    ASSERT_EQ(model->mAnimations.size(), 1u) << c.file;
    EXPECT_EQ(model->mAnimations[0].mName, c.animation);
    EXPECT_EQ(model->mAnimations[0].mKeys.size(), c.keys) << c.file;
    EXPECT_EQ(model->mBones.size(), c.bones) << c.file;
    size_t roots = 0;
    for (const ModelBone& bone : model->mBones)
      roots += bone.mParent < 0 ? 1 : 0;
    EXPECT_EQ(roots, c.roots) << c.file;
    // Each vertex lists its weights heaviest first.
    for (const auto& weights : model->mBoneWeights)
      for (size_t i = 1; i < weights.size(); ++i)
        EXPECT_GE(weights[i - 1].mWeight, weights[i].mWeight);
  }
}

TEST_F(SkinAnimationTest, AJointWithoutWeightsDoesNotCutTheChain)
{
  SourceScene scene = SceneFixtures::Empty();
  int32_t body = SceneFixtures::AddNode(scene, "Body", 0);
  int32_t hip = SceneFixtures::AddNode(scene, "Hip", 0, {0, 0, 1});
  // No mesh weights Thigh, so it does not become a bone, yet it links Hip to Knee.
  int32_t thigh = SceneFixtures::AddNode(scene, "Thigh", hip, {0, 0, 1});
  SceneFixtures::AddNode(scene, "Knee", thigh, {0, 0, 1});
  SourceMesh& mesh = SceneFixtures::AddMesh(scene, body, 1);
  mesh.mBones.push_back({"Hip", Matrix(), {{0, 1.0f}}});
  mesh.mBones.push_back({"Knee", Matrix(), {{1, 1.0f}}});
  // Length 0 still gives one key. The animation is needed because the bones of a model without one
  // stay roots without lengths.
  SceneFixtures::AddAnimation(scene, "Stand", 0.0);
  ModelData job;
  ASSERT_TRUE(SceneFixtures::Convert(job, scene));
  ASSERT_EQ(job.mBones.size(), 2u);
  EXPECT_EQ(job.mBones[0].mParent, -1);
  EXPECT_EQ(job.mBones[1].mParent, 0);
  // Hip to Thigh is 1 and Thigh to Knee is 1, so the length spans the joint left out.
  EXPECT_EQ(job.mBones[1].mBoneLength, 2.0f);
}

// Armatures often come scaled (exported at 1/100): under a scaled node every bone keeps the
// turn it has in the unscaled file; only its place and scale shrink.
TEST_F(SkinAnimationTest, ASkeletonUnderAScaledNodeKeepsItsTurns)
{
  auto lastIdleKeys = [this](float rootScale) {
    ModelFixtures::SkeletonScene scene;
    scene.mRootScale = rootScale;
    ModelData job = SkinnedJob(scene);
    Written(job);
    GameModels game(mLog.Folder());
    Model* model = game.Get("model.tkel");
    EXPECT_NE(model, nullptr);
    // The keys are returned by value, as the game and its model end with this call.
    return model != nullptr ? LastKey(*model, "Idle").mBoneKeys : std::vector<BoneKey>();
  };
  const std::vector<BoneKey> unscaled = lastIdleKeys(1.0f);
  ASSERT_EQ(unscaled.size(), 2u);
  for (float rootScale : {0.5f, 0.01f})
  {
    const std::vector<BoneKey> scaled = lastIdleKeys(rootScale);
    ASSERT_EQ(scaled.size(), unscaled.size()) << rootScale;
    for (size_t b = 0; b < scaled.size(); ++b)
    {
      const Quaternion& q = scaled[b].mRotation;
      const Quaternion& expected = unscaled[b].mRotation;
      const float dot = q.mW * expected.mW + q.mX * expected.mX + q.mY * expected.mY + q.mZ * expected.mZ;
      // q and -q are the same rotation, so a dot product of 1 or -1 both mean equal turns.
      EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << "bone " << b << " at scale " << rootScale;
      // The tolerance shrinks with the scale; at 0.01 a fixed 1e-5 would allow an error of a
      // thousandth of the value.
      EXPECT_NEAR(scaled[b].mScale, rootScale, 1e-5f * rootScale);
      EXPECT_NEAR(scaled[b].mTranslation.mZ, unscaled[b].mTranslation.mZ * rootScale, 1e-5f);
      // The matrix carries the scale too, so its up axis shortens while the rotation above stays
      // the same.
      EXPECT_NEAR(scaled[b].mTransform.mUp.mZ, unscaled[b].mTransform.mUp.mZ * rootScale, 1e-5f);
    }
  }
}
