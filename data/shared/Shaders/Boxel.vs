#version 450 core
// Selection and preview boxes of the edit and building modes: MeshVertex input (position,
// normal), the per-draw matrices of vertex constant slot 0.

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

layout(location = 0) out vec3 vWorldPosition;
layout(location = 1) out vec3 vNormal;

out gl_PerVertex
{
  vec4 gl_Position;
};

void BoxelVertexShader()
{
  vec4 position = vec4(POSITION, 1.0);
  gl_Position = position * gWorldViewProjection;
  vWorldPosition = (position * gWorld).xyz;
  vNormal = normalize((vec4(NORMAL, 0.0) * gWorld).xyz);
}
