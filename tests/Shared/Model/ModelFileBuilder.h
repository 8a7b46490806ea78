#pragma once
// Builds model files byte by byte for the reader's tests, from the reader's own record types, so
// a test can write exactly the file (or the damage) it needs.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Shared/Foundation/PacketData.h"
#include "Shared/Model/Model.h"

struct ModelFileContent
{
  uint32_t mVersion = 7;
  int32_t mVertexSize = 56;
  ModelBounds mBounds;
  std::vector<ModelVertex> mVertices;
  std::vector<std::vector<BoneWeight>> mWeights; // one list per vertex, or empty for none
  std::vector<ModelPart> mParts;
  std::vector<ModelBone> mBones;
  std::vector<ModelAnimation> mAnimations;
  GenericTypeContainer mExtraData;
};

inline void AddTestMatrix(PacketData& out, const Matrix& matrix)
{
  float values[16];
  matrix.ToFloats(values);
  for (float value : values)
    out.AddFloat(value);
}

// The chunk body of the content.
inline PacketData ModelChunkBody(const ModelFileContent& content)
{
  PacketData body;
  content.mBounds.Write(body);
  body.AddInt(content.mVertexSize);
  body.AddInt(int32_t(content.mVertices.size()));
  body.AddBytes(content.mVertices.data(), uint32_t(content.mVertices.size() * sizeof(ModelVertex)));
  for (size_t i = 0; i < content.mVertices.size(); ++i)
  {
    const std::vector<BoneWeight> none;
    const std::vector<BoneWeight>& weights = i < content.mWeights.size() ? content.mWeights[i] : none;
    body.AddInt(int32_t(weights.size()));
    for (const BoneWeight& weight : weights)
    {
      body.AddInt(weight.mBone);
      body.AddFloat(weight.mWeight);
    }
  }
  body.AddInt(int32_t(content.mParts.size()));
  for (const ModelPart& part : content.mParts)
  {
    body.AddInt(part.mShaderType);
    for (const std::string& texture : part.mTextures)
      body.AddString(texture);
    body.AddFloat(part.mRoughness);
    body.AddFloat(part.mMetalness);
    AddTestMatrix(body, part.mMatrix);
    part.mExtraData.Write(body);
    body.AddInt(int32_t(part.mIndices.size()));
    for (uint32_t index : part.mIndices)
      body.AddUInt(index);
  }
  body.AddInt(int32_t(content.mBones.size()));
  const int order[7] = {3, 0, 5, 4, 1, 2, 6};
  for (const ModelBone& bone : content.mBones)
  {
    body.AddString(bone.mName);
    body.AddInt(bone.mParent);
    for (int i = 0; i < (content.mVersion >= 7 ? 7 : 5); ++i)
      AddTestMatrix(body, bone.mMatrices[size_t(order[i])]);
  }
  body.AddInt(int32_t(content.mAnimations.size()));
  for (const ModelAnimation& animation : content.mAnimations)
  {
    body.AddString(animation.mName);
    animation.mBounds.Write(body);
    body.AddInt(int32_t(animation.mBoneMatrices.size()));
    for (const Matrix& matrix : animation.mBoneMatrices)
      AddTestMatrix(body, matrix);
    body.AddInt(int32_t(animation.mKeys.size()));
    for (const AnimationKey& key : animation.mKeys)
    {
      body.AddFloat(key.mTime);
      body.AddInt(int32_t(key.mPartMatrices.size()));
      for (const Matrix& matrix : key.mPartMatrices)
        AddTestMatrix(body, matrix);
      body.AddInt(int32_t(key.mBoneKeys.size()));
      if (content.mVersion < 7)
        continue;
      for (const BoneKey& boneKey : key.mBoneKeys)
      {
        body.AddFloat(boneKey.mRotation.mW);
        body.AddFloat(boneKey.mRotation.mX);
        body.AddFloat(boneKey.mRotation.mY);
        body.AddFloat(boneKey.mRotation.mZ);
        body.AddFpt3(boneKey.mTranslation);
        body.AddFloat(boneKey.mScale);
      }
    }
  }
  content.mExtraData.Write(body);
  return body;
}

// Header and one model chunk.
inline std::string ModelFileBytes(const ModelFileContent& content)
{
  PacketData body = ModelChunkBody(content);
  PacketData file;
  file.AddUInt(Model::kMagic);
  file.AddUInt(content.mVersion);
  file.AddInt(int32_t(body.Size() + 6));
  file.AddByte(1);
  file.AddByte(0);
  file.AddUInt(body.Size());
  file.AddBytes(body.mData.data(), body.Size());
  return std::string(file.mData.begin(), file.mData.end());
}

