#include "Tekkel/Convert/AnimationReader.h"

#include <cmath>
#include <unordered_map>

#include "Tekkel/Convert/ConvertLog.h"
#include "Tekkel/Import/SourceScene.h"

namespace
{
// Keys whose times sit a hair below a whole frame still count that frame.
constexpr double kFrameTolerance = 1e-4;

float Distance(Fpt3 a, Fpt3 b)
{
  return (a - b).Length();
}

// What a node of an animation file hands its children while the skeleton is sampled.
struct ChainState
{
  bool mParentSampled = false;
  Fpt3 mParentPosition; // the parent bone's position as the animation gives it
  Fpt3 mParentOffset;   // how far retargeting moved the parent bone
};
} // namespace

int32_t AnimationReader::KeyCount(double seconds)
{
  if (!(seconds >= 0.0 && seconds <= kLongestAnimation))
    return -1;
  return int32_t(std::floor(seconds * kKeysPerSecond + kFrameTolerance)) + 1;
}

int32_t AnimationReader::CheckedKeyCount(const SourceAnimation& animation) const
{
  int32_t keys = KeyCount(animation.mDuration);
  if (keys < 0)
    ConvertLog::Error("TkelWriter::ReadAnimationStack", __LINE__,
                      "Animation " + animation.mName + " lasts " + std::to_string(animation.mDuration) +
                        " seconds; animations of up to " + std::to_string(int(kLongestAnimation)) +
                        " seconds can be read.");
  return keys;
}

bool AnimationReader::SampleFirstAnimation(const SourceScene& scene, const std::string& name, const KeyFiller& fill)
{
  ConvertLog::Console("Animation stack contains 1 Animation Layer(s)\n");
  const SourceAnimation& source = scene.mAnimations.front();
  int32_t keys = CheckedKeyCount(source);
  if (keys < 0)
    return false;
  Tekkel::ModelAnimation& animation = mData.mAnimations.emplace_back();
  animation.mName = name;
  std::vector<Matrix> global;
  for (int32_t k = 0; k < keys; ++k)
  {
    scene.GlobalTransforms(&source, double(k) / kKeysPerSecond, global);
    animation.mKeys.emplace_back().mTime = float(k) / float(kKeysPerSecond);
    fill(global, animation);
  }
  return true;
}

bool AnimationReader::ReadSceneAnimation(const SourceScene& scene, const std::vector<ReadMeshRecord>& meshes)
{
  // A skeleton whose clips come in files of their own still hangs its bones from their parents.
  if (scene.mAnimations.empty())
  {
    ResolveBoneParents(scene, false);
    return true;
  }
  ConvertLog::Console("Model contains " + std::to_string(scene.mAnimations.size()) + " Animation Stack(s)\n");
  auto sampleMeshes = [&meshes](const std::vector<Matrix>& global, Tekkel::ModelAnimation& animation) {
    Tekkel::AnimationKey& key = animation.mKeys.back();
    for (const ReadMeshRecord& mesh : meshes)
    {
      const Matrix& offset = global[size_t(mesh.mNode)];
      for (int32_t link : mesh.mBoneNodes)
      {
        key.mBones.push_back({Matrix(), global[size_t(link)]});
        if (animation.mKeys.size() == 1)
          animation.mBoneMatrices.push_back(Inverse(offset));
      }
      key.mPartMatrices.push_back(offset);
    }
  };
  if (!SampleFirstAnimation(scene, scene.mAnimations.front().mName, sampleMeshes))
    return false;
  ResolveBoneParents(scene, true);
  return true;
}

AnimationReader::Skeleton AnimationReader::FindSkeleton(const SourceScene& scene) const
{
  std::unordered_map<std::string, std::vector<int32_t>> byName;
  for (size_t i = 0; i < mData.mBones.size(); ++i)
    byName[mData.mBones[i].mName].push_back(int32_t(i));
  const size_t count = scene.mNodes.size();
  Skeleton skeleton{std::vector<std::vector<int32_t>>(count), std::vector<bool>(count, false)};
  for (size_t n = 0; n < count; ++n)
    if (auto found = byName.find(scene.mNodes[n].mName); found != byName.end())
      skeleton.mBones[n] = found->second;
  std::vector<bool> belowBone(count, false);
  std::vector<bool> aboveBone(count, false);
  for (size_t n = 1; n < count; ++n)
  {
    size_t parent = size_t(scene.mNodes[n].mParent);
    belowBone[n] = belowBone[parent] || !skeleton.mBones[parent].empty();
  }
  for (size_t n = count; n-- > 1;)
    if (aboveBone[n] || !skeleton.mBones[n].empty())
      aboveBone[size_t(scene.mNodes[n].mParent)] = true;
  for (size_t n = 0; n < count; ++n)
    skeleton.mJoint[n] = !skeleton.mBones[n].empty() || (belowBone[n] && aboveBone[n]);
  return skeleton;
}

