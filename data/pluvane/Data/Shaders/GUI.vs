#version 450 core
// Quads in window pixels (y down) through the window's orthographic matrix.

layout(std140, binding = 0) uniform WindowMatrix
{
  mat4 gWindowMatrix;
};

layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec2 TEXCOORD;

layout(location = 0) out vec2 vTexCoord;

out gl_PerVertex
{
  vec4 gl_Position;
};

void GUIVertexShader()
{
  gl_Position = vec4(POSITION, 1.0) * gWindowMatrix;
  vTexCoord = TEXCOORD;
}
