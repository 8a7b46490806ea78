/*
 * Simulates one particle effect and turns it into camera-facing quads. Initialize checks and caps
 * the script's properties, prepares sheet cells and keys, and joins the manager's list; each
 * Update then follows the owner, steps the particles, emits new ones and rebuilds the vertex batch
 * that Draw submits. New particles pass through Spawn, which asks the manager for room, and
 * particles that die or are dropped are returned to it. Retire undoes all this, and a retired
 * system cannot be started again.
 */
#include "Client/Effects/ParticleSystem.h"

#include "Client/Effects/ParticleManager.h"
#include "Client/Objects/Object.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/TextureManager.h"
#include "Client/Render/VertexBufferPool.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/Random.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
// Every particle of a one-shot system is spread over this much time.
constexpr float kOneShotSpread = 0.001f;
// A particle lives at least this long, so 1 / lifetime stays finite.
constexpr float kShortestLife = 1e-4f;

float RandomUnit() { return float(Random::Next()) / float(Random::kMax); }
float RandomAngle() { return float(Random::Next()) * 2.0f * kPi / float(Random::kMax); }

// The gamma-2.2 script value as the linear 0..256 value the shaders blend.
float Linear(float value) { return std::pow(value / 256.0f, 2.2f) * 256.0f; }

bool IsFinite(Fpt3 p) { return std::isfinite(p.mX) && std::isfinite(p.mY) && std::isfinite(p.mZ); }

bool IsFinite(const Matrix& m)
{
  float values[16];
  m.ToFloats(values);
  return std::all_of(values, values + 16, [](float v) { return std::isfinite(v); });
}

// Four floats handled as one: a colour's channels, or a corner's position in the first three
// lanes and its colour bytes in the fourth, so the position and colour of a vertex go out in one
// 16-byte store and its texture pair in one 8-byte store.
using Lane4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));
using Byte4 = uint8_t __attribute__((vector_size(4)));

// The fourth lane is a placeholder that WriteCorner overwrites with the colour.
Lane4 Lanes(Fpt3 p) { return Lane4{p.mX, p.mY, p.mZ, 0.0f}; }

void WriteCorner(SpriteVertex& vertex, Lane4 corner, float colour, const std::array<float, 2>& uv)
{
  // The two copies below write 16 bytes from mX and 8 from mU, so another vertex layout would put
  // colour or texture coordinates into the wrong fields.
  static_assert(offsetof(SpriteVertex, mColour) == 12 && offsetof(SpriteVertex, mU) == 16);
  corner[3] = colour;
  std::memcpy(&vertex.mX, &corner, sizeof(corner));
  std::memcpy(&vertex.mU, uv.data(), sizeof(uv));
}

// What a time step adds to every particle's velocity, worked out once for all of them.
struct Motion
{
  Fpt3 mAccelStep; // acceleration x dt
  float mDragStep; // drag x dt
  bool mDragged;   // drag is above 0
  float mDt;
};

Motion MotionOver(const ParticleSystem& system, float dt)
{
  return {system.mAccel * dt, system.mDrag * dt, system.mDrag > 0.0f, dt};
}

// Moves one particle by the motion's time; false when it outlived its life.
inline bool Move(Particle& particle, const Motion& motion)
{
  // Velocity changes before position, and drag acts on the already accelerated velocity. Velocity
  // 10, acceleration 2, drag 0.5 and dt 0.1 give 10.2, then 9.69, and a move of 0.969.
  particle.mVelocity += motion.mAccelStep;
  if (motion.mDragged)
    particle.mVelocity -= particle.mVelocity * motion.mDragStep;
  particle.mPosition += particle.mVelocity * motion.mDt;
  particle.mAge += motion.mDt;
  // A particle whose age equals its lifetime exactly is still alive.
  return !(particle.mAge > particle.mLifeTime);
}

// What the quads of a system's particles share in one frame: its keys and cells, the camera's
// axes, the view's first two columns (a velocity's motion on the screen) and the turn settings.
struct QuadFrame
{
  const ParticleKey* mKeys;
  uint32_t mLastKey;
  const SheetCell* mCells;
  Lane4 mRight;
  Lane4 mUp;
  Fpt3 mViewX;
  Fpt3 mViewY;
  bool mDirectional;
  bool mStretched;
  float mStretchFactor;
  float mStretchStart;
};

