/*
 * Keeps a light's position and list membership in step with the light manager. Enable and Disable
 * join and leave the manager; Update follows the owner and, after enough movement, has the
 * manager's listeners link the light afresh. mRegisteredPosition marks where that last happened.
 */
#include "Client/Lights/Light.h"

#include "Client/Lights/LightList.h"
#include "Client/Lights/LightManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/Matrix.h"

#include <algorithm>
#include <cmath>

namespace
{
bool IsFinitePoint(Fpt3 p) { return std::isfinite(p.mX) && std::isfinite(p.mY) && std::isfinite(p.mZ); }

void CopyPoint(Fpt3 p, float out[3])
{
  out[0] = p.mX;
  out[1] = p.mY;
  out[2] = p.mZ;
}
} // namespace

Light::~Light()
{
  // The last detach is still needed after this: Disable does nothing for a light that is not
  // enabled and skips the manager when there is none.
  Disable();
  mOwner.Clear();
  DetachFromObjects();
}

void Light::SetDistance(float distance, float attenuation)
{
  mDistance = distance;
  mAttinuation = attenuation;
  // With the defaults, 100 and 0.01, this is 1 / (100 * 100 * 0.01 + 1) = 1 / 101, about 0.0099.
  mAttenuationMin = 1.0f / (distance * distance * attenuation + 1.0f);
}

bool Light::IsFinite() const { return IsFinitePoint(mPosition) && std::isfinite(mDistance); }

void Light::Enable()
{
  if (mEnabled)
    return;
  if (!IsFinite())
  {
    LOG_WARNING("A light with a position or distance that is not a finite number was not enabled");
    return;
  }
  mEnabled = true;
  if (gLightManager)
    gLightManager->AddLight(*this);
  mRegisteredPosition = mPosition;
}

void Light::Disable()
{
  if (!mEnabled)
    return;
  mEnabled = false;
  if (gLightManager)
    gLightManager->RemoveLight(*this);
}

void Light::Update()
{
  // Without a placement the light keeps the position it has.
  if (gLightManager)
    if (const Matrix* placement = gLightManager->OwnerPlacement(mOwner))
      mPosition = placement->mPos + placement->mRight * mOffset.mX + placement->mUp * mOffset.mY +
                  placement->mForward * mOffset.mZ;
  if (!IsFinite())
  {
    DetachFromObjects();
    return;
  }
  const Fpt3 moved = mRegisteredPosition - mPosition;
  // Axes are tested one by one: a move of (9, 9, 9) keeps the old links, (11, 0, 0) renews them.
  if (std::max({std::fabs(moved.mX), std::fabs(moved.mY), std::fabs(moved.mZ)}) > kRelinkDistance)
    Register();
}

void Light::Register()
{
  DetachFromObjects();
  if (gLightManager)
    gLightManager->CallListeners(*this);
  mRegisteredPosition = mPosition;
}

void Light::DetachFromObjects()
{
  // Unlink changes only the list's side, so mHoldingLists can be walked here and cleared
  // afterwards.
  for (LightList* list : mHoldingLists)
    list->Unlink(*this);
  mHoldingLists.clear();
}

LightRecord Light::Record() const
{
  LightRecord record;
  CopyPoint(mPosition, record.mPosition);
  CopyPoint(mDirection, record.mDirection);
  record.mType = mLightType;
  std::copy(std::begin(mIntensity), std::end(mIntensity), record.mIntensity);
  record.mAttenuation = mAttinuation;
  record.mAttenuationMin = mAttenuationMin;
  record.mAmbientDistance = mAmbientDistance;
  return record;
}
