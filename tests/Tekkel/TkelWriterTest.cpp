/*
 * Checks what TkelWriter makes of a ModelData job, in two ways: byte by byte against a file image
 * assembled by hand, and by loading the written file back through Model or ModelManager. Most
 * tests start from one small skinned job whose bones are deliberately stored child first. The
 * writer must then reorder the bones and renumber everything that refers to them: parents, vertex
 * weights, animation matrices and key transforms. The remaining tests cover the bone ordering by
 * itself and writes that must fail without harming an existing file.
 */
#include "Tekkel/Convert/TkelWriter.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Model/ModelManager.h"
#include "Support/LogCapture.h"

namespace
{
// A string lets EXPECT_EQ compare length and content in one step, zero bytes included.
std::string Bytes(const PacketData& data)
{
  return std::string(data.mData.begin(), data.mData.end());
}

// Uses EXPECT_TRUE because the fatal ASSERT macros cannot be used in a function that returns a
// value. After a failure the fault text is printed and whatever was serialised so far is still
// returned.
std::string Written(ModelData& job)
{
  PacketData file;
  std::string fault;
  EXPECT_TRUE(TkelWriter(job).Serialise(file, fault)) << fault;
  return Bytes(file);
}

void AddMatrix(PacketData& out, const Matrix& m)
{
  float values[16];
  m.ToFloats(values);
  for (float value : values)
    out.AddFloat(value);
}

// Everything but the position stays at the default, which has no turn and a scale of 1. The tests
// use the position as a label that shows which matrix ended up where.
Matrix Translation(float x, float y, float z)
{
  Matrix m;
  m.mPos = Fpt3(x, y, z);
  return m;
}

// Two bones created child first (the child's parent is index 1), a triangle weighted to both, one
// animation of one key: the child's transform is a half turn about z, the parent's a translation
// whose forward row has length 2.
ModelData SkinnedJob()
{
  ModelData job;
  job.mHasAnimations = true;
  job.mBounds.mMax = Fpt3(1, 1, 0);
  job.mBounds.mRadius = 1.5f;
  for (int i = 0; i < 3; ++i)
  {
    ModelVertex& vertex = job.mVertices.emplace_back();
    vertex.mPosition = Fpt3(float(i), float(i % 2), 0);
    vertex.mNormal = Fpt3(0, 0, 1);
  }
  // One entry per vertex, as bone index and weight: two bones, one bone and none, so the empty
  // list is covered too. The indices refer to the job's order, where 1 is "Arm".
  job.mVertexWeights = {{{1, 0.75f}, {0, 0.25f}}, {{1, 1.0f}}, {}};
  Tekkel::ModelBone& child = job.mBones.emplace_back();
  child.mName = "Hand";
  child.mParent = 1;
  // x holds the matrix slot and z the bone (1 for "Hand", 2 for "Arm"), so any mix-up of slots or
  // bones changes the bytes.
  for (int m = 0; m < 7; ++m)
    child.mMatrices[size_t(m)] = Translation(float(m), 0, 1);
  Tekkel::ModelBone& parent = job.mBones.emplace_back();
  parent.mName = "Arm";
  for (int m = 0; m < 7; ++m)
    parent.mMatrices[size_t(m)] = Translation(float(m), 0, 2);
  Tekkel::ModelPart& part = job.mParts.emplace_back();
  part.mTexture = "skin.dds";
  part.mNormalMap = "skin_normal.dds";
  part.mIndices = {0, 1, 2};
  part.mExtraData.AddBool("Collision with player", false);
  Tekkel::ModelAnimation& wave = job.mAnimations.emplace_back();
  wave.mName = "Wave";
  wave.mBounds.mRadius = 3.0f;
  // Indexed like job.mBones: 11 belongs to "Hand" and 22 to "Arm". They must swap places in the
  // file.
  wave.mBoneMatrices = {Translation(0, 0, 11), Translation(0, 0, 22)};
  Tekkel::AnimationKey& key = wave.mKeys.emplace_back();
  key.mTime = 1.0f / 30;
  key.mPartMatrices = {Translation(0, 5, 0)};
  key.mBones.resize(2);
  Matrix turn;
  turn.mRight = Fpt3(-1, 0, 0);
  turn.mUp = Fpt3(0, -1, 0);
  turn.mForward = Fpt3(0, 0, 1);
  turn.mPos = Fpt3(1, 2, 3);
  key.mBones[0].mTransform = turn;
  key.mBones[1].mTransform = Translation(4, 5, 6);
  key.mBones[1].mTransform.mForward = Fpt3(0, 0, 2);
  job.mExtraData.AddFloat3("Barrel Tip Offset", Fpt3(0, 0.5f, 2));
  return job;
}

PacketData Header(const PacketData& body)
{
  PacketData file;
  file.AddUInt(0x63241234);
  file.AddInt(7);
  // The length counts all that follows it: two single bytes, the four-byte chunk size and the
  // body, hence body size plus 6.
  file.AddInt(int32_t(body.Size() + 6));
  file.AddByte(1);
  file.AddByte(0);
  file.AddUInt(body.Size());
  file.AddBytes(body.mData.data(), body.Size());
  return file;
}

class TkelWriterTest : public testing::Test
{
protected:
  TempFolder mFolder;
  LogCapture mLog;
};
} // namespace

