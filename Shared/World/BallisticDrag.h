#pragma once
// The drag of bullets in flight: the coefficients of the G7 standard projectile from Mach 0 to
// Mach 5 in steps of 0.05, looked up by speed in world units per second. Any thread.

#include <cstdint>

namespace BallisticDrag
{
constexpr int32_t kLastEntry = 100;
// Entries per unit of speed (world units per second): Mach 1 is about 1126 units per second.
constexpr float kEntriesPerSpeed = 0.017761989f;

// The table entry of a speed, clamped to 0 .. kLastEntry.
int32_t Entry(float speed);
// The coefficient of a table entry (clamped like Entry).
float Coefficient(int32_t entry);
// The coefficient at a speed.
inline float AtSpeed(float speed)
{
  return Coefficient(Entry(speed));
}
} // namespace BallisticDrag
