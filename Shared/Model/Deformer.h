#pragma once
// The skeletal animation of one instance of a Model: one main animation at a speed, looping or
// held at its end; the animations it replaced fading out over 0.2 s; partial-body layers limited
// to the subtree under a named bone; per-bone override matrices (head and spine aiming). From
// these it computes a model-space pose and a skinning matrix for every bone, and skins the
// vertices on the CPU for ray tests. Results are computed lazily, at most once per change.
//
// The owner sets mModel right after construction and keeps the model alive; a deformer without
// a model computes nothing. Main thread only.

#include <cstdint>
#include <string_view>
#include <vector>

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"

class Model;

// What the key lookup works on: the main animation, a fade entry or a layer.
struct AnimationState
{
  int32_t mAnimation = -1; // index into the model's animations, -1 for none
  float mTime = 0.0f;      // seconds
  float mSpeed = 1.0f;     // multiplier of elapsed time
  bool mLoop = true;
};

// An animation that is fading out; its weight falls from 1 at age 0 to 0 at 0.2 s.
struct CrossFadeEntry : AnimationState
{
  float mAge = 0.0f;
};

// A partial-body animation. Users insert and remove layers themselves.
struct AnimationLayer : AnimationState
{
  enum Mask : int32_t
  {
    eNotInLayer = 0,
    eBelowRoot = 1, // takes the layer's rotation and scale, keeps the chained position
    eRoot = 2,      // takes the layer's whole key transform
  };
  std::vector<int32_t> mBoneMask; // one Mask per bone

  // Limits the layer to the subtree under every bone of that name (ASCII case ignored).
  void SetBoneMask(std::string_view boneName, const Model& model);
};

struct DeformedVertex
{
  Fpt3 mPosition;
  Fpt3 mNormal;
  float mU = 0.0f;
  float mV = 0.0f;
};

class Deformer
{
public:
  // How long a replaced animation keeps fading, in seconds.
  static constexpr float kFadeTime = 0.2f;

  // Advances the times of the main animation, the layers and the fades, drops faded entries and
  // marks bones and vertices for recomputation. Does nothing without a main animation.
  void Calc(float elapsed);

  // The key of a state's time, wrapping (looping) or clamping that time in place; -1 when the
  // state has no animation with keys.
  int32_t GetKeyFrame(AnimationState& state) const;
  // The key after `key`: the first again when looping, else the last; -1 for none.
  int32_t GetNextKeyFrame(const AnimationState& state, int32_t key) const;
  // Recomputes every pose and skinning matrix.
  void CalculateBones();

  // The index of the model's animation of that name (ASCII case ignored), -1 if none.
  int32_t FindAnimation(std::string_view name) const;
  // How many of the model's animations have lower-cased names that begin with the (lower-case)
  // prefix; 0 without a model.
  int32_t CountAnimations(std::string_view prefix) const;
  // Starts the named animation from time 0 at speed 1, fading out the one that played; an
  // unknown name logs and stops the animation.
  void PlayAnimation(std::string_view name, bool loop);
  // Sets the main animation directly (NPC updates from the server), fading out the old one.
  void SetAnimationState(int32_t index, float time, float speed, bool loop);
  // Replaces one bone's override; bones outside the skeleton are ignored.
  void SetBoneOverride(int32_t bone, const Matrix& matrix);

  // Skins every vertex with all of its weights (only with a main animation).
  void DeformVertices();
  // The skinned vertices, or the rest vertices without a main animation.
  const std::vector<DeformedVertex>& GetDeformedVertices();

  // The radius of the playing animation's bounds (the model's while none plays) times the scale;
  // 0 without a model.
  float BoundsRadius(float scale) const;
  // The largest radius of the model's bounds and every animation's bounds, times the scale: what
  // the bounds may grow to whatever plays. 0 without a model.
  float LargestBoundsRadius(float scale) const;
  // Like Model::RayIntersectBounds with the radius of the playing animation's bounds.
  bool RayIntersectBounds(Fpt3 origin, Fpt3 direction, Fpt3 position, float& distance, float scale) const;
  // The nearest hit of the ray with the animated triangles, part matrices applied.
  bool RayIntersect(Fpt3 origin, Fpt3 direction, const Matrix& world, float& distance, float scale);

  AnimationState mCurrent;
  std::vector<CrossFadeEntry> mFades; // oldest first
  std::vector<AnimationLayer> mLayers;
  std::vector<Matrix> mOverrides;     // sized to the bone count by the first override
  std::vector<bool> mOverrideSet;
  const Model* mModel = nullptr;
  std::vector<Matrix> mSkinningMatrices;
  std::vector<Matrix> mPoseMatrices; // model space
  std::vector<DeformedVertex> mDeformedVertices;
  bool mVerticesValid = false;
  bool mBonesValid = false;

private:
  // The keys and factor of one state at its time.
  struct KeyPair
  {
    int32_t mA = -1;
    int32_t mB = -1;
    float mFactor = 0.0f;
  };

  // Whether the model has the state's animation and it has keys; other indices (a layer whose
  // user found no animation, an index from the server) are never looked up.
  bool HasKeys(const AnimationState& state) const;
  KeyPair KeysAt(AnimationState& state) const;
  void ReplaceCurrent(const AnimationState& state);
  void AccumulateOverride(size_t bone, int32_t parent, std::vector<Matrix>& accumulated) const;
  Matrix BonePose(size_t bone, int32_t parent, const KeyPair& keys, const std::vector<KeyPair>& fadeKeys,
                  const std::vector<Matrix>& accumulated, int32_t layer, int32_t layerKey) const;
  void RestVertices();
};
