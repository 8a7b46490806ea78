/*
 * Poses a model's bones for its current animation and bends its vertices to them. Calc moves the
 * clocks and marks the results stale; GetDeformedVertices recomputes on demand through
 * CalculateBones, which builds poses from parent to child, and DeformVertices, which blends the
 * bone matrices by weight. Layers replace the pose of chosen bones, cross-fades mix in animations
 * that were replaced, and overrides add a caller's matrix. An animation index of -1 means
 * undeformed vertices.
 */
#include "Shared/Model/Deformer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/Quaternion.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Model/Model.h"
#include "Shared/World/RayPrimitives.h"

namespace
{
constexpr float kNoHit = std::numeric_limits<float>::max();
// Beyond this many cycles a looping time is wrapped by fmod, so a huge time cannot spin.
constexpr float kMaxWrapCycles = 1024.0f;

Fpt3 TransformPoint(Fpt3 point, const Matrix& m)
{
  return point * m + m.mPos;
}

// The fraction of the way from key a to key b at the state's time; 0 for keys of one time.
float Factor(const ModelAnimation& animation, const AnimationState& state, int32_t a, int32_t b)
{
  float ta = animation.mKeys[size_t(a)].mTime;
  float tb = animation.mKeys[size_t(b)].mTime;
  // With keys at 2 and 4, time 2.5 gives 0.25. From the last key back to key 0 the span is
  // negative, so a looping state holds its last key there instead of blending across the seam.
  return tb - ta > 0.0f ? (state.mTime - ta) / (tb - ta) : 0.0f;
}

// Scale as the fade reads it: the length of the forward row of the key transform.
float KeyScale(const BoneKey& key)
{
  return key.mTransform.mForward.Length();
}

void AddScaled(float sum[16], const Matrix& m, float weight)
{
  float values[16];
  m.ToFloats(values);
  for (int i = 0; i < 16; ++i)
    sum[i] += values[i] * weight;
}
} // namespace

// Marks each bone of that name as a root of the layer and the bones beneath it as below the root.
// A name the model lacks leaves the layer driving no bone.
void AnimationLayer::SetBoneMask(std::string_view boneName, const Model& model)
{
  size_t count = model.mBones.size();
  // CalculateBones takes a mask entry other than 0 as part of the layer, so eNotInLayer has to be
  // 0.
  mBoneMask.assign(count, eNotInLayer);
  std::vector<std::vector<size_t>> children(count);
  for (size_t i = 0; i < count; ++i)
  {
    int32_t parent = model.mBones[i].mParent;
    if (parent >= 0 && size_t(parent) < count && size_t(parent) != i)
      children[size_t(parent)].push_back(i);
  }
  std::string key = ToLower(boneName);
  for (size_t i = 0; i < count; ++i)
  {
    if (ToLower(model.mBones[i].mName) != key)
      continue;
    mBoneMask[i] = eRoot;
    // Parents precede children in a loaded model, so this walk ends.
    std::vector<size_t> open(children[i]);
    while (!open.empty())
    {
      size_t bone = open.back();
      open.pop_back();
      mBoneMask[bone] = eBelowRoot;
      open.insert(open.end(), children[bone].begin(), children[bone].end());
    }
  }
}

void Deformer::Calc(float elapsed)
{
  if (mCurrent.mAnimation == -1)
    return;
  mCurrent.mTime += elapsed * mCurrent.mSpeed;
  for (AnimationLayer& layer : mLayers)
    layer.mTime += elapsed * layer.mSpeed;
  for (CrossFadeEntry& fade : mFades)
  {
    fade.mAge += elapsed;
    fade.mTime += elapsed * fade.mSpeed;
  }
  // Runs after the ages have grown, so a fade past kFadeTime is gone before bones are computed;
  // one exactly at it stays, with weight 0.
  std::erase_if(mFades, [](const CrossFadeEntry& fade) { return fade.mAge > kFadeTime; });
  mVerticesValid = false;
  mBonesValid = false;
}

bool Deformer::HasKeys(const AnimationState& state) const
{
  return mModel && state.mAnimation >= 0 && size_t(state.mAnimation) < mModel->mAnimations.size() &&
         !mModel->mAnimations[size_t(state.mAnimation)].mKeys.empty();
}

