/*
 * Loads a model with Assimp and copies what the converter needs into a SourceScene. ReadFile sets
 * up the importer, parses the file and hands the resulting aiScene to SceneCopy, which copies
 * nodes first, then meshes, materials and animations, and last the metadata. Animations lean on
 * the node copy: channels find their nodes by name and fall back on node transforms whose
 * addresses were noted there. SceneCopy points into Assimp's own data, so the importer must
 * outlive it. The caller's scene is replaced only once Fault() has nothing to report.
 */
#include "Tekkel/Import/AssimpReader.h"

#include <assimp/Importer.hpp>
#include <assimp/commonMetaData.h>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <utility>

#include "Tekkel/Import/AxisSystem.h"
#include "Tekkel/Import/SourceScene.h"

namespace
{
// Triangulation only: welds, flips, axes and bakes are the converter's own.
constexpr unsigned kSteps = aiProcess_Triangulate | aiProcess_ValidateDataStructure;
// Ticks per second of an animation that gives none.
constexpr double kDefaultTicksPerSecond = 25.0;

// Must run before importer.ReadFile, which takes the properties into account while it parses.
void Configure(Assimp::Importer& importer)
{
  // Pivots as extra nodes would sit between bones and their parents.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  // A joint without weights is still part of the skeleton.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_REMOVE_EMPTY_BONES, false);
}

// Assimp's matrices act on column vectors: transposed, the translation lands in row 3.
Matrix ToMatrix(const aiMatrix4x4& m)
{
  Matrix out;
  // For example m[0][3], the x translation, ends up at row 3, column 0.
  for (unsigned row = 0; row < 4; ++row)
    for (unsigned column = 0; column < 4; ++column)
      out.Set(int(row), int(column), float(m[column][row]));
  return out;
}

Fpt3 ToFpt3(const aiVector3D& v)
{
  // Assimp can be built with double reals; the casts spell out the narrowing that braces would
  // otherwise refuse.
  return {float(v.x), float(v.y), float(v.z)};
}

Quaternion ToQuaternion(const aiQuaternion& q)
{
  return {float(q.w), float(q.x), float(q.y), float(q.z)};
}

std::string Text(const aiString& text)
{
  return std::string(text.C_Str(), text.length);
}

template <class Value>
void SortByTime(std::vector<SourceKey<Value>>& keys)
{
  // Stable, so keys that share a time stay in file order. Times must not be NaN, which has no
  // place in this ordering; CopyKeys drops such keys first.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const SourceKey<Value>& a, const SourceKey<Value>& b) { return a.mTime < b.mTime; });
}

// Keys with a usable time, in seconds; the fallback when the channel has none.
template <class Value, class Key, class Convert>
std::vector<SourceKey<Value>> CopyKeys(const Key* keys, unsigned count, double ticksPerSecond, Value fallback,
                                       Convert convert)
{
  // The result is never empty: without a usable key it is the fallback alone at time 0. At 25
  // ticks per second a key at tick 50 comes out at 2.0 seconds. ticksPerSecond must be above zero,
  // which CopyAnimation sees to.
  std::vector<SourceKey<Value>> out;
  for (unsigned i = 0; keys && i < count; ++i)
    if (std::isfinite(keys[i].mTime))
      out.push_back({keys[i].mTime / ticksPerSecond, convert(keys[i].mValue)});
  if (out.empty())
    out.push_back({0.0, fallback});
  SortByTime(out);
  return out;
}

// One-shot copier: Run is called once on an empty SourceScene. Both scenes are held by reference
// and belong to the caller.
class SceneCopy
{
public:
  SceneCopy(const aiScene& in, SourceScene& out) : mIn(in), mOut(out) {}

  bool Run(std::string& error)
  {
    if (!mIn.mRootNode)
    {
      error = "The scene has no root node";
      return false;
    }
    // Before the animations, which size their track tables by the node count and look nodes up by
    // name.
    CopyNodes();
    for (unsigned i = 0; i < mIn.mNumMeshes; ++i)
      CopyMesh(*mIn.mMeshes[i], mOut.mMeshes.emplace_back());
    for (unsigned i = 0; i < mIn.mNumMaterials; ++i)
      CopyMaterial(*mIn.mMaterials[i], mOut.mMaterials.emplace_back());
    for (unsigned i = 0; i < mIn.mNumAnimations; ++i)
      CopyAnimation(*mIn.mAnimations[i], mOut.mAnimations.emplace_back());
    ReadMetadata();
    // An empty string means no fault, so on success error is cleared as well.
    error = mOut.Fault();
    return error.empty();
  }

private:
  // Depth first in child order, without recursion: hostile files can nest nodes deeply.
  void CopyNodes()
  {
    std::vector<std::pair<const aiNode*, int32_t>> open{{mIn.mRootNode, -1}};
    while (!open.empty())
    {
      // Copied out of the stack entry, since pop_back destroys it.
      auto [node, parent] = open.back();
      open.pop_back();
      int32_t index = int32_t(mOut.mNodes.size());
      // This reference holds only until the next emplace_back may move the nodes, so it is not
      // kept past this round.
      SourceNode& out = mOut.mNodes.emplace_back();
      out.mName = Text(node->mName);
      out.mParent = parent;
      out.mTransform = ToMatrix(node->mTransformation);
      out.mMeshes.assign(node->mMeshes, node->mMeshes + node->mNumMeshes);
      mDefaultTransforms.push_back(&node->mTransformation);
      // Pushed last to first so that the first child is popped first. A root with children A and
      // B, where A has a child C, yields root 0, A 1, C 2, B 3; a parent's index is thus below
      // those of its children.
      for (unsigned i = node->mNumChildren; i-- > 0;)
        open.push_back({node->mChildren[i], index});
    }
  }