TEST_F(TkelWriterTest, EmptyModelIsHeaderBoundsAndZeroCounts)
{
  ModelData job;
  PacketData body;
  // The empty bounds take 44 zero bytes. With the six integers the body is 68 bytes, and the
  // 18-byte header brings the file to 86.
  body.AddBytes(std::string(44, '\0').data(), 44);
  // 56 is the size of one vertex and is written even when there are none. The zeros stand for no
  // vertices, parts, bones, animations or extra data.
  for (int32_t value : {56, 0, 0, 0, 0, 0})
    body.AddInt(value);
  EXPECT_EQ(Written(job), Bytes(Header(body)));
  EXPECT_EQ(Written(job).size(), 86u);
}

TEST_F(TkelWriterTest, SkinnedModelBytesFollowTheFileLayout)
{
  ModelData job = SkinnedJob();
  PacketData body;
  job.mBounds.Write(body);
  body.AddInt(56);
  body.AddInt(3);
  // Vertices go out as a raw memory image, so this holds only while ModelVertex is exactly 56
  // bytes.
  body.AddBytes(job.mVertices.data(), 3 * 56);
  // Weights name file positions: the parent "Arm" (old 1) is bone 0, "Hand" (old 0) bone 1.
  body.AddInt(2);
  body.AddInt(0);
  body.AddFloat(0.75f);
  body.AddInt(1);
  body.AddFloat(0.25f);
  // Each vertex starts with its own weight count: 2 above, 1 here, and 0 for the third vertex,
  // which has nothing after it.
  body.AddInt(1);
  body.AddInt(0);
  body.AddFloat(1.0f);
  body.AddInt(0);
  body.AddInt(1);
  body.AddInt(eModel);
  for (const char* name : {"skin.dds", "skin_normal.dds", "", "", "", "", ""})
    body.AddString(name);
  body.AddFloat(0.5f);
  body.AddFloat(0.0f);
  AddMatrix(body, Matrix());
  job.mParts[0].mExtraData.Write(body);
  body.AddInt(3);
  for (uint32_t index : {0u, 1u, 2u})
    body.AddUInt(index);
  body.AddInt(2);
  // The file stores a bone's seven matrices in this order of job slots: slot 3 comes first, then
  // slot 0, and so on. Reading must undo it, which the round trip test checks slot by slot.
  const int order[7] = {3, 0, 5, 4, 1, 2, 6};
  for (int bone : {1, 0})
  {
    body.AddString(job.mBones[size_t(bone)].mName);
    // Parents are file positions as well: "Arm" is the root with -1, and "Hand" changes from
    // parent 1 to parent 0.
    body.AddInt(bone == 1 ? -1 : 0);
    for (int m : order)
      AddMatrix(body, job.mBones[size_t(bone)].mMatrices[size_t(m)]);
  }
  body.AddInt(1);
  body.AddString("Wave");
  job.mAnimations[0].mBounds.Write(body);
  body.AddInt(2);
  AddMatrix(body, Translation(0, 0, 22));
  AddMatrix(body, Translation(0, 0, 11));
  body.AddInt(1);
  body.AddFloat(1.0f / 30);
  body.AddInt(1);
  AddMatrix(body, Translation(0, 5, 0));
  body.AddInt(2);
  // A bone key is eight floats: a quaternion with w first, then position, then one scale. The
  // scale of 2 can only come from the forward row, as the other two rows have length 1.
  for (float value : {1.0f, 0.0f, 0.0f, 0.0f, 4.0f, 5.0f, 6.0f, 2.0f}) // the parent: no turn, scale 2
    body.AddFloat(value);
  // A half turn has w = 0, so a matrix conversion that always divides by w would break on this
  // bone.
  for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 3.0f, 1.0f}) // the half turn
    body.AddFloat(value);
  job.mExtraData.Write(body);
  PacketData expected = Header(body);

  std::string written = Written(job);
  EXPECT_EQ(written, Bytes(expected));
  int32_t payload = 0;
  uint32_t chunk = 0;
  // Copied with memcpy since the bytes carry no alignment guarantee; the chunk size sits at offset
  // 14. Twelve bytes end with the payload length and 18 with the chunk size, which gives the two
  // subtractions below.
  std::memcpy(&payload, &written[8], 4);
  std::memcpy(&chunk, &written[14], 4);
  EXPECT_EQ(size_t(payload), written.size() - 12);
  EXPECT_EQ(size_t(chunk), written.size() - 18);
}

