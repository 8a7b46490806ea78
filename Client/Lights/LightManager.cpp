/*
 * Collects the enabled lights into a table once a frame and fills the constant buffers that the
 * pixel stage reads. Update moves each light and gives it a table slot; UploadLights instead picks
 * the nearest lights of one list and sends them with the scene's colours, fog and camera. The
 * table and the nearest lights share kLightsSlot, so whichever was bound last is the one in
 * effect. Initialize has to create the buffers first, as uploads to a null buffer are skipped.
 * Lights are listed here but not owned.
 */
#include "Client/Lights/LightManager.h"

#include "Client/Lights/Light.h"
#include "Client/Lights/LightList.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/RenderDevice.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SwapRemove.h"

#include <algorithm>

LightManager* gLightManager = nullptr;

namespace
{
// Left-handed orthographic projection onto depth 0 to 1.
Matrix Orthographic(float width, float height, float nearPlane, float farPlane)
{
  const float depth = 1.0f / (farPlane - nearPlane);
  // The translation sits in the last row, for row vectors. With planes at 10 and 3000, depth is 1
  // / 2990, so z = 10 gives 0 and z = 3000 gives 1; with a width of 500, x = 250 gives 1.
  const float values[16] = {2.0f / width, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / height, 0.0f, 0.0f,
                            0.0f, 0.0f, depth, 0.0f, 0.0f, 0.0f, -nearPlane * depth, 1.0f};
  return Matrix::FromFloats(values);
}

void CopyColour(Fpt3 colour, float w, float out[4])
{
  out[0] = colour.mX;
  out[1] = colour.mY;
  out[2] = colour.mZ;
  out[3] = w;
}
} // namespace

LightManager::LightManager()
    : mLightProjection(Orthographic(500.0f, 500.0f, 10.0f, 3000.0f))
    , mTable(kTableSize)
{
}

LightManager::~LightManager() = default;

int LightManager::Initialize()
{
  const std::pair<GfxPtr<GfxBuffer>*, size_t> buffers[] = {{&mNearestBuffer, sizeof(mNearest)},
                                                           {&mTableBuffer, sizeof(LightRecord) * kTableSize},
                                                           {&mGlobalsBuffer, sizeof(LightGlobals)},
                                                           {&mMaterialBuffer, sizeof(LightMaterial)}};
  // Stops at the first failure and returns its negative code; buffers created before it stay until
  // they are released.
  for (const auto& [buffer, bytes] : buffers)
    if (int result = CreateConstantBuffer(bytes, *buffer); result < 0)
      return result;
  return 0;
}

void LightManager::Release()
{
  // The lights can outlive this list, so their slots are reset while they can still be reached
  // through it.
  for (Light* light : mEnabledLights)
    light->mTableIndex = -1;
  mEnabledLights.clear();
  mListeners.clear();
  mNearestBuffer.reset();
  mTableBuffer.reset();
  mGlobalsBuffer.reset();
  mMaterialBuffer.reset();
}

void LightManager::CallListeners(Light& light)
{
  for (const Listener& listener : mListeners)
    listener(light);
}

void LightManager::AddLight(Light& light)
{
  mEnabledLights.push_back(&light);
  CallListeners(light);
}

void LightManager::RemoveLight(Light& light)
{
  SwapRemove(mEnabledLights, &light);
  light.mTableIndex = -1;
  light.DetachFromObjects();
}

const Matrix* LightManager::OwnerPlacement(const ObjectRef& owner) const
{
  // On null, Light::Update leaves the light where it is.
  return mOwnerPlacement.IsSet() == 0 ? mOwnerPlacement(owner) : nullptr;
}

void LightManager::Update()
{
  mTableCount = 0;
  for (Light* light : mEnabledLights)
  {
    light->Update();
    // Reset before the checks, so that a light skipped below does not keep its slot from the frame
    // before.
    light->mTableIndex = -1;
    if (!light->IsFinite())
      continue;
    // Lights past the table have still been updated above and stay in their cell lists; they only
    // lack a table slot. The flag limits the warning to once, not once per frame.
    if (mTableCount == int32_t(kTableSize))
    {
      if (!mTableFullLogged)
        LOG_WARNING("More than " + std::to_string(kTableSize) +
                    " lights are enabled; the ones past the light table are left out of it");
      mTableFullLogged = true;
      continue;
    }
    light->mTableIndex = mTableCount;
    mTable[uint32_t(mTableCount++)] = light->Record();
  }
  // The whole table is sent, so records from mTableCount on may be leftovers of earlier frames;
  // only indices handed out in this pass are current.
  if (mTableBuffer)
    UploadConstantBuffer(mTableBuffer.get(), mTable.data(), sizeof(LightRecord) * kTableSize);
}

void LightManager::ResetFrame()
{
  mTableCount = 0;
  // The records stay in mTable, but no enabled light refers to them any more.
  for (Light* light : mEnabledLights)
    light->mTableIndex = -1;
}