inline ModelVertex TestVertex(float x, float y, float z)
{
  ModelVertex vertex;
  vertex.mPosition = Fpt3(x, y, z);
  vertex.mNormal = Fpt3(0, 0, 1);
  vertex.mU = x;
  vertex.mV = y;
  return vertex;
}

// A unit square in the z = 0 plane as one part of two triangles.
inline ModelFileContent SquareContent()
{
  ModelFileContent content;
  content.mVertices = {TestVertex(0, 0, 0), TestVertex(1, 0, 0), TestVertex(1, 1, 0), TestVertex(0, 1, 0)};
  ModelPart& part = content.mParts.emplace_back();
  part.mIndices = {0, 1, 2, 0, 2, 3};
  part.mTextures[ModelPart::eTexture] = "Rock.dds";
  part.mRoughness = 0.5f;
  content.mBounds.mMax = Fpt3(1, 1, 0);
  content.mBounds.mRadius = 1.5f;
  content.mBounds.mCentre = Fpt3(0.5f, 0.5f, 0);
  content.mBounds.mCentreRadius = 0.75f;
  return content;
}

// A square 4 units wide centred on the z axis at that height, as one part: whatever its heading,
// it covers the points near its origin's axis, which makes it an easy target for rays.
inline ModelFileContent DiscContent(float height = 0.0f)
{
  ModelFileContent content = SquareContent();
  content.mVertices = {TestVertex(-2, -2, height), TestVertex(2, -2, height), TestVertex(2, 2, height),
                       TestVertex(-2, 2, height)};
  content.mBounds.mMin = Fpt3(-2, -2, std::min(height, 0.0f));
  content.mBounds.mMax = Fpt3(2, 2, std::max(height, 0.0f));
  content.mBounds.mRadius = 3.0f + std::fabs(height);
  content.mBounds.mCentre = Fpt3();
  return content;
}

inline BoneKey TestBoneKey(Quaternion rotation, Fpt3 translation, float scale = 1.0f)
{
  BoneKey key;
  key.mRotation = rotation;
  key.mTranslation = translation;
  key.mScale = scale;
  return key;
}

// A cube of edge 2 x half standing on its origin, each face with its own normal, textured
// "Crate.dds".
inline ModelFileContent CubeContent(float half = 1.0f)
{
  ModelFileContent content;
  ModelPart& part = content.mParts.emplace_back();
  const Fpt3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Fpt3& n : normals)
  {
    // Two axes across the face, chosen so the corners run clockwise seen from outside.
    Fpt3 u = std::abs(n.mZ) > 0.5f ? Fpt3(1, 0, 0) : Fpt3(0, 0, 1);
    Fpt3 v(n.mY * u.mZ - n.mZ * u.mY, n.mZ * u.mX - n.mX * u.mZ, n.mX * u.mY - n.mY * u.mX);
    uint32_t first = uint32_t(content.mVertices.size());
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (const auto& c : corners)
    {
      Fpt3 p = (n + u * c[0] + v * c[1] + Fpt3(0, 0, 1)) * half;
      ModelVertex vertex = TestVertex(p.mX, p.mY, p.mZ);
      vertex.mNormal = n;
      vertex.mU = (c[0] + 1) * 0.5f;
      vertex.mV = (c[1] + 1) * 0.5f;
      content.mVertices.push_back(vertex);
    }
    part.mIndices.insert(part.mIndices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
  }
  part.mTextures[ModelPart::eTexture] = "Crate.dds";
  content.mBounds.mMin = Fpt3(-1, -1, 0) * half;
  content.mBounds.mMax = Fpt3(1, 1, 2) * half;
  content.mBounds.mRadius = 2.5f * half;
  content.mBounds.mCentre = Fpt3(0, 0, 1) * half;
  content.mBounds.mCentreRadius = 1.8f * half;
  return content;
}

// The cube on one bone with an "Idle" animation of a second that turns it by `turn` radians
// about z: a body for NPCs and avatars.
inline ModelFileContent SkinnedCubeContent(float half, float turn)
{
  ModelFileContent content = CubeContent(half);
  content.mBones.emplace_back().mName = "Root";
  content.mWeights.assign(content.mVertices.size(), {{0, 1.0f}});
  ModelAnimation& idle = content.mAnimations.emplace_back();
  idle.mName = "Idle";
  idle.mBounds = content.mBounds;
  idle.mBoneMatrices.resize(1);
  for (float time : {0.0f, 1.0f})
  {
    AnimationKey& key = idle.mKeys.emplace_back();
    key.mTime = time;
    const float angle = turn * time * 0.5f;
    key.mBoneKeys = {TestBoneKey(Quaternion(std::cos(angle), 0.0f, 0.0f, std::sin(angle)), Fpt3())};
  }
  return content;
}
