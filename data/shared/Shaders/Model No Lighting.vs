#version 450 core
// Unlit overlays of the edit modes (selection faces, building ghosts): world-quad or model
// vertices (position, normal, texture coordinate: 32 bytes) or, with NORMALMAP_INPUT, model
// vertices with tangents (position, normal, tangent, binormal, texture coordinate: 56 bytes).
// Matrices in vertex constant slot 0.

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
layout(location = 1) in vec3 NORMAL;
#ifdef NORMALMAP_INPUT
layout(location = 2) in vec3 TANGENT;
layout(location = 3) in vec3 BINORMAL;
layout(location = 4) in vec2 TEXCOORD0;
#else
layout(location = 2) in vec2 TEXCOORD0;
#endif

layout(location = 0) out vec2 vTexture;
layout(location = 1) out vec3 vNormal;
#ifdef NORMALMAP_INPUT
layout(location = 2) out vec3 vTangent;
layout(location = 3) out vec3 vBinormal;
#endif

out gl_PerVertex
{
  vec4 gl_Position;
};

void ModelVertexShader()
{
  gl_Position = vec4(POSITION, 1.0) * gWorldViewProjection;
  vTexture = TEXCOORD0;
  // Handed on so every input stays part of the layout, though nothing is lit.
  vNormal = (vec4(NORMAL, 0.0) * gWorld).xyz;
#ifdef NORMALMAP_INPUT
  vTangent = (vec4(TANGENT, 0.0) * gWorld).xyz;
  vBinormal = (vec4(BINORMAL, 0.0) * gWorld).xyz;
#endif
}