// A particle's colour at its age: the vertex colour, its red, green, blue and alpha bytes as
// numbers (for the light), and the quad's half size.
struct ParticleLook
{
  uint32_t mColour;
  Lane4 mBytes;
  float mHalfSize;
};

// The key's red, green, blue and alpha.
Lane4 Channels(const ParticleKey& key) { return Lane4{key.mRed, key.mGreen, key.mBlue, key.mAlpha}; }

// The low 8 bits of each channel truncated to an integer; 0 for a value no 32-bit integer holds.
Byte4 ColourBytes(Lane4 channels)
{
  // The comparison yields a mask per lane, so each channel is chosen on its own. Converting a
  // float outside the int32 range is undefined; such values, and NaN, which fails both
  // comparisons, become 0 first.
  const Int4 held = channels > -2147483648.0f && channels < 2147483648.0f;
  return __builtin_convertvector(__builtin_convertvector(held ? channels : Lane4{}, Int4) & 0xFF, Byte4);
}

ParticleLook LookAt(Particle& particle, const QuadFrame& frame)
{
  // The key index never goes back; past the last key the last one holds.
  const float t = particle.mAge * particle.mInverseLifeTime;
  // Age only grows, so the search resumes at the key reached last frame instead of starting from
  // the first.
  uint32_t k = particle.mKey;
  while (k < frame.mLastKey && t > frame.mKeys[k + 1].mTime)
    ++k;
  particle.mKey = k;
  const ParticleKey& key = frame.mKeys[k];
  const ParticleKey& next = frame.mKeys[std::min(k + 1, frame.mLastKey)];
  // Blends linearly between two keys. With keys at 0.2 and 0.6 the inverse span is 2.5, so t = 0.3
  // gives h = 0.25 and w = 0.75; sizes 1 and 3 blend to 1.5. At the last key the span is 0, so h =
  // 0 and that key counts fully.
  const float h = (t - key.mTime) * key.mInverseSpan;
  const float w = std::max(1.0f - h, 0.0f);
  const Byte4 bytes = ColourBytes(w * Channels(key) + h * Channels(next));
  return {std::bit_cast<uint32_t>(bytes), __builtin_convertvector(bytes, Lane4),
          (w * key.mSize + h * next.mSize) * particle.mSize};
}

// The particle's four corners facing the camera, turned by its rotation or, for directional
// systems, a quarter past its motion on the screen (straight up at rest), and stretched along it.
void WriteQuad(const Particle& particle, const QuadFrame& frame, const ParticleLook& look, SpriteVertex* quad)
{
  float stretch = 1.0f;
  float c = particle.mRotationCos;
  float sn = particle.mRotationSin;
  if (frame.mDirectional)
  {
    // (cos, sin) = (-vy, vx) / |v| on the screen.
    const float vx = particle.mVelocity.Dot(frame.mViewX);
    // The two dot products drop the depth part of the velocity, so a particle flying straight at
    // the camera counts as being at rest.
    const float vy = particle.mVelocity.Dot(frame.mViewY);
    const float length = std::sqrt(vx * vx + vy * vy);
    // The test avoids 0 / 0. Moving 3 right and 4 up gives length 5, c = -0.8 and sn = 0.6, which
    // makes the along axis below point exactly against the motion.
    c = length > 0.0f ? -vy / length : 0.0f;
    sn = length > 0.0f ? vx / length : 1.0f;
    if (frame.mStretched)
      stretch = length * frame.mStretchFactor + frame.mStretchStart;
  }
  const float s = look.mHalfSize;
  // Half extents of the quad. Stretch lengthens the along axis and leaves the width as it is.
  const Lane4 across = (frame.mRight * c + frame.mUp * sn) * s;
  const Lane4 along = (frame.mUp * c - frame.mRight * sn) * (s * stretch);
  const Lane4 position = Lanes(particle.mPosition);
  const Lane4 low = position - along;
  const Lane4 high = position + along;
  const SheetCell& cell = frame.mCells[particle.mCell];
  const float colour = std::bit_cast<float>(look.mColour);
  // The corner order must match the cell order of BuildCells: right-bottom, right-top,
  // left-bottom, left-top. The texture's right edge thus lies on the low side, which for a
  // directional system is the side it moves towards.
  WriteCorner(quad[0], low + across, colour, cell[0]);
  WriteCorner(quad[1], low - across, colour, cell[1]);
  WriteCorner(quad[2], high + across, colour, cell[2]);
  WriteCorner(quad[3], high - across, colour, cell[3]);
}

