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
#include <cmath>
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

// The low 8 bits of the value truncated to an integer; 0 for a value no integer holds.
uint8_t ColourByte(float value)
{
  if (!(std::fabs(value) < 2147483648.0f))
    return 0;
  return static_cast<uint8_t>(static_cast<int32_t>(value) & 0xFF);
}

bool IsFinite(Fpt3 p) { return std::isfinite(p.mX) && std::isfinite(p.mY) && std::isfinite(p.mZ); }

bool IsFinite(const Matrix& m)
{
  float values[16];
  m.ToFloats(values);
  return std::all_of(values, values + 16, [](float v) { return std::isfinite(v); });
}

void WriteCorner(SpriteVertex& vertex, Fpt3 corner, uint32_t colour, const std::array<float, 2>& uv)
{
  vertex = {corner.mX, corner.mY, corner.mZ, colour, uv[0], uv[1]};
}

// A direction of the given length from a polar angle (from +z) and an azimuth.
Fpt3 Direction(float length, float polar, float azimuth)
{
  return Fpt3(std::sin(azimuth) * std::sin(polar), -std::cos(azimuth) * std::sin(polar), std::cos(polar)) * length;
}
} // namespace

ParticleSystem::~ParticleSystem()
{
  Retire();
  mOwner.Clear();
}

void ParticleSystem::AddKey(float red, float green, float blue, float alpha, float size, float time)
{
  mKeys.push_back({size, Linear(red), Linear(green), Linear(blue), alpha, time, 0.0f});
}

void ParticleSystem::AddAlphaMultipliedKey(float red, float green, float blue, float alpha, float size, float time)
{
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
  if (const char* property = FirstNonFiniteProperty())
  {
    LOG_ERROR(std::string("A particle system was not started: its ") + property + " is not a finite number");
    return;
  }
  mStarted = true;
  mManager = gParticleManager;
  CapCountAndSheet();
  BuildCells();
  if (gTextureManager)
    mTextureObject = gTextureManager->GetTexture(mTexture, true);
  PrepareKeys();
  if (gVertexBufferPool)
    mBatch = gVertexBufferPool->CreateBatch(eVertexFormatGui);
  mManager->Add(*this);
  const float meanLife = mLifeTimeRandomness * 0.5f + mLifeTime;
  mEmissionRate = meanLife > 0.0f ? float(mParticleCount) / meanLife : 0.0f;
  if (!(meanLife > 0.0f) || !std::isfinite(mEmissionRate))
  {
    LOG_WARNING("A particle system's mean lifetime of " + std::to_string(meanLife) + " seconds emits nothing");
    mEmissionRate = 0.0f;
  }
  if (mOneShot && mEmissionRate > 0.0f)
  {
    FollowOwner();
    Spawn(mParticleCount, kOneShotSpread);
  }
  if (mProducesLight)
    CreateLight();
}

const char* ParticleSystem::FirstNonFiniteProperty() const
{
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
    mKeys[k].mInverseSpan = 1.0f / (mKeys[k + 1].mTime - mKeys[k].mTime);
    mLargestSize = std::max(mLargestSize, mKeys[k].mSize);
  }
}

void ParticleSystem::CreateLight()
{
  mLight = std::make_unique<Light>();
  mLight->mPosition = mPosition;
  std::fill(std::begin(mLight->mIntensity), std::end(mLight->mIntensity), 0.0f);
  mLight->mDistance = mLightDistance;
  mLight->mAttinuation = mLightAttinuation;
  mLight->mAttenuationMin = 1.0f / (mLightDistance * mLightDistance * mLightAttinuation + 1.0f);
  mLight->mAmbientDistance = mAmbientLightingDistance;
  mLight->Enable();
}

void ParticleSystem::FollowOwner()
{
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
    const float polar = std::acos(1.0f - 2.0f * RandomUnit());
    particle.mPosition += Direction(mInitialArea, polar, RandomAngle());
  }
  const float polar = mConeProjector ? RandomUnit() * mConeAngle * kPi / 180.0f : std::acos(1.0f - 2.0f * RandomUnit());
  const float azimuth = RandomAngle();
  const float speed = mSpeedMin + RandomUnit() * mSpeedRandomness;
  Fpt3 direction = Direction(speed, polar, azimuth);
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
  particle.mCell = uint32_t(Random::Next()) % uint32_t(mCells.size());
  return particle;
}

void ParticleSystem::Spawn(uint32_t n, float spread)
{
  if (mManager == nullptr || mCells.empty())
    return;
  n = mManager->Grant(n, uint32_t(mParticles.size()));
  if (n == 0)
    return;
  const size_t first = mParticles.size();
  for (uint32_t k = 0; k < n; ++k)
    mParticles.push_back(NewParticle());
  // Spread the new particles over the emission interval: the k-th is moved on by k x spread / n,
  // and one that outlives its life on the way is gone at once.
  const float step = spread / float(n);
  size_t live = first;
  for (uint32_t k = 0; k < n; ++k)
  {
    Particle particle = mParticles[first + k];
    if (k == 0 || Step(particle, float(k) * step))
      mParticles[live++] = particle;
  }
  mManager->Return(uint32_t(mParticles.size() - live));
  mParticles.resize(live);
}

