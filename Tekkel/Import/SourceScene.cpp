/*
 * Poses a scene's node tree at a moment and checks that the scene's indices and list lengths
 * agree. GlobalTransforms takes each node's local transform from its track's Evaluate, or from the
 * node itself, and chains it to the parent's result; Evaluate blends the keys on either side of
 * the time. The posing code uses parent and track indices unchecked, so Fault should have returned
 * an empty string before a scene from elsewhere is posed.
 */
#include "Tekkel/Import/SourceScene.h"

#include <algorithm>
#include <cmath>

namespace
{
// The index of the last key at or before the time (0 before the first key).
template <class Value>
size_t KeyBefore(const std::vector<SourceKey<Value>>& keys, double seconds)
{
  // Finds the first key later than the time, so the keys must be in time order. Of keys sharing a
  // time the last wins: with keys at 0, 1, 1 and 2, time 1 gives index 2.
  auto after = std::upper_bound(keys.begin(), keys.end(), seconds,
                                [](double time, const SourceKey<Value>& key) { return time < key.mTime; });
  // Stepping back from the first key would wrap the unsigned index. An empty list also gives 0, so
  // callers must make sure there is a key.
  return after == keys.begin() ? 0 : size_t(after - keys.begin()) - 1;
}

// How far the time lies from key i to key i + 1, in [0, 1]; 0 at and past the last key.
template <class Value>
float Fraction(const std::vector<SourceKey<Value>>& keys, size_t i, double seconds)
{
  if (i + 1 >= keys.size())
    return 0.0f;
  double span = keys[i + 1].mTime - keys[i].mTime;
  // Written as a negation so that a NaN span is caught along with keys at the same time, which
  // would divide by zero.
  if (!(span > 0.0))
    return 0.0f;
  // The clamp holds the first value before the first key: with keys at 2 and 4, time 1 gives -0.5,
  // raised to 0, while time 3 gives 0.5.
  return float(std::clamp((seconds - keys[i].mTime) / span, 0.0, 1.0));
}

Fpt3 Interpolate(const std::vector<SourceKey<Fpt3>>& keys, double seconds)
{
  size_t i = KeyBefore(keys, seconds);
  float t = Fraction(keys, i, seconds);
  // Also keeps the last key from reading a key past the end.
  if (t == 0.0f)
    return keys[i].mValue;
  return keys[i].mValue * (1.0f - t) + keys[i + 1].mValue * t;
}

Quaternion Interpolate(const std::vector<SourceKey<Quaternion>>& keys, double seconds)
{
  size_t i = KeyBefore(keys, seconds);
  float t = Fraction(keys, i, seconds);
  Quaternion q = t == 0.0f ? keys[i].mValue : Quaternion::Slerp(keys[i].mValue, keys[i + 1].mValue, t);
  // Normalizes stored keys too, not just blended ones; a zero or NaN length falls back to the
  // default rotation.
  float length = std::sqrt(q.mW * q.mW + q.mX * q.mX + q.mY * q.mY + q.mZ * q.mZ);
  if (!(length > 0.0f))
    return Quaternion();
  return {q.mW / length, q.mX / length, q.mY / length, q.mZ / length};
}
} // namespace

Matrix SourceTrack::Evaluate(double seconds) const
{
  Matrix m = mRotations.empty() ? Matrix() : Matrix::FromQuaternion(Interpolate(mRotations, seconds));
  if (!mScales.empty())
  {
    Fpt3 scale = Interpolate(mScales, seconds);
    // Vectors are rows, so scaling the axis rows applies the scale before the rotation.
    m.mRight *= scale.mX;
    m.mUp *= scale.mY;
    m.mForward *= scale.mZ;
  }
  if (!mPositions.empty())
    m.mPos = Interpolate(mPositions, seconds);
  return m;
}

