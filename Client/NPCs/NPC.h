#pragma once
// A creature the server simulates, as the client shows it: the server's states kept as
// snapshots and shown one hundred milliseconds plus half a round trip behind the server clock,
// the heading blended over 0.1 s towards each new state, the body dropped onto the ground by a
// downward ray, four-legged types tilted to the slope (and nose up in water), and idle, walk or
// run animations with their sounds chosen from the speed. Scripts see it as "NPC" (NPCBody's
// mModelView); ObjectRefs can name it. An NPC whose model did not load is still placed; its
// animation, tilt and sounds are skipped. Main thread only.

#include "Client/NPCs/NPCSnapshot.h"
#include "Client/Sound/SoundChannel.h"
#include "Shared/Content/NPCBody.h"
#include "Shared/Model/Deformer.h"

#include <cstdint>
#include <deque>

class Model;
class NPCData;
class RenderModel;
class SoundFile;

class NPC : public NPCBody
{
public:
  enum AnimationMode : int32_t
  {
    eIdle = 0,
    eWalking = 1,
    eRunning = 2,
    eServerAnimation = 3, // plays to its end before the speed chooses again
  };

  // Snapshots kept at most; the oldest go first when a render time never passes them.
  static constexpr size_t kMaxSnapshots = 64;
  // Seconds the heading takes to blend to a new state.
  static constexpr float kBlendTime = 0.1f;
  // The ground ray: from this far above the target, this long.
  static constexpr float kGroundRayLift = 2.0f;
  static constexpr float kGroundRayLength = 6.0f;
  // How far ahead the second ray of a quadruped looks.
  static constexpr float kSlopeProbe = 0.5f;
  static constexpr float kWaterPitch = -0.3f;
  // Above this share of the type's speed (times the scale) the NPC runs.
  static constexpr float kRunShare = 0.6f;

  NPC();
  ~NPC() override;
  NPC(const NPC&) = delete;
  NPC& operator=(const NPC&) = delete;

  // Binds the NPC to its type: model, animations ("Idle" looping), sounds. A type without a model
  // logs "Unable to open model: " and leaves the NPC without one. Types outside gNPCs are the
  // caller's to refuse.
  void Initialize(uint32_t typeIndex);
  // Adds a server state and re-interpolates at the render time; a jump of 0.3 to 5.5 units
  // restarts the heading blend.
  void ReceiveUpdate(const NPCSnapshot& snapshot, int32_t renderTime);
  // Target position, velocity and heading from the snapshots at the render time.
  void Interpolate(int32_t renderTime);
  // The frame: animation time, blend, interpolation, ground, tilt, mModelView, then animation.
  void Calc(float dt, int32_t renderTime);
  // Animation state and walking or running sound from the speed.
  void UpdateAnimation();
  // Runs the type's gore function at 2 units up the model's z axis from where it stands.
  void RunGoreScript();
  // Draws the posed model in the pass when it is within the drawn range and in the camera's
  // frustum.
  void Render(int pass);
  // The same tests, then the posed model into the shadow cascade being rendered.
  void RenderShadow();
  // Within the drawn range of the camera and in the camera's frustum, with a model to draw.
  bool IsDrawn() const;
  // mModelView with its rotation rows scaled: what the model is drawn and shadowed under.
  Matrix ScaledPlacement() const;
  // The creation message's state: pose, scale, life and animation.
  void SetInitialState(const NPCSnapshot& snapshot, float scale, bool alive);

  const NPCData* Type() const;
  Fpt3 DisplayedPosition() const { return mModelView.mPos; }

  int32_t mID = 0;
  uint32_t mTypeIndex = 0;
  float mTargetHeading = 0.0f;
  float mScale = 1.0f;
  Fpt3 mVelocity;
  const Model* mModel = nullptr;
  RenderModel* mRenderModel = nullptr; // null where nothing is drawn
  bool mAlive = true;
  Deformer mDeformer;
  bool mHasRunAnimation = false;
  int32_t mStatusFlags = 0; // NPCMessages::Flag bits
  SoundChannel mSoundChannel;
  SoundFile* mWalkingSound = nullptr;
  SoundFile* mRunningSound = nullptr;
  float mBlendStartHeading = 0.0f;
  float mDisplayedHeading = 0.0f;
  float mPitch = 0.0f;
  Fpt3 mBlendStartPosition;
  Fpt3 mTargetPosition;
  float mBlendTime = 0.0f;
  std::deque<NPCSnapshot> mSnapshots;
  int32_t mAnimationState = eIdle;

private:
  // Distance from `from` straight down to the ground, or a negative value when the ray hits
  // nothing.
  static float GroundDistance(Fpt3 from);
  void PlaceOnGround(bool quadruped);
  void StartAnimation(int32_t state, const char* name, bool inRange, SoundFile* sound);
  bool ServerAnimationPlaying() const;
};
