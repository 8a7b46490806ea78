/*
 * Turns a model file into the arrays that drawing, animation and ray tests read, and answers ray
 * and name queries on them. Loading goes from the file header to a payload buffer held in memory,
 * then chunk by chunk through one reader that remembers whether a read went bad. Only after the
 * whole payload is parsed and its indices are checked are the skinned vertices and collision
 * shapes derived. The shapes point straight into the vertex and index arrays, so those arrays must
 * not be resized or freed while shapes exist. The queries check neither vertex nor bone indices
 * again and rely on the load having done so.
 */
#include "Shared/Model/Model.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/World/RayPrimitives.h"

namespace
{
constexpr uint16_t kModelChunk = 1;
// A two-byte tag and a four-byte length.
constexpr uint32_t kChunkHeaderSize = 6;
// The least bytes a record of the file can take, for checking counts before allocating.
constexpr uint32_t kSmallestPart = 4 + 7 + 4 + 4 + 64 + 4 + 4;
// Name, parent and the five matrices of a version 6 bone: 1 + 4 + 320 = 325 bytes. Version 7 bones
// are larger, so the bound holds for both versions.
constexpr uint32_t kSmallestBone = 1 + 4 + 5 * 64;
// Name, bounds, and the counts of bone matrices and keys, both of which may be 0.
constexpr uint32_t kSmallestAnimation = 1 + 44 + 4 + 4;
// The time and the two counts, since a version 6 key stores no bone records and may have no part
// matrices.
constexpr uint32_t kSmallestKey = 4 + 4 + 4;
// Eight floats: four of rotation, three of translation, one of scale.
constexpr uint32_t kBoneKeySize = 32;
constexpr uint32_t kMatrixSize = 64;
constexpr float kNoHit = std::numeric_limits<float>::max();

// The logged line number is this helper's own, whichever caller failed, so only the text tells
// failures apart.
void LogReadError(const std::string& text)
{
  ErrorLog::Write(__FILE_NAME__, "Model::ReadModel", __LINE__, ErrorLog::eError, text);
}

Matrix ReadMatrix(PacketData& reader)
{
  float values[16];
  for (float& value : values)
    value = reader.GetFloat();
  return Matrix::FromFloats(values);
}

void ReadMatrices(PacketData& reader, std::vector<Matrix>& matrices)
{
  uint32_t count = reader.GetCount(kMatrixSize);
  matrices.resize(count);
  for (Matrix& matrix : matrices)
    matrix = ReadMatrix(reader);
}

// The ray in model space: relative to the world position, along the world matrix's rows, scaled.
void ToModelSpace(Fpt3& origin, Fpt3& direction, const Matrix& world, float scale)
{
  // The dot products undo the rotation only if the matrix's rows are unit length and
  // perpendicular; the size belongs in scale. Origin and direction shrink alike, so a hit keeps
  // its world ray parameter. With unit axes, position (10,0,0) and scale 2, a ray from (0,0,0)
  // along (1,0,0) becomes (-5,0,0) along (0.5,0,0) and reaches the model's origin at 10 in both
  // spaces.
  Fpt3 relative = origin - world.mPos;
  origin = Fpt3(relative.Dot(world.mRight), relative.Dot(world.mUp), relative.Dot(world.mForward)) * (1.0f / scale);
  direction =
    Fpt3(direction.Dot(world.mRight), direction.Dot(world.mUp), direction.Dot(world.mForward)) * (1.0f / scale);
}
} // namespace

Model::Model() = default;

Model::~Model()
{
  // The shapes refer to the vertex and index arrays: they go first.
  mCollisionShapes.clear();
}

int Model::LoadModel(const std::string& name)
{
  mName = ToLower(name);
  // The folder keeps its last separator, "a/b/c" giving "a/b/", so that ReadParts can prepend it
  // directly. It has to be set before ReadModel runs, and it comes from the name as passed, not
  // from the resolved path.
  size_t separator = name.find_last_of("\\/");
  mFolder = separator == std::string::npos ? "" : name.substr(0, separator + 1);
  std::string path = name;
  FileSystem::ResolvePath(path);
  std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!file)
  {
    LOG_ERROR("Failed to open model: " + name);
    return -1;
  }
  int result = ReadModel(file, name);
  std::fclose(file);
  return result;
}