// Finds the last key at or before the state's time by binary search, so keys must be sorted by
// time. The wrapped or clamped time is written back for Factor to read. With looping keys at 0, 1
// and 2, time 5 becomes 1, which selects key 1.
int32_t Deformer::GetKeyFrame(AnimationState& state) const
{
  if (!HasKeys(state))
    return -1;
  const std::vector<AnimationKey>& keys = mModel->mAnimations[size_t(state.mAnimation)].mKeys;
  float first = keys.front().mTime;
  float last = keys.back().mTime;
  float cycle = last - first;
  if (state.mTime > last)
  {
    // One key, or keys of one time, have no cycle to wrap by: the time holds at the end.
    if (!state.mLoop || !(cycle > 0.0f))
      state.mTime = last;
    else
    {
      if ((state.mTime - last) / cycle > kMaxWrapCycles)
        state.mTime = first + std::fmod(state.mTime - first, cycle);
      while (state.mTime > last)
        state.mTime -= cycle;
    }
  }
  auto after = std::upper_bound(keys.begin(), keys.end(), state.mTime,
                                [](float time, const AnimationKey& key) { return time < key.mTime; });
  return after == keys.begin() ? 0 : int32_t(after - keys.begin()) - 1;
}

// After the last key comes key 0 when looping, else the last key again, so both indices of a pair
// stay valid.
int32_t Deformer::GetNextKeyFrame(const AnimationState& state, int32_t key) const
{
  if (key == -1 || !HasKeys(state))
    return -1;
  int32_t count = int32_t(mModel->mAnimations[size_t(state.mAnimation)].mKeys.size());
  if (key + 1 < count)
    return key + 1;
  return state.mLoop ? 0 : count - 1;
}

Deformer::KeyPair Deformer::KeysAt(AnimationState& state) const
{
  KeyPair keys;
  // Must come first: it settles mTime, which Factor uses.
  keys.mA = GetKeyFrame(state);
  keys.mB = GetNextKeyFrame(state, keys.mA);
  if (keys.mA >= 0)
    keys.mFactor = Factor(mModel->mAnimations[size_t(state.mAnimation)], state, keys.mA, keys.mB);
  return keys;
}

void Deformer::CalculateBones()
{
  mBonesValid = true;
  if (!mModel)
    return;
  const size_t count = mModel->mBones.size();
  mSkinningMatrices.resize(count);
  mPoseMatrices.resize(count);
  if (!HasKeys(mCurrent))
  {
    std::fill(mSkinningMatrices.begin(), mSkinningMatrices.end(), Matrix());
    return;
  }
  KeyPair keys = KeysAt(mCurrent);
  std::vector<int32_t> layerKeys;
  for (AnimationLayer& layer : mLayers)
    layerKeys.push_back(GetKeyFrame(layer));
  std::vector<KeyPair> fadeKeys;
  for (CrossFadeEntry& fade : mFades)
    fadeKeys.push_back(KeysAt(fade));
  // Stays empty while mOverrideSet is empty; BonePose reads that emptiness as the sign to skip
  // overrides.
  std::vector<Matrix> accumulated(mOverrideSet.empty() ? 0 : count);
  const ModelAnimation& animation = mModel->mAnimations[size_t(mCurrent.mAnimation)];

  for (size_t i = 0; i < count; ++i)
  {
    int32_t parent = mModel->mBones[i].mParent;
    // BonePose and AccumulateOverride read the parent's results from earlier rounds of this loop,
    // so a parent must have a lower index.
    if (parent >= int32_t(i) || parent < -1)
    {
      ErrorLog::Write(__FILE_NAME__, "Deformer::CalculateBones", __LINE__, ErrorLog::eError,
                      "Model has parent with a higher index then bone");
      return;
    }
    int32_t layer = -1;
    // The first layer in list order that has keys and holds the bone wins; later ones are ignored
    // for it.
    for (size_t j = 0; j < mLayers.size() && layer < 0; ++j)
      if (layerKeys[j] >= 0 && i < mLayers[j].mBoneMask.size() && mLayers[j].mBoneMask[i] != 0)
        layer = int32_t(j);
    if (!accumulated.empty())
      AccumulateOverride(i, parent, accumulated);
    mPoseMatrices[i] =
      BonePose(i, parent, keys, fadeKeys, accumulated, layer, layer < 0 ? -1 : layerKeys[size_t(layer)]);
    // The leftmost factor acts first: skin offset, pose, then the bone matrix of the current
    // animation, even for a bone that a layer drives.
    mSkinningMatrices[i] =
      mModel->mBones[i].mMatrices[ModelBone::kSkinOffset] * (mPoseMatrices[i] * animation.mBoneMatrices[i]);
  }
}

