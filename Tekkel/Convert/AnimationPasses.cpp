/*
 * Rewrites a job's parts, bones and animation keys in place, one pass per function. The keys' bone
 * entries and an animation's bone matrices run parallel to the job's bones, so a pass that
 * renumbers bones must reorder them all. Key part matrices are indexed by source mesh until
 * RemapKeyPartMatrices, so the bake has to come before it. ComputeSkinMatrices reads the tweaked
 * transforms and the offsets in matrix 6, and therefore has to follow both of those passes.
 */
#include "Tekkel/Convert/AnimationPasses.h"

#include <cmath>

#include "Shared/Foundation/TextHelpers.h"

namespace
{
constexpr float kSameMatrix = 0.001f;

bool NearlyEqual(const Matrix& a, const Matrix& b)
{
  float x[16];
  float y[16];
  a.ToFloats(x);
  b.ToFloats(y);
  // The negated comparison makes a NaN entry count as a difference.
  for (int i = 0; i < 16; ++i)
    if (!(std::fabs(x[i] - y[i]) <= kSameMatrix))
      return false;
  return true;
}

bool SameBone(const Tekkel::ModelBone& a, const Tekkel::ModelBone& b)
{
  if (a.mName != b.mName)
    return false;
  // Matrices 2 and 6 and the parent are not compared; where they differ, the merged bone goes by
  // those of the group's first bone.
  for (int m : {3, 0, 5, 4, 1})
    if (!NearlyEqual(a.mMatrices[size_t(m)], b.mMatrices[size_t(m)]))
      return false;
  return true;
}

// A per-bone list reordered to one entry per group: the entry of the group's first bone.
template <class Entry>
void KeepFirstOfGroups(std::vector<Entry>& list, const std::vector<int32_t>& firsts)
{
  // With firsts 0 and 2, the list A, B, C becomes A, C. An entry the list is too short to hold
  // comes out default-constructed.
  std::vector<Entry> kept(firsts.size());
  for (size_t g = 0; g < firsts.size(); ++g)
    if (size_t(firsts[g]) < list.size())
      kept[g] = list[size_t(firsts[g])];
  list = std::move(kept);
}

// The bone and every bone below it, each once, however the parents are linked.
std::vector<int32_t> Subtree(const std::vector<std::vector<int32_t>>& children, int32_t root)
{
  // The marks also end the walk when parents form a loop.
  std::vector<bool> reached(children.size(), false);
  std::vector<int32_t> order;
  std::vector<int32_t> open{root};
  while (!open.empty())
  {
    int32_t bone = open.back();
    open.pop_back();
    if (reached[size_t(bone)])
      continue;
    reached[size_t(bone)] = true;
    order.push_back(bone);
    open.insert(open.end(), children[size_t(bone)].rbegin(), children[size_t(bone)].rend());
  }
  return order;
}

void ApplyTweak(ModelData& data, const AnimationTweakEntry& tweak, const std::vector<std::vector<int32_t>>& children)
{
  const std::string boneName = ToLower(tweak.mBoneName);
  const std::string animationName = ToLower(tweak.mAnimationName);
  for (size_t i = 0; i < data.mBones.size(); ++i)
  {
    if (ToLower(data.mBones[i].mName) != boneName)
      continue;
    // AnimationReader samples global transforms, so a change to one bone does not reach its
    // children by itself; the matrix has to be applied to each bone of the subtree.
    std::vector<int32_t> bones = Subtree(children, int32_t(i));
    for (Tekkel::ModelAnimation& animation : data.mAnimations)
    {
      if (ToLower(animation.mName) != animationName)
        continue;
      for (Tekkel::AnimationKey& key : animation.mKeys)
        for (int32_t bone : bones)
          if (size_t(bone) < key.mBones.size())
            key.mBones[size_t(bone)].mTransform = tweak.mMatrix * key.mBones[size_t(bone)].mTransform;
    }
  }
}
} // namespace

