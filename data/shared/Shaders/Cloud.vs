#version 450 core
// The cloud layer's quad (world-quad vertices: position, normal, texture coordinate), placed in
// front of the camera by the world matrix. Matrices in vertex constant slot 0.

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
layout(location = 2) in vec2 TEXCOORD;

layout(location = 0) out vec3 vWorldPosition;
layout(location = 1) out vec2 vUv;
layout(location = 2) out vec3 vNormal;

out gl_PerVertex
{
  vec4 gl_Position;
};

void CloudVertexShader()
{
  vec4 position = vec4(POSITION, 1.0);
  gl_Position = position * gWorldViewProjection;
  vWorldPosition = (position * gWorld).xyz;
  vUv = TEXCOORD;
  vNormal = (vec4(NORMAL, 0.0) * gWorld).xyz;
}
