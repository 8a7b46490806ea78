/*
 * Multiplies, extracts and blends rotations held as w, x, y, z. FromMatrix recovers the largest
 * usable component from the matrix diagonal and derives the others from it; Slerp weighs two
 * rotations by the angle between them.
 */
#include "Shared/Foundation/Quaternion.h"

#include <cmath>

#include "Shared/Foundation/Matrix.h"

Quaternion Quaternion::operator*(const Quaternion& b) const
{
  return {mW * b.mW - mX * b.mX - mY * b.mY - mZ * b.mZ, mW * b.mX + b.mW * mX + mY * b.mZ - mZ * b.mY,
          mW * b.mY + b.mW * mY + mZ * b.mX - mX * b.mZ, mW * b.mZ + b.mW * mZ + mX * b.mY - mY * b.mX};
}

Quaternion Quaternion::FromMatrix(const Matrix& matrix)
{
  float m[16];
  matrix.ToFloats(m);
  auto at = [&m](int row, int column) { return m[row * 4 + column]; };

  Quaternion q;
  // For a rotation matrix t is 4w², so s is 1 / (4w) and 0.25 / s gives w back; the identity has t
  // = 4, s = 0.25, w = 1.
  float t = at(0, 0) + at(1, 1) + at(2, 2) + 1.0f;
  if (t > 0.0f)
  {
    float s = 0.5f / std::sqrt(t);
    q.mW = 0.25f / s;
    q.mX = (at(1, 2) - at(2, 1)) * s;
    q.mY = (at(2, 0) - at(0, 2)) * s;
    q.mZ = (at(0, 1) - at(1, 0)) * s;
  }
  else if (at(0, 0) > at(1, 1) && at(0, 0) > at(2, 2))
  {
    float s = 0.5f / std::sqrt(at(0, 0) + 1.0f - at(1, 1) - at(2, 2));
    q.mX = 0.25f / s;
    q.mY = (at(1, 0) + at(0, 1)) * s;
    q.mZ = (at(2, 0) + at(0, 2)) * s;
    q.mW = (at(1, 2) - at(2, 1)) * s;
  }
  else if (at(1, 1) > at(2, 2))
  {
    float s = 0.5f / std::sqrt(at(1, 1) + 1.0f - at(0, 0) - at(2, 2));
    q.mY = 0.25f / s;
    q.mX = (at(1, 0) + at(0, 1)) * s;
    q.mZ = (at(2, 1) + at(1, 2)) * s;
    q.mW = (at(2, 0) - at(0, 2)) * s;
  }
  else
  {
    float s = 0.5f / std::sqrt(at(2, 2) + 1.0f - at(0, 0) - at(1, 1));
    q.mZ = 0.25f / s;
    q.mX = (at(2, 0) + at(0, 2)) * s;
    q.mY = (at(2, 1) + at(1, 2)) * s;
    q.mW = (at(0, 1) - at(1, 0)) * s;
  }
  return q;
}

Quaternion Quaternion::Slerp(const Quaternion& q0, const Quaternion& q1, float t)
{
  if (t >= 1.0f)
    return q1;
  Quaternion to = q1;
  float d = q0.mW * to.mW + q0.mX * to.mX + q0.mY * to.mY + q0.mZ * to.mZ;
  // q and -q are the same rotation; flipping one end makes the blend take the shorter arc.
  if (d < 0.0f)
  {
    to = Quaternion(-to.mW, -to.mX, -to.mY, -to.mZ);
    d = -d;
  }
  float w0 = 1.0f - t;
  float w1 = t;
  // Close to d = 1 the sine nears zero and the division would lose its precision, so the linear
  // weights stay. At d = 0 and t = 0.5 both weights are about 0.707.
  if (d <= 0.9999f)
  {
    float angle = std::atan2(std::sqrt(1.0f - d * d), d);
    float sine = std::sin(angle);
    w0 = std::sin((1.0f - t) * angle) / sine;
    w1 = std::sin(t * angle) / sine;
  }
  return {w0 * q0.mW + w1 * to.mW, w0 * q0.mX + w1 * to.mX, w0 * q0.mY + w1 * to.mY, w0 * q0.mZ + w1 * to.mZ};
}
