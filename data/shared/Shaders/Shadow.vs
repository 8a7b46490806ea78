#version 450 core
// The shadow casters' depth from the sun: model vertices as the model layouts feed them (position
// at location 0, texture coordinate at 4), posed by the bones in vertex constant slot 2 with
// SKINNED, placed by the instance stream (locations 5 to 8) with INSTANCED, else by the world
// matrix; the light's view and projection in the per-draw matrices (vertex constant slot 0).

out gl_PerVertex
{
  vec4 gl_Position;
};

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
layout(location = 4) in vec2 TEXCOORD0;

#ifdef SKINNED
layout(std140, binding = 2) uniform Bones
{
  mat4 gBones[1024];
};
layout(location = 5) in ivec4 BLENDINDICES;
layout(location = 6) in vec4 BLENDWEIGHT;
#endif

#ifdef INSTANCED
layout(location = 5) in vec4 TEXCOORD1;
layout(location = 6) in vec4 TEXCOORD2;
layout(location = 7) in vec4 TEXCOORD3;
layout(location = 8) in vec4 TEXCOORD4;
#endif

layout(location = 0) out vec2 vTexture;

void ShadowVertexShader()
{
  vec4 position = vec4(POSITION, 1.0);
#ifdef SKINNED
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int i = 0; i < 4; ++i)
  {
    int bone = BLENDINDICES[i];
    if (bone < 0 || bone >= 1024 || BLENDWEIGHT[i] <= 0.0)
      continue;
    sum += (position * gBones[bone]) * BLENDWEIGHT[i];
    total += BLENDWEIGHT[i];
  }
  if (total > 0.0)
    position = vec4(sum.xyz, 1.0);
#endif
#ifdef INSTANCED
  vec4 world = vec4(dot(TEXCOORD1, position), dot(TEXCOORD2, position), dot(TEXCOORD3, position), 1.0);
#else
  vec4 world = position * gWorld;
#endif
  gl_Position = world * gView * gProjection;
  vTexture = TEXCOORD0;
}
