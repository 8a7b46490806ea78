#pragma once
// The pellets of one shot worked out step by step from the rule that both programs fly them by:
// each pellet's cone angle and roll come from an integer hash of the seed carried from pellet to
// pellet, and its velocity is the tilted forward direction at the shot's speed, in the shot's
// frame. Tests of the server's and the client's projectiles compare their pellets with these, so
// the two programs agree.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"

#include <cmath>
#include <cstdint>
#include <vector>

inline std::vector<Fpt3> ReferencePelletVelocities(uint32_t seed, int count, float speed, float spread,
                                                   const Matrix& shot)
{
  auto hash = [](uint32_t value) {
    uint32_t c = value ^ (value << 13);
    return (c * c * 15731u + 789221u) * c + 13763051u;
  };
  std::vector<Fpt3> velocities;
  for (int pellet = 0; pellet < count; ++pellet)
  {
    uint32_t h = hash(seed);
    seed = hash(h);
    double cone = double(h) / 4294967296.0 * double(spread);
    double roll = double(seed) / 4294967296.0 * 2.0 * 3.14159265358979;
    Fpt3 local(float(std::sin(cone) * std::cos(roll)), float(std::sin(cone) * std::sin(roll)), float(std::cos(cone)));
    velocities.push_back((shot.mRight * local.mX + shot.mUp * local.mY + shot.mForward * local.mZ) * speed);
  }
  return velocities;
}
