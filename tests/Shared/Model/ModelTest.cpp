/*
 * Checks how model files are read, from whole valid files to damaged ones, and how a loaded model
 * answers lookups and rays. A test fills a ModelFileContent, turns it into bytes and hands them to
 * the fixture: Load goes through the file system by name, Read through a stream in memory. Damage
 * is done either to the content, which keeps the written sizes consistent, or to the finished
 * bytes, which needs the offsets of the layout. The folder and the log belong to one test, so
 * lines logged by an earlier load stay visible to later checks in that test.
 */
#include "Shared/Model/Model.h"

#include <cmath>
#include <cstring>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <gtest/gtest.h>

#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Model/ModelManager.h"
#include "Support/LogCapture.h"
#include "tests/Shared/Model/ModelFileBuilder.h"

namespace
{
// Models live below a server's shared data folder, where content names resolve.
class ModelTest : public testing::Test
{
protected:
  // FileSystem keeps this root for the whole program, so TearDown has to shut it down before the
  // next test sets up a temporary folder of its own.
  void SetUp() override { FileSystem::Initialize(FileSystem::eServer, mFolder.Path().string() + "/"); }
  void TearDown() override { FileSystem::Shutdown(); }

  void WriteModel(const std::string& name, const std::string& bytes) { mFolder.Write("data/shared/" + name, bytes); }
  // Writes and loads privately; the load result.
  int Load(Model& model, const std::string& bytes)
  {
    // The file is stored in lower case with a forward slash but asked for with capitals and a
    // backslash, so the load works only if the file system translates the name.
    WriteModel("models/test.tkel", bytes);
    return model.LoadModel("Models\\Test.tkel");
  }

  // Reads from memory, without the file system, for the tests that try many files.
  static int Read(Model& model, const std::string& bytes)
  {
    // fmemopen takes a writable buffer, so the stream gets a copy, which has to live until fclose.
    std::string copy = bytes;
    std::FILE* file = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb");
    // A C library may refuse to open a stream of no bytes; that counts as a refused file, -1. A
    // failure with bytes present gives -2, which no test accepts, so trouble in the setup can't
    // pass for a refusal by the reader.
    if (!file)
      return copy.empty() ? -1 : -2;
    int result = model.ReadModel(file, "memory.tkel");
    std::fclose(file);
    return result;
  }

  // The log shares the test's folder: it must be made after the folder is laid out.
  TempFolder mFolder;
  LogCapture mLog;
};

// Gives the square two bones, an animation of two keys, and vertices with one, two or no weights.
// The counts depend on each other: a test that changes the number of bones must also resize the
// bone matrices and the bone keys of each key, or the load is refused.
ModelFileContent SkinnedContent()
{
  ModelFileContent content = SquareContent();
  ModelBone& root = content.mBones.emplace_back();
  root.mName = "Hips";
  // This is slot 6. Like slot 2 below, it is written only for version 7: the builder's order is 3,
  // 0, 5, 4, 1 and then 2, 6. The two different positions would expose swapped slots.
  root.mMatrices[ModelBone::kSkinOffset].mPos = Fpt3(1, 2, 3);
  root.mMatrices[2].mPos = Fpt3(4, 5, 6);
  ModelBone& child = content.mBones.emplace_back();
  child.mName = "Spine";
  // A parent must come earlier in the list than its child, so 0 is the one bone index that bone 1
  // can name.
  child.mParent = 0;
  // Vertex 1 splits its weight evenly between both bones, and the empty list makes vertex 2 one
  // that no bone moves.
  content.mWeights = {{{0, 1.0f}}, {{1, 0.5f}, {0, 0.5f}}, {}, {{1, 1.0f}}};
  ModelAnimation& walk = content.mAnimations.emplace_back();
  walk.mName = "Walk";
  walk.mBoneMatrices.resize(2);
  for (float time : {0.0f, 1.0f})
  {
    AnimationKey& key = walk.mKeys.emplace_back();
    key.mTime = time;
    // Quaternions take w, x, y, z, so the second bone's (0, 0, 0, 1) is a half turn about z. The
    // first bone moves from x = 0 to x = 1 between the keys.
    key.mBoneKeys = {TestBoneKey(Quaternion(), Fpt3(time, 0, 0)),
                     TestBoneKey(Quaternion(0.0f, 0.0f, 0.0f, 1.0f), Fpt3(0, 1, 0), 2.0f)};
  }
  return content;
}
} // namespace

