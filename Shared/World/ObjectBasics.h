#pragma once
// What both programs' object managers decide alike: which C++ class a type's class makes, and
// where an object may stand (finite, and within the world map widened by a margin). Templates
// over each program's own classes. Any thread.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Quaternion.h"
#include "Shared/World/ObjectData.h"

#include <cmath>
#include <memory>
#include <utility>

namespace ObjectBasics
{
inline bool IsFinite(Fpt3 p)
{
  return std::isfinite(p.mX) && std::isfinite(p.mY) && std::isfinite(p.mZ);
}

inline bool IsFinite(const Quaternion& q)
{
  return std::isfinite(q.mW) && std::isfinite(q.mX) && std::isfinite(q.mY) && std::isfinite(q.mZ);
}

inline bool Within(Fpt3 p, Fpt3 low, Fpt3 high)
{
  return p.mX >= low.mX && p.mY >= low.mY && p.mZ >= low.mZ && p.mX <= high.mX && p.mY <= high.mY &&
         p.mZ <= high.mZ;
}

// Finite, and within the bounds widened by the margin on every side; without a map (bounds null)
// within `farthest` of the origin on every axis.
inline bool IsPlaceable(Fpt3 p, const Fpt3* boundsMin, const Fpt3* boundsMax, float margin, float farthest)
{
  if (!IsFinite(p))
    return false;
  if (boundsMin != nullptr && boundsMax != nullptr)
  {
    Fpt3 widen(margin, margin, margin);
    return Within(p, *boundsMin - widen, *boundsMax + widen);
  }
  return Within(p, Fpt3(-farthest, -farthest, -farthest), Fpt3(farthest, farthest, farthest));
}

// A new object of the class the type's class value picks; the arguments go to its constructor.
template <class Base, class Furnace, class Container, class Generator, class Battery, class... Args>
std::unique_ptr<Base> MakeOfClass(ObjectClass objectClass, Args&&... args)
{
  switch (objectClass)
  {
  case ObjectClass::eFurnace:
    return std::make_unique<Furnace>(std::forward<Args>(args)...);
  case ObjectClass::eContainer:
    return std::make_unique<Container>(std::forward<Args>(args)...);
  case ObjectClass::eGenerator:
    return std::make_unique<Generator>(std::forward<Args>(args)...);
  case ObjectClass::eBattery:
    return std::make_unique<Battery>(std::forward<Args>(args)...);
  default:
    return std::make_unique<Base>(std::forward<Args>(args)...);
  }
}
} // namespace ObjectBasics