// A direction of the given length from a polar angle (from +z) and an azimuth.
Fpt3 Direction(float length, float polar, float azimuth)
{
  // Polar 0 points along +z whatever the azimuth; polar 90 degrees with azimuth 0 gives (0,
  // -length, 0).
  return Fpt3(std::sin(azimuth) * std::sin(polar), -std::cos(azimuth) * std::sin(polar), std::cos(polar)) * length;
}
} // namespace

ParticleSystem::~ParticleSystem()
{
  // After the manager has let the system go this second Retire finds no manager and no batch, so
  // nothing is given back twice.
  Retire();
  mOwner.Clear();
}

void ParticleSystem::AddKey(float red, float green, float blue, float alpha, float size, float time)
{
  // Alpha is stored as given. A colour of 128 becomes about 56. A negative colour becomes NaN in
  // the power function, and PrepareKeys then cuts the list at that key. The span stays 0 until
  // PrepareKeys works it out.
  mKeys.push_back({size, Linear(red), Linear(green), Linear(blue), alpha, time, 0.0f});
}

void ParticleSystem::AddAlphaMultipliedKey(float red, float green, float blue, float alpha, float size, float time)
{
  // The scale applies after the gamma step, so alpha 128 halves the linear colour; the key's own
  // alpha is not scaled.
  const float scale = alpha / 256.0f;
  mKeys.push_back({size, Linear(red) * scale, Linear(green) * scale, Linear(blue) * scale, alpha, time, 0.0f});
}

void ParticleSystem::Initialize()
{
  if (mStarted)
  {
    LOG_WARNING("A particle system was started twice; the second start is ignored");
    return;
  }
  if (gParticleManager == nullptr)
  {
    LOG_ERROR("A particle system was started before the particle manager exists");
    return;
  }
  // Checked before mStarted is set, so a script can correct a refused system and call Initialize
  // again.
  if (const char* property = FirstNonFiniteProperty())
  {
    LOG_ERROR(std::string("A particle system was not started: its ") + property + " is not a finite number");
    return;
  }
  mStarted = true;
  mManager = gParticleManager;
  // Needs mManager for its log, and must run before BuildCells, which sizes the cell table from
  // the capped sheet.
  CapCountAndSheet();
  BuildCells();
  if (gTextureManager)
    mTextureObject = gTextureManager->GetTexture(mTexture, true);
  PrepareKeys();
  // Without a pool the batch stays null: the particles are still simulated, but BuildQuads and
  // Draw return at once.
  if (gVertexBufferPool)
    mBatch = gVertexBufferPool->CreateBatch(eVertexFormatGui);
  mManager->Add(*this);
  // A life is mLifeTime plus a random share of the randomness, so half the randomness gives the
  // mean. The defaults, 100 particles with 1 + 1 seconds, give a mean of 1.5 and a rate of about
  // 67 a second.
  const float meanLife = mLifeTimeRandomness * 0.5f + mLifeTime;
  mEmissionRate = meanLife > 0.0f ? float(mParticleCount) / meanLife : 0.0f;
  // Written as a negation so that NaN is caught too. A tiny positive mean can still push the rate
  // to infinity, which the second test catches.
  if (!(meanLife > 0.0f) || !std::isfinite(mEmissionRate))
  {
    LOG_WARNING("A particle system's mean lifetime of " + std::to_string(meanLife) + " seconds emits nothing");
    mEmissionRate = 0.0f;
  }
  if (mOneShot && mEmissionRate > 0.0f)
  {
    // No Update has run yet, so the position must be taken from the owner here or the whole burst
    // would start at the old place.
    FollowOwner();
    Spawn(mParticleCount, kOneShotSpread);
  }
  if (mProducesLight)
    CreateLight();
}