int Model::ReadModel(std::FILE* file, const std::string& name)
{
  Clear();
  mFileName = name;
  uint32_t magic = 0;
  // A wrong magic number is the one failure here that returns without a log line.
  if (std::fread(&magic, 4, 1, file) != 1 || magic != kMagic)
    return -1;
  uint32_t version = 0;
  if (std::fread(&version, 4, 1, file) != 1)
  {
    LogReadError("Model file is truncated: " + name);
    return -1;
  }
  if (version < kOldestVersion)
  {
    LogReadError("Can not load model, File version is too old: " + name);
    return -1;
  }
  if (version > kVersion)
  {
    LogReadError("Can not load model, File version is too new: " + name);
    return -1;
  }
  // The size is compared with what really follows it in the file before anything is allocated, so
  // a size of a billion in a file of 100 bytes is refused. Bytes after the payload are tolerated.
  // The measuring moves the file position to the end, hence the seek back to start before reading.
  int32_t payloadSize = 0;
  long start = -1;
  long end = -1;
  if (std::fread(&payloadSize, 4, 1, file) == 1)
    start = std::ftell(file);
  if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0)
    end = std::ftell(file);
  if (start < 0 || end < start || payloadSize < 0 || payloadSize > end - start || std::fseek(file, start, SEEK_SET) != 0)
  {
    LogReadError("Model file is truncated or has an invalid size: " + name);
    return -1;
  }
  PacketData payload;
  payload.mData.resize(size_t(payloadSize));
  if (payloadSize > 0 && std::fread(payload.mData.data(), 1, size_t(payloadSize), file) != size_t(payloadSize))
  {
    LogReadError("Model file is truncated: " + name);
    return -1;
  }
  // A failed parse leaves some arrays filled and perhaps unchecked, so everything is dropped
  // before returning.
  if (ReadPayload(payload, version) < 0)
  {
    LogReadError("Model file is damaged: " + name);
    Clear();
    return -1;
  }
  // Waits for a successful parse because it needs one weight list per vertex, and the animations,
  // which may be absent, decide whether it is needed.
  if (!mAnimations.empty())
    BuildSkinnedVertices();
  // The chunk loop stops when fewer than six bytes remain, so a tail of, say, three bytes ends up
  // here. It is logged, but the model stays loaded.
  if (payload.mPosition != payload.Size())
    LogReadError("End of mesh mismatch");
  // Comes last because the shapes keep pointers to the vertices and part indices, which must have
  // reached their final place.
  if (mBuildCollisionShapes)
    BuildCollisionShapes();
  return 0;
}

int Model::ReadPayload(PacketData& payload, uint32_t version)
{
  bool haveModel = false;
  // A payload without a model chunk, even an empty one, is no error: it gives an empty model and
  // returns 0.
  while (payload.Remaining() >= kChunkHeaderSize)
  {
    uint16_t tag = uint16_t(payload.GetByte() | (payload.GetByte() << 8));
    uint32_t length = payload.GetUInt();
    if (tag != kModelChunk)
    {
      // Chunks of other kinds are stepped over whole.
      if (length > payload.Remaining())
        return -1;
      payload.mPosition += length;
      continue;
    }
    if (haveModel)
    {
      LogReadError("Model file holds a second model chunk: " + mFileName);
      return -1;
    }
    haveModel = true;
    if (ReadModelChunk(payload, version) < 0)
      return -1;
  }
  return 0;
}

// The order of the reads is the order in the file. Bones must also precede animations because
// ReadKey compares version 6 counts with the bone list. The section readers return nothing and
// stop early on bad data, so the reader's state is tested once after them, and CheckIndices sees
// only fully read data.
int Model::ReadModelChunk(PacketData& reader, uint32_t version)
{
  mBounds.Read(reader);
  mVertexSize = reader.GetInt();
  if (reader.IsBad())
    return -1;
  if (mVertexSize != kVertexSize)
  {
    LogReadError("model has invalid vertex size: " + mFileName + " : " + std::to_string(mVertexSize));
    return -1;
  }
  ReadVertices(reader);
  ReadParts(reader);
  ReadBones(reader, version);
  ReadAnimations(reader, version);
  mExtraData.Read(reader);
  if (reader.IsBad())
    return -1;
  std::string fault = CheckIndices();
  if (!fault.empty())
  {
    LogReadError("Model " + mFileName + " " + fault);
    return -1;
  }
  return 0;
}