bool ParticleSystem::Step(Particle& particle, float dt) const
{
  particle.mVelocity += mAccel * dt;
  if (mDrag > 0.0f)
    particle.mVelocity -= particle.mVelocity * (mDrag * dt);
  particle.mPosition += particle.mVelocity * dt;
  particle.mAge += dt;
  return !(particle.mAge > particle.mLifeTime);
}

uint32_t ParticleSystem::StepAll(float dt)
{
  size_t live = mParticles.size();
  for (size_t i = 0; i < live;)
  {
    if (Step(mParticles[i], dt))
      ++i;
    else
      mParticles[i] = mParticles[--live];
  }
  const uint32_t died = uint32_t(mParticles.size() - live);
  mParticles.resize(live);
  return died;
}

void ParticleSystem::Update(float dt, const Matrix& camera, const Matrix& view)
{
  FollowOwner();
  const uint32_t died = StepAll(dt);
  if (mManager)
    mManager->Return(died);
  Emit(dt);
  BuildQuads(camera, view);
}

void ParticleSystem::Emit(float dt)
{
  if (!mEmitting || mOneShot)
    return;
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
  const uint32_t count = mKeys.empty() ? 0 : uint32_t(mParticles.size());
  mBatch->mVertexCount = count * kVerticesPerParticle;
  mBatch->mIndexCount = count * kIndicesPerParticle;
  mBatch->mVertices.resize(size_t(mBatch->mVertexCount) * sizeof(SpriteVertex));
  FillIndices(count);
  auto* vertices = reinterpret_cast<SpriteVertex*>(mBatch->mVertices.data());
  Fpt3 lightSums;
  for (uint32_t p = 0; p < count; ++p)
  {
    Particle& particle = mParticles[p];
    // The key the particle's age reached; with no next key the last one holds.
    const float t = particle.mAge * particle.mInverseLifeTime;
    while (particle.mKey + 1 < mKeys.size() && t > mKeys[particle.mKey + 1].mTime)
      ++particle.mKey;
    const ParticleKey& key = mKeys[particle.mKey];
    const ParticleKey& next = particle.mKey + 1 < mKeys.size() ? mKeys[particle.mKey + 1] : key;
    const float h = &next == &key ? 0.0f : (t - key.mTime) * key.mInverseSpan;
    const float w = std::max(1.0f - h, 0.0f);
    const uint8_t red = ColourByte(w * key.mRed + h * next.mRed);
    const uint8_t green = ColourByte(w * key.mGreen + h * next.mGreen);
    const uint8_t blue = ColourByte(w * key.mBlue + h * next.mBlue);
    const uint8_t alpha = ColourByte(w * key.mAlpha + h * next.mAlpha);
    const uint32_t colour = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(alpha) << 24;
    const float s = (w * key.mSize + h * next.mSize) * particle.mSize;

    float stretch = 1.0f;
    float c = particle.mRotationCos;
    float sn = particle.mRotationSin;
    if (mDirectional)
    {
      // Turned a quarter past the velocity's direction on the screen: (cos, sin) = (-vy, vx) / |v|,
      // and straight up for a particle at rest.
      const Fpt3 v = particle.mVelocity;
      const float vx = v.mX * view.mRight.mX + v.mY * view.mUp.mX + v.mZ * view.mForward.mX;
      const float vy = v.mX * view.mRight.mY + v.mY * view.mUp.mY + v.mZ * view.mForward.mY;
      const float length = std::sqrt(vx * vx + vy * vy);
      c = length > 0.0f ? -vy / length : 0.0f;
      sn = length > 0.0f ? vx / length : 1.0f;
      if (mStrech)
        stretch = length * mStrechFactor + mStrechFactorStart;
    }
    const Fpt3 across = (camera.mRight * c + camera.mUp * sn) * s;
    const Fpt3 along = (camera.mUp * c - camera.mRight * sn) * (s * stretch);
    const SheetCell& cell = mCells[particle.mCell];
    SpriteVertex* quad = vertices + p * kVerticesPerParticle;
    // Written corner by corner: a staging array of corners costs more than the rest of the loop.
    const Fpt3 low = particle.mPosition - along;
    const Fpt3 high = particle.mPosition + along;
    WriteCorner(quad[0], low + across, colour, cell[0]);
    WriteCorner(quad[1], low - across, colour, cell[1]);
    WriteCorner(quad[2], high + across, colour, cell[2]);
    WriteCorner(quad[3], high - across, colour, cell[3]);
    lightSums += Fpt3(s * red, s * green, s * blue);
  }
  UpdateLight(lightSums);
}

void ParticleSystem::FillIndices(uint32_t count)
{
  std::vector<uint32_t>& indices = mBatch->mIndices;
  const uint32_t filled = uint32_t(indices.size() / kIndicesPerParticle);
  if (count <= filled)
    return;
  indices.resize(size_t(count) * kIndicesPerParticle);
  for (uint32_t p = filled; p < count; ++p)
  {
    const uint32_t first = p * kVerticesPerParticle;
    uint32_t* out = indices.data() + p * kIndicesPerParticle;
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
  mParticles.shrink_to_fit();
}

void ParticleSystem::Retire()
{
  DropParticles();
  mFinished = mStarted;
  mManager = nullptr;
  mLight.reset();
  mTextureObject = nullptr;
  if (mBatch && gVertexBufferPool)
    gVertexBufferPool->FreeBatch(mBatch);
  mBatch = nullptr;
}