const char* ParticleSystem::FirstNonFiniteProperty() const
{
  // The first failing row in table order is the one reported. A new float property needs a row
  // here, or a NaN from a script would spread into the particles, the quads and the light. The
  // names are literals, so the returned pointer stays valid.
  const std::pair<const char*, bool> checks[] = {
    {"mOffset", IsFinite(mOffset)},
    {"mPosition", IsFinite(mPosition)},
    {"mAccel", IsFinite(mAccel)},
    {"mInitialSpeed", IsFinite(mInitialSpeed)},
    {"mSizeMin", std::isfinite(mSizeMin)},
    {"mSizeMax", std::isfinite(mSizeMax)},
    {"mInitialArea", std::isfinite(mInitialArea)},
    {"mDrag", std::isfinite(mDrag)},
    {"mLifeTime", std::isfinite(mLifeTime)},
    {"mLifeTimeRandomness", std::isfinite(mLifeTimeRandomness)},
    {"mSpeedRandomness", std::isfinite(mSpeedRandomness)},
    {"mSpeedMin", std::isfinite(mSpeedMin)},
    {"mConeDirection", IsFinite(mConeDirection)},
    {"mConeAngle", std::isfinite(mConeAngle)},
    {"mStrechFactor", std::isfinite(mStrechFactor)},
    {"mStrechFactorStart", std::isfinite(mStrechFactorStart)},
    {"mLightIntensity", IsFinite(mLightIntensity)},
    {"mLightDistance", std::isfinite(mLightDistance)},
    {"mLightAttinuation", std::isfinite(mLightAttinuation)},
    {"mAmbientLightingDistance", std::isfinite(mAmbientLightingDistance)},
  };
  for (const auto& [name, finite] : checks)
    if (!finite)
      return name;
  return nullptr;
}

void ParticleSystem::CapCountAndSheet()
{
  if (mParticleCount > kMaxParticleCount)
  {
    mManager->LogCapOnce("A particle system asked for " + std::to_string(mParticleCount) + " particles; it gets " +
                         std::to_string(kMaxParticleCount));
    mParticleCount = kMaxParticleCount;
  }
  // The lower bound of 1 matters: BuildCells divides by each side and NewParticle takes a
  // remainder by the cell count. A sheet of 0 x 100 is used as 1 x 64.
  const uint32_t x = std::clamp(mTextureSheetX, 1u, kMaxSheetSide);
  const uint32_t y = std::clamp(mTextureSheetY, 1u, kMaxSheetSide);
  if (x != mTextureSheetX || y != mTextureSheetY)
    LOG_WARNING("A particle texture sheet of " + std::to_string(mTextureSheetX) + " x " +
                std::to_string(mTextureSheetY) + " cells is used as " + std::to_string(x) + " x " + std::to_string(y));
  mTextureSheetX = x;
  mTextureSheetY = y;
}

void ParticleSystem::BuildCells()
{
  const float width = 1.0f / float(mTextureSheetX);
  const float height = 1.0f / float(mTextureSheetY);
  // Cells are numbered down each column, then to the next column. In a 4 x 2 sheet cell 5 is
  // column 2, row 1: left 0.5, right 0.75, top 0.5, bottom 1.
  mCells.resize(size_t(mTextureSheetX) * mTextureSheetY);
  float left = 0.0f;
  for (uint32_t i = 0; i < mTextureSheetX; ++i, left += width)
  {
    float top = 0.0f;
    for (uint32_t j = 0; j < mTextureSheetY; ++j, top += height)
    {
      const float right = left + width;
      const float bottom = top + height;
      mCells[i * mTextureSheetY + j] = SheetCell{{{right, bottom}, {right, top}, {left, bottom}, {left, top}}};
    }
  }
}