// Leaves the product of the overrides from the bone up to its root. In a chain 0-1-2-3 with
// overrides on 1 and 3, bone 2 gets override 1 and bone 3 gets override 3 times override 1.
void Deformer::AccumulateOverride(size_t bone, int32_t parent, std::vector<Matrix>& accumulated) const
{
  bool own = mOverrideSet[bone];
  if (parent < 0)
    accumulated[bone] = own ? mOverrides[bone] : Matrix();
  else
    accumulated[bone] = own ? mOverrides[bone] * accumulated[size_t(parent)] : accumulated[size_t(parent)];
}

// Takes rotation and scale from a layer, or from the current keys mixed with the fades, applies
// overrides, then hangs the position on the parent's finished pose.
Matrix Deformer::BonePose(size_t bone, int32_t parent, const KeyPair& keys, const std::vector<KeyPair>& fadeKeys,
                          const std::vector<Matrix>& accumulated, int32_t layer, int32_t layerKey) const
{
  const ModelAnimation& animation = mModel->mAnimations[size_t(mCurrent.mAnimation)];
  const AnimationKey& keyA = animation.mKeys[size_t(keys.mA)];
  const AnimationKey& keyB = animation.mKeys[size_t(keys.mB)];
  const float v = keys.mFactor;
  const bool overrides = !accumulated.empty();
  Quaternion rotation;
  float scale = 1.0f;
  if (layer >= 0)
  {
    const AnimationLayer& state = mLayers[size_t(layer)];
    const BoneKey& layerBone = mModel->mAnimations[size_t(state.mAnimation)].mKeys[size_t(layerKey)].mBoneKeys[bone];
    // The layer's root takes its key transform whole and ignores its parent's pose; bones beneath
    // it follow through mPoseMatrices.
    if (state.mBoneMask[bone] == AnimationLayer::eRoot)
      return overrides ? accumulated[bone] * layerBone.mTransform : layerBone.mTransform;
    // Below the root only rotation and scale come from the layer, from a single key without
    // blending; the offset is still that of the current animation.
    rotation = layerBone.mRotation;
    scale = layerBone.mScale;
  }
  else
  {
    const BoneKey& a = keyA.mBoneKeys[bone];
    const BoneKey& b = keyB.mBoneKeys[bone];
    rotation = v <= 0.0f ? a.mRotation : Quaternion::Slerp(a.mRotation, b.mRotation, v);
    scale = (1.0f - v) * a.mScale + v * b.mScale;
    for (size_t f = 0; f < mFades.size(); ++f)
    {
      const KeyPair& fade = fadeKeys[f];
      if (fade.mA < 0)
        continue;
      const ModelAnimation& faded = mModel->mAnimations[size_t(mFades[f].mAnimation)];
      const BoneKey& c = faded.mKeys[size_t(fade.mA)].mBoneKeys[bone];
      const BoneKey& d = faded.mKeys[size_t(fade.mB)].mBoneKeys[bone];
      float u = fade.mFactor;
      // Weight of the faded animation, falling linearly from 1 to 0: at a quarter of kFadeTime it
      // still makes up 75 percent of the mix.
      float p = std::clamp(1.0f - mFades[f].mAge / kFadeTime, 0.0f, 1.0f);
      if (p <= 0.0f)
        continue;
      Quaternion fadeRotation = Quaternion::Slerp(c.mRotation, d.mRotation, u);
      float fadeScale = (1.0f - u) * KeyScale(c) + u * KeyScale(d);
      rotation = Quaternion::Slerp(rotation, fadeRotation, p);
      scale = (1.0f - p) * scale + p * fadeScale;
    }
  }
  if (overrides)
    rotation = Quaternion::FromMatrix(accumulated[bone]) * rotation;
  bool own = overrides && mOverrideSet[bone];
  // Only the bone's own override shifts it here; an ancestor's shift arrives through the parent's
  // pose.
  Fpt3 ownOffset = own ? mOverrides[bone].mPos : Fpt3();
  Fpt3 position;
  // A root moves between its two keys. The weights add up to 1, so the override offset counts in
  // full at any factor.
  if (parent < 0)
    position = (keyA.mBoneKeys[bone].mTranslation + ownOffset) * (1.0f - v) +
               (keyB.mBoneKeys[bone].mTranslation + ownOffset) * v;
  else
  {
    // Non-root positions chain from the parent's pose; they are not interpolated between keys.
    Matrix parentInverse = keyA.mBoneKeys[size_t(parent)].mTransform;
    parentInverse.Invert();
    // The offset from the parent in key A, expressed in the parent's own axes, is laid out again
    // along the parent's final pose, so a parent turned by a fade or override carries its children
    // along.
    Fpt3 offset =
      (keyA.mBoneKeys[bone].mTranslation - keyA.mBoneKeys[size_t(parent)].mTranslation) * parentInverse + ownOffset;
    const Matrix& parentPose = mPoseMatrices[size_t(parent)];
    position = offset * parentPose + parentPose.mPos;
  }
  Matrix pose = Matrix::FromQuaternion(rotation);
  pose.ScaleBasis(scale);
  pose.mPos = position;
  return pose;
}

