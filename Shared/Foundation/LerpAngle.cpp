#include "Shared/Foundation/LerpAngle.h"

#include <cmath>

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Whole turns only, so a value far outside takes no loop of its own.
float IntoTurn(float angle)
{
  if (!std::isfinite(angle))
    return 0.0f;
  angle = std::fmod(angle, kTwoPi);
  return angle < 0.0f ? angle + kTwoPi : angle;
}
} // namespace

float LerpAngle(float a, float b, float t)
{
  a = IntoTurn(a);
  b = IntoTurn(b);
  if (a - b > kPi)
    b += kTwoPi;
  else if (a - b < -kPi)
    b -= kTwoPi;
  float result = (1.0f - t) * a + t * b;
  if (result < 0.0f)
    result += kTwoPi;
  else if (result > kTwoPi)
    result -= kTwoPi;
  return result;
}
