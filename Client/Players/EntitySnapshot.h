#pragma once
// One state of another player as the server relayed it. Plain value.

#include "Shared/Foundation/Fpt3.h"

#include <cstdint>

// a - b for clocks that wrap.
constexpr int32_t ClockDelta(int32_t a, int32_t b)
{
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

struct EntitySnapshot
{
  Fpt3 mVelocity;
  Fpt3 mPosition;
  float mYaw = 0.0f;
  float mPitch = 0.0f;
  int32_t mClock = 0; // milliseconds of the server clock
  bool mOwnMovement = false; // the player's own report; clear when the server placed it
  bool mAlive = true;
  bool mOnGround = true;
};