TEST_F(TkelWriterTest, StaticModelDropsWeightsButKeepsBones)
{
  ModelData job = SkinnedJob();
  // The job still holds its vertex weights; clearing this flag is what must keep them out of the
  // loaded model.
  job.mHasAnimations = false;
  job.mAnimations.clear();
  std::string path = mFolder.File("static.tkel");
  job.mOutputFilename = path;
  ASSERT_TRUE(TkelWriter(job).Write());
  Model model;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(model.ReadModel(file, path), 0);
  std::fclose(file);
  EXPECT_EQ(model.mBones.size(), 2u);
  for (const std::vector<BoneWeight>& weights : model.mBoneWeights)
    EXPECT_TRUE(weights.empty());
}

TEST_F(TkelWriterTest, BonesAreWrittenDepthFirstFromEachRoot)
{
  // 0 root A; 1 root B; 2 child of B; 3 child of A; 4 child of 2.
  ModelData job;
  for (int32_t parent : {-1, -1, 1, 0, 2})
    job.mBones.emplace_back().mParent = parent;
  TkelWriter writer(job);
  ASSERT_TRUE(writer.ComputeBoneOrder());
  // FileOrder lists old indices by file position, and NewIndex is its inverse. Root 0 is followed
  // by its child 3 before root 1 starts, so old bone 1 lands at position 2 and old bone 3 at
  // position 1.
  EXPECT_EQ(writer.FileOrder(), (std::vector<int32_t>{0, 3, 1, 2, 4}));
  EXPECT_EQ(writer.NewIndex(), (std::vector<int32_t>{0, 2, 3, 1, 4}));

  job.mBones[0].mParent = 3; // 0 and 3 now form a loop
  // Neither bone of the loop can be reached from a root, so no complete order exists.
  EXPECT_FALSE(TkelWriter(job).ComputeBoneOrder());
  // Index 9 lies outside the five bones, which must be refused as well.
  job.mBones[0].mParent = 9;
  EXPECT_FALSE(TkelWriter(job).ComputeBoneOrder());
}