void SourceScene::GlobalTransforms(const SourceAnimation* animation, double seconds, std::vector<Matrix>& out) const
{
  out.resize(mNodes.size());
  for (size_t i = 0; i < mNodes.size(); ++i)
  {
    const SourceNode& node = mNodes[i];
    int32_t track = animation && i < animation->mTrackOfNode.size() ? animation->mTrackOfNode[i] : -1;
    Matrix local = track >= 0 ? animation->mTracks[size_t(track)].Evaluate(seconds) : node.mTransform;
    // One pass is enough because a parent's index is smaller, so its global transform is already
    // final. Only the root takes the axis conversion; its descendants inherit it through the
    // chain.
    out[i] = node.mParent >= 0 ? local * out[size_t(node.mParent)] : local * mAxisConversion;
  }
}

int32_t SourceScene::FindNode(std::string_view name) const
{
  for (size_t i = 0; i < mNodes.size(); ++i)
    if (mNodes[i].mName == name)
      return int32_t(i);
  return -1;
}

namespace
{
std::string MeshFault(const SourceMesh& mesh, size_t materials)
{
  const size_t count = mesh.mPositions.size();
  auto perVertex = [count](size_t size) { return size == 0 || size == count; };
  // A scene without materials passes whatever index its meshes name, so check that the list isn't
  // empty before using mMaterial.
  if (mesh.mMaterial >= materials && materials > 0)
    return "names material " + std::to_string(mesh.mMaterial) + " of " + std::to_string(materials);
  if (!perVertex(mesh.mNormals.size()) || !perVertex(mesh.mTangents.size()) || !perVertex(mesh.mBitangents.size()))
    return "has normals or tangents that are not one per vertex";
  // Unlike normals, a set that is present may not be empty unless the mesh has no vertices.
  for (const auto& set : mesh.mUVSets)
    if (set.size() != count)
      return "has texture coordinates that are not one per vertex";
  size_t corners = 0;
  for (uint32_t size : mesh.mFaceSizes)
    corners += size;
  if (corners != mesh.mFaceCorners.size())
    return "has faces whose corners do not add up";
  for (uint32_t corner : mesh.mFaceCorners)
    if (corner >= count)
      return "has a face corner at vertex " + std::to_string(corner) + " of " + std::to_string(count);
  for (const SourceBone& bone : mesh.mBones)
    for (const SourceWeight& weight : bone.mWeights)
      if (weight.mVertex >= count)
        return "has bone " + bone.mName + " weighting vertex " + std::to_string(weight.mVertex) + " of " +
               std::to_string(count);
  return "";
}

std::string AnimationFault(const SourceAnimation& animation, size_t nodes)
{
  if (animation.mTrackOfNode.size() != nodes)
    return "does not give a track for every node";
  // The count is cast to signed because -1, meaning not animated, would otherwise compare as a
  // huge unsigned number.
  for (int32_t track : animation.mTrackOfNode)
    if (track < -1 || track >= int32_t(animation.mTracks.size()))
      return "names track " + std::to_string(track) + " of " + std::to_string(animation.mTracks.size());
  for (const SourceTrack& track : animation.mTracks)
    if (track.mPositions.empty() || track.mRotations.empty() || track.mScales.empty())
      return "has a track without keys";
  return "";
}
} // namespace

std::string SourceScene::Fault() const
{
  if (mNodes.empty())
    return "The scene has no nodes";
  for (size_t i = 0; i < mNodes.size(); ++i)
  {
    const SourceNode& node = mNodes[i];
    // Allows exactly one root, at index 0, and rules out cycles: node 3 may only name parent 0, 1
    // or 2.
    if (i == 0 ? node.mParent != -1 : node.mParent < 0 || size_t(node.mParent) >= i)
      return "Node " + node.mName + " comes before its parent";
    for (uint32_t mesh : node.mMeshes)
      if (mesh >= mMeshes.size())
        return "Node " + node.mName + " names mesh " + std::to_string(mesh) + " of " + std::to_string(mMeshes.size());
  }
  for (const SourceMesh& mesh : mMeshes)
    if (std::string fault = MeshFault(mesh, mMaterials.size()); !fault.empty())
      return "Mesh " + mesh.mName + " " + fault;
  for (const SourceAnimation& animation : mAnimations)
    if (std::string fault = AnimationFault(animation, mNodes.size()); !fault.empty())
      return "Animation " + animation.mName + " " + fault;
  return "";
}
