/*
 * Keeps the time of day and the cloud clock and turns them into a sky matrix, a sun direction and
 * light colours. The time flows one way: Update or SetTimeOfDay changes it, TurnSky builds the
 * matrix from it, and the next Update reads the sun's direction out of that matrix, computes the
 * colours and copies them to the light manager. The horizon water is drawn apart from this, with a
 * projection of its own that reaches further out. The calculations are static functions without
 * state, so they can be run on their own.
 */
#include "Client/Sky/Skydome.h"

#include "Client/Lights/LightManager.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/Texture.h"
#include "Client/Render/TextureManager.h"
#include "Client/Sky/WaterShader.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

Skydome* gSkydome = nullptr;

namespace
{
constexpr uint32_t kWavesSlot = 1;
constexpr float kPi = std::numbers::pi_v<float>;
// The sky's fixed tilt about x: cos and sin of about 40 degrees.
constexpr float kTiltCos = 0.764842f;
constexpr float kTiltSin = 0.644218f;
constexpr float kSkyLift = 400.0f;

const Fpt3 kTwilightSun(0.9f, 0.5f, 0.1f);
const Fpt3 kDaySun(0.8f, 0.9f, 1.0f);
const Fpt3 kTwilightSky(0.09f, 0.05f, 0.01f);

// The day sky's blue, from sRGB-like values to linear light.
Fpt3 DaySky()
{
  return Fpt3(float(std::pow(0.286, 2.2)), float(std::pow(0.392, 2.2)), float(std::pow(0.545, 2.2)));
}

float Wrap01(float value)
{
  // Subtracting the floor also wraps negatives: 1.25 gives 0.25 and -0.25 gives 0.75. A tiny
  // negative such as -1e-9 rounds up to exactly 1, which the next line turns into 0 to keep the
  // range [0, 1).
  float wrapped = value - std::floor(value);
  return wrapped < 1.0f ? wrapped : 0.0f;
}
} // namespace

Skydome::Skydome(VertexBufferPool& pool)
    : mQuads(pool)
{
  mHorizonQuad = mQuads.ReserveQuad();
  Fpt3 axisA(1.0f, 0.0f, 0.0f), axisB(0.0f, 1.0f, 0.0f);
  mQuads.SetQuad(mHorizonQuad, Fpt3(), axisA, axisB, kHorizonHalfSize, kHorizonHalfSize, 0.0f, 0.0f, 1.0f, 1.0f);
}

void Skydome::Update(float dt, float dayLength, LightManager* lights)
{
  // Runs before the day length is checked, so the clouds keep moving when the day stands still.
  mCloudClock = AdvanceCloudClock(mCloudClock, dt);
  if (std::isfinite(dayLength) && dayLength > 0.0f)
    mTimeOfDay = AdvanceTimeOfDay(mTimeOfDay, dt, dayLength);
  else if (!mStoppedDayLogged)
  {
    mStoppedDayLogged = true;
    LOG_WARNING("Day Length " + std::to_string(dayLength) + " is not a positive number of seconds; the day stands still");
  }
  // Taken from the matrix TurnSky last built, not from the time just advanced, so the sun moves
  // when the sky is next turned.
  mSunDirection = SunDirection(mSkyMatrix);
  mLight = LightFor(mSunDirection);
  mClearColour = Fpt3();
  if (lights == nullptr)
    return;
  lights->mSunDirection = mSunDirection;
  lights->mSunColour = mLight.mSunColour;
  lights->mAmbientColour = mLight.mAmbientColour;
  lights->mSkyColour = mLight.mSkyColour;
}

void Skydome::SetTimeOfDay(float timeOfDay)
{
  if (!std::isfinite(timeOfDay))
  {
    LOG_WARNING("Ignoring a time of day that is not a number");
    return;
  }
  mTimeOfDay = Wrap01(timeOfDay);
}

void Skydome::RenderWaterHorizon(WaterShader& water)
{
  Graphics& graphics = *gGraphics;
  // A window height of 0 counts as 1, which avoids a division by zero.
  const float aspect = float(graphics.mClientWidth) / float(std::max(graphics.mClientHeight, 1));
  graphics.SetDepthState(kDepthTestAndWrite);
  water.Set(graphics.mWorld, graphics.mView, HorizonProjection(graphics.mFov, aspect, graphics.mZNear),
            WaterShader::eHorizon);
  Texture* waves = gTextureManager ? gTextureManager->GetTexture("Textures\\waves2.dds", false) : nullptr;
  gDevice->SetTexture(ePixelStage, kWavesSlot, waves ? waves->GetView() : nullptr);
  graphics.SetRasterState(kRasterCullBack);
  // Set has already chosen lights for the world matrix's position; this replaces them with those
  // at the camera.
  if (gLightManager)
    gLightManager->SetLightsAt(graphics.mCamera.mPos);
  mQuads.DrawQuad(mHorizonQuad);
}