TEST_F(ModelTest, ReadsEveryFieldOfAModelFile)
{
  ModelFileContent content = SkinnedContent();
  content.mParts[0].mExtraData.AddBool("Collision with player", false);
  content.mParts[0].mShaderType = eGlass;
  content.mExtraData.AddFloat3("Barrel Tip Offset", Fpt3(0, 0.5f, 2));
  Model model;
  ASSERT_EQ(Load(model, ModelFileBytes(content)), 0);

  // The name is kept in lower case, while the folder keeps the capitals passed to LoadModel. That
  // folder is put in front of texture names, except that an empty name stays empty.
  EXPECT_EQ(model.mName, "models\\test.tkel");
  EXPECT_EQ(model.mFolder, "Models\\");
  EXPECT_EQ(model.mVertexCount, 4);
  EXPECT_EQ(model.mVertexSize, 56);
  // Vertices are written as raw memory, so all 4 x 56 = 224 bytes must come back unchanged.
  EXPECT_EQ(std::memcmp(model.mVertices.data(), content.mVertices.data(), 4 * sizeof(ModelVertex)), 0);
  EXPECT_EQ(model.mBounds, content.mBounds);
  ASSERT_EQ(model.mParts.size(), 1u);
  const ModelPart& part = model.mParts[0];
  EXPECT_EQ(part.mIndices, content.mParts[0].mIndices);
  EXPECT_EQ(part.mShaderType, eGlass);
  EXPECT_EQ(part.mTextures[ModelPart::eTexture], "Models\\Rock.dds");
  EXPECT_EQ(part.mTextures[ModelPart::eNormalMap], "");
  EXPECT_FLOAT_EQ(part.mRoughness, 0.5f);
  ASSERT_NE(part.mExtraData.Find("collision with player"), nullptr);
  EXPECT_FALSE(part.mExtraData.Find("collision with player")->mBoolValue);
  ASSERT_NE(model.mExtraData.Find("Barrel Tip Offset"), nullptr);
  EXPECT_EQ(model.mExtraData.Find("Barrel Tip Offset")->mFpt3Value, Fpt3(0, 0.5f, 2));

  ASSERT_EQ(model.mBones.size(), 2u);
  EXPECT_EQ(model.mBones[1].mParent, 0);
  EXPECT_EQ(model.mBones[0].mMatrices[6].mPos, Fpt3(1, 2, 3));
  EXPECT_EQ(model.mBones[0].mMatrices[2].mPos, Fpt3(4, 5, 6));
  ASSERT_EQ(model.mAnimations.size(), 1u);
  // The file holds only rotation, translation and scale for a bone key; mTransform is worked out
  // from them during the load.
  const BoneKey& turned = model.mAnimations[0].mKeys[1].mBoneKeys[1];
  EXPECT_EQ(turned.mTranslation, Fpt3(0, 1, 0));
  EXPECT_FLOAT_EQ(turned.mScale, 2.0f);
  // A half turn about z, scaled by 2, positioned at the translation.
  EXPECT_NEAR(turned.mTransform.mRight.mX, -2.0f, 1e-6f);
  EXPECT_NEAR(turned.mTransform.mUp.mY, -2.0f, 1e-6f);
  // The turn leaves the z axis where it was, so only the scale shows here and the sign stays
  // positive.
  EXPECT_NEAR(turned.mTransform.mForward.mZ, 2.0f, 1e-6f);
  EXPECT_EQ(turned.mTransform.mPos, Fpt3(0, 1, 0));

  ASSERT_NE(model.GetCollisionShape(0), nullptr);
  // The file has one part, so index 1 is past the end and must give null.
  EXPECT_EQ(model.GetCollisionShape(1), nullptr);
  EXPECT_FALSE(mLog.Contains("Error"));
}

