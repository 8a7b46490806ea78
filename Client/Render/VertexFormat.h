#pragma once
// The ten vertex formats of the vertex-buffer pool and the strides their writers fill.
// Formats 3, 7, 8 and 9 describe the layouts of model and terrain buffers; only 0, 1, 2 and 5
// ever hold pool batches.

#include <array>
#include <cstdint>

enum VertexFormat : int32_t
{
  eVertexFormatGui = 0,          // float3 position, 32-bit colour, float2 uv: GUI, sprites, particles
  eVertexFormatComposite = 1,    // the full-screen composite quad of transparency
  eVertexFormatWorldQuad = 2,    // float3 position, float3 normal, float2 uv: sky, clouds, world quads
  eVertexFormatModel = 3,        // static model vertex
  eVertexFormatUnused4 = 4,
  eVertexFormatInstance = 5,     // one 4 x 4 float instance matrix
  eVertexFormatUnused6 = 6,
  eVertexFormatSkinned = 7,      // skinned model vertex
  eVertexFormatTerrain = 8,      // terrain layer 0
  eVertexFormatTerrainBlend = 9, // terrain layer 1
  eVertexFormatCount = 10,
};

constexpr std::array<uint32_t, eVertexFormatCount> kVertexFormatStrides{24, 20, 32, 56, 24, 64, 64, 88, 20, 28};
