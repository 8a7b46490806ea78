#pragma once
// Where the pellets of one shot go: each pellet's direction inside the spread cone comes from an
// integer hash of the shot's seed, so the shooter, the server and every client that is told the
// seed fly the same pellets. Worn weapons shoot slower and wider. Plain value; any thread.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"

#include <cstdint>

class PelletSpread
{
public:
  // Below this condition a weapon loses speed and gains spread.
  static constexpr float kWornCondition = 0.33f;

  struct Ballistics
  {
    float mSpeed = 0.0f;  // units per second
    float mSpread = 0.0f; // radians
  };
  // The speed and spread of a shot from a weapon in that condition; attackSpread is the attack's
  // own spread, which wear multiplies.
  static Ballistics Worn(Ballistics shot, float attackSpread, float condition);

  // The step of the pellet hash: c = value ^ (value << 13), then c (c c 15731 + 789221) + 13763051.
  static uint32_t Hash(uint32_t value);

  PelletSpread(uint32_t seed, float spread) : mSeed(seed), mSpread(spread) {}
  // The next pellet's direction in the muzzle's frame: x along its right row, y along its up
  // row, z along its forward row. Unit length.
  Fpt3 Next();
  // A direction of the muzzle's frame in the world's: x along the shot's right row, y along its up
  // row, z along its forward row.
  static Fpt3 InShotFrame(const Matrix& shot, Fpt3 local)
  {
    return shot.mRight * local.mX + shot.mUp * local.mY + shot.mForward * local.mZ;
  }
  // The seed the next pellet starts from.
  uint32_t Seed() const { return mSeed; }

private:
  uint32_t mSeed;
  float mSpread;
};