TEST_F(ModelTest, ValuesOfATypeThisProgramDoesNotKnowDoNotStopTheLoad)
{
  // In both containers a known entry follows the unknown one. Finding it with the right value
  // shows that the reader was still in step after the type it didn't know.
  ModelFileContent content = SkinnedContent();
  GenericTypeEntry& newer = content.mParts[0].mExtraData.mEntries.emplace_back();
  newer.mName = "From a newer tool";
  newer.mType = 9;
  content.mParts[0].mExtraData.AddInt("Collide", 1);
  content.mExtraData.mEntries.emplace_back().mType = 200;
  content.mExtraData.AddFloat("Scale", 2.0f);
  Model model;
  ASSERT_EQ(Load(model, ModelFileBytes(content)), 0) << mLog.Text();
  const GenericTypeContainer& partData = model.mParts[0].mExtraData;
  ASSERT_NE(partData.Find("from a newer tool"), nullptr);
  EXPECT_EQ(partData.Find("from a newer tool")->mType, 9);
  ASSERT_NE(partData.Find("Collide"), nullptr);
  EXPECT_EQ(partData.Find("Collide")->mIntValue, 1);
  ASSERT_NE(model.mExtraData.Find("Scale"), nullptr);
  EXPECT_EQ(model.mExtraData.Find("Scale")->mFloatValue, 2.0f);
  EXPECT_FALSE(mLog.Contains("Error"));
}

TEST_F(ModelTest, SkinnedVerticesTakeTheFirstFourWeightsRenormalised)
{
  ModelFileContent content = SkinnedContent();
  // Bones 2 to 5 become copies of bone 1 with parent 0, which is valid because 0 comes before them
  // all. The matrices and keys below must grow to six as well.
  content.mBones.resize(6, content.mBones[1]);
  for (ModelAnimation& animation : content.mAnimations)
  {
    animation.mBoneMatrices.resize(6);
    for (AnimationKey& key : animation.mKeys)
      key.mBoneKeys.resize(6);
  }
  content.mWeights[0] = {{5, 0.4f}, {4, 0.3f}, {3, 0.1f}, {2, 0.1f}, {1, 0.05f}, {0, 0.05f}};
  Model model;
  ASSERT_EQ(Load(model, ModelFileBytes(content)), 0);
  // All six weights are kept in mBoneWeights; only the skinned vertex is cut down to four.
  ASSERT_EQ(model.mBoneWeights[0].size(), 6u);
  EXPECT_EQ(model.mBoneWeights[0][5].mBone, 0);
  ASSERT_EQ(model.mSkinnedVertices.size(), 4u);
  const SkinnedVertex& first = model.mSkinnedVertices[0];
  EXPECT_EQ(first.mBones[0], 5);
  EXPECT_EQ(first.mBones[3], 2);
  EXPECT_NEAR(first.mWeights[0] + first.mWeights[1] + first.mWeights[2] + first.mWeights[3], 1.0f, 1e-6f);
  // The first four weights add up to 0.4 + 0.3 + 0.1 + 0.1 = 0.9, so the first becomes 0.4 / 0.9,
  // about 0.444.
  EXPECT_NEAR(first.mWeights[0], 0.4f / 0.9f, 1e-6f);
  // Vertex 2 has no weights. Its slots hold bone -1 and weight 0, and there is no sum to divide
  // by.
  const SkinnedVertex& bare = model.mSkinnedVertices[2];
  for (int k = 0; k < 4; ++k)
  {
    EXPECT_EQ(bare.mBones[k], -1);
    EXPECT_EQ(bare.mWeights[k], 0.0f);
  }
}

TEST_F(ModelTest, StaticModelHasNoSkinnedVerticesAndShapesForPartsWithTriangles)
{
  ModelFileContent content = SquareContent();
  content.mParts.emplace_back(); // no triangles
  Model model;
  ASSERT_EQ(Load(model, ModelFileBytes(content)), 0);
  EXPECT_TRUE(model.mSkinnedVertices.empty());
  ASSERT_NE(model.GetCollisionShape(0), nullptr);
  // Part 1 exists here but has no indices, so it gets no shape, and the load still succeeds.
  EXPECT_EQ(model.GetCollisionShape(1), nullptr);
  btVector3 min;
  btVector3 max;
  btTransform identity;
  identity.setIdentity();
  model.GetCollisionShape(0)->getAabb(identity, min, max);
  // Bullet widens the bounding box by the shape's collision margin, hence the loose tolerance
  // around the square's edge at 1.
  EXPECT_NEAR(max.x(), 1.0f, 0.1f);
}