void Model::ReadVertices(PacketData& reader)
{
  // The upper limit keeps the count within int32_t, so mVertexCount cannot turn negative and
  // CheckIndices may cast it to unsigned.
  uint32_t count = reader.GetCount(kVertexSize, uint32_t(std::numeric_limits<int32_t>::max()));
  mVertexCount = int32_t(count);
  mVertices.resize(count);
  if (count > 0)
    reader.GetBytes(mVertices.data(), count * uint32_t(kVertexSize));
  // Sized to the vertex count whatever follows, so both arrays share one index. A vertex may have
  // no pairs at all.
  mBoneWeights.resize(count);
  for (uint32_t i = 0; i < count && !reader.IsBad(); ++i)
  {
    uint32_t pairs = reader.GetCount(sizeof(BoneWeight));
    std::vector<BoneWeight>& weights = mBoneWeights[i];
    weights.resize(pairs);
    for (BoneWeight& weight : weights)
    {
      weight.mBone = reader.GetInt();
      weight.mWeight = reader.GetFloat();
    }
  }
}

void Model::ReadParts(PacketData& reader)
{
  uint32_t count = reader.GetCount(kSmallestPart);
  mParts.resize(count);
  for (ModelPart& part : mParts)
  {
    part.mShaderType = reader.GetInt();
    for (std::string& texture : part.mTextures)
    {
      texture = reader.GetString();
      // An empty name means no texture and must stay empty; with the folder prepended it would
      // look like a file name.
      if (!texture.empty())
        texture = mFolder + texture;
    }
    part.mRoughness = reader.GetFloat();
    part.mMetalness = reader.GetFloat();
    part.mMatrix = ReadMatrix(reader);
    if (reader.IsBad() || part.mExtraData.Read(reader) < 0)
      return;
    uint32_t indices = reader.GetCount(sizeof(uint32_t));
    part.mIndices.resize(indices);
    if (indices > 0)
      reader.GetBytes(part.mIndices.data(), indices * uint32_t(sizeof(uint32_t)));
    if (reader.IsBad())
      return;
  }
}

void Model::ReadBones(PacketData& reader, uint32_t version)
{
  // Version 6 bones lack matrices 2 and 6, which stay identity.
  static constexpr int kFileOrder[ModelBone::kMatrixCount] = {3, 0, 5, 4, 1, 2, 6};
  int matrices = version >= 7 ? ModelBone::kMatrixCount : 5;
  uint32_t count = reader.GetCount(kSmallestBone);
  mBones.resize(count);
  for (ModelBone& bone : mBones)
  {
    bone.mName = reader.GetString();
    bone.mParent = reader.GetInt();
    // The table maps file position to slot: the first matrix read goes to slot 3, the second to
    // slot 0. Version 6 stops after five, having filled 3, 0, 5, 4 and 1.
    for (int i = 0; i < matrices; ++i)
      bone.mMatrices[size_t(kFileOrder[i])] = ReadMatrix(reader);
    if (reader.IsBad())
      return;
  }
}

void Model::ReadAnimations(PacketData& reader, uint32_t version)
{
  uint32_t count = reader.GetCount(kSmallestAnimation);
  mAnimations.resize(count);
  for (ModelAnimation& animation : mAnimations)
  {
    animation.mName = reader.GetString();
    animation.mBounds.Read(reader);
    ReadMatrices(reader, animation.mBoneMatrices);
    uint32_t keys = reader.GetCount(kSmallestKey);
    animation.mKeys.resize(keys);
    for (AnimationKey& key : animation.mKeys)
    {
      ReadKey(reader, version, key);
      if (reader.IsBad())
        return;
    }
  }
}

