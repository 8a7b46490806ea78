/*
 * Turns an imported scene into a finished model in ModelData and packs that model into one binary
 * buffer for the output file. Read fetches the scenes together and hands them to Convert, which
 * reads meshes and animation, rejects coordinates that are not finite and only then runs the
 * passes that rework the data in place. Write calls Serialise, which fixes the bone order first,
 * because bone indices in the file are positions in that order. The write methods append to the
 * same buffer in turn, so their order of calls is the file's layout.
 */
#include "Tekkel/Convert/TkelWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Tekkel/Convert/AlphaSplit.h"
#include "Tekkel/Convert/AnimationFiles.h"
#include "Tekkel/Convert/AnimationPasses.h"
#include "Tekkel/Convert/AnimationReader.h"
#include "Tekkel/Convert/ConvertLog.h"
#include "Tekkel/Convert/GeometryPasses.h"
#include "Tekkel/Convert/MeshReader.h"
#include "Tekkel/Convert/ToolPath.h"
#include "Tekkel/Import/SceneImporter.h"
#include "Tekkel/Import/SourceScene.h"

namespace
{
constexpr uint16_t kModelChunk = 1;
constexpr int32_t kFileVersion = 7;
// The header in front of the model chunk's body: magic, version, payload size, chunk tag and
// chunk length.
constexpr uint32_t kHeaderBytes = 18;

void AddMatrix(PacketData& out, const Matrix& matrix)
{
  float values[16];
  matrix.ToFloats(values);
  for (float value : values)
    out.AddFloat(value);
}

float Root(float value)
{
  return float(std::sqrt(double(value)));
}

// The rotation of the upper 3x3 part as (w, x, y, z), normalised.
void AddRotation(PacketData& out, const Matrix& matrix)
{
  float m[16];
  matrix.ToFloats(m);
  auto at = [&m](int r, int c) { return m[r * 4 + c]; };
  float w = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  // t is the trace plus one, which for a rotation equals four times w squared. The identity gives
  // t = 4, s = 0.25 and w = 1, with x, y and z zero.
  float t = at(0, 0) + at(1, 1) + at(2, 2) + 1.0f;
  if (t > 0.0f)
  {
    float s = 0.5f / Root(t);
    w = 0.25f / s;
    x = (at(1, 2) - at(2, 1)) * s;
    y = (at(2, 0) - at(0, 2)) * s;
    z = (at(0, 1) - at(1, 0)) * s;
  }
  else if (at(0, 0) > at(1, 1) && at(0, 0) > at(2, 2))
  {
    // With t at or below zero, w is no use as a divisor, so the largest diagonal entry picks the
    // component to start from. A half turn about x has the diagonal 1, -1, -1: t is 0, s is 0.25,
    // x is 1 and w is 0.
    float s = 0.5f / Root(1.0f + at(0, 0) - at(1, 1) - at(2, 2));
    x = 0.25f / s;
    y = (at(0, 1) + at(1, 0)) * s;
    z = (at(0, 2) + at(2, 0)) * s;
    w = (at(1, 2) - at(2, 1)) * s;
  }
  else if (at(1, 1) > at(2, 2))
  {
    float s = 0.5f / Root(1.0f + at(1, 1) - at(0, 0) - at(2, 2));
    x = (at(0, 1) + at(1, 0)) * s;
    y = 0.25f / s;
    z = (at(1, 2) + at(2, 1)) * s;
    w = (at(2, 0) - at(0, 2)) * s;
  }
  else
  {
    float s = 0.5f / Root(1.0f + at(2, 2) - at(0, 0) - at(1, 1));
    x = (at(0, 2) + at(2, 0)) * s;
    y = (at(1, 2) + at(2, 1)) * s;
    z = 0.25f / s;
    w = (at(0, 1) - at(1, 0)) * s;
  }
  float sum = w * w + x * x + y * y + z * z;
  // A sum that is NaN fails this test as well, so such a matrix is written as no rotation.
  if (sum > 0.0f)
  {
    float length = Root(sum);
    w /= length;
    x /= length;
    y /= length;
    z /= length;
  }
  else
  {
    w = 1.0f;
    x = y = z = 0.0f;
  }
  for (float value : {w, x, y, z})
    out.AddFloat(value);
}

// The importer's console report of one file: the reason when it could not be read, else for an
// FBX file its format version and animation stacks. True when it was read.
bool ReportImport(const std::string& fileName, const ImportedScene& imported)
{
  if (!imported.mRead)
  {
    ConvertLog::Console("Call to FbxImporter::Initialize() failed.\n");
    ConvertLog::Console("Error returned: " + imported.mError + "\n\n");
    return false;
  }
  const SourceScene& scene = imported.mScene;
  if (!scene.mFbx)
    return true;
  const int32_t version = scene.mFbxVersion;
  // The version packs its parts in decimal digits: 7400 prints as 7.4.0.
  ConvertLog::Console("FBX file format version for file '" + fileName + "' is " + std::to_string(version / 1000) +
                      "." + std::to_string(version / 100 % 10) + "." + std::to_string(version % 100) + "\n\n");
  ConvertLog::Console("    Number of Animation Stacks: " + std::to_string(scene.mAnimations.size()) + "\n");
  for (size_t i = 0; i < scene.mAnimations.size(); ++i)
    ConvertLog::Console("    Animation Stack " + std::to_string(i) + "\n         Name: \"" + scene.mAnimations[i].mName +
                        "\"\n         Import State: true\n\n");
  return true;
}

bool IsFinite(const Matrix& m)
{
  float values[16];
  m.ToFloats(values);
  return std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); });
}

