#pragma once
// The 20-byte vertex of placed-cube meshes: position, material and face normal.

#include "Shared/Foundation/Fpt3.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct CubeVertex
{
  Fpt3 mPosition;        // world units
  int16_t mMaterial = 0; // low 16 bits of the material id
  uint16_t mNormal[3]{}; // half floats
};

static_assert(sizeof(CubeVertex) == 20 && std::is_trivially_copyable_v<CubeVertex>);
static_assert(offsetof(CubeVertex, mMaterial) == 12 && offsetof(CubeVertex, mNormal) == 14);