Matrix Skydome::HorizonProjection(float fovDegrees, float aspect, float zNear)
{
  // The factor is pi / 360: it halves the angle and converts it to radians. A field of view of 90
  // degrees gives tan(45 degrees), so a scale of 1.
  const float yScale = 1.0f / std::tan(fovDegrees * 0.008726646f);
  // Together with the offset in mPos this maps depth zNear to 0 and kHorizonFar to 1 after the
  // division by w, which mForwardW makes equal to the view depth.
  const float depthScale = kHorizonFar / (kHorizonFar - zNear);
  Matrix projection;
  projection.mRight = Fpt3(yScale / aspect, 0.0f, 0.0f);
  projection.mUp = Fpt3(0.0f, yScale, 0.0f);
  projection.mForward = Fpt3(0.0f, 0.0f, depthScale);
  projection.mForwardW = 1.0f;
  projection.mPos = Fpt3(0.0f, 0.0f, -zNear * depthScale);
  projection.mPosW = 0.0f;
  return projection;
}

void Skydome::SetCloudClock(float clock)
{
  // A negative clock loses its sign, and a step of 0 applies the wrap alone: 12500 becomes 2500.
  if (std::isfinite(clock))
    mCloudClock = AdvanceCloudClock(std::fabs(clock), 0.0f);
}

void Skydome::TurnSky()
{
  mSkyMatrix = SkyMatrix(mTimeOfDay);
}

float Skydome::AdvanceTimeOfDay(float timeOfDay, float dt, float dayLength)
{
  return Wrap01(timeOfDay + dt / dayLength);
}

float Skydome::AdvanceCloudClock(float clock, float dt)
{
  clock += dt;
  return clock > kCloudClockWrap ? std::fmod(clock, kCloudClockWrap) : clock;
}

Matrix Skydome::SkyMatrix(float timeOfDay)
{
  Matrix lift;
  lift.mPos = Fpt3(0.0f, kSkyLift, 0.0f);
  // The quarter turn added here puts the sun highest at time 0.25 and lowest at 0.75.
  const float angle = timeOfDay * 2.0f * kPi + kPi / 2.0f;
  Matrix tilt;
  tilt.mUp = Fpt3(0.0f, kTiltCos, kTiltSin);
  tilt.mForward = Fpt3(0.0f, -kTiltSin, kTiltCos);
  // With row vectors the lift applies first. The turn about y leaves it alone and the tilt carries
  // it along, so the position ends near (0, 306, 258).
  return lift * Matrix(RotateY{angle}) * tilt;
}

Fpt3 Skydome::SunDirection(const Matrix& sky)
{
  const Fpt3 sun = sky.mForward * -kSunDistance + sky.mPos;
  // The lower bound keeps the division below finite for a zero vector.
  const float length = std::max(std::sqrt(sun.mX * sun.mX + sun.mY * sun.mY + sun.mZ * sun.mZ), 1e-8f);
  return sun * (1.0f / length);
}

SkyLight Skydome::LightFor(Fpt3 sunDirection)
{
  // Runs from 0 at z = -0.15 or lower to 1 at z = 1, so some light remains while the sun is
  // slightly below the horizon.
  const float elevation = std::max(sunDirection.mZ + 0.15f, 0.0f) * 0.8695652f;
  // Twilight climbs from 0 to 1 at elevation 0.2 and falls back to 0 at 0.4, while daylight starts
  // at 0.2. At time 0 the sun's z is about 0.239: elevation 0.338, twilight 0.31, daylight 0.17
  // and day 0.12.
  float twilight = 0.0f;
  if (elevation <= 0.2f)
    twilight = 5.0f * elevation;
  else if (elevation < 0.4f)
    twilight = 5.0f * (0.4f - elevation);
  const float daylight = std::max((elevation - 0.2f) * 1.25f, 0.0f);
  const float day = (1.0f - twilight) * daylight;
  SkyLight light;
  light.mSunColour = kTwilightSun * twilight + kDaySun * day;
  light.mSkyColour = kTwilightSky * twilight + DaySky() * day;
  // Ambient never falls below 0.4 and reaches its cap of 1 once daylight is 0.6.
  const float ambient = std::min(daylight + 0.4f, 1.0f);
  light.mAmbientColour = Fpt3(ambient, ambient, ambient);
  return light;
}
