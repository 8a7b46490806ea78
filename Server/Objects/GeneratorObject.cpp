/*
 * Refuses pickup of a generator that runs or still holds fuel.
 */
#include "Server/Objects/GeneratorObject.h"

std::string GeneratorObject::PickupRefusal() const
{
  if (mState != 0)
    return "Can not pick up active generator";
  if (!mFuel.IsEmpty())
    return "Empty fuel first";
  return {};
}