void ParticleSystem::PrepareKeys()
{
  auto finite = [](const ParticleKey& key) {
    return std::isfinite(key.mSize) && std::isfinite(key.mRed) && std::isfinite(key.mGreen) &&
           std::isfinite(key.mBlue) && std::isfinite(key.mAlpha) && std::isfinite(key.mTime);
  };
  // Counts the good keys from the front and stops at the first bad one: times 0, 0.5, 0.4, 1 keep
  // two keys, although the last would rise again.
  size_t valid = 0;
  while (valid < mKeys.size() && finite(mKeys[valid]) && (valid == 0 || mKeys[valid].mTime > mKeys[valid - 1].mTime))
    ++valid;
  if (valid < mKeys.size())
    LOG_WARNING("A particle system's colour key " + std::to_string(valid) +
                " does not come after the one before it or is not a finite number; it and the keys after it "
                "are left out");
  if (valid == 0)
    LOG_WARNING("A particle system has no colour keys; its particles are not drawn");
  mKeys.resize(valid);
  for (size_t k = 0; k + 1 < mKeys.size(); ++k)
  {
    // Times strictly rise among the kept keys, so this never divides by zero.
    mKeys[k].mInverseSpan = 1.0f / (mKeys[k + 1].mTime - mKeys[k].mTime);
    mLargestSize = std::max(mLargestSize, mKeys[k].mSize);
  }
  // The last key spans nothing: a particle past it blends it with itself.
  if (!mKeys.empty())
    mKeys.back().mInverseSpan = 0.0f;
}

void ParticleSystem::CreateLight()
{
  mLight = std::make_unique<Light>();
  mLight->mPosition = mPosition;
  // Dark until the first BuildQuads has summed the particles' colours.
  std::fill(std::begin(mLight->mIntensity), std::end(mLight->mIntensity), 0.0f);
  mLight->mDistance = mLightDistance;
  mLight->mAttinuation = mLightAttinuation;
  // The falloff 1 / (d x d x attenuation + 1) taken at the light's full distance. The defaults, 50
  // and 0.0001, give 1 / 1.25 = 0.8.
  mLight->mAttenuationMin = 1.0f / (mLightDistance * mLightDistance * mLightAttinuation + 1.0f);
  mLight->mAmbientDistance = mAmbientLightingDistance;
  mLight->Enable();
}

void ParticleSystem::FollowOwner()
{
  // With no owner object the position stays where it was last set. The offset is measured along
  // the owner's own axes, so it turns with the owner.
  if (const Object* owner = mOwner.Get<Object>(ObjectRef::eObject))
  {
    const Matrix& placement = owner->mModelView;
    mPosition = placement.mPos + placement.mRight * mOffset.mX + placement.mUp * mOffset.mY +
                placement.mForward * mOffset.mZ;
  }
}

Particle ParticleSystem::NewParticle()
{
  Particle particle;
  particle.mPosition = mPosition;
  if (mInitialArea > 0.0f)
  {
    // The arc cosine spreads directions evenly over the sphere, where an evenly drawn angle would
    // crowd the poles. The start points lie on the sphere of radius mInitialArea, not inside it.
    const float polar = std::acos(1.0f - 2.0f * RandomUnit());
    particle.mPosition += Direction(mInitialArea, polar, RandomAngle());
  }
  // The cone angle is measured from the axis, so 90 degrees covers half of all directions. Here
  // the angle itself is drawn evenly, which makes the stream denser near the axis.
  const float polar = mConeProjector ? RandomUnit() * mConeAngle * kPi / 180.0f : std::acos(1.0f - 2.0f * RandomUnit());
  const float azimuth = RandomAngle();
  const float speed = mSpeedMin + RandomUnit() * mSpeedRandomness;
  Fpt3 direction = Direction(speed, polar, azimuth);
  // Direction measures from +z, so this change of axes points the cone along the matrix's forward
  // row.
  if (mConeProjector)
    direction = mConeDirection.mRight * direction.mX + mConeDirection.mUp * direction.mY +
                mConeDirection.mForward * direction.mZ;
  particle.mVelocity = mInitialSpeed + direction;
  particle.mSize = mSizeMin + RandomUnit() * (mSizeMax - mSizeMin);
  if (mRandomInitialRotation)
  {
    particle.mRotation = RandomAngle();
    particle.mRotationCos = std::cos(particle.mRotation);
    particle.mRotationSin = std::sin(particle.mRotation);
  }
  particle.mLifeTime = std::max(mLifeTime + RandomUnit() * mLifeTimeRandomness, kShortestLife);
  particle.mInverseLifeTime = 1.0f / particle.mLifeTime;
  // The remainder needs at least one cell; Spawn returns early when there are none.
  particle.mCell = uint32_t(Random::Next()) % uint32_t(mCells.size());
  return particle;
}