void Model::ReadKey(PacketData& reader, uint32_t version, AnimationKey& key)
{
  key.mTime = reader.GetFloat();
  ReadMatrices(reader, key.mPartMatrices);
  if (version < 7)
  {
    // The count without its records: every key must still hold one entry per bone.
    uint32_t count = reader.GetUInt();
    // No records follow, so the remaining bytes say nothing about whether this count is plausible.
    // Requiring the exact bone count bounds the allocation instead; the entries keep their default
    // values.
    if (count != mBones.size())
      reader.MarkBad("bone key count " + std::to_string(count) + " of a model with " +
                     std::to_string(mBones.size()) + " bones");
    else
      key.mBoneKeys.resize(count);
    return;
  }
  uint32_t count = reader.GetCount(kBoneKeySize);
  key.mBoneKeys.resize(count);
  for (BoneKey& boneKey : key.mBoneKeys)
  {
    Quaternion& q = boneKey.mRotation;
    q.mW = reader.GetFloat();
    q.mX = reader.GetFloat();
    q.mY = reader.GetFloat();
    q.mZ = reader.GetFloat();
    boneKey.mTranslation = reader.GetFpt3();
    boneKey.mScale = reader.GetFloat();
    // Builds the key's matrix once at load. The rotation replaces the whole matrix, so scale and
    // position must be applied after it; the translation is stored as read, not multiplied by the
    // scale.
    boneKey.mTransform = Matrix::FromQuaternion(q);
    boneKey.mTransform.ScaleBasis(boneKey.mScale);
    boneKey.mTransform.mPos = boneKey.mTranslation;
  }
}

// Returns the first fault found, worded to follow "Model <name> " in the log. A parent must be -1
// or a lower index than its bone: bone 3 may name -1, 0, 1 or 2, which also rules out cycles.
std::string Model::CheckIndices() const
{
  const size_t bones = mBones.size();
  for (const ModelPart& part : mParts)
    for (uint32_t index : part.mIndices)
      if (index >= uint32_t(mVertexCount))
        return "has vertex index out of range: " + std::to_string(index);
  for (const std::vector<BoneWeight>& weights : mBoneWeights)
    for (const BoneWeight& weight : weights)
      if (weight.mBone < 0 || size_t(weight.mBone) >= bones)
        return "has bone weight with bone index out of range: " + std::to_string(weight.mBone);
  // Parents come before their children: the bone computation walks the list once.
  for (size_t i = 0; i < bones; ++i)
    if (mBones[i].mParent < -1 || mBones[i].mParent >= int32_t(i))
      return "has bone " + mBones[i].mName + " with invalid parent index " + std::to_string(mBones[i].mParent);
  // Matching sizes let the matrices and every key be indexed by bone number without a further
  // check. An animation without keys passes, so users of mKeys must allow for an empty list.
  for (const ModelAnimation& animation : mAnimations)
  {
    if (animation.mBoneMatrices.size() != bones)
      return "has animation " + animation.mName + " with " + std::to_string(animation.mBoneMatrices.size()) +
             " bone matrices for " + std::to_string(bones) + " bones";
    for (const AnimationKey& key : animation.mKeys)
      if (key.mBoneKeys.size() != bones)
        return "has animation " + animation.mName + " with a key of " + std::to_string(key.mBoneKeys.size()) +
               " bones for " + std::to_string(bones) + " bones";
  }
  return "";
}

// Takes the first four influences in file order, not the four strongest, and rescales them to make
// up for those left out. Weights 0.4, 0.2, 0.1, 0.1, 0.2 keep the first four, whose sum is 0.8,
// and become 0.5, 0.25, 0.125, 0.125. The full lists stay in mBoneWeights.
void Model::BuildSkinnedVertices()
{
  mSkinnedVertices.resize(mVertices.size());
  for (size_t i = 0; i < mVertices.size(); ++i)
  {
    SkinnedVertex& skinned = mSkinnedVertices[i];
    skinned.mVertex = mVertices[i];
    const std::vector<BoneWeight>& weights = mBoneWeights[i];
    float sum = 0.0f;
    for (size_t k = 0; k < 4; ++k)
    {
      skinned.mBones[k] = k < weights.size() ? weights[k].mBone : -1;
      skinned.mWeights[k] = k < weights.size() ? weights[k].mWeight : 0.0f;
      sum += skinned.mWeights[k];
    }
    // A vertex without weights keeps zeros instead of being divided by 0.
    if (sum > 0.0f)
      for (float& weight : skinned.mWeights)
        weight /= sum;
  }
}

