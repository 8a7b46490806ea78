/*
 * Keeps the member, source and request lists of one power network and shares out what its sources
 * offer. Power leaves a source by moving from mPowerAvailable to mPowerDrawn, either at once
 * through DrawPower or later, when ServeRequests settles the requests queued by AddRequest. Both
 * take from the same mPowerAvailable, so an earlier draw leaves less for the queue.
 */
#include "Server/Power/PowerNetwork.h"

#include "Server/Objects/Object.h"
#include "Server/Power/WiringManager.h"
#include "Shared/World/ObjectData.h"

#include <algorithm>

namespace
{
void Erase(std::vector<Object*>& list, const Object* object)
{
  list.erase(std::remove(list.begin(), list.end(), object), list.end());
}
} // namespace

void PowerNetwork::AddObject(Object& object)
{
  mMembers.push_back(&object);
  if (object.Type().mPowerSource)
    mSources.push_back(&object);
}

void PowerNetwork::RemoveObject(Object& object)
{
  Erase(mMembers, &object);
  Erase(mSources, &object);
  mRequests.erase(std::remove_if(mRequests.begin(), mRequests.end(),
                                 [&object](const Request& request) { return request.mObject == &object; }),
                  mRequests.end());
  object.mNetwork = nullptr;
  // DestroyNetwork deletes this object, so nothing here may touch a member after the call.
  if (mMembers.empty())
    mManager.DestroyNetwork(this);
}

bool PowerNetwork::DrawPower(float amount, uint32_t level)
{
  if (amount == 0.0f)
    return true;
  // Each round drains the lowest level that still offers power; there are at most as many
  // rounds as sources.
  for (size_t round = 0; round <= mSources.size(); ++round)
  {
    // Example: a level 0 source offers 30, a level 5 source 50, and 60 is wanted at level 5. Round
    // one takes the 30 and leaves 30 to find; the emptied source no longer lowers drawLevel, so
    // round two takes 50 / 50 * 30 = 30 from the other.
    uint32_t drawLevel = level;
    float sum = 0.0f;
    for (const Object* source : mSources)
    {
      if (source->mSourceLevel > drawLevel)
        continue;
      if (source->mSourceLevel < drawLevel && source->mPowerAvailable > 0.0f)
      {
        drawLevel = source->mSourceLevel;
        sum = 0.0f;
      }
      sum += source->mPowerAvailable;
    }
    for (Object* source : mSources)
    {
      if (source->mSourceLevel != drawLevel)
        continue;
      float share = amount > sum ? source->mPowerAvailable : source->mPowerAvailable / sum * amount;
      source->mPowerDrawn += share;
      source->mPowerAvailable -= share;
    }
    if (amount <= sum)
      return true;
    if (!(sum > 0.0f))
      return false;
    amount -= sum;
  }
  return false;
}

void PowerNetwork::AddRequest(const Request& request)
{
  mRequests.push_back(request);
}

void PowerNetwork::ServeRequests(float dt)
{
  uint32_t level = 0;
  float total = 0.0f;
  for (const Request& request : mRequests)
  {
    if (request.mAmount <= 0.0f)
      continue;
    if (request.mLevel > level)
    {
      level = request.mLevel;
      total = 0.0f;
    }
    total += request.mAmount;
  }
  float offered = 0.0f;
  for (const Object* source : mSources)
    if (source->mSourceLevel <= level)
      offered += source->mPowerAvailable;
  // With 100 offered, a total of 40 gives take 0.4 and give 1, while a total of 200 gives take 1
  // and give 0.5. The zero tests avoid dividing by nothing.
  float take = offered == 0.0f ? 0.0f : std::min(1.0f, total / offered);
  for (Object* source : mSources)
    if (source->mSourceLevel <= level)
    {
      float given = take * source->mPowerAvailable;
      source->mPowerDrawn += given;
      source->mPowerAvailable -= given;
    }
  float give = total == 0.0f ? 0.0f : std::min(1.0f, offered / total);
  // A callback may not change the requests; it gets a copy of the list to walk.
  std::vector<Request> requests;
  // The swap also empties mRequests, so a request queued from a callback waits for the next call.
  requests.swap(mRequests);
  for (Request& request : requests)
  {
    if (request.mCallback != nullptr && request.mObject != nullptr)
      request.mCallback(dt, *request.mObject, give * request.mAmount);
    request.mAmount = 0.0f;
  }
}
