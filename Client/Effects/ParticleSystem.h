#pragma once
// One particle effect ("ParticleSystem" for scripts): smoke, sparks, dust, muzzle flashes, blasts.
// A script makes one, sets its properties, adds colour keys and calls Initialize; from then on the
// particle manager updates and draws it each frame. It emits camera-facing textured quads, once
// (one-shot) or continuously at the rate that keeps about mParticleCount particles alive, may
// follow a world object, and may carry a light whose colour follows its particles.
//
// What a script leaves in the properties is content from the server, so Initialize checks it: a
// system with a property that is not a finite number is refused, counts and sheet sizes are
// capped, keys are kept only while their times rise (a system with one key holds it, one without
// keys draws nothing), a mean lifetime that is not above 0 emits nothing. A second Initialize is
// ignored. Once the manager lets the system go it is finished: it keeps no particles, light or
// vertices, and a script that still holds it may read and set it harmlessly.
//
// Random draws come from the game's 15-bit generator. Main thread only.

#include "Client/Lights/Light.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Script/ScriptRef.h"
#include "Shared/World/ObjectRef.h"

#include <angelscript.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ParticleManager;
class Texture;
struct VertexBatch;

struct Particle
{
  Fpt3 mPosition;
  Fpt3 mVelocity;
  float mAge = 0.0f;
  float mLifeTime = 5.0f;
  float mInverseLifeTime = 0.2f;
  float mSize = 1.0f;
  float mRotation = 0.0f; // radians
  // cos and sin of mRotation, kept so the quads need no trigonometry each frame.
  float mRotationCos = 1.0f;
  float mRotationSin = 0.0f;
  uint32_t mCell = 0;     // sheet cell
  uint32_t mKey = 0;      // the key the particle's age has reached
};

// A point of a particle's life: colours on a 0..256 linear scale, alpha 0..255, the size factor,
// the time as a fraction of the life, and 1 / (time of the next key - this time).
struct ParticleKey
{
  float mSize = 0.0f;
  float mRed = 0.0f;
  float mGreen = 0.0f;
  float mBlue = 0.0f;
  float mAlpha = 0.0f;
  float mTime = 0.0f;
  float mInverseSpan = 0.0f;
};

// The texture coordinates of one sheet cell, in the order of a quad's four vertices.
using SheetCell = std::array<std::array<float, 2>, 4>;

class ParticleSystem : public ScriptRef
{
public:
  // Counts above this are capped when the system starts.
  static constexpr uint32_t kMaxParticleCount = 10000;
  // Sheets are at most this many cells along each side.
  static constexpr uint32_t kMaxSheetSide = 64;
  static constexpr uint32_t kVerticesPerParticle = 4;
  static constexpr uint32_t kIndicesPerParticle = 6;

  ParticleSystem() = default;
  // Gives back the vertices, deletes the light, lets go of the owner.
  ~ParticleSystem() override;

  // Script: appends a key with red, green and blue turned from gamma 2.2 into the linear
  // 0..256 scale; the alpha-multiplied form also scales them by alpha / 256.
  void AddKey(float red, float green, float blue, float alpha, float size, float time);
  void AddAlphaMultipliedKey(float red, float green, float blue, float alpha, float size, float time);
  // Script: checks and prepares the system and hands it to the particle manager, which takes a
  // reference; a one-shot system emits all its particles now. Once per system.
  void Initialize();
  // Script: continuous emission on or off; live particles carry on either way.
  void Enable() { mEmitting = true; }
  void Disable() { mEmitting = false; }
  // Script: emission stops for good; the system goes once its last particle died.
  void Finish() { mOneShot = true; }

