/*
 * Flattens a SourceScene into a PacketData and rebuilds it, which is how the importing child hands
 * scenes to the tool. The stream has no tags or field names: each Add function has a Get
 * counterpart that must take the same fields in the same order and types, so the two are changed
 * together. Plain values travel as their bytes in memory, which suits two processes running the
 * same program. Reading marks the packet bad when data runs short, and Read turns that into an
 * error at the end.
 */
#include "Tekkel/Import/SceneStream.h"

#include <type_traits>

#include "Shared/Foundation/PacketData.h"
#include "Tekkel/Import/SourceScene.h"

namespace
{
// Element lists of plain values travel as a count and their bytes.
template <class Value>
void AddArray(PacketData& out, const std::vector<Value>& values)
{
  // Only the bytes are sent, so a type that owns memory would arrive as pointers that mean nothing
  // to the reader.
  static_assert(std::is_trivially_copyable_v<Value>);
  out.AddUInt(uint32_t(values.size()));
  out.AddBytes(values.data(), uint32_t(values.size() * sizeof(Value)));
}

template <class Value>
void GetArray(PacketData& in, std::vector<Value>& values)
{
  // The element size lets the count be checked against the bytes left before resize allocates.
  uint32_t count = in.GetCount(sizeof(Value));
  values.resize(count);
  if (count > 0)
    in.GetBytes(values.data(), uint32_t(count * sizeof(Value)));
}

// Lists of records: a count, then each record by its own writer.
template <class Record, class WriteRecord>
void AddList(PacketData& out, const std::vector<Record>& records, WriteRecord write)
{
  out.AddUInt(uint32_t(records.size()));
  for (const Record& record : records)
    write(out, record);
}

// Every record takes at least its count or its first string's NUL, so a count is held to the
// bytes that remain before anything is allocated.
template <class Record, class ReadRecord>
void GetList(PacketData& in, std::vector<Record>& records, ReadRecord read)
{
  uint32_t count = in.GetCount(1);
  records.resize(count);
  for (Record& record : records)
  {
    // Once the packet is bad the remaining records stay default-constructed; Read throws the whole
    // scene away later.
    if (in.IsBad())
      return;
    read(in, record);
  }
}

// Keys go field by field: the padding after a key's time holds no value worth copying.
template <class Value>
void AddKeys(PacketData& out, const std::vector<SourceKey<Value>>& keys)
{
  out.AddUInt(uint32_t(keys.size()));
  for (const SourceKey<Value>& key : keys)
  {
    out.AddBytes(&key.mTime, sizeof(double));
    out.AddBytes(&key.mValue, sizeof(Value));
  }
}

template <class Value>
void GetKeys(PacketData& in, std::vector<SourceKey<Value>>& keys)
{
  // The least a key takes is the size of its two fields as sent. sizeof(SourceKey) would count
  // padding that is not in the stream and could turn down a valid list.
  keys.resize(in.GetCount(sizeof(double) + sizeof(Value)));
  for (SourceKey<Value>& key : keys)
  {
    in.GetBytes(&key.mTime, sizeof(double));
    in.GetBytes(&key.mValue, sizeof(Value));
  }
}

void AddMatrix(PacketData& out, const Matrix& m)
{
  out.AddBytes(&m, sizeof(Matrix));
}

Matrix GetMatrix(PacketData& in)
{
  Matrix m;
  in.GetBytes(&m, sizeof(Matrix));
  return m;
}

void AddStrings(PacketData& out, const std::vector<std::string>& texts)
{
  AddList(out, texts, [](PacketData& o, const std::string& text) { o.AddString(text); });
}

void GetStrings(PacketData& in, std::vector<std::string>& texts)
{
  GetList(in, texts, [](PacketData& i, std::string& text) { text = i.GetString(); });
}

void AddMesh(PacketData& out, const SourceMesh& mesh)
{
  out.AddString(mesh.mName);
  out.AddUInt(mesh.mMaterial);
  AddArray(out, mesh.mPositions);
  AddArray(out, mesh.mNormals);
  AddArray(out, mesh.mTangents);
  AddArray(out, mesh.mBitangents);
  // Nested: the number of sets, then for each set its own count and coordinate pairs.
  AddList(out, mesh.mUVSets, [](PacketData& o, const auto& set) { AddArray(o, set); });
  AddArray(out, mesh.mFaceSizes);
  AddArray(out, mesh.mFaceCorners);
  AddList(out, mesh.mBones, [](PacketData& o, const SourceBone& bone) {
    o.AddString(bone.mName);
    AddMatrix(o, bone.mOffset);
    AddArray(o, bone.mWeights);
  });
}

// Mirrors AddMesh field by field. The arrays are not compared with one another here; Read leaves
// judging the scene to Fault().
void GetMesh(PacketData& in, SourceMesh& mesh)
{
  mesh.mName = in.GetString();
  mesh.mMaterial = in.GetUInt();
  GetArray(in, mesh.mPositions);
  GetArray(in, mesh.mNormals);
  GetArray(in, mesh.mTangents);
  GetArray(in, mesh.mBitangents);
  GetList(in, mesh.mUVSets, [](PacketData& i, auto& set) { GetArray(i, set); });
  GetArray(in, mesh.mFaceSizes);
  GetArray(in, mesh.mFaceCorners);
  GetList(in, mesh.mBones, [](PacketData& i, SourceBone& bone) {
    bone.mName = i.GetString();
    bone.mOffset = GetMatrix(i);
    GetArray(i, bone.mWeights);
  });
}

void AddNode(PacketData& out, const SourceNode& node)
{
  out.AddString(node.mName);
  // Signed, because a root's parent is -1.
  out.AddInt(node.mParent);
  AddMatrix(out, node.mTransform);
  AddArray(out, node.mMeshes);
}

void GetNode(PacketData& in, SourceNode& node)
{
  node.mName = in.GetString();
  node.mParent = in.GetInt();
  node.mTransform = GetMatrix(in);
  GetArray(in, node.mMeshes);
}

void AddAnimation(PacketData& out, const SourceAnimation& animation)
{
  out.AddString(animation.mName);
  out.AddBytes(&animation.mDuration, sizeof(double));
  AddArray(out, animation.mTrackOfNode);
  // A track has no name or node of its own; mTrackOfNode, sent just before, ties it to its node by
  // position, so the order of the tracks has to survive.
  AddList(out, animation.mTracks, [](PacketData& o, const SourceTrack& track) {
    AddKeys(o, track.mPositions);
    AddKeys(o, track.mRotations);
    AddKeys(o, track.mScales);
  });
}

void GetAnimation(PacketData& in, SourceAnimation& animation)
{
  animation.mName = in.GetString();
  in.GetBytes(&animation.mDuration, sizeof(double));
  GetArray(in, animation.mTrackOfNode);
  GetList(in, animation.mTracks, [](PacketData& i, SourceTrack& track) {
    GetKeys(i, track.mPositions);
    GetKeys(i, track.mRotations);
    GetKeys(i, track.mScales);
  });
}

// About the bytes a scene takes, so its stream is made in one piece.
size_t EstimatedBytes(const SourceScene& scene)
{
  constexpr size_t kRecord = 128; // names, counts and small fields of one record
  // Two nodes and one material count as 128 x (2 + 1 + 1) = 512 bytes plus two matrices. The extra
  // 1 covers the fields of the scene itself. The figure only feeds a reserve, so a low guess costs
  // a reallocation and no data.
  size_t bytes = kRecord * (scene.mNodes.size() + scene.mMaterials.size() + 1) + sizeof(Matrix) * scene.mNodes.size();
  for (const SourceMesh& mesh : scene.mMeshes)
  {
    bytes += kRecord + sizeof(Fpt3) * (mesh.mPositions.size() + mesh.mNormals.size() + mesh.mTangents.size() +
                                       mesh.mBitangents.size());
    for (const auto& set : mesh.mUVSets)
      bytes += kRecord + set.size() * sizeof(set[0]);
    bytes += sizeof(uint32_t) * (mesh.mFaceSizes.size() + mesh.mFaceCorners.size());
    for (const SourceBone& bone : mesh.mBones)
      bytes += kRecord + sizeof(Matrix) + bone.mWeights.size() * sizeof(SourceWeight);
  }
  for (const SourceAnimation& animation : scene.mAnimations)
  {
    bytes += kRecord + sizeof(int32_t) * animation.mTrackOfNode.size();
    // The rotation key stands in for all three kinds: with four numbers against three it is the
    // largest, so the guess errs upwards.
    for (const SourceTrack& track : animation.mTracks)
      bytes += kRecord + sizeof(SourceKey<Quaternion>) *
                           (track.mPositions.size() + track.mRotations.size() + track.mScales.size());
  }
  return bytes;
}
} // namespace