void AnimationReader::ResolveBoneParents(const SourceScene& scene, bool withLengths)
{
  Skeleton skeleton = FindSkeleton(scene);
  // Per node, the bone its children hang from. A joint without a bone of its own passes its
  // parent's on, so the chain below it stays whole.
  std::vector<int32_t> handed(scene.mNodes.size(), -1);
  for (size_t n = 0; n < scene.mNodes.size(); ++n)
  {
    int32_t parentNode = scene.mNodes[n].mParent;
    int32_t parent = parentNode >= 0 ? handed[size_t(parentNode)] : -1;
    if (!skeleton.mJoint[n])
      continue;
    const std::vector<int32_t>& bones = skeleton.mBones[n];
    handed[n] = bones.empty() ? parent : bones.front();
    for (int32_t bone : bones)
    {
      Tekkel::ModelBone& record = mData.mBones[size_t(bone)];
      record.mParent = parent;
      if (parent >= 0 && withLengths)
        record.mBoneLength = Distance(record.mMatrices[3].mPos, mData.mBones[size_t(parent)].mMatrices[3].mPos);
    }
  }
}

bool AnimationReader::ReadAnimationStack(const SourceScene& scene, const std::string& name)
{
  ConvertLog::Console("Animation file contains " + std::to_string(scene.mAnimations.size()) +
                      " Animation Stack(s)\n");
  if (scene.mAnimations.empty())
    return true;
  mData.mHasAnimations = true;
  const Skeleton skeleton = FindSkeleton(scene);
  auto sampleSkeleton = [&](const std::vector<Matrix>& global, Tekkel::ModelAnimation& animation) {
    animation.mKeys.back().mBones.resize(mData.mBones.size());
    SampleSkeleton(scene, skeleton, global, animation);
  };
  if (!SampleFirstAnimation(scene, name, sampleSkeleton))
    return false;
  // Each bone's skin brings its mesh back into the mesh's own space, as the model's own
  // animation does, so the part's matrix places it once.
  Tekkel::ModelAnimation& animation = mData.mAnimations.back();
  animation.mBoneMatrices.clear();
  for (const Tekkel::ModelBone& bone : mData.mBones)
    animation.mBoneMatrices.push_back(Inverse(bone.mMatrices[1]));
  return true;
}

void AnimationReader::SampleSkeleton(const SourceScene& scene, const Skeleton& skeleton,
                                     const std::vector<Matrix>& global, Tekkel::ModelAnimation& animation)
{
  Tekkel::AnimationKey& key = animation.mKeys.back();
  std::vector<ChainState> handed(scene.mNodes.size());
  for (size_t n = 0; n < scene.mNodes.size(); ++n)
  {
    int32_t parentNode = scene.mNodes[n].mParent;
    ChainState above = parentNode >= 0 ? handed[size_t(parentNode)] : ChainState();
    if (!skeleton.mJoint[n])
      continue;
    const std::vector<int32_t>& bones = skeleton.mBones[n];
    handed[n] = bones.empty() ? above : ChainState{true, {}, {}};
    for (int32_t bone : bones)
    {
      const Tekkel::ModelBone& record = mData.mBones[size_t(bone)];
      Matrix sampled = global[n];
      if (mData.mRetargetAnimations)
      {
        // The bone keeps the direction the animation gives it from its parent and the length
        // the model gives it; a bone that is a root in the model only follows its parent.
        Fpt3 position = sampled.mPos;
        Fpt3 offset;
        if (above.mParentSampled)
        {
          offset = above.mParentOffset;
          if (record.mParent >= 0 && record.mBoneLength > 0.0f)
          {
            Fpt3 direction = position - above.mParentPosition;
            direction.Normalize();
            offset += above.mParentPosition + direction * record.mBoneLength - position;
          }
        }
        handed[n].mParentPosition = position;
        handed[n].mParentOffset = offset;
        sampled.mPos = position + offset;
      }
      key.mBones[size_t(bone)].mTransform = sampled;
    }
  }
}
