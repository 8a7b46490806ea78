#include "Shared/Foundation/HalfFloat.h"

#include <bit>

namespace
{
// Shifts right, rounding the dropped bits to nearest with ties to even.
uint32_t ShiftRounded(uint32_t value, unsigned shift)
{
  uint32_t result = value >> shift;
  uint32_t rest = value & ((1u << shift) - 1);
  uint32_t half = 1u << (shift - 1);
  if (rest > half || (rest == half && (result & 1)))
    ++result;
  return result;
}
} // namespace

uint16_t FloatToHalf(float value)
{
  uint32_t bits = std::bit_cast<uint32_t>(value);
  uint32_t sign = (bits >> 16) & 0x8000;
  uint32_t magnitude = bits & 0x7FFFFFFF;

  if (magnitude > 0x7F800000) // NaN: keep it quiet and keep the top payload bits
    return uint16_t(sign | 0x7E00 | ((magnitude >> 13) & 0x1FF));
  if (magnitude >= 0x477FF000) // 65520 and above round to infinity
    return uint16_t(sign | 0x7C00);
  if (magnitude >= 0x38800000) // normal half: rebias the exponent from 127 to 15
    return uint16_t(sign | ShiftRounded(magnitude - 0x38000000, 13));

  uint32_t exponent = magnitude >> 23;
  if (exponent < 102) // below half the smallest subnormal
    return uint16_t(sign);
  // Subnormal half: the value in units of 2^-24; rounding up may give the smallest normal.
  uint32_t mantissa = (magnitude & 0x7FFFFF) | 0x800000;
  return uint16_t(sign | ShiftRounded(mantissa, 126 - exponent));
}

float HalfToFloat(uint16_t half)
{
  uint32_t sign = uint32_t(half & 0x8000) << 16;
  uint32_t exponent = (half >> 10) & 0x1F;
  uint32_t mantissa = half & 0x3FF;
  if (exponent == 0x1F)
    return std::bit_cast<float>(sign | 0x7F800000 | (mantissa << 13));
  if (exponent != 0)
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
  float magnitude = float(mantissa) * (1.0f / 16777216.0f);
  return sign ? -magnitude : magnitude;
}

void FloatToHalfArray(uint16_t* out, const float* in, size_t count)
{
  for (size_t i = 0; i < count; ++i)
    out[i] = FloatToHalf(in[i]);
}
