#version 450 core
// One triangle over the whole target, made from the vertex number alone (no vertex buffer).

out gl_PerVertex
{
  vec4 gl_Position;
};

void DepthCopyVertexShader()
{
  vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