int32_t Deformer::FindAnimation(std::string_view name) const
{
  if (!mModel)
    return -1;
  std::string key = ToLower(name);
  for (size_t i = 0; i < mModel->mAnimations.size(); ++i)
    if (ToLower(mModel->mAnimations[i].mName) == key)
      return int32_t(i);
  return -1;
}

// Only the model's names are lower-cased, so the prefix has to arrive in lower case. An empty
// prefix counts every animation.
int32_t Deformer::CountAnimations(std::string_view prefix) const
{
  if (!mModel)
    return 0;
  int32_t count = 0;
  for (const ModelAnimation& animation : mModel->mAnimations)
    if (ToLower(animation.mName).starts_with(prefix))
      ++count;
  return count;
}

// The outgoing animation keeps its time, speed and loop flag as a fade, so it plays on while it
// fades.
void Deformer::ReplaceCurrent(const AnimationState& state)
{
  if (mCurrent.mAnimation != -1)
  {
    CrossFadeEntry fade;
    static_cast<AnimationState&>(fade) = mCurrent;
    mFades.push_back(fade);
  }
  mVerticesValid = false;
  mBonesValid = false;
  mCurrent = state;
}

void Deformer::PlayAnimation(std::string_view name, bool loop)
{
  int32_t index = FindAnimation(name);
  if (index < 0)
  {
    ErrorLog::Write(__FILE_NAME__, "Deformer::PlayAnimation", __LINE__, ErrorLog::eError,
                    "Could not find animation: " + std::string(name) + " in model: " +
                      (mModel ? mModel->mName : std::string()));
    mCurrent.mAnimation = -1;
    return;
  }
  ReplaceCurrent({index, 0.0f, 1.0f, loop});
}

void Deformer::SetAnimationState(int32_t index, float time, float speed, bool loop)
{
  ReplaceCurrent({index, time, speed, loop});
}

void Deformer::SetBoneOverride(int32_t bone, const Matrix& matrix)
{
  if (!mModel || bone < 0 || size_t(bone) >= mModel->mBones.size())
    return;
  size_t count = mModel->mBones.size();
  // Both arrays grow together to the full bone count, because AccumulateOverride indexes them for
  // every bone once one override exists.
  if (mOverrides.size() < count)
  {
    mOverrides.resize(count);
    mOverrideSet.resize(count, false);
  }
  mOverrides[size_t(bone)] = matrix;
  mOverrideSet[size_t(bone)] = true;
}

// Linear blend skinning: each vertex is moved by the weighted sum of its bones' matrices.
// mBoneWeights needs an entry for each vertex.
void Deformer::DeformVertices()
{
  if (!mModel || mCurrent.mAnimation == -1)
    return;
  if (!mBonesValid)
    CalculateBones();
  mVerticesValid = true;
  const size_t count = mModel->mVertices.size();
  mDeformedVertices.resize(count);
  const size_t bones = mSkinningMatrices.size();
  for (size_t i = 0; i < count; ++i)
  {
    const ModelVertex& vertex = mModel->mVertices[i];
    DeformedVertex& out = mDeformedVertices[i];
    float sum[16] = {};
    float weights = 0.0f;
    for (const BoneWeight& pair : mModel->mBoneWeights[i])
    {
      if (pair.mBone < 0 || size_t(pair.mBone) >= bones)
        continue;
      AddScaled(sum, mSkinningMatrices[size_t(pair.mBone)], pair.mWeight);
      weights += pair.mWeight;
    }
    // A vertex without (usable) weights stays where the model has it.
    Matrix skin = weights > 0.0f ? Matrix::FromFloats(sum) : Matrix();
    // Weights need not add up to 1: 0.5 and 0.25 sum to 0.75, and multiplying by 1 / 0.75 restores
    // full size.
    float inverse = weights > 0.0f ? 1.0f / weights : 1.0f;
    out.mPosition = TransformPoint(vertex.mPosition, skin) * inverse;
    out.mNormal = (vertex.mNormal * skin) * inverse;
    out.mU = vertex.mU;
    out.mV = vertex.mV;
  }
}