namespace SceneStream
{
void Write(const SourceScene& scene, PacketData& out)
{
  // Added to what out already holds, since the child puts its success byte in front of the scene.
  out.mData.reserve(out.Size() + EstimatedBytes(scene));
  AddList(out, scene.mNodes, AddNode);
  AddList(out, scene.mMeshes, AddMesh);
  AddList(out, scene.mMaterials, [](PacketData& o, const SourceMaterial& material) {
    o.AddString(material.mName);
    AddStrings(o, material.mDiffuseTextures);
  });
  AddList(out, scene.mAnimations, AddAnimation);
  // The fixed fields close the stream, so a stream cut short anywhere is noticed by the time they
  // are read.
  AddMatrix(out, scene.mAxisConversion);
  out.AddBool(scene.mFbx);
  out.AddInt(scene.mFbxVersion);
}

bool Read(PacketData& in, SourceScene& scene, std::string& error)
{
  // Starts from defaults, because resizing a list that already had records would keep the old
  // ones.
  scene = SourceScene();
  GetList(in, scene.mNodes, GetNode);
  GetList(in, scene.mMeshes, GetMesh);
  GetList(in, scene.mMaterials, [](PacketData& i, SourceMaterial& material) {
    material.mName = i.GetString();
    GetStrings(i, material.mDiffuseTextures);
  });
  GetList(in, scene.mAnimations, GetAnimation);
  scene.mAxisConversion = GetMatrix(in);
  scene.mFbx = in.GetBool();
  scene.mFbxVersion = in.GetInt();
  // The packet is checked first: a short stream leaves defaults behind, and Fault() would then
  // describe a symptom instead of the cause.
  error = in.IsBad() ? "The scene data ends early" : scene.Fault();
  // A rejected scene is emptied, so the caller gets either a whole scene or a blank one with a
  // reason.
  if (!error.empty())
    scene = SourceScene();
  return error.empty();
}
} // namespace SceneStream
