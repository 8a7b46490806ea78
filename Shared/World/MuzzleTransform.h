#pragma once
// The muzzle of a shot as messages carry it (a rotation quaternion w, x, y, z and the muzzle
// position) turned into the transform the pellets fly from. The shooter's server and every client
// that flies the shot build it here, so their pellets agree. Any thread.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"

// The rotation of the quaternion scaled to unit length, at the muzzle. False, leaving the
// transform alone, for a quaternion that is zero or not finite.
bool MuzzleTransform(const float (&rotation)[4], Fpt3 muzzle, Matrix& transform);
