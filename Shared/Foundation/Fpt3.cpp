#include "Shared/Foundation/Fpt3.h"

#include <cmath>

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
  if (Scaler() <= maxLength * maxLength)
    return;
  float length = Length();
  if (length < kMinLength)
    length = kMinLength;
  *this *= maxLength / length;
}

void Fpt3::ApplyDrag(float k, float dt)
{
  Fpt3 before = *this;
  *this -= before * Length() * k * dt;
  ZeroReversed(*this, before);
}

void Fpt3::ApplyFriction(float k, float dt, float speed)
{
  Fpt3 before = *this;
  float length = Length();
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