bool IsFinite(Fpt3 p)
{
  return std::isfinite(p.mX) && std::isfinite(p.mY) && std::isfinite(p.mZ);
}

// Positions and transforms that are not numbers would reach the game as models nothing can draw
// or collide with.
bool HasFiniteCoordinates(const ModelData& data)
{
  for (const ModelVertex& vertex : data.mVertices)
    if (!IsFinite(vertex.mPosition))
      return false;
  for (const Tekkel::ModelPart& part : data.mParts)
    if (!IsFinite(part.mMatrix))
      return false;
  for (const Tekkel::ModelBone& bone : data.mBones)
    if (!std::all_of(bone.mMatrices.begin(), bone.mMatrices.end(), [](const Matrix& m) { return IsFinite(m); }))
      return false;
  for (const Tekkel::ModelAnimation& animation : data.mAnimations)
    for (const Tekkel::AnimationKey& key : animation.mKeys)
    {
      for (const Tekkel::BoneKeyEntry& bone : key.mBones)
        if (!IsFinite(bone.mTransform))
          return false;
      if (!std::all_of(key.mPartMatrices.begin(), key.mPartMatrices.end(), [](const Matrix& m) { return IsFinite(m); }))
        return false;
    }
  return true;
}

// The rotation is taken from the key's basis with its uniform scale divided out: a skeleton
// hung under a scaled node (an armature exported at 1/100) would otherwise give a trace that
// mixes scale into the angle, and every limb would turn.
void AddBoneKey(PacketData& out, const Matrix& transform)
{
  // The length of one axis stands for the scale of all three, so the basis is taken to be
  // uniformly scaled. A quarter turn about z at scale 0.01 would, left scaled, give w near 0.5 and
  // z near 0.01, a turn of about 2 degrees.
  const float scale = Root(transform.mForward.Scaler());
  Matrix rotation = transform;
  if (scale > 0.0f)
    rotation.ScaleBasis(1.0f / scale);
  AddRotation(out, rotation);
  out.AddFpt3(transform.mPos);
  out.AddFloat(scale);
}
} // namespace

bool TkelWriter::Read()
{
  ConvertLog::Console("Reading Mesh: " + mData.mInputFilename + "\n");
  // One child process reads the model and its animation files together.
  std::vector<std::string> animationFiles = AnimationFiles::Find(
    mData.mAnimationFilesOverride.empty() ? mData.mInputFilename : mData.mAnimationFilesOverride);
  // The model's path goes first, so scenes[0] is the model and animation file i is scenes[i + 1].
  std::vector<std::string> paths{ToolPath::Resolve(mData.mInputFilename)};
  for (const std::string& file : animationFiles)
    paths.push_back(ToolPath::Resolve(file));
  std::vector<ImportedScene> scenes = SceneImporter::Import(paths);
  if (!ReportImport(mData.mInputFilename, scenes.front()))
  {
    ConvertLog::Console("\n\nAn error occurred while loading the scene...\n");
    return false;
  }
  // The names are kept as found, not resolved, because the lookup below compares them with the
  // names ReadAnimationFiles passes back.
  mData.mAnimationFiles = animationFiles;
  auto animationScene = [&](const std::string& file, SourceScene& scene) {
    size_t index = size_t(std::find(animationFiles.begin(), animationFiles.end(), file) - animationFiles.begin()) + 1;
    if (index >= scenes.size() || !ReportImport(file, scenes[index]))
      return false;
    scene = std::move(scenes[index].mScene);
    return true;
  };
  return Convert(scenes.front().mScene, animationScene);
}

