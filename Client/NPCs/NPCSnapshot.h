#pragma once
// One server state of an NPC. Plain value.

#include "Shared/Foundation/Fpt3.h"

#include <cstdint>

struct NPCSnapshot
{
  int32_t mTime = 0; // milliseconds of the server clock
  Fpt3 mPosition;
  Fpt3 mVelocity; // units per second
  float mHeading = 0.0f; // radians about z
};
