/*
 * Links lights and lists in both directions, so that either side can end the link.
 */
#include "Client/Lights/LightList.h"

#include "Client/Lights/Light.h"
#include "Shared/Foundation/SwapRemove.h"

void LightList::Link(Light& light)
{
  mLights.push_back(&light);
  light.mHoldingLists.push_back(this);
}

void LightList::Clear()
{
  // The light's side goes first, while mLights still says which lights to visit.
  for (Light* light : mLights)
    SwapRemove(light->mHoldingLists, this);
  mLights.clear();
}

void LightList::Unlink(const Light& light)
{
  SwapRemove(mLights, const_cast<Light*>(&light));
}
