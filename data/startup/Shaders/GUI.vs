#version 450 core
// Interface quads: GUI vertices (position, colour as four normalised bytes, texture coordinate)
// moved by the matrix at the start of vertex constant slot 0 (the array variant's record begins
// with the same matrix).

layout(std140, binding = 0) uniform GuiMatrix
{
  mat4 gGuiMatrix;
};

layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec4 COLOR;
layout(location = 2) in vec2 TEXCOORD;

layout(location = 0) out vec4 vColour;
layout(location = 1) out vec2 vUv;

out gl_PerVertex
{
  vec4 gl_Position;
};

void GUIVertexShader()
{
  gl_Position = vec4(POSITION, 1.0) * gGuiMatrix;
  vColour = COLOR;
  vUv = TEXCOORD;
}
