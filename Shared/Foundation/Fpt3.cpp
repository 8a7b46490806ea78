/*
 * Computes lengths, damping, rotation and half-float packing for a vector of three floats, and
 * converts single floats to bounded integers. Code that divides by a length first raises it to at
 * least kMinLength, so a zero vector gives zeros and not NaN. Both damping methods keep the old
 * vector and pass it to ZeroReversed after the step.
 */
#include "Shared/Foundation/Fpt3.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Shared/Foundation/HalfFloat.h"
#include "Shared/Foundation/Matrix.h"

namespace
{
constexpr float kMinLength = 1e-8f;

bool Positive(float v)
{
  return v > 0.0f;
}

// A component that crossed zero during a damping step stops instead of reversing.
void ZeroReversed(Fpt3& after, Fpt3 before)
{
  // Zero counts as not positive: going from -1 to 0 passes unchanged, while going from 2 to -0.5
  // gives 0.
  if (Positive(before.mX) != Positive(after.mX))
    after.mX = 0.0f;
  if (Positive(before.mY) != Positive(after.mY))
    after.mY = 0.0f;
  if (Positive(before.mZ) != Positive(after.mZ))
    after.mZ = 0.0f;
}
} // namespace

float Fpt3::Length() const
{
  return std::sqrt(Scaler());
}

float Fpt3::Normalize()
{
  float length = Length();
  if (length < kMinLength)
    length = kMinLength;
  float inverse = 1.0f / length;
  *this *= inverse;
  return inverse;
}

void Fpt3::ClampLength(float maxLength)
{
  // Comparing squares spares the square root for a vector that is already short enough.
  if (Scaler() <= maxLength * maxLength)
    return;
  float length = Length();
  if (length < kMinLength)
    length = kMinLength;
  *this *= maxLength / length;
}

void Fpt3::ApplyDrag(float k, float dt)
{
  // With v = (10, 0, 0), k = 0.01 and dt = 0.1 the step takes off 10 * 10 * 0.01 * 0.1 = 0.1 and
  // leaves 9.9.
  Fpt3 before = *this;
  *this -= before * Length() * k * dt;
  ZeroReversed(*this, before);
}

void Fpt3::ApplyFriction(float k, float dt, float speed)
{
  Fpt3 before = *this;
  float length = Length();
  // The branches meet at length == speed. With speed 5, k 2 and dt 0.1, a length of 20 loses 1 and
  // a length of 4 loses 0.8.
  if (length > speed)
  {
    float divisor = std::fmax(length, kMinLength);
    Fpt3 direction(before.mX / divisor, before.mY / divisor, before.mZ / divisor);
    *this -= direction * speed * k * dt;
  }
  else
    *this -= before * k * dt;
  ZeroReversed(*this, before);
}

Fpt3 Fpt3::operator*(const Matrix& m) const
{
  return {mX * m.mRight.mX + mY * m.mUp.mX + mZ * m.mForward.mX, mX * m.mRight.mY + mY * m.mUp.mY + mZ * m.mForward.mY,
          mX * m.mRight.mZ + mY * m.mUp.mZ + mZ * m.mForward.mZ};
}

void Fpt3::Rotate(const Matrix& m)
{
  *this = *this * m;
}

void Fpt3::ToHalf3(uint16_t out[3]) const
{
  out[0] = FloatToHalf(mX);
  out[1] = FloatToHalf(mY);
  out[2] = FloatToHalf(mZ);
}

void Fpt3::ToHalf4(uint16_t out[4]) const
{
  ToHalf3(out);
  out[3] = FloatToHalf(0.0f);
}

int32_t TruncateCoordinate(float value)
{
  constexpr float kLimit = 1.0e9f;
  // Must come before the clamp, which lets NaN through to a cast that is undefined for it.
  // Infinity gives 0 as well, not the limit.
  if (!std::isfinite(value))
    return 0;
  return static_cast<int32_t>(std::trunc(std::clamp(value, -kLimit, kLimit)));
}
