#version 450 core
// The transparency composite's quad (position in GUI units, texture coordinate) moved onto the
// screen by the matrix in vertex constant slot 0.

layout(std140, binding = 0) uniform CompositeMatrix
{
  mat4 gMatrix;
};

layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec2 TEXCOORD;

layout(location = 0) out vec2 vUv;

out gl_PerVertex
{
  vec4 gl_Position;
};

void OITVertexShader()
{
  gl_Position = vec4(POSITION, 1.0) * gMatrix;
  vUv = TEXCOORD;
}
