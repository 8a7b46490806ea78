#pragma once
// The cheap overlap test of the world ray cast: an axis-aligned cube (centre, half edge) against a
// box between two corners (per axis lowest and highest), faces included.

#include "Shared/Foundation/Fpt3.h"

inline bool CubeMeetsBox(Fpt3 centre, float half, Fpt3 boxMin, Fpt3 boxMax)
{
  return centre.mX + half >= boxMin.mX && centre.mX - half <= boxMax.mX && centre.mY + half >= boxMin.mY &&
         centre.mY - half <= boxMax.mY && centre.mZ + half >= boxMin.mZ && centre.mZ - half <= boxMax.mZ;
}
