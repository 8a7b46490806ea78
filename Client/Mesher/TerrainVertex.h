#pragma once
// The vertex layouts of the two terrain layers, as the terrain shaders read them.

#include "Shared/Foundation/Fpt3.h"

#include <cstdint>
#include <type_traits>

// Layer 0: triangles whose corners share one material. 20 bytes.
struct TerrainVertex
{
  Fpt3 mPosition;      // world units
  uint16_t mMaterial;  // material id, low 16 bits
  uint16_t mNormal[3]; // binary16
};

// Layer 1: triangles whose corners differ in material, three vertices of their own each. Every
// vertex carries the triangle's three materials in corner order and weight 255 at its own
// corner. 28 bytes.
struct TerrainBlendVertex
{
  Fpt3 mPosition;      // world units
  uint16_t mNormal[4]; // binary16 (x, y, z, 0)
  uint8_t mMaterials[4];
  uint8_t mWeights[4];
};

static_assert(sizeof(TerrainVertex) == 20 && std::is_trivially_copyable_v<TerrainVertex>);
static_assert(sizeof(TerrainBlendVertex) == 28 && std::is_trivially_copyable_v<TerrainBlendVertex>);