namespace AnimationPasses
{
void BakeFirstAnimationFrame(ModelData& data)
{
  if (!data.mBakeFirstAnimationFrame || data.mAnimations.empty())
    return;
  // The skin matrices are still identities here, so the vertices keep their places; only the
  // parts take the first key's placement.
  const Tekkel::ModelAnimation& first = data.mAnimations.front();
  if (!first.mKeys.empty() && !first.mKeys.front().mPartMatrices.empty())
  {
    const std::vector<Matrix>& matrices = first.mKeys.front().mPartMatrices;
    for (size_t i = 0; i < data.mParts.size(); ++i)
    {
      // Parts made from the same mesh share its matrix: sources 0, 1, 1 read matrices 0, 1, 1. A
      // part without a source entry uses its own index, and one without a matrix keeps the one it
      // has.
      size_t source = i < data.mPartSourceMesh.size() ? size_t(data.mPartSourceMesh[i]) : i;
      if (source < matrices.size())
        data.mParts[i].mMatrix = matrices[source];
    }
  }
  data.mAnimations.clear();
  data.mHasAnimations = false;
}

void ApplyAnimationSplits(ModelData& data)
{
  if (data.mAnimationSplits.empty() || data.mAnimations.empty())
    return;
  // The source is moved out first because the cuts are appended to the same list; they land behind
  // any other animations.
  const Tekkel::ModelAnimation source = std::move(data.mAnimations.front());
  data.mAnimations.erase(data.mAnimations.begin());
  const float s0 = source.mStartTime;
  for (const AnimationSplit& split : data.mAnimationSplits)
  {
    // Split times count from the same origin as the animation's start time, key times from that
    // start. With a start of 1 and keys at 0, 0.5, 1 and 1.5, a split from 2 to 2.5 takes the last
    // two keys, which become 0 and 0.5.
    size_t k = 0;
    while (k < source.mKeys.size() && !(split.mStartTime <= source.mKeys[k].mTime + s0))
      ++k;
    // A split that begins after the last key makes no animation.
    if (k == source.mKeys.size())
      continue;
    Tekkel::ModelAnimation& cut = data.mAnimations.emplace_back();
    cut.mName = split.mName;
    cut.mBoneMatrices = source.mBoneMatrices;
    const float start = source.mKeys[k].mTime;
    for (size_t i = k; i < source.mKeys.size() && s0 + source.mKeys[i].mTime <= split.mEndTime; ++i)
    {
      Tekkel::AnimationKey& key = cut.mKeys.emplace_back(source.mKeys[i]);
      key.mTime -= start;
    }
  }
}

void RemapKeyPartMatrices(ModelData& data)
{
  for (Tekkel::ModelAnimation& animation : data.mAnimations)
    for (Tekkel::AnimationKey& key : animation.mKeys)
    {
      if (key.mPartMatrices.empty())
        continue;
      // Built beside the old list, because several parts may read the same source matrix. A part
      // without a source keeps its own matrix here, instead of falling back to its index as in the
      // bake.
      std::vector<Matrix> perPart(data.mParts.size());
      for (size_t i = 0; i < perPart.size(); ++i)
      {
        size_t source = i < data.mPartSourceMesh.size() ? size_t(data.mPartSourceMesh[i]) : key.mPartMatrices.size();
        perPart[i] = source < key.mPartMatrices.size() ? key.mPartMatrices[source] : data.mParts[i].mMatrix;
      }
      key.mPartMatrices = std::move(perPart);
    }
}

void MergeDuplicateBones(ModelData& data)
{
  // Each bone is compared with the first bone of every group so far, which numbers groups by first
  // appearance: bones A, B, A give groupOf 0, 1, 0 and firsts 0, 1.
  std::vector<int32_t> groupOf(data.mBones.size());
  std::vector<int32_t> firsts;
  for (size_t i = 0; i < data.mBones.size(); ++i)
  {
    size_t g = 0;
    while (g < firsts.size() && !SameBone(data.mBones[i], data.mBones[size_t(firsts[g])]))
      ++g;
    if (g == firsts.size())
      firsts.push_back(int32_t(i));
    groupOf[i] = int32_t(g);
  }
  if (firsts.size() == data.mBones.size())
    return;
  // Numbers outside the bone list pass through unchanged, so a root's parent of -1 survives.
  auto mapped = [&groupOf](int32_t bone) {
    return bone >= 0 && size_t(bone) < groupOf.size() ? groupOf[size_t(bone)] : bone;
  };
  for (std::vector<BoneWeight>& weights : data.mVertexWeights)
    for (BoneWeight& weight : weights)
      weight.mBone = mapped(weight.mBone);
  // The kept records still name parents by their old numbers, so the parents are mapped next.
  KeepFirstOfGroups(data.mBones, firsts);
  for (Tekkel::ModelBone& bone : data.mBones)
    bone.mParent = mapped(bone.mParent);
  for (Tekkel::ModelAnimation& animation : data.mAnimations)
  {
    KeepFirstOfGroups(animation.mBoneMatrices, firsts);
    for (Tekkel::AnimationKey& key : animation.mKeys)
      KeepFirstOfGroups(key.mBones, firsts);
  }
}

void ApplyAnimationTweaks(ModelData& data)
{
  if (data.mAnimationTweaks.empty())
    return;
  // The child lists serve all tweaks, since a tweak changes transforms and not parents.
  std::vector<std::vector<int32_t>> children(data.mBones.size());
  for (size_t i = 0; i < data.mBones.size(); ++i)
  {
    int32_t parent = data.mBones[i].mParent;
    if (parent >= 0 && size_t(parent) < children.size())
      children[size_t(parent)].push_back(int32_t(i));
  }
  for (const AnimationTweakEntry& tweak : data.mAnimationTweaks)
    ApplyTweak(data, tweak, children);
}

void ComputeBoneOffsets(ModelData& data)
{
  for (Tekkel::ModelBone& bone : data.mBones)
    bone.mMatrices[6] = bone.mMatrices[2] * bone.mMatrices[4] * Inverse(bone.mMatrices[5]);
}

// Stops at the shorter of the job's bones and the key's entries.
void ComputeSkinMatrices(ModelData& data)
{
  for (Tekkel::ModelAnimation& animation : data.mAnimations)
    for (Tekkel::AnimationKey& key : animation.mKeys)
      for (size_t j = 0; j < data.mBones.size() && j < key.mBones.size(); ++j)
        key.mBones[j].mSkinMatrix =
          data.mBones[j].mMatrices[6] * (key.mBones[j].mTransform * MatrixOrIdentity(animation.mBoneMatrices, j));
}
} // namespace AnimationPasses