  static void CopyMesh(const aiMesh& in, SourceMesh& out)
  {
    const unsigned count = in.mNumVertices;
    out.mName = Text(in.mName);
    out.mMaterial = in.mMaterialIndex;
    out.mPositions.reserve(count);
    CopyVectors(in.mVertices, count, out.mPositions);
    CopyVectors(in.mNormals, count, out.mNormals);
    // Taken as a pair or not at all, so a mesh that has just one of the two kinds gets neither.
    if (in.mTangents && in.mBitangents)
    {
      CopyVectors(in.mTangents, count, out.mTangents);
      CopyVectors(in.mBitangents, count, out.mBitangents);
    }
    for (unsigned set = 0; set < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++set)
    {
      // Empty slots are skipped, which closes gaps: with slots 0 and 2 filled, slot 2 becomes
      // mUVSets[1]. Only x and y are kept of the three components.
      if (!in.mTextureCoords[set])
        continue;
      std::vector<std::array<float, 2>>& uvs = out.mUVSets.emplace_back();
      uvs.reserve(count);
      for (unsigned i = 0; i < count; ++i)
        uvs.push_back({float(in.mTextureCoords[set][i].x), float(in.mTextureCoords[set][i].y)});
    }
    CopyFaces(in, out);
    CopyBones(in, out);
  }

  static void CopyVectors(const aiVector3D* in, unsigned count, std::vector<Fpt3>& out)
  {
    if (!in)
      return;
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i)
      out.push_back(ToFpt3(in[i]));
  }

  static void CopyFaces(const aiMesh& in, SourceMesh& out)
  {
    out.mFaceSizes.reserve(in.mNumFaces);
    // Three corners per face is an estimate for reserving. Triangulation leaves points and lines
    // as they are, so a triangle followed by a line gives sizes 3 and 2 and five corners; a face's
    // start is the sum of the sizes before it.
    out.mFaceCorners.reserve(size_t(in.mNumFaces) * 3);
    for (unsigned f = 0; in.mFaces && f < in.mNumFaces; ++f)
    {
      const aiFace& face = in.mFaces[f];
      out.mFaceSizes.push_back(face.mNumIndices);
      out.mFaceCorners.insert(out.mFaceCorners.end(), face.mIndices, face.mIndices + face.mNumIndices);
    }
  }

  static void CopyBones(const aiMesh& in, SourceMesh& out)
  {
    for (unsigned b = 0; in.mBones && b < in.mNumBones; ++b)
    {
      const aiBone& bone = *in.mBones[b];
      SourceBone& copy = out.mBones.emplace_back();
      copy.mName = Text(bone.mName);
      copy.mOffset = ToMatrix(bone.mOffsetMatrix);
      copy.mWeights.reserve(bone.mNumWeights);
      // Vertex ids are copied as they are, which fits because CopyMesh keeps the vertices in their
      // order.
      for (unsigned w = 0; bone.mWeights && w < bone.mNumWeights; ++w)
        copy.mWeights.push_back({bone.mWeights[w].mVertexId, float(bone.mWeights[w].mWeight)});
    }
  }

  static void CopyMaterial(const aiMaterial& in, SourceMaterial& out)
  {
    aiString text;
    if (in.Get(AI_MATKEY_NAME, text) == aiReturn_SUCCESS)
      out.mName = Text(text);
    unsigned count = in.GetTextureCount(aiTextureType_DIFFUSE);
    // A texture that cannot be fetched is passed over, so the list may be shorter than count.
    for (unsigned i = 0; i < count; ++i)
      if (in.GetTexture(aiTextureType_DIFFUSE, i, &text) == aiReturn_SUCCESS)
        out.mDiffuseTextures.push_back(Text(text));
  }