void ParticleSystem::Spawn(uint32_t n, float spread)
{
  // True before Initialize and after Retire, when there is no manager to grant room.
  if (mManager == nullptr || mCells.empty())
    return;
  n = mManager->Grant(n, uint32_t(mParticles.size()));
  if (n == 0)
    return;
  // Everything before this index is an older particle and is left untouched by the spreading
  // below.
  const size_t first = mParticles.size();
  for (uint32_t k = 0; k < n; ++k)
    mParticles.push_back(NewParticle());
  // Spread the new particles over the emission interval: the k-th is moved on by k x spread / n,
  // and one that outlives its life on the way is gone at once.
  const float step = spread / float(n);
  // Survivors are packed towards the front. The write index never passes the read index, so no
  // unread particle is overwritten. With n = 4 and a spread of 0.02, the particles are moved on by
  // 0, 5, 10 and 15 milliseconds.
  size_t live = first;
  for (uint32_t k = 0; k < n; ++k)
  {
    Particle particle = mParticles[first + k];
    if (k == 0 || Move(particle, MotionOver(*this, float(k) * step)))
      mParticles[live++] = particle;
  }
  // Those that died on the way were counted as live by Grant and must be given back.
  mManager->Return(uint32_t(mParticles.size() - live));
  mParticles.resize(live);
}

uint32_t ParticleSystem::StepAll(float dt)
{
  const Motion motion = MotionOver(*this, dt);
  Particle* particles = mParticles.data();
  size_t live = mParticles.size();
  // A dead particle is replaced by the last live one and the index stays, so the replacement gets
  // its own step. This changes the order of the particles.
  for (size_t i = 0; i < live;)
  {
    if (Move(particles[i], motion))
      ++i;
    else
      particles[i] = particles[--live];
  }
  const uint32_t died = uint32_t(mParticles.size() - live);
  mParticles.resize(live);
  return died;
}

void ParticleSystem::Update(float dt, const Matrix& camera, const Matrix& view)
{
  // The order matters. The owner is followed first so new particles start at its present place;
  // the dead are returned before emission so their room can be used again; and emission follows
  // the step because Spawn already moves new particles by their share of dt.
  FollowOwner();
  const uint32_t died = StepAll(dt);
  if (mManager)
    mManager->Return(died);
  Emit(dt);
  BuildQuads(camera, view);
}

void ParticleSystem::Emit(float dt)
{
  // Nothing is added to the remainder while emission is off, so switching it on again causes no
  // burst.
  if (!mEmitting || mOneShot)
    return;
  // The fraction is carried between frames. At 67 a second and dt 0.016 the sum is 1.072: one
  // particle is emitted and 0.072 kept, so slow rates still emit in time.
  mRemainder += dt * mEmissionRate;
  const float whole = std::trunc(mRemainder);
  mRemainder -= whole;
  // The rate is capped by the count, so a frame's whole part always fits a uint32.
  const uint32_t n = whole > 0.0f ? uint32_t(std::min(whole, float(kMaxParticleCount))) : 0;
  if (n > 0)
    Spawn(n, dt);
}