TEST_F(TkelWriterTest, RoundTripThroughTheModelCache)
{
  ModelData job = SkinnedJob();
  job.mOutputFilename = mFolder.File("data/shared/models/arm.tkel");
  // The folder has to exist before Write, which fails when it is missing.
  std::filesystem::create_directories(mFolder.Path() / "data/shared/models");
  // Built separately, so the expected values do not depend on what writing leaves in job.
  ModelData copy = SkinnedJob();
  ASSERT_TRUE(TkelWriter(job).Write());

  FileSystem::Initialize(FileSystem::eServer, mFolder.Path().string() + "/");
  {
    // The inner block destroys the manager, and with it the use of the model pointer, before the
    // file system shuts down.
    ModelManager manager;
    Model* model = manager.GetModel("Models\\Arm.tkel");
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(mLog.Contains("Error"));
    EXPECT_EQ(model->mBounds, copy.mBounds);
    ASSERT_EQ(model->mVertexCount, 3);
    EXPECT_EQ(std::memcmp(model->mVertices.data(), copy.mVertices.data(), 3 * 56), 0);
    ASSERT_EQ(model->mParts.size(), 1u);
    // The file holds the bare name "skin.dds"; the loaded model has the models folder in front of
    // it.
    EXPECT_EQ(model->mParts[0].mTextures[ModelPart::eTexture], "models\\skin.dds");
    EXPECT_EQ(model->mParts[0].mTextures[ModelPart::eNormalMap], "models\\skin_normal.dds");
    EXPECT_EQ(model->mParts[0].mIndices, copy.mParts[0].mIndices);
    EXPECT_FALSE(model->mParts[0].mExtraData.Find("Collision with player")->mBoolValue);
    ASSERT_EQ(model->mBones.size(), 2u);
    EXPECT_EQ(model->mBones[0].mName, "Arm");
    EXPECT_EQ(model->mBones[1].mName, "Hand");
    EXPECT_EQ(model->mBones[1].mParent, 0);
    for (int m = 0; m < 7; ++m)
      EXPECT_EQ(model->mBones[1].mMatrices[size_t(m)], copy.mBones[0].mMatrices[size_t(m)]) << m;
    EXPECT_EQ(model->mBoneWeights[0][0].mBone, 0);
    EXPECT_EQ(model->mBoneWeights[0][1].mBone, 1);
    ASSERT_EQ(model->mAnimations.size(), 1u);
    const ModelAnimation& wave = model->mAnimations[0];
    EXPECT_EQ(wave.mName, "Wave");
    EXPECT_EQ(wave.mBounds, copy.mAnimations[0].mBounds);
    EXPECT_EQ(wave.mBoneMatrices[0], Translation(0, 0, 22));
    ASSERT_EQ(wave.mKeys.size(), 1u);
    EXPECT_EQ(wave.mKeys[0].mPartMatrices, copy.mAnimations[0].mKeys[0].mPartMatrices);
    // The half turn comes back as the sampled transform it was written from.
    const Matrix& turn = wave.mKeys[0].mBoneKeys[1].mTransform;
    const Matrix& source = copy.mAnimations[0].mKeys[0].mBones[0].mTransform;
    float a[16];
    float b[16];
    turn.ToFloats(a);
    source.ToFloats(b);
    // Compared with a tolerance because the rotation went through a quaternion and back, unlike
    // the matrices above, which must match exactly.
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(a[i], b[i], 1e-6f) << i;
    EXPECT_EQ(model->mExtraData.Find("barrel tip offset")->mFpt3Value, Fpt3(0, 0.5f, 2));
    EXPECT_EQ(model->mSkinnedVertices.size(), 3u);
  }
  FileSystem::Shutdown();
}

TEST_F(TkelWriterTest, FailedWritesAreReportedAndKeepTheOldFile)
{
  ModelData job = SkinnedJob();
  job.mOutputFilename = mFolder.File("missing-folder/out.tkel");
  EXPECT_FALSE(TkelWriter(job).Write());
  EXPECT_TRUE(mLog.Contains("Could not write model file: " + job.mOutputFilename));
  EXPECT_FALSE(std::filesystem::exists(job.mOutputFilename));

  // Weights that name no bone are refused before anything is written.
  mFolder.Write("good.tkel", "old model");
  job.mOutputFilename = mFolder.File("good.tkel");
  // The job has only two bones, so index 7 has no file position to be renumbered to.
  job.mVertexWeights[1][0].mBone = 7;
  EXPECT_FALSE(TkelWriter(job).Write());
  EXPECT_EQ(mFolder.Read("good.tkel"), "old model");
}
