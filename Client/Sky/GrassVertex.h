#pragma once
// The 32-byte vertex of the grass tufts: position, normal and texture coordinate (v 1 at a
// blade's foot, 0 at its tip).

#include "Shared/Foundation/Fpt3.h"

#include <type_traits>

struct GrassVertex
{
  Fpt3 mPosition;
  Fpt3 mNormal;
  float mU = 0.0f;
  float mV = 0.0f;
};

static_assert(sizeof(GrassVertex) == 32 && std::is_trivially_copyable_v<GrassVertex>);
