#pragma once
// IEEE 754 binary16 conversion for vertex data, rounding to nearest even. Values beyond the half
// range become infinities, NaNs stay NaNs. Any thread.

#include <cstddef>
#include <cstdint>

uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);
void FloatToHalfArray(uint16_t* out, const float* in, size_t count);