  // Emits n particles (fewer when the caps leave no room), the k-th moved on by k x spread / n.
  void Spawn(uint32_t n, float spread);
  // The frame's step: follows the owner, moves and ages the particles, emits, and builds the
  // quads facing the camera (rows right, up, forward, position) under the view.
  void Update(float dt, const Matrix& camera, const Matrix& view);
  // Draws the quads as the pool uploaded them, with the texture in pixel slot 0; the particle
  // shader is bound by the caller. Nothing without quads or a loaded texture.
  void Draw() const;
  // The manager let the system go: particles, vertices and light are given up for good.
  void Retire();

  bool IsStarted() const { return mStarted; }
  bool IsFinished() const { return mFinished; }
  // One-shot and without a live particle: the manager lets it go.
  bool IsSpent() const { return mOneShot && mParticles.empty(); }
  bool IsEmitting() const { return mEmitting; }
  const std::vector<Particle>& Particles() const { return mParticles; }
  const std::vector<ParticleKey>& Keys() const { return mKeys; }
  const std::vector<SheetCell>& Cells() const { return mCells; }
  float EmissionRate() const { return mEmissionRate; }
  float EmissionRemainder() const { return mRemainder; }
  const VertexBatch* Batch() const { return mBatch; }
  const Light* GetLight() const { return mLight.get(); }

  // "ParticleSystem" as a counted reference type with its factory, then its properties and
  // methods; after "Fpt3", "Matrix" and "ObjectRef".
  static int RegisterScriptType(AngelScript::asIScriptEngine* engine);

  Fpt3 mOffset;
  ObjectRef mOwner;
  Fpt3 mPosition;
  Fpt3 mAccel;
  Fpt3 mInitialSpeed;
  float mSizeMin = 0.5f;
  float mSizeMax = 1.5f;
  float mInitialArea = 0.5f;
  float mDrag = 0.0f;
  float mLifeTime = 1.0f;
  float mLifeTimeRandomness = 1.0f;
  uint32_t mParticleCount = 100;
  float mSpeedRandomness = 40.0f;
  float mSpeedMin = 0.0f;
  std::string mTexture;
  uint32_t mTextureSheetX = 1;
  uint32_t mTextureSheetY = 1;
  bool mOneShot = true;
  bool mConeProjector = false;
  Matrix mConeDirection;
  float mConeAngle = 180.0f; // degrees
  bool mLit = true;
  bool mProducesLight = false;
  bool mRandomInitialRotation = true;
  bool mDirectional = false;
  bool mStrech = false;
  float mStrechFactor = 1.0f;
  float mStrechFactorStart = 1.0f;
  Fpt3 mLightIntensity{1.0f, 1.0f, 1.0f};
  float mLightDistance = 50.0f;
  float mLightAttinuation = 0.0001f;
  float mAmbientLightingDistance = 1.0f;

private:
  // The name of the first property that is not a finite number, or null.
  const char* FirstNonFiniteProperty() const;
  void CapCountAndSheet();
  void BuildCells();
  // Keeps the keys up to the first whose time does not rise (or is not finite), with their spans.
  void PrepareKeys();
  void CreateLight();
  void FollowOwner();
  Particle NewParticle();
  // Moves every particle, removing the dead; returns how many died.
  uint32_t StepAll(float dt);
  void Emit(float dt);
  void BuildQuads(const Matrix& camera, const Matrix& view);
  // The six indices of every quad up to count; they depend on the slot alone, so only slots
  // never filled before are written.
  void FillIndices(uint32_t count);
  void UpdateLight(const Fpt3& lightSums);
  // Gives the live particles back to the manager and forgets them.
  void DropParticles();

  std::vector<ParticleKey> mKeys;
  std::vector<Particle> mParticles;
  std::vector<SheetCell> mCells;
  Texture* mTextureObject = nullptr;
  float mRemainder = 0.0f;
  float mEmissionRate = 1.0f;
  float mLargestSize = 0.0f;
  bool mEmitting = true;
  bool mStarted = false;
  bool mFinished = false;
  ParticleManager* mManager = nullptr;
  VertexBatch* mBatch = nullptr;
  std::unique_ptr<Light> mLight;
};
