#pragma once
// The ground a player may still cover: a distance that refills at the speed limit with the game
// clock, up to half a second's worth, and that each accepted move spends by its horizontal
// length. Reports that arrive in a burst therefore cannot add up to a jump across the map, while
// network jitter costs an honest client nothing. A place the server sets (spawn, correction)
// costs nothing: moves are measured from the last accepted or server-set place.
//
// Engine thread only.

#include <cstdint>

class MoveAllowance
{
public:
  static constexpr float kBankSeconds = 0.5f;
  // Every move may exceed the allowance by this much (float noise of reported positions).
  static constexpr float kSlack = 1.0f;

  // Refills for the time since the last call (game clock, milliseconds) at `limit` units per
  // second, then spends `distance` when it fits: true. False changes nothing but the refill.
  bool Spend(float distance, float limit, int64_t clock);
  // Full again (after the server placed the player).
  void Reset(float limit, int64_t clock);

  float GetUnits() const { return mUnits; }

private:
  float mUnits = 0.0f;
  int64_t mClock = INT64_MIN;
};
