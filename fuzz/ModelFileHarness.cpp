/*
 * Writes two small models with TkelWriter as samples, then reads each input through a
 * memory-backed FILE and uses the model that results. Job builds a plain or a skinned quad and
 * FileOf serialises it. Only a model that ReadModel accepts reaches the rays and lookups, whose
 * results are dropped: they are called to make the model follow its own indices.
 */
#include "fuzz/ModelFileHarness.h"

#include "Shared/Foundation/PacketData.h"
#include "Shared/Model/Model.h"
#include "Tekkel/Convert/TkelWriter.h"

#include <cstdio>
#include <memory>

namespace
{
Matrix Translation(float x, float y, float z)
{
  Matrix m;
  m.mPos = Fpt3(x, y, z);
  return m;
}

// A quad of two triangles, with two bones and one animation when skinned.
ModelData Job(bool skinned)
{
  ModelData job;
  job.mBounds.mMax = Fpt3(1, 1, 0);
  job.mBounds.mRadius = 1.5f;
  for (int i = 0; i < 4; ++i)
  {
    ModelVertex& vertex = job.mVertices.emplace_back();
    // Corners (0, 0), (1, 0), (0, 1), (1, 1); the two triangles share the edge from 1 to 2.
    vertex.mPosition = Fpt3(float(i % 2), float(i / 2), 0);
    vertex.mNormal = Fpt3(0, 0, 1);
  }
  job.mVertexWeights.resize(4);
  Tekkel::ModelPart& part = job.mParts.emplace_back();
  part.mTexture = "skin.dds";
  part.mIndices = {0, 1, 2, 2, 1, 3};
  part.mExtraData.AddBool("Collision with player", true);
  job.mExtraData.AddFloat3("Barrel Tip Offset", Fpt3(0, 0.5f, 2));
  if (!skinned)
    return job;
  job.mHasAnimations = true;
  // Covers one bone, a blend of two and no weights at all; where a vertex has weights they add up
  // to 1.
  job.mVertexWeights = {{{0, 1.0f}}, {{1, 0.5f}, {0, 0.5f}}, {{1, 1.0f}}, {}};
  for (const char* name : {"Arm", "Hand"})
  {
    Tekkel::ModelBone& bone = job.mBones.emplace_back();
    bone.mName = name;
    // The size already counts this bone: Arm gets 1 - 2 = -1, no parent, and Hand gets 0, Arm.
    bone.mParent = int32_t(job.mBones.size()) - 2;
    for (Matrix& matrix : bone.mMatrices)
      matrix = Translation(0, 0, float(job.mBones.size()));
  }
  Tekkel::ModelAnimation& wave = job.mAnimations.emplace_back();
  wave.mName = "Wave";
  wave.mBoneMatrices = {Translation(0, 0, 1), Translation(0, 0, 2)};
  for (int k = 0; k < 2; ++k)
  {
    Tekkel::AnimationKey& key = wave.mKeys.emplace_back();
    key.mTime = float(k) / 30;
    key.mPartMatrices = {Translation(0, float(k), 0)};
    key.mBones.resize(2);
    key.mBones[1].mTransform = Translation(float(k), 0, 0);
  }
  return job;
}

FuzzInput FileOf(ModelData job)
{
  PacketData file;
  std::string fault;
  TkelWriter(job).Serialise(file, fault);
  return FuzzInput(file.mData.begin(), file.mData.end());
}
} // namespace

std::vector<FuzzInput> ModelFileHarness::Samples()
{
  return {FileOf(Job(false)), FileOf(Job(true))};
}

FuzzResult ModelFileHarness::Feed(const uint8_t* data, size_t size)
{
  if (size == 0)
    return {};
  // The stream is opened for reading only, so the const_cast leads to no write; the unique_ptr
  // closes it on every return.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
    ::fmemopen(const_cast<uint8_t*>(data), size, "rb"), std::fclose);
  if (!file)
    return {false, "fmemopen failed"};
  Model model;
  if (model.ReadModel(file.get(), "fuzz.tkel") != 0)
    return {};
  float distance = 0.0f;
  Matrix world;
  // Aimed at the sample quad's first triangle from +z; the rays per part come from -z at the
  // second.
  model.RayIntersect(Fpt3(0.25f, 0.25f, 5), Fpt3(0, 0, -1), world, distance, 1.0f);
  for (int part = 0; part < int(model.mParts.size()); ++part)
  {
    model.RayIntersect(Fpt3(0.5f, 0.75f, -5), Fpt3(0, 0, 1), world, distance, 2.0f, part);
    model.GetCollisionShape(part);
  }
  model.FindBone("Hand");
  model.HasAnimation("Wave");
  return {true, {}};
}