int32_t LightManager::FillNearest(const LightList& list, Fpt3 position)
{
  // A short list is copied whole, without sorting. Entries of mNearest past the returned count
  // keep old records, so the count must travel with the data.
  if (list.Size() < kNearestCount)
  {
    for (size_t i = 0; i < list.Size(); ++i)
      mNearest[i] = list[i]->Record();
    return int32_t(list.Size());
  }
  // Clearing keeps the vector's memory, so repeated calls rarely allocate.
  mByDistance.clear();
  for (Light* light : list)
    mByDistance.emplace_back((light->mPosition - position).Scaler(), light);
  // Only the first kNearestCount places need to be in order. The early return above guarantees
  // that the list has at least that many entries, so begin() + kNearestCount is within range.
  std::partial_sort(mByDistance.begin(), mByDistance.begin() + kNearestCount, mByDistance.end(),
                    [](const auto& a, const auto& b) { return a.first < b.first; });
  for (uint32_t i = 0; i < kNearestCount; ++i)
    mNearest[i] = mByDistance[i].second->Record();
  return int32_t(kNearestCount);
}

void LightManager::FillGlobals(int32_t count)
{
  CopyColour(mAmbientColour, 0.0f, mGlobals.mAmbient);
  CopyColour(mSunColour, 0.0f, mGlobals.mSunColour);
  const float range = gGraphics ? gGraphics->mViewingRange : 0.0f;
  float fog[4];
  // The fourth value is the fog factor, which multiplied by a squared distance reaches 3 at the
  // viewing range: a range of 1000 gives 0.000003. A range of 0 gives no fog instead of a division
  // by zero. The temporary array splits the colour from the factor, which are separate fields in
  // mGlobals.
  CopyColour(mSkyColour, range > 0.0f ? 3.0f / (range * range) : 0.0f, fog);
  std::copy(fog, fog + 3, mGlobals.mSkyColour);
  mGlobals.mFogFactor = fog[3];
  // A copy is normalised, so mSunDirection keeps the length it was set with.
  Fpt3 sun = mSunDirection;
  sun.Normalize();
  mGlobals.mSunDirection[0] = sun.mX;
  mGlobals.mSunDirection[1] = sun.mY;
  mGlobals.mSunDirection[2] = sun.mZ;
  mGlobals.mLightCount = count;
  const Fpt3 camera = gGraphics ? gGraphics->mCamera.mPos : Fpt3();
  mGlobals.mCameraPosition[0] = camera.mX;
  mGlobals.mCameraPosition[1] = camera.mY;
  mGlobals.mCameraPosition[2] = camera.mZ;
}

void LightManager::UploadAndBind(GfxBuffer* buffer, const void* data, size_t bytes, uint32_t slot)
{
  // After a failed upload the slot keeps the buffer that was bound before.
  if (buffer == nullptr || UploadConstantBuffer(buffer, data, bytes) < 0)
    return;
  gDevice->SetConstantBuffer(ePixelStage, slot, buffer);
}

void LightManager::UploadLights(const LightList& list, Fpt3 position, const LightGlobals* globals)
{
  const int32_t count = FillNearest(list, position);
  UploadAndBind(mNearestBuffer.get(), mNearest.data(), sizeof(mNearest), kLightsSlot);
  if (globals == nullptr)
  {
    UploadGlobals(count);
    return;
  }
  // FillGlobals overwrites the caller's lighting and camera, so they are copied back from globals
  // after it. For that reason globals must not point at mGlobals itself.
  mGlobals = *globals;
  FillGlobals(count);
  // The caller's own lighting stands (ambient, sun colour and direction) with its camera; the
  // manager's sky colour, fog and count go over the rest.
  std::copy(std::begin(globals->mAmbient), std::end(globals->mAmbient), mGlobals.mAmbient);
  std::copy(std::begin(globals->mSunColour), std::end(globals->mSunColour), mGlobals.mSunColour);
  std::copy(std::begin(globals->mSunDirection), std::end(globals->mSunDirection), mGlobals.mSunDirection);
  std::copy(std::begin(globals->mCameraPosition), std::end(globals->mCameraPosition), mGlobals.mCameraPosition);
  mGlobals.mFree = globals->mFree;
  UploadAndBind(mGlobalsBuffer.get(), &mGlobals, sizeof(mGlobals), kGlobalsSlot);
}

void LightManager::SetLightsAt(Fpt3 position)
{
  // A place without a cell list still uploads, with a light count of 0, so the next draw does not
  // inherit the lights of the one before.
  static const LightList kNoLights;
  const LightList* list = mCellLights.IsSet() == 0 ? mCellLights(position) : nullptr;
  UploadLights(list ? *list : kNoLights, position);
}

void LightManager::UploadGlobals(int32_t count)
{
  FillGlobals(count);
  UploadAndBind(mGlobalsBuffer.get(), &mGlobals, sizeof(mGlobals), kGlobalsSlot);
}

void LightManager::UploadMaterial(float first, float second)
{
  // Only these two values change; the rest of mMaterial is sent as it stands.
  mMaterial.mValues[0] = first;
  mMaterial.mValues[1] = second;
  UploadAndBind(mMaterialBuffer.get(), &mMaterial, sizeof(mMaterial), kMaterialSlot);
}

void LightManager::BindTable()
{
  // Replaces the nearest lights in this slot until UploadLights binds them again. Nothing is
  // uploaded here: the buffer holds what the last Update sent.
  gDevice->SetConstantBuffer(ePixelStage, kLightsSlot, mTableBuffer.get());
}