bool TkelWriter::Convert(const SourceScene& scene, const SceneSource& animationFiles)
{
  if (!ReadScene(scene))
    return false;
  // The winding is swapped by default; mSwapVertexOrder turns that swap off.
  if (!mData.mSwapVertexOrder)
    GeometryPasses::SwapWinding(mData);
  if (!ReadAnimationFiles(animationFiles))
    return false;
  if (!HasFiniteCoordinates(mData))
  {
    ConvertLog::Error("TkelWriter::Read", __LINE__, "Model has coordinates that are not finite numbers.");
    return false;
  }
  RunPasses();
  return true;
}

bool TkelWriter::ReadScene(const SourceScene& scene)
{
  // Animation files count as soon as they are listed, even if one later proves unreadable. The
  // flag also decides whether the written file gets vertex weights.
  mData.mHasAnimations = (!scene.mAnimations.empty() || !mData.mAnimationFiles.empty()) && !mData.mIgnoreAnimations;
  MeshReader meshes(mData, scene);
  meshes.ReadMeshes();
  return mData.mIgnoreAnimations || AnimationReader(mData).ReadSceneAnimation(scene, meshes.Meshes());
}

bool TkelWriter::ReadAnimationFiles(const SceneSource& animationFiles)
{
  for (const std::string& file : mData.mAnimationFiles)
  {
    ConvertLog::Console("Reading Animation File: " + file + "\n");
    // A file that cannot be read gives no animation; the job goes on.
    SourceScene scene;
    animationFiles(file, scene);
    // Unlike an unreadable file, a false return from ReadAnimationStack ends the whole job.
    if (!mData.mIgnoreAnimations && !AnimationReader(mData).ReadAnimationStack(scene, AnimationFiles::AnimationName(file)))
      return false;
  }
  return true;
}

// The passes rework mData in place, each starting from what the one before left, so moving one can
// change the result. They run after the finite check, and SortVertexWeights comes last, so its
// order is the one Serialise writes.
void TkelWriter::RunPasses()
{
  GeometryPasses::ApplyModelTransform(mData);
  AnimationPasses::BakeFirstAnimationFrame(mData);
  GeometryPasses::BakePartTransforms(mData);
  AlphaSplit::SplitByAlpha(mData);
  GeometryPasses::BuildTangentsAndWeld(mData);
  AnimationPasses::ApplyAnimationSplits(mData);
  AnimationPasses::RemapKeyPartMatrices(mData);
  AnimationPasses::MergeDuplicateBones(mData);
  AnimationPasses::ApplyAnimationTweaks(mData);
  AnimationPasses::ComputeBoneOffsets(mData);
  AnimationPasses::ComputeSkinMatrices(mData);
  GeometryPasses::ComputeBounds(mData);
  GeometryPasses::SortVertexWeights(mData);
}

