#pragma once
// One conversion job of the model tool, as import scripts describe it (ModelData) with its
// per-part overrides (MeshSettings), and the converted model the converter builds inside it.
// The tool runs on one thread.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/GenericTypeContainer.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Model/Model.h"
#include "Shared/Model/ModelBounds.h"
#include "Shared/Model/ModelPart.h"
#include "Shared/Script/ScriptRef.h"

// The converter's records. They carry working fields the game's reader has no use for, hence
// their own namespace beside the reader's types of the same names.
namespace Tekkel
{
class ModelBone
{
public:
  std::string mName;
  // 0 bind offset, 1 mesh global transform, 2 mesh geometric offset, 3 bone global transform,
  // 4 cluster transform, 5 cluster link transform, 6 skin offset.
  std::array<Matrix, 7> mMatrices;
  float mBoneLength = 0.0f; // from the parent in the default pose; not written
  int32_t mParent = -1;     // index into ModelData::mBones
};

class ModelPart
{
public:
  std::string mMeshName;
  std::string mTexture;
  std::string mNormalMap;
  std::string mRoughnessMap;
  std::string mMetallicMap;
  std::string mRoughnessMetallicMap;
  std::string mAmbientOcclusionMap;
  std::string mEmissiveMap;
  float mRoughness = 0.5f;
  float mMetalness = 0.0f;
  Matrix mMatrix;
  GenericTypeContainer mExtraData;
  std::vector<uint32_t> mIndices; // three per triangle, into ModelData::mVertices
  int32_t mShaderType = eModel;
  int32_t mAlphaShaderType = eLeaf;
  bool mSplitByAlpha = false;
};

// One bone at one key.
struct BoneKeyEntry
{
  Matrix mSkinMatrix; // not written
  Matrix mTransform;  // the sampled bone transform
};

struct AnimationKey
{
  float mTime = 0.0f;
  std::vector<BoneKeyEntry> mBones;  // one per bone, in ModelData::mBones order
  std::vector<Matrix> mPartMatrices; // one per part
};

class ModelAnimation
{
public:
  std::string mName;
  ModelBounds mBounds;
  float mStartTime = 0.0f; // not written
  std::vector<AnimationKey> mKeys;
  std::vector<Matrix> mBoneMatrices; // one per bone, in ModelData::mBones order
};
} // namespace Tekkel

// Overrides for one converted part.
class MeshSettings : public ScriptRef
{
public:
  std::string mMeshName;
  std::string mTexture;
  std::string mTextureNormalmap;
  std::string mTextureRoughness;
  std::string mTextureMetallic;
  std::string mTextureRoughnessMetallic;
  std::string mTextureAmbientOcclusion;
  std::string mTextureEmissive;
  float mRoughness = 0.8f;
  float mMetalness = 0.0f;
  GenericTypeContainer mExtraData;
  int32_t mShaderType = eModel;
  int32_t mAlphaShaderType = eLeaf;
  bool mSplitModelByAlpha = false;
  bool mSkipImport = false;
};

struct AnimationSplit
{
  std::string mName;
  float mStartTime = 0.0f; // seconds
  float mEndTime = 0.0f;
};

struct AnimationTweakEntry
{
  std::string mAnimationName;
  std::string mBoneName;
  Matrix mMatrix;
};

class ModelData : public ScriptRef
{
public:
  // Degrees; mRotation = mRotation x (rotation about that axis).
  void RotateX(float degrees);
  void RotateY(float degrees);
  void RotateZ(float degrees);
  void AnimationTweak(const std::string& animation, const std::string& bone, const Matrix& matrix);
  // Keeps a copy and resets the script's object to a new one's defaults; takes the script's reference.
  void AddMeshSettings(MeshSettings* settings);
  void AddAnimationSplit(const std::string& name, float startFrame, float endFrame, float framesPerSecond);
  // Every field back to a new job's defaults.
  void Reset();

  std::vector<MeshSettings> mMeshSettings;
  std::string mInputFilename;
  std::string mOutputFilename;
  GenericTypeContainer mExtraData;
  Fpt3 mOffset;
  Fpt3 mOffsetFinal;
  Fpt3 mScale{1.0f, 1.0f, 1.0f};
  Matrix mRotation;
  ModelBounds mBounds;
  bool mHasAnimations = false;
  bool mRetargetAnimations = true;
  bool mIgnoreAnimations = false;
  bool mBakeFirstAnimationFrame = false;
  bool mIgnoreMeshTransforms = false;
  bool mSwapVertexOrder = false;
  std::vector<std::string> mAnimationFiles;
  std::string mAnimationFilesOverride;
  std::vector<AnimationSplit> mAnimationSplits;
  std::vector<ModelVertex> mVertices;
  std::vector<std::vector<BoneWeight>> mVertexWeights; // per vertex, largest weight first
  std::vector<Tekkel::ModelBone> mBones;
  std::vector<Tekkel::ModelPart> mParts;
  std::vector<int32_t> mPartSourceMesh;
  std::vector<Tekkel::ModelAnimation> mAnimations;
  std::vector<AnimationTweakEntry> mAnimationTweaks;
  int32_t mNextMeshSettings = 0;
  int32_t mMeshCount = 0;
};

// The element-wise sum of two matrices.
Matrix MatrixAdd(const Matrix& a, const Matrix& b);
// The inverse; a singular matrix comes back unchanged.
Matrix Inverse(Matrix m);
// Entry i of a per-bone or per-part list, identity where the list is shorter.
const Matrix& MatrixOrIdentity(const std::vector<Matrix>& list, size_t i);
// The point p x m, with m's translation.
Fpt3 TransformPoint(Fpt3 p, const Matrix& m);
