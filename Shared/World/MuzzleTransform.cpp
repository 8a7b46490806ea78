/*
 * Normalises the quaternion first, so its length cannot affect the matrix.
 */
#include "Shared/World/MuzzleTransform.h"

#include "Shared/Foundation/Quaternion.h"

#include <cmath>

bool MuzzleTransform(const float (&rotation)[4], Fpt3 muzzle, Matrix& transform)
{
  float squared = 0.0f;
  for (float value : rotation)
    squared += value * value;
  // Components near 1e20 overflow the sum to infinity and fail here, as do lengths below 1e-6.
  if (!std::isfinite(squared) || !(squared > 1.0e-12f))
    return false;
  float scale = 1.0f / std::sqrt(squared);
  transform = Matrix::FromQuaternion(
    Quaternion(rotation[0] * scale, rotation[1] * scale, rotation[2] * scale, rotation[3] * scale));
  transform.mPos = muzzle;
  return true;
}