  void CopyAnimation(const aiAnimation& in, SourceAnimation& out)
  {
    // Zero, negative, NaN and infinite rates all take the default, as a comparison with NaN is
    // false. A duration of 100 ticks then becomes 4 seconds.
    double ticksPerSecond = in.mTicksPerSecond > 0.0 && std::isfinite(in.mTicksPerSecond) ? in.mTicksPerSecond
                                                                                         : kDefaultTicksPerSecond;
    out.mName = Text(in.mName);
    out.mDuration = in.mDuration / ticksPerSecond;
    // One entry per node, -1 where no channel drives it.
    out.mTrackOfNode.assign(mOut.mNodes.size(), -1);
    for (unsigned c = 0; in.mChannels && c < in.mNumChannels; ++c)
    {
      const aiNodeAnim& channel = *in.mChannels[c];
      int32_t node = mOut.FindNode(Text(channel.mNodeName));
      // Channels for unknown nodes are dropped, and when several name the same node the first one
      // wins.
      if (node < 0 || out.mTrackOfNode[size_t(node)] >= 0)
        continue;
      // The size is read before the track is appended on the next line, so it is the new track's
      // index.
      out.mTrackOfNode[size_t(node)] = int32_t(out.mTracks.size());
      CopyChannel(channel, *mDefaultTransforms[size_t(node)], ticksPerSecond, out.mTracks.emplace_back());
    }
  }

  // A channel without keys of a kind holds the node's own value of that kind.
  static void CopyChannel(const aiNodeAnim& in, const aiMatrix4x4& defaultTransform, double ticksPerSecond,
                          SourceTrack& out)
  {
    aiVector3D scale;
    aiQuaternion rotation;
    aiVector3D position;
    // Split once into the three values that serve as fallbacks below; a channel with rotation keys
    // only still gets one position and one scale key.
    defaultTransform.Decompose(scale, rotation, position);
    out.mPositions = CopyKeys(in.mPositionKeys, in.mNumPositionKeys, ticksPerSecond, ToFpt3(position), ToFpt3);
    out.mRotations =
      CopyKeys(in.mRotationKeys, in.mNumRotationKeys, ticksPerSecond, ToQuaternion(rotation), ToQuaternion);
    out.mScales = CopyKeys(in.mScalingKeys, in.mNumScalingKeys, ticksPerSecond, ToFpt3(scale), ToFpt3);
  }

  void ReadMetadata()
  {
    const aiMetadata* metadata = mIn.mMetaData;
    if (!metadata)
      return;
    aiString text;
    if (metadata->Get(AI_METADATA_SOURCE_FORMAT, text))
      mOut.mFbx = Text(text).find("FBX") != std::string::npos;
    // Text that does not start with a number gives version 0.
    if (mOut.mFbx && metadata->Get(AI_METADATA_SOURCE_FORMAT_VERSION, text))
      mOut.mFbxVersion = std::atoi(text.C_Str());
    AxisSystem axes;
    // All six values must be present and form a valid system. Otherwise the partly filled axes are
    // discarded and the y-up conversion set by ReadFile stays.
    if (metadata->Get("UpAxis", axes.mUpAxis) && metadata->Get("UpAxisSign", axes.mUpSign) &&
        metadata->Get("FrontAxis", axes.mFrontAxis) && metadata->Get("FrontAxisSign", axes.mFrontSign) &&
        metadata->Get("CoordAxis", axes.mCoordAxis) && metadata->Get("CoordAxisSign", axes.mCoordSign) &&
        axes.IsValid())
      mOut.mAxisConversion = axes.ToToolAxes();
  }

  const aiScene& mIn;
  SourceScene& mOut;
  std::vector<const aiMatrix4x4*> mDefaultTransforms; // per node, for channels that lack a kind of key
};

} // namespace

namespace AssimpReader
{
bool ReadFile(const std::string& path, SourceScene& scene, std::string& error)
{
  try
  {
    // Owns the aiScene that read points to, so it has to live until the copy is done.
    Assimp::Importer importer;
    Configure(importer);
    const aiScene* read = importer.ReadFile(path, kSteps);
    if (!read)
    {
      error = importer.GetErrorString();
      return false;
    }
    // Filled on the side and moved out at the end, so a failure halfway leaves the caller's scene
    // untouched.
    SourceScene copy;
    copy.mAxisConversion = AxisSystem::YUp().ToToolAxes();
    if (!SceneCopy(*read, copy).Run(error))
      return false;
    scene = std::move(copy);
    return true;
  }
  catch (const std::exception& e)
  {
    // Running out of memory while copying, for instance, arrives here as std::bad_alloc and
    // becomes an ordinary failure.
    error = e.what();
    return false;
  }
}
} // namespace AssimpReader
