#pragma once
// A skinned body for the tests and benchmarks that shoot at players and NPCs: the triangles given,
// every vertex on one bone, and a looping "Idle" animation that moves the bone by `lift`, so a ray
// that meets the body where the animation put it shows that the pose was applied. The model's and
// the animation's bounds reach `radius` from the origin.

#include "Shared/Model/Model.h"

#include <cstdint>
#include <vector>

inline void MakeSkinnedBody(Model& model, const std::vector<Fpt3>& vertices, const std::vector<uint32_t>& indices,
                            Fpt3 lift, float radius)
{
  model.mBuildCollisionShapes = false;
  for (Fpt3 vertex : vertices)
    model.mVertices.emplace_back().mPosition = vertex;
  model.mVertexCount = int32_t(vertices.size());
  model.mBoneWeights.assign(vertices.size(), {{0, 1.0f}});
  model.mParts.emplace_back().mIndices = indices;
  model.mBones.emplace_back().mName = "Root";
  model.mBounds.mRadius = radius;
  ModelAnimation& idle = model.mAnimations.emplace_back();
  idle.mName = "Idle";
  idle.mBounds.mRadius = radius;
  idle.mBoneMatrices.resize(1);
  for (float time : {0.0f, 1.0f})
  {
    AnimationKey& key = idle.mKeys.emplace_back();
    key.mTime = time;
    BoneKey& bone = key.mBoneKeys.emplace_back();
    bone.mTranslation = lift;
    bone.mTransform.mPos = lift;
  }
}
