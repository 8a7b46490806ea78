#pragma once
// One animation of a model: sampled keys with a rotation, translation and scale per bone.
// Owned by its Model; the owner's thread.

#include <string>
#include <vector>

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Foundation/Quaternion.h"
#include "Shared/Model/ModelBounds.h"

// One bone at one key.
struct BoneKey
{
  Matrix mTransform; // rotation scaled uniformly, position row = translation
  Quaternion mRotation;
  Fpt3 mTranslation;
  float mScale = 1.0f;
};

struct AnimationKey
{
  float mTime = 0.0f; // seconds
  std::vector<BoneKey> mBoneKeys;     // one per bone
  std::vector<Matrix> mPartMatrices;  // one per part (rigid part animation), or none
};

class ModelAnimation
{
public:
  std::string mName;
  ModelBounds mBounds;
  std::vector<AnimationKey> mKeys;     // ascending times
  std::vector<Matrix> mBoneMatrices;   // one per bone: the last factor of each skinning matrix
};
