#pragma once
// Scenes built in memory for the converter's tests, as the importer would hand them over: in the
// tool's own axes (no axis conversion), nodes depth first.

#include <string>

#include <gtest/gtest.h>
#include <vector>

#include "Tekkel/Convert/TkelWriter.h"
#include "Tekkel/Import/SourceScene.h"

namespace SceneFixtures
{
// A scene of only its root.
inline SourceScene Empty()
{
  SourceScene scene;
  scene.mNodes.emplace_back().mName = "Root";
  return scene;
}

// Appends a node below the parent and returns its index.
inline int32_t AddNode(SourceScene& scene, const std::string& name, int32_t parent, Fpt3 position = {})
{
  SourceNode& node = scene.mNodes.emplace_back();
  node.mName = name;
  node.mParent = parent;
  node.mTransform.mPos = position;
  return int32_t(scene.mNodes.size() - 1);
}

// Appends a mesh of `triangles` triangles side by side along x (corners (i, 0, 0), (i + 1, 0,
// 0), (i, 1, 0), normal +z, u = x, v = y), with the given material, to the node.
inline SourceMesh& AddMesh(SourceScene& scene, int32_t node, int triangles, uint32_t material = 0)
{
  SourceMesh& mesh = scene.mMeshes.emplace_back();
  mesh.mName = scene.mNodes[size_t(node)].mName;
  mesh.mMaterial = material;
  std::vector<std::array<float, 2>>& uvs = mesh.mUVSets.emplace_back();
  for (int t = 0; t < triangles; ++t)
  {
    for (Fpt3 corner : {Fpt3(float(t), 0, 0), Fpt3(float(t + 1), 0, 0), Fpt3(float(t), 1, 0)})
    {
      mesh.mPositions.push_back(corner);
      mesh.mNormals.push_back({0, 0, 1});
      uvs.push_back({corner.mX, corner.mY});
    }
    mesh.mFaceSizes.push_back(3);
    for (uint32_t k = 0; k < 3; ++k)
      mesh.mFaceCorners.push_back(uint32_t(3 * t) + k);
  }
  scene.mNodes[size_t(node)].mMeshes.push_back(uint32_t(scene.mMeshes.size() - 1));
  return mesh;
}

// An animation of the scene that lasts that long and moves nothing.
inline SourceAnimation& AddAnimation(SourceScene& scene, const std::string& name, double seconds)
{
  SourceAnimation& animation = scene.mAnimations.emplace_back();
  animation.mName = name;
  animation.mDuration = seconds;
  animation.mTrackOfNode.assign(scene.mNodes.size(), -1);
  return animation;
}

// Animates a node: its position moves linearly from `from` at 0 s to `to` at the end.
inline void AddTrack(SourceAnimation& animation, int32_t node, Fpt3 from, Fpt3 to)
{
  animation.mTrackOfNode[size_t(node)] = int32_t(animation.mTracks.size());
  SourceTrack& track = animation.mTracks.emplace_back();
  track.mPositions = {{0.0, from}, {animation.mDuration, to}};
  track.mRotations = {{0.0, Quaternion()}};
  track.mScales = {{0.0, {1, 1, 1}}};
}

// Converts the scene with animation files of the given scenes (by file name). What the
// conversion prints goes to console when given.
inline bool Convert(ModelData& job, const SourceScene& scene,
                    const std::vector<std::pair<std::string, SourceScene>>& files = {}, std::string* console = nullptr)
{
  for (const auto& [name, file] : files)
    job.mAnimationFiles.push_back(name);
  auto source = [&files](const std::string& name, SourceScene& out) {
    for (const auto& [fileName, file] : files)
      if (fileName == name)
      {
        out = file;
        return true;
      }
    return false;
  };
  testing::internal::CaptureStdout();
  bool converted = TkelWriter(job).Convert(scene, source);
  std::string printed = testing::internal::GetCapturedStdout();
  if (console)
    *console = printed;
  return converted;
}
} // namespace SceneFixtures
