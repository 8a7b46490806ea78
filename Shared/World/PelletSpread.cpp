/*
 * Turns a seed into a repeatable series of pellet directions, each call to Next moving the seed
 * on, and applies weapon wear to speed and spread.
 */
#include "Shared/World/PelletSpread.h"

#include <cmath>

namespace
{
constexpr float kHashToUnit = 2.3283064e-10f; // 2^-32
constexpr float kHashToTurn = 1.4629181e-9f;  // 2 pi / 2^32
} // namespace

PelletSpread::Ballistics PelletSpread::Worn(Ballistics shot, float attackSpread, float condition)
{
  if (!(condition < kWornCondition))
    return shot;
  // Condition 0.13 gives wear 0.6: speed falls to 76% and spread grows by 1.8 times attackSpread.
  float wear = (kWornCondition - condition) * 3.0f;
  shot.mSpeed *= 1.0f - 0.4f * wear;
  shot.mSpread += 3.0f * wear * attackSpread;
  return shot;
}

uint32_t PelletSpread::Hash(uint32_t value)
{
  uint32_t c = value ^ (value << 13);
  return c * (c * c * 15731u + 789221u) + 13763051u;
}

Fpt3 PelletSpread::Next()
{
  uint32_t tiltHash = Hash(mSeed);
  uint32_t turnHash = Hash(tiltHash);
  // The second hash is both this pellet's turn and the next pellet's seed, so pellets must be
  // drawn in the same order everywhere.
  mSeed = turnHash;
  float tilt = float(tiltHash) * kHashToUnit * mSpread;
  float turn = float(turnHash) * kHashToTurn;
  float sinTilt = std::sin(tilt);
  return Fpt3(sinTilt * std::cos(turn), sinTilt * std::sin(turn), std::cos(tilt));
}
