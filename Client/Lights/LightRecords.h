#pragma once
// The two forms in which lights reach the pixel shaders, laid out as their std140 blocks read
// them: one light (64 bytes, in the nearest-lights block and in the frame's light table) and the
// lighting globals (80 bytes).

#include <cstdint>

struct LightRecord
{
  float mPosition[3] = {0.0f, 0.0f, 0.0f};
  float mOne = 1.0f;
  float mDirection[3] = {0.0f, 0.0f, 0.0f};
  int32_t mType = 0; // 0 point, 1 spot
  float mIntensity[3] = {0.0f, 0.0f, 0.0f};
  float mAttenuation = 0.0f;
  float mAttenuationMin = 0.0f;
  float mAmbientDistance = 0.0f;
  float mPadding[2] = {0.0f, 0.0f};
};
static_assert(sizeof(LightRecord) == 64);

struct LightGlobals
{
  float mAmbient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float mSunColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float mSkyColour[3] = {0.0f, 0.0f, 0.0f};
  float mFogFactor = 0.0f; // 3 / viewing range squared
  float mSunDirection[3] = {0.0f, 0.0f, 0.0f};
  int32_t mLightCount = 0; // valid records in the nearest-lights block
  float mCameraPosition[3] = {0.0f, 0.0f, 0.0f};
  float mFree = 0.0f;
};
static_assert(sizeof(LightGlobals) == 80);

// The 16-byte material record the model renderer fills.
struct LightMaterial
{
  float mValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