void Deformer::RestVertices()
{
  const size_t count = mModel ? mModel->mVertices.size() : 0;
  mDeformedVertices.resize(count);
  for (size_t i = 0; i < count; ++i)
  {
    const ModelVertex& vertex = mModel->mVertices[i];
    mDeformedVertices[i] = {vertex.mPosition, vertex.mNormal, vertex.mU, vertex.mV};
  }
}

// The reference is to a member that later calls refill. Undeformed vertices are copied anew on
// each call, deformed ones only after something marked them stale.
const std::vector<DeformedVertex>& Deformer::GetDeformedVertices()
{
  if (mCurrent.mAnimation == -1)
    RestVertices();
  else if (!mVerticesValid)
    DeformVertices();
  return mDeformedVertices;
}

float Deformer::BoundsRadius(float scale) const
{
  if (!mModel)
    return 0.0f;
  bool animated = mCurrent.mAnimation >= 0 && size_t(mCurrent.mAnimation) < mModel->mAnimations.size();
  return scale * (animated ? mModel->mAnimations[size_t(mCurrent.mAnimation)].mBounds.mRadius : mModel->mBounds.mRadius);
}

float Deformer::LargestBoundsRadius(float scale) const
{
  if (!mModel)
    return 0.0f;
  float largest = mModel->mBounds.mRadius;
  for (const ModelAnimation& animation : mModel->mAnimations)
    largest = std::max(largest, animation.mBounds.mRadius);
  return scale * largest;
}

bool Deformer::RayIntersectBounds(Fpt3 origin, Fpt3 direction, Fpt3 position, float& distance, float scale) const
{
  if (!mModel)
    return false;
  float r = BoundsRadius(scale);
  Fpt3 half(r, r, r);
  return RayBoxIntersect(origin, direction, position - half, position + half, distance);
}

// Carries the ray into model space, then into each part's space, and keeps the nearest triangle
// hit. The axes of world must be perpendicular and of unit length, since dot products stand in for
// its inverse, and scale must not be 0.
bool Deformer::RayIntersect(Fpt3 origin, Fpt3 direction, const Matrix& world, float& distance, float scale)
{
  distance = kNoHit;
  if (!mModel)
    return false;
  const std::vector<DeformedVertex>& vertices = GetDeformedVertices();
  int32_t key = GetKeyFrame(mCurrent);
  const std::vector<Matrix>* partMatrices =
    key >= 0 ? &mModel->mAnimations[size_t(mCurrent.mAnimation)].mKeys[size_t(key)].mPartMatrices : nullptr;
  Fpt3 relative = origin - world.mPos;
  // Origin and direction are divided by the same scale, so a hit has the same ray parameter in
  // both spaces: at scale 2 a point 10 ahead lies 5 ahead here, and the direction is half as long.
  Fpt3 modelOrigin =
    Fpt3(relative.Dot(world.mRight), relative.Dot(world.mUp), relative.Dot(world.mForward)) * (1.0f / scale);
  Fpt3 modelDirection =
    Fpt3(direction.Dot(world.mRight), direction.Dot(world.mUp), direction.Dot(world.mForward)) * (1.0f / scale);
  for (size_t p = 0; p < mModel->mParts.size(); ++p)
  {
    const ModelPart& part = mModel->mParts[p];
    // Uses the part matrix of the key at or before the time, without interpolation; where the key
    // has none for this part, the model's own serves.
    Matrix inverse = partMatrices && p < partMatrices->size() ? (*partMatrices)[p] : part.mMatrix;
    inverse.Invert();
    Fpt3 partOrigin = TransformPoint(modelOrigin, inverse);
    Fpt3 partDirection = modelDirection * inverse;
    const std::vector<uint32_t>& indices = part.mIndices;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
      float t = 0.0f;
      float u = 0.0f;
      float v = 0.0f;
      if (RayTriangleIntersect(partOrigin, partDirection, vertices[indices[i]].mPosition,
                               vertices[indices[i + 1]].mPosition, vertices[indices[i + 2]].mPosition, t, u, v) &&
          t < distance)
        distance = t;
    }
  }
  return distance != kNoHit;
}
