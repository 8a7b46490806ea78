#pragma once
// How much rain falls on every texel in a step (negative: evaporation), by step number:
// steady rain until step 1000, then showers in thousand-step cycles until 4000, a dry spell, and
// drying out over the last 500 steps. Any thread.

#include <cstdint>

namespace Pluvane
{
// The last step of the simulation: it writes the maps.
constexpr uint32_t kFinalStep = 6000;

float RainRate(uint32_t step);
} // namespace Pluvane
