#version 450 core
// Terrain: the single-material layer (20-byte vertices: position; the material as a 16-bit
// integer at byte 12, which the normal's four halves overlap, the normal being their last three)
// or, with VOXELMULTITEXTURE 1, the blended layer (28-byte vertices: position, normal halves, the
// triangle's three materials and this corner's weights). Matrices in vertex constant slot 0.
// With WATER: the water surfaces (24-byte vertices: position, normal) or, with WATERHORIZON, the
// water plane out to the horizon (world-quad vertices read the same way), moved by the water's
// matrices in vertex constant slot 2.

out gl_PerVertex
{
  vec4 gl_Position;
};

#ifdef WATER

layout(std140, binding = 2) uniform WaterMatrices
{
  mat4 gWaterWorld;
  mat4 gWaterCamera;
  mat4 gWaterWorldViewProjection;
  vec4 gWaterTime;
};

layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec3 NORMAL;

layout(location = 0) out vec3 vWorldPosition;
layout(location = 1) out vec3 vNormal;

void MainVertexShader()
{
  vec4 position = vec4(POSITION, 1.0);
  gl_Position = position * gWaterWorldViewProjection;
  vWorldPosition = (position * gWaterWorld).xyz;
#ifdef WATERHORIZON
  vNormal = vec3(0.0, 0.0, 1.0);
#else
  vNormal = (vec4(NORMAL, 0.0) * gWaterWorld).xyz;
#endif
}

#else

layout(std140, binding = 0) uniform MatrixBlock
{
  mat4 gWorld;
  mat4 gView;
  mat4 gProjection;
  mat4 gWorldView;
  mat4 gWorldViewProjection;
  vec4 gCameraPosition;
};

layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec4 NORMAL;
#if VOXELMULTITEXTURE
layout(location = 2) in uvec4 TEXCOORD0;
layout(location = 3) in vec4 TEXCOORD1;
#else
layout(location = 2) in uint TEXCOORD0;
#endif

layout(location = 0) out vec3 vWorldPosition;
layout(location = 1) out vec3 vNormal;
layout(location = 2) flat out uvec3 vMaterials;
layout(location = 3) out vec3 vWeights;

void MainVertexShader()
{
  vec4 position = vec4(POSITION, 1.0);
  gl_Position = position * gWorldViewProjection;
  vWorldPosition = (position * gWorld).xyz;
#if VOXELMULTITEXTURE
  vNormal = (vec4(NORMAL.xyz, 0.0) * gWorld).xyz;
  vMaterials = TEXCOORD0.xyz;
  vWeights = TEXCOORD1.xyz;
#else
  vNormal = (vec4(NORMAL.yzw, 0.0) * gWorld).xyz;
  vMaterials = uvec3(TEXCOORD0);
  vWeights = vec3(1.0, 0.0, 0.0);
#endif
}

#endif
