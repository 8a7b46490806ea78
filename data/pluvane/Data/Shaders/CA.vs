#version 450 core
// Every pass of the erosion: clip-space positions and texture coordinates go through unchanged.
// The colour swap binds the window matrix in vertex slot 0; the passes do not need it.

layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec2 TEXCOORD;

layout(location = 0) out vec2 vTexCoord;

out gl_PerVertex
{
  vec4 gl_Position;
};

void CAVertexShader()
{
  gl_Position = vec4(POSITION, 1.0);
  vTexCoord = TEXCOORD;
}