// Fills both maps afresh on each call. For the parents 2, -1, 1 the only root is bone 1, followed
// by its child 2 and then 0: mFileOrder is 1, 2, 0 and mNewIndex is 2, 0, 1. A job without bones
// succeeds with both empty.
bool TkelWriter::ComputeBoneOrder()
{
  const int32_t count = int32_t(mData.mBones.size());
  mFileOrder.clear();
  mNewIndex.assign(size_t(count), -1);
  std::vector<std::vector<int32_t>> children(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
  {
    int32_t parent = mData.mBones[size_t(i)].mParent;
    if (parent < -1 || parent >= count)
      return false;
    if (parent >= 0)
      children[size_t(parent)].push_back(i);
  }
  for (int32_t root = 0; root < count; ++root)
  {
    if (mData.mBones[size_t(root)].mParent != -1)
      continue;
    // Depth-first pre-order: a stack of the children still to visit, last sibling pushed first.
    std::vector<int32_t> open{root};
    while (!open.empty())
    {
      int32_t bone = open.back();
      open.pop_back();
      mNewIndex[size_t(bone)] = int32_t(mFileOrder.size());
      mFileOrder.push_back(bone);
      const std::vector<int32_t>& list = children[size_t(bone)];
      open.insert(open.end(), list.rbegin(), list.rend());
    }
  }
  // Bones whose parents loop back on themselves are never reached from a root.
  return mFileOrder.size() == size_t(count);
}

void TkelWriter::WriteVertexWeights(PacketData& body) const
{
  for (size_t i = 0; i < mData.mVertices.size(); ++i)
  {
    // A count of 0 is still written for a vertex without weights, so the file has one count for
    // each vertex and a reader stays in step.
    if (!mData.mHasAnimations || i >= mData.mVertexWeights.size())
    {
      body.AddInt(0);
      continue;
    }
    const std::vector<BoneWeight>& weights = mData.mVertexWeights[i];
    body.AddInt(int32_t(weights.size()));
    for (const BoneWeight& weight : weights)
    {
      // mBone needs no range check here, because Serialise has tested each weight's bone whenever
      // mHasAnimations is set.
      body.AddInt(mNewIndex[size_t(weight.mBone)]);
      body.AddFloat(weight.mWeight);
    }
  }
}

void TkelWriter::WriteParts(PacketData& body) const
{
  body.AddInt(int32_t(mData.mParts.size()));
  for (const Tekkel::ModelPart& part : mData.mParts)
  {
    body.AddInt(part.mShaderType);
    // Emissive comes before ambient occlusion, unlike in ModelPart's declaration; this list alone
    // sets the order in the file.
    for (const std::string* name : {&part.mTexture, &part.mNormalMap, &part.mRoughnessMap, &part.mMetallicMap,
                                    &part.mRoughnessMetallicMap, &part.mEmissiveMap, &part.mAmbientOcclusionMap})
      body.AddString(*name);
    body.AddFloat(part.mRoughness);
    body.AddFloat(part.mMetalness);
    AddMatrix(body, part.mMatrix);
    part.mExtraData.Write(body);
    body.AddInt(int32_t(part.mIndices.size()));
    body.AddBytes(part.mIndices.data(), uint32_t(part.mIndices.size() * sizeof(uint32_t)));
  }
}

void TkelWriter::WriteBones(PacketData& body) const
{
  // Maps file position to an entry of mMatrices: the bone global transform, entry 3, is written
  // first and the bind offset, entry 0, second. Each of the seven entries must appear once.
  static constexpr int kMatrixOrder[7] = {3, 0, 5, 4, 1, 2, 6};
  body.AddInt(int32_t(mFileOrder.size()));
  for (int32_t source : mFileOrder)
  {
    const Tekkel::ModelBone& bone = mData.mBones[size_t(source)];
    body.AddString(bone.mName);
    body.AddInt(bone.mParent < 0 ? -1 : mNewIndex[size_t(bone.mParent)]);
    for (int matrix : kMatrixOrder)
      AddMatrix(body, bone.mMatrices[size_t(matrix)]);
  }
}

void TkelWriter::WriteAnimations(PacketData& body) const
{
  static const Matrix identity;
  body.AddInt(int32_t(mData.mAnimations.size()));
  for (const Tekkel::ModelAnimation& animation : mData.mAnimations)
  {
    body.AddString(animation.mName);
    animation.mBounds.Write(body);
    // One entry per bone, in file order; short lists are filled with identity.
    body.AddInt(int32_t(mFileOrder.size()));
    for (int32_t source : mFileOrder)
      AddMatrix(body, MatrixOrIdentity(animation.mBoneMatrices, size_t(source)));
    body.AddInt(int32_t(animation.mKeys.size()));
    for (const Tekkel::AnimationKey& key : animation.mKeys)
    {
      body.AddFloat(key.mTime);
      // Part matrices carry their own count for each key, whereas bones are padded to the full
      // bone count: a bone missing from a short key list gets identity.
      body.AddInt(int32_t(key.mPartMatrices.size()));
      for (const Matrix& matrix : key.mPartMatrices)
        AddMatrix(body, matrix);
      body.AddInt(int32_t(mFileOrder.size()));
      for (int32_t source : mFileOrder)
        AddBoneKey(body, size_t(source) < key.mBones.size() ? key.mBones[size_t(source)].mTransform : identity);
    }
  }
}

bool TkelWriter::Serialise(PacketData& file, std::string& fault)
{
  // This must run before the writers, since WriteVertexWeights, WriteBones and WriteAnimations use
  // the maps it fills. fault has to arrive empty, because text in it is taken as failure.
  if (!ComputeBoneOrder())
    fault = "its bones have a parent index out of range or parents that form a loop";
  // Weights matter only with mHasAnimations, the one case in which they are written. The scan
  // stops after the first vertex with a bad bone.
  for (size_t i = 0; fault.empty() && mData.mHasAnimations && i < mData.mVertexWeights.size(); ++i)
    for (const BoneWeight& weight : mData.mVertexWeights[i])
      if (weight.mBone < 0 || size_t(weight.mBone) >= mData.mBones.size())
        fault = "vertex " + std::to_string(i) + " names bone " + std::to_string(weight.mBone);
  if (!fault.empty())
    return false;
  // One buffer sized for the whole file, the header filled in once the body's size is known:
  // a model's buffer never passes through the pool's small sizes or gets copied as it grows.
  file = PacketData();
  file.mData.reserve(EstimatedFileBytes());
  // The gap left here is filled at the end, so the body starts at byte 18.
  file.mData.resize(kHeaderBytes);
  file.mPosition = kHeaderBytes;
  mData.mBounds.Write(file);
  file.AddInt(Model::kVertexSize);
  file.AddInt(int32_t(mData.mVertices.size()));
  file.AddBytes(mData.mVertices.data(), uint32_t(mData.mVertices.size() * sizeof(ModelVertex)));
  WriteVertexWeights(file);
  WriteParts(file);
  WriteBones(file);
  WriteAnimations(file);
  mData.mExtraData.Write(file);

  const uint32_t body = file.Size() - kHeaderBytes;
  file.mPosition = 0;
  file.AddUInt(Model::kMagic);
  file.AddInt(kFileVersion);
  // The payload covers the two tag bytes and the four length bytes besides the body: a body of 100
  // gives 106, and a file of 118 bytes.
  file.AddInt(int32_t(body + 6));
  file.AddByte(uint8_t(kModelChunk & 0xFF));
  file.AddByte(uint8_t(kModelChunk >> 8));
  file.AddUInt(body);
  file.mPosition = file.Size();
  return true;
}

size_t TkelWriter::EstimatedFileBytes() const
{
  // Names and small fields get a generous allowance per record.
  constexpr size_t kRecord = 256;
  // The 4 is the weight count each vertex carries. The total is only a reservation: a low guess
  // costs a regrowth, not correctness.
  size_t bytes = kHeaderBytes + kRecord + mData.mVertices.size() * (sizeof(ModelVertex) + 4);
  for (const std::vector<BoneWeight>& weights : mData.mVertexWeights)
    bytes += weights.size() * sizeof(BoneWeight);
  for (const Tekkel::ModelPart& part : mData.mParts)
    bytes += kRecord + sizeof(Matrix) + part.mIndices.size() * sizeof(uint32_t);
  bytes += mData.mBones.size() * (kRecord + 7 * sizeof(Matrix));
  for (const Tekkel::ModelAnimation& animation : mData.mAnimations)
  {
    bytes += kRecord + mData.mBones.size() * sizeof(Matrix);
    // The 12 bytes are the key's time and its two counts; the 32 are a bone's eight floats:
    // rotation, position and scale.
    for (const Tekkel::AnimationKey& key : animation.mKeys)
      bytes += 12 + key.mPartMatrices.size() * sizeof(Matrix) + mData.mBones.size() * 32;
  }
  return bytes;
}

bool TkelWriter::Write()
{
  const std::string& name = mData.mOutputFilename;
  std::string fault;
  PacketData file;
  // The whole file is built in memory first, so a fault here ends the job before the output file
  // is touched.
  if (!Serialise(file, fault))
  {
    ErrorLog::Write(__FILE_NAME__, "TkelWriter::Write", __LINE__, ErrorLog::eError,
                    "Could not write model " + name + ": " + fault);
    return false;
  }
  if (name.empty() || WriteBufferToFile(file, name) < 0)
  {
    ErrorLog::Write(__FILE_NAME__, "TkelWriter::Write", __LINE__, ErrorLog::eError,
                    "Could not write model file: " + name);
    return false;
  }
  std::printf("Mesh written: %s\n", name.c_str());
  // Flushed at once, because output to a pipe or file is otherwise held back in a buffer.
  std::fflush(stdout);
  return true;
}
