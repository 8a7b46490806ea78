#pragma once
// Samples the animations of imported scenes into the job's animations at 30 keys a second: the
// main scene's first animation over the meshes that were read (bones and part transforms), and
// the first animation of each animation file over the model's skeleton, retargeted onto the
// model's bone lengths when the job asks for it. Also gives the bones their parents and lengths
// from the main scene's skeleton. The tool runs on one thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Tekkel/Convert/MeshReader.h"
#include "Tekkel/Convert/ModelData.h"

class SourceScene;
struct SourceAnimation;

class AnimationReader
{
public:
  static constexpr int32_t kKeysPerSecond = 30;
  // Longer animations are refused: their keys would not fit in memory.
  static constexpr double kLongestAnimation = 600.0;

  explicit AnimationReader(ModelData& data) : mData(data) {}

  // The bones' parents, then the main scene's first animation, sampled at the meshes that were
  // read, and the bones' lengths. Without an animation the bones keep no lengths: animation files
  // then move them as the files say. False, with a log line, when the animation cannot be sampled.
  bool ReadSceneAnimation(const SourceScene& scene, const std::vector<ReadMeshRecord>& meshes);
  // An animation file's first animation under the given name. Nothing without an animation.
  // False, with a log line, when the animation cannot be sampled.
  bool ReadAnimationStack(const SourceScene& scene, const std::string& name);

  // The keys of an animation of that many seconds (both ends included), or -1 when its length is
  // not a number from 0 to kLongestAnimation.
  static int32_t KeyCount(double seconds);

private:
  // The model's skeleton as it lies in a scene: per node the bones named like it, and whether
  // it is a joint of the skeleton (it names a bone, or lies between two nodes that do).
  struct Skeleton
  {
    std::vector<std::vector<int32_t>> mBones;
    std::vector<bool> mJoint;
  };

  // Fills the newest key of the animation from the nodes' global transforms at its time.
  using KeyFiller = std::function<void(const std::vector<Matrix>& global, Tekkel::ModelAnimation& animation)>;

  // Appends an animation of that name, sampled from the scene's first animation key by key.
  // False, with a log line, when the animation cannot be sampled.
  bool SampleFirstAnimation(const SourceScene& scene, const std::string& name, const KeyFiller& fill);
  Skeleton FindSkeleton(const SourceScene& scene) const;
  void ResolveBoneParents(const SourceScene& scene, bool withLengths);
  void SampleSkeleton(const SourceScene& scene, const Skeleton& skeleton, const std::vector<Matrix>& global,
                      Tekkel::ModelAnimation& animation);
  int32_t CheckedKeyCount(const SourceAnimation& animation) const;

  ModelData& mData;
};