TEST_F(ModelTest, VersionSixBonesHaveFiveMatricesAndDefaultKeys)
{
  ModelFileContent content = SkinnedContent();
  content.mVersion = 6;
  Model model;
  ASSERT_EQ(Load(model, ModelFileBytes(content)), 0);
  ASSERT_EQ(model.mBones.size(), 2u);
  // Slots 6 and 2 aren't in a version 6 file, so they stay at the default matrix although the
  // content had positions for them.
  EXPECT_EQ(model.mBones[0].mMatrices[6], Matrix());
  EXPECT_EQ(model.mBones[0].mMatrices[2], Matrix());
  // Version 6 writes the number of bone keys but none of their values, so each key must exist with
  // its defaults.
  const BoneKey& key = model.mAnimations[0].mKeys[1].mBoneKeys[0];
  EXPECT_EQ(key.mTransform, Matrix());
  EXPECT_EQ(key.mRotation, Quaternion());
}

TEST_F(ModelTest, VersionsOutsideSixToSevenAreRefusedWithTheirMessage)
{
  struct Case
  {
    uint32_t version;
    const char* message;
  };
  // These are the versions just outside the accepted range, and each message repeats the name as
  // it was passed to LoadModel.
  for (Case c : {Case{5, "Can not load model, File version is too old: Models\\Test.tkel"},
                 Case{8, "Can not load model, File version is too new: Models\\Test.tkel"}})
  {
    ModelFileContent content = SquareContent();
    content.mVersion = c.version;
    Model model;
    EXPECT_EQ(Load(model, ModelFileBytes(content)), -1);
    EXPECT_TRUE(mLog.Contains(c.message)) << c.version;
  }
}

TEST_F(ModelTest, WrongMagicFailsWithoutAMessage)
{
  std::string bytes = ModelFileBytes(SquareContent());
  bytes[0] = 'X';
  Model model;
  // The count covers errors from earlier tests too, so it is compared with its value before the
  // load and not with zero.
  int errors = ErrorLog::ErrorCount();
  EXPECT_EQ(Load(model, bytes), -1);
  EXPECT_EQ(ErrorLog::ErrorCount(), errors);
}

TEST_F(ModelTest, WrongVertexSizeIsRefused)
{
  ModelFileContent content = SquareContent();
  content.mVertexSize = 40;
  // With no vertices or parts the rest of the file agrees with any vertex size, which leaves the
  // size field as the only cause for refusal.
  content.mVertices.clear();
  content.mParts.clear();
  Model model;
  EXPECT_EQ(Load(model, ModelFileBytes(content)), -1);
  EXPECT_TRUE(mLog.Contains("model has invalid vertex size: Models\\Test.tkel : 40"));
}

TEST_F(ModelTest, TrailingBytesLogAMismatchButLoad)
{
  std::string bytes = ModelFileBytes(SquareContent());
  bytes += std::string(3, '\0');
  // The payload length sits at offset 8 and doesn't count the 12 header bytes. Updating it puts
  // the three extra bytes inside the payload, where they are too few for another 6-byte chunk
  // header.
  int32_t payload = int32_t(bytes.size() - 12);
  std::memcpy(&bytes[8], &payload, 4);
  Model model;
  EXPECT_EQ(Load(model, bytes), 0);
  EXPECT_TRUE(mLog.Contains("End of mesh mismatch"));
  EXPECT_EQ(model.mParts.size(), 1u);
}

TEST_F(ModelTest, ChunksOfOtherKindsAreSteppedOver)
{
  std::string model = ModelFileBytes(SquareContent());
  // Two bytes of chunk kind, a little-endian length of 3 and three bytes of body make 9. The count
  // is passed because the literal contains zero bytes.
  std::string other = std::string("\x07\x00\x03\x00\x00\x00xyz", 9);
  // Offset 12 is the end of the file header, so the other chunk comes before the model chunk and
  // must be skipped to reach it.
  std::string bytes = model.substr(0, 12) + other + model.substr(12);
  int32_t payload = int32_t(bytes.size() - 12);
  std::memcpy(&bytes[8], &payload, 4);
  Model loaded;
  EXPECT_EQ(Load(loaded, bytes), 0);
  EXPECT_EQ(loaded.mParts.size(), 1u);
  EXPECT_FALSE(mLog.Contains("mismatch"));
}

TEST_F(ModelTest, EveryTruncationIsRefused)
{
  std::string bytes = ModelFileBytes(SkinnedContent());
  // Runs over each proper prefix, starting with the empty file. A refused model must also be left
  // without the parts and vertices read before the cut.
  for (size_t length = 0; length < bytes.size(); ++length)
  {
    Model model;
    EXPECT_EQ(Read(model, bytes.substr(0, length)), -1) << length;
    EXPECT_TRUE(model.mParts.empty() && model.mVertices.empty());
  }
}