// Each part gets its own mesh over its own indices but shares the model's whole vertex array.
// Bullet reads both in place, without a copy.
void Model::BuildCollisionShapes()
{
  mCollisionShapes.resize(mParts.size());
  for (size_t i = 0; i < mParts.size(); ++i)
  {
    const ModelPart& part = mParts[i];
    CollisionShape& collision = mCollisionShapes[i];
    collision.mMesh = std::make_unique<btTriangleIndexVertexArray>();
    // Bullet cannot build a tree over no triangles: such a part keeps its mesh but no shape.
    if (part.mIndices.size() < 3)
      continue;
    btIndexedMesh mesh;
    // Leftover indices are dropped: 7 give 2 triangles, the same ones RayIntersect tests.
    mesh.m_numTriangles = int(part.mIndices.size() / 3);
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(part.mIndices.data());
    mesh.m_triangleIndexStride = 12;
    mesh.m_numVertices = mVertexCount;
    // Works as a position array because mPosition is the first member of ModelVertex; the stride
    // steps over the rest.
    mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(mVertices.data());
    mesh.m_vertexStride = mVertexSize;
    mesh.m_indexType = PHY_INTEGER;
    mesh.m_vertexType = PHY_FLOAT;
    collision.mMesh->addIndexedMesh(mesh, PHY_INTEGER);
    collision.mShape = std::make_unique<btBvhTriangleMeshShape>(collision.mMesh.get(), true, true);
  }
}

// Shapes go before the arrays they point into. Name, folder and mBuildCollisionShapes are left
// alone on purpose: LoadModel and the owner set them before ReadModel calls this.
void Model::Clear()
{
  mCollisionShapes.clear();
  mVertexCount = 0;
  mVertexSize = 0;
  mVertices.clear();
  mSkinnedVertices.clear();
  mParts.clear();
  mBones.clear();
  mAnimations.clear();
  mBoneWeights.clear();
  mExtraData.mEntries.clear();
  mBounds = ModelBounds();
}

bool Model::RayIntersectBounds(Fpt3 origin, Fpt3 direction, Fpt3 position, float& distance, float scale) const
{
  // The cube is aligned to the world axes and needs no rotation: with radius 2 and scale 1.5 it
  // reaches 3 units from position along each axis.
  float r = scale * mBounds.mRadius;
  Fpt3 half(r, r, r);
  return RayBoxIntersect(origin, direction, position - half, position + half, distance);
}

bool Model::RayIntersect(Fpt3 origin, Fpt3 direction, const Matrix& world, float& distance, float scale,
                         int part) const
{
  ToModelSpace(origin, direction, world, scale);
  float best = kNoHit;
  // Any negative part selects all. A part past the end gives an empty range, for example first 5
  // and last 3 with three parts, and so counts as a miss.
  size_t first = part < 0 ? 0 : size_t(part);
  size_t last = part < 0 ? mParts.size() : std::min(mParts.size(), size_t(part) + 1);
  for (size_t p = first; p < last; ++p)
  {
    const std::vector<uint32_t>& indices = mParts[p].mIndices;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
      float t = 0.0f;
      float u = 0.0f;
      float v = 0.0f;
      if (RayTriangleIntersect(origin, direction, mVertices[indices[i]].mPosition, mVertices[indices[i + 1]].mPosition,
                               mVertices[indices[i + 2]].mPosition, t, u, v) &&
          t < best)
        best = t;
    }
  }
  // Written on a miss too, as the largest float, so callers must go by the return value.
  distance = best;
  return best != kNoHit;
}

int32_t Model::FindBone(std::string_view name) const
{
  // Lower-cases the name of each bone it passes on every call, so a caller that needs the bone
  // repeatedly does better to keep the index.
  std::string key = ToLower(name);
  for (size_t i = 0; i < mBones.size(); ++i)
    if (ToLower(mBones[i].mName) == key)
      return int32_t(i);
  return -1;
}

bool Model::HasAnimation(std::string_view name) const
{
  std::string key = ToLower(name);
  for (const ModelAnimation& animation : mAnimations)
    if (ToLower(animation.mName) == key)
      return true;
  return false;
}

// The model keeps ownership; the pointer dies with the model or at the next ReadModel, which
// clears the shapes.
btBvhTriangleMeshShape* Model::GetCollisionShape(int part) const
{
  if (part < 0 || size_t(part) >= mCollisionShapes.size())
    return nullptr;
  return mCollisionShapes[size_t(part)].mShape.get();
}