void ParticleSystem::BuildQuads(const Matrix& camera, const Matrix& view)
{
  if (mBatch == nullptr)
    return;
  // Without keys the particles live and die as usual but get no quads.
  const uint32_t count = mKeys.empty() ? 0 : uint32_t(mParticles.size());
  mBatch->mVertexCount = count * kVerticesPerParticle;
  mBatch->mIndexCount = count * kIndicesPerParticle;
  mBatch->mVertices.resize(size_t(mBatch->mVertexCount) * sizeof(SpriteVertex));
  FillIndices(count);
  if (count == 0)
  {
    // Zero sums turn the light dark while there is nothing to draw.
    UpdateLight(Fpt3());
    return;
  }
  // The view's rows are right, up and forward, so the first components of the three rows form the
  // column that gives screen x, and the second components the one for screen y.
  const QuadFrame frame = {mKeys.data(),
                           uint32_t(mKeys.size() - 1),
                           mCells.data(),
                           Lanes(camera.mRight),
                           Lanes(camera.mUp),
                           Fpt3(view.mRight.mX, view.mUp.mX, view.mForward.mX),
                           Fpt3(view.mRight.mY, view.mUp.mY, view.mForward.mY),
                           mDirectional,
                           mStrech,
                           mStrechFactor,
                           mStrechFactorStart};
  // Taken after the resize above, which may move the buffer.
  auto* vertices = reinterpret_cast<SpriteVertex*>(mBatch->mVertices.data());
  const bool sumsLight = mLight != nullptr;
  // Each particle's colour is weighted by its half size, so larger quads add more to the light.
  Lane4 lightSums{};
  for (uint32_t p = 0; p < count; ++p)
  {
    Particle& particle = mParticles[p];
    const ParticleLook look = LookAt(particle, frame);
    WriteQuad(particle, frame, look, vertices + p * kVerticesPerParticle);
    if (sumsLight)
      lightSums += look.mHalfSize * look.mBytes;
  }
  UpdateLight(Fpt3(lightSums[0], lightSums[1], lightSums[2]));
}

void ParticleSystem::FillIndices(uint32_t count)
{
  std::vector<uint32_t>& indices = mBatch->mIndices;
  // The index list never shrinks here; mIndexCount limits how much of it is drawn, so a falling
  // and rising count costs no refill.
  const uint32_t filled = uint32_t(indices.size() / kIndicesPerParticle);
  if (count <= filled)
    return;
  indices.resize(size_t(count) * kIndicesPerParticle);
  for (uint32_t p = filled; p < count; ++p)
  {
    const uint32_t first = p * kVerticesPerParticle;
    uint32_t* out = indices.data() + p * kIndicesPerParticle;
    // Two triangles, 1-2-0 and 1-3-2, share the diagonal between corners 1 and 2 and wind the same
    // way, so culling would treat both alike.
    out[0] = first + 1;
    out[1] = first + 2;
    out[2] = first;
    out[3] = first + 1;
    out[4] = first + 3;
    out[5] = first + 2;
  }
}

void ParticleSystem::UpdateLight(const Fpt3& lightSums)
{
  if (mLight == nullptr)
    return;
  mLight->mPosition = mPosition;
  const bool shines = mParticleCount > 0 && mLargestSize > 0.0f;
  // Brings the sums back to a fraction of the full effect. With a count of 100 and mLargestSize 2,
  // fifty particles of half size 2 and red 255 sum to 25500; divided by 51000 that is half of
  // mLightIntensity. Both divisors are checked first.
  const float scale = shines ? 1.0f / 255.0f / float(mParticleCount) / mLargestSize : 0.0f;
  mLight->mIntensity[0] = lightSums.mX * mLightIntensity.mX * scale;
  mLight->mIntensity[1] = lightSums.mY * mLightIntensity.mY * scale;
  mLight->mIntensity[2] = lightSums.mZ * mLightIntensity.mZ * scale;
}

void ParticleSystem::Draw() const
{
  if (mBatch == nullptr || mBatch->mIndexCount == 0 || mTextureObject == nullptr ||
      mTextureObject->GetView() == nullptr || gVertexBufferPool == nullptr)
    return;
  gDevice->SetTexture(ePixelStage, 0, mTextureObject->GetView());
  gVertexBufferPool->DrawBatch(*mBatch, 0, mBatch->mIndexCount);
}

void ParticleSystem::DropParticles()
{
  if (mManager)
    mManager->Return(uint32_t(mParticles.size()));
  mParticles.clear();
  // A script may hold a finished system for long, so its memory is asked back as well.
  mParticles.shrink_to_fit();
}

void ParticleSystem::Retire()
{
  // Must run while mManager is still set, or the particles would stay in the manager's live count.
  DropParticles();
  // A system destroyed without a start is not marked finished. mStarted itself stays true, which
  // is why a later Initialize is refused.
  mFinished = mStarted;
  mManager = nullptr;
  mLight.reset();
  mTextureObject = nullptr;
  if (mBatch && gVertexBufferPool)
    gVertexBufferPool->FreeBatch(mBatch);
  mBatch = nullptr;
}