// Each case damages one field of a valid skinned model.
TEST_F(ModelTest, BadFieldsAreRefusedWithALogLine)
{
  struct Case
  {
    const char* name;
    void (*damage)(ModelFileContent&);
    const char* message;
  };
  const Case cases[] = {
    {"vertex index", [](ModelFileContent& c) { c.mParts[0].mIndices[4] = 4; }, "vertex index out of range: 4"},
    {"huge vertex index", [](ModelFileContent& c) { c.mParts[0].mIndices[0] = 0xFFFFFFFF; }, "vertex index out of range"},
    {"weight bone", [](ModelFileContent& c) { c.mWeights[1][0].mBone = 2; }, "bone index out of range: 2"},
    {"negative weight bone", [](ModelFileContent& c) { c.mWeights[1][0].mBone = -1; }, "bone index out of range: -1"},
    {"parent after child", [](ModelFileContent& c) { c.mBones[0].mParent = 1; }, "invalid parent index 1"},
    {"own parent", [](ModelFileContent& c) { c.mBones[1].mParent = 1; }, "invalid parent index 1"},
    {"parent below -1", [](ModelFileContent& c) { c.mBones[1].mParent = -7; }, "invalid parent index -7"},
    {"short key", [](ModelFileContent& c) { c.mAnimations[0].mKeys[1].mBoneKeys.pop_back(); }, "with a key of 1 bones"},
    {"short bone matrices", [](ModelFileContent& c) { c.mAnimations[0].mBoneMatrices.pop_back(); }, "1 bone matrices"},
  };
  for (const Case& c : cases)
  {
    ModelFileContent content = SkinnedContent();
    // The damage is done before the bytes are built, so counts and lengths still match and the
    // reader meets a well-formed file with one bad value. The content has four vertices and two
    // bones, so 4 and 2 are the first indices out of range.
    c.damage(content);
    Model model;
    EXPECT_EQ(Load(model, ModelFileBytes(content)), -1) << c.name;
    EXPECT_TRUE(mLog.Contains(c.message)) << c.name;
    EXPECT_TRUE(model.mBones.empty() && model.mParts.empty()) << c.name;
  }
}

// Sizes and counts rewritten in place: negative, huge, or larger than the bytes that follow.
TEST_F(ModelTest, NegativeAndHugeSizesAreRefused)
{
  const std::string good = ModelFileBytes(SquareContent());
  // 18 is the 12-byte file header plus the 6-byte chunk header, 44 the eleven floats of the
  // bounds, and 4 the vertex size, which puts the count at offset 66.
  const size_t vertexCount = 18 + 44 + 4;
  // Past the count come four vertices of 56 bytes and four weight counts of zero: 66 + 4 + 224 +
  // 16 = 310.
  const size_t partCount = vertexCount + 4 + 4 * 56 + 4 * 4;
  struct Case
  {
    size_t offset;
    int32_t value;
  };
  // At offset 8, the size of the whole file is 12 more than the payload really has. A vertex count
  // of 5 is one more than was written, so the fields after the vertices would be read out of step.
  for (Case c : {Case{8, -1}, Case{8, 0x7FFFFFFF}, Case{8, int32_t(good.size())}, Case{vertexCount, -1},
                 Case{vertexCount, 0x7FFFFFFF}, Case{vertexCount, 5}, Case{partCount, -3},
                 Case{partCount, 0x10000000}})
  {
    std::string bytes = good;
    std::memcpy(&bytes[c.offset], &c.value, 4);
    Model model;
    EXPECT_EQ(Load(model, bytes), -1) << c.offset << " " << c.value;
  }
  EXPECT_TRUE(mLog.Contains("Model file"));
}

// Damage anywhere in the body either loads or is refused; never a crash or an overread.
TEST_F(ModelTest, RandomDamageNeverCrashes)
{
  const std::string good = ModelFileBytes(SkinnedContent());
  // The fixed seed makes each run damage the same bytes, so a failing round can be repeated.
  uint32_t state = 12345;
  for (int round = 0; round < 400; ++round)
  {
    std::string bytes = good;
    for (int flips = 0; flips < 3; ++flips)
    {
      state = state * 1103515245u + 12345u;
      // Starting at 12 spares the file header, so the damage gets past the magic and version
      // checks into the chunk. The shift drops the low bits, which repeat quickly in this kind of
      // generator.
      size_t at = 12 + (state >> 8) % (bytes.size() - 12);
      bytes[at] = char(state >> 24);
    }
    Model model;
    int result = Read(model, bytes);
    EXPECT_TRUE(result == 0 || result == -1);
  }
}

TEST_F(ModelTest, BoneAndAnimationLookupsIgnoreCase)
{
  ModelFileContent content = SkinnedContent();
  // Both bones now match "hips" when case is ignored, and the lookup must return the first, index
  // 0.
  content.mBones[1].mName = "HIPS";
  Model model;
  ASSERT_EQ(Load(model, ModelFileBytes(content)), 0);
  EXPECT_EQ(model.FindBone("hips"), 0);
  EXPECT_EQ(model.FindBone("Nope"), -1);
  EXPECT_TRUE(model.HasAnimation("WALK"));
  EXPECT_FALSE(model.HasAnimation("Run"));
}

TEST_F(ModelTest, RayTestsReturnTheCallersParameter)
{
  Model model;
  ASSERT_EQ(Load(model, ModelFileBytes(SquareContent())), 0);
  Matrix world;
  world.mPos = Fpt3(10, 0, 0);
  float distance = 0.0f;
  // Scaled by 2 the square spans 10..12 in x; straight down from height 5 the hit is 5 away.
  EXPECT_TRUE(model.RayIntersect(Fpt3(11.5f, 1.5f, 5), Fpt3(0, 0, -1), world, distance, 2.0f));
  EXPECT_NEAR(distance, 5.0f, 1e-5f);
  // At x = 12.5 the ray passes just outside the scaled square.
  EXPECT_FALSE(model.RayIntersect(Fpt3(12.5f, 1.5f, 5), Fpt3(0, 0, -1), world, distance, 2.0f));
  EXPECT_FALSE(model.RayIntersect(Fpt3(11.5f, 1.5f, 5), Fpt3(0, 0, -1), world, distance, 2.0f, 1));

  // The bounding sphere has radius 1.5 x 2 = 3 around the position given, so a ray from the origin
  // enters it at 10 - 3 = 7. The second ray runs 5 to the side and misses.
  EXPECT_TRUE(model.RayIntersectBounds(Fpt3(0, 0, 0), Fpt3(1, 0, 0), Fpt3(10, 0, 0), distance, 2.0f));
  EXPECT_NEAR(distance, 7.0f, 1e-5f);
  EXPECT_FALSE(model.RayIntersectBounds(Fpt3(0, 5, 0), Fpt3(1, 0, 0), Fpt3(10, 0, 0), distance, 2.0f));
}

TEST_F(ModelTest, ManagerCachesByLowerCaseNameAndForgetsFailures)
{
  WriteModel("models/rock.tkel", ModelFileBytes(SquareContent()));
  ModelManager manager;
  Model* rock = manager.GetModel("Models\\Rock.tkel");
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(manager.GetModel("MODELS\\rock.TKEL"), rock);
  // The manager loads by the lower-case name, so the folder in front of the texture is lower case
  // too, unlike after a direct LoadModel.
  EXPECT_EQ(rock->mParts[0].mTextures[ModelPart::eTexture], "models\\Rock.dds");

  EXPECT_EQ(manager.GetModel("Models\\Missing.tkel"), nullptr);
  // The repeated request must log a second time, which shows that the failure wasn't cached and
  // the file was tried again.
  EXPECT_EQ(manager.GetModel("Models\\Missing.tkel"), nullptr);
  std::string log = mLog.Text();
  size_t first = log.find("Failed to open model: models\\missing.tkel");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.find("Failed to open model: models\\missing.tkel", first + 1), std::string::npos);
  EXPECT_EQ(manager.ModelCount(), 1u);
}

TEST_F(ModelTest, ServerManagerBuildsNoShapes)
{
  WriteModel("rock.tkel", ModelFileBytes(SquareContent()));
  ModelManager manager(false);
  Model* rock = manager.GetModel("rock.tkel");
  ASSERT_NE(rock, nullptr);
  // Without shapes the model still loads; a caller using such a manager has to expect null for a
  // part that has triangles.
  EXPECT_EQ(rock->GetCollisionShape(0), nullptr);
}
