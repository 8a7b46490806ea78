#version 450 core
// Terrain: the single-material layer (20-byte vertices: position; the material as a 16-bit
// integer at byte 12, which the normal's four halves overlap, the normal being their last three)
// or, with VOXELMULTITEXTURE 1, the blended layer (28-byte vertices: position, normal halves, the
// triangle's three materials and this corner's weights). Matrices in vertex constant slot 0.
// With WATER: the water surfaces (24-byte vertices: position, normal) or, with WATERHORIZON, the
// water plane out to the horizon (world-quad vertices read the same way), moved by the water's
// matrices in vertex constant slot 2.
// With SHADER_GRASS: the grass tufts (32-byte vertices: position, normal, texture coordinate with
// v 1 at a blade's foot and 0 at its tip), laid flat on the ground: the tips rise along the tuft's
// normal and sway with the wind block in vertex constant slot 2, and the blades shrink to nothing
// towards SHADER_GRASS_VIEW_RANGE.
// With PARTICLE: camera-facing quads, cables and ropes in the GUI vertex format (position, packed
// colour, texture coordinate), already in world space.
// With VERTEX_UV alone: the models. 56-byte vertices (position, normal, tangent, binormal,
// texture coordinate) with VERTEX_NORMALMAP, else 32-byte ones (position, normal, texture
// coordinate); SKINNED adds four bone indices and weights (88 bytes) posed by the bone matrices in
// vertex constant slot 2; INSTANCED takes each instance's transposed world matrix from a second
// stream (TEXCOORD1 to TEXCOORD4) and hands the instance's number to the pixel shader.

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

#ifdef SHADER_GRASS

#ifndef SHADER_GRASS_VIEW_RANGE
#define SHADER_GRASS_VIEW_RANGE 60
#endif

// Vertex constant slot 2: the steady push of the wind and two gusts (each along y), and the
// camera's up axis.
layout(std140, binding = 2) uniform GrassWind
{
  vec4 gWindPush;
  vec4 gWindFast;
  vec4 gWindSlow;
  vec4 gCameraUp;
};

layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec3 NORMAL;
layout(location = 2) in vec2 TEXCOORD0;

layout(location = 0) out vec3 vWorldPosition;
layout(location = 1) out vec3 vNormal;
layout(location = 2) out vec2 vTexture;
layout(location = 3) out float vFade;

// Units a blade stands at full size.
const float kBladeHeight = 2.5;

void MainVertexShader()
{
  float range = float(SHADER_GRASS_VIEW_RANGE);
  vec3 foot = (vec4(POSITION, 1.0) * gWorld).xyz;
  vec3 toCamera = gCameraPosition.xyz - foot;
  // Full size to 80 % of the range, nothing at the range.
  vFade = clamp((range - length(toCamera)) / max(0.2 * range, 1e-3), 0.0, 1.0);
  float rise = (1.0 - TEXCOORD0.y) * kBladeHeight * vFade;
  // Neighbouring tufts sway out of step.
  float phase = sin(dot(foot.xy, vec2(0.37, 0.23)));
  vec3 sway = gWindPush.xyz + gWindFast.xyz * phase + gWindSlow.xyz * (1.0 - phase);
  vec3 position = foot + (normalize(NORMAL) + sway) * rise;
  gl_Position = vec4(position, 1.0) * gWorldViewProjection;
  vWorldPosition = position;
  vNormal = normalize(NORMAL);
  vTexture = TEXCOORD0;
}

#elif defined(PARTICLE)

layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec4 COLOR;
layout(location = 2) in vec2 TEXCOORD0;

layout(location = 0) out vec3 vWorldPosition;
layout(location = 1) out vec4 vColour;
layout(location = 2) out vec2 vTexture;

void MainVertexShader()
{
  vec4 position = vec4(POSITION, 1.0);
  gl_Position = position * gWorldViewProjection;
  vWorldPosition = (position * gWorld).xyz;
  vColour = COLOR;
  vTexture = TEXCOORD0;
}

#elif defined(VERTEX_UV)

layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec3 NORMAL;
#ifdef VERTEX_NORMALMAP
layout(location = 2) in vec3 TANGENT;
layout(location = 3) in vec3 BINORMAL;
layout(location = 4) in vec2 TEXCOORD0;
#define STREAM_END 5
#else
layout(location = 2) in vec2 TEXCOORD0;
#define STREAM_END 3
#endif

#ifdef SKINNED
layout(std140, binding = 2) uniform Bones
{
  mat4 gBones[1024];
};
layout(location = STREAM_END) in ivec4 BLENDINDICES;
layout(location = STREAM_END + 1) in vec4 BLENDWEIGHT;
#endif

#ifdef INSTANCED
layout(location = STREAM_END) in vec4 TEXCOORD1;
layout(location = STREAM_END + 1) in vec4 TEXCOORD2;
layout(location = STREAM_END + 2) in vec4 TEXCOORD3;
layout(location = STREAM_END + 3) in vec4 TEXCOORD4;
layout(location = 5) flat out int vInstance;
#endif

layout(location = 0) out vec3 vWorldPosition;
layout(location = 1) out vec3 vNormal;
layout(location = 2) out vec2 vTexture;
layout(location = 3) out vec3 vTangent;
layout(location = 4) out vec3 vBinormal;

// The model-space direction or point through the bones; vertices without weights stay put.
vec4 Skin(vec4 v)
{
#ifdef SKINNED
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int i = 0; i < 4; ++i)
  {
    int bone = BLENDINDICES[i];
    if (bone < 0 || bone >= 1024 || BLENDWEIGHT[i] <= 0.0)
      continue;
    sum += (v * gBones[bone]) * BLENDWEIGHT[i];
    total += BLENDWEIGHT[i];
  }
  return total > 0.0 ? sum : v;
#else
  return v;
#endif
}

// Model space to world space: the instance's matrix, or the draw's world matrix.
vec4 ToWorld(vec4 v)
{
#ifdef INSTANCED
  return vec4(dot(TEXCOORD1, v), dot(TEXCOORD2, v), dot(TEXCOORD3, v), v.w);
#else
  return v * gWorld;
#endif
}

void MainVertexShader()
{
  vec4 world = ToWorld(Skin(vec4(POSITION, 1.0)));
  world.w = 1.0;
  gl_Position = world * gView * gProjection;
  vWorldPosition = world.xyz;
  vNormal = ToWorld(Skin(vec4(NORMAL, 0.0))).xyz;
  vTexture = TEXCOORD0;
#ifdef VERTEX_NORMALMAP
  vTangent = ToWorld(Skin(vec4(TANGENT, 0.0))).xyz;
  vBinormal = ToWorld(Skin(vec4(BINORMAL, 0.0))).xyz;
#else
  vTangent = vec3(1.0, 0.0, 0.0);
  vBinormal = vec3(0.0, 1.0, 0.0);
#endif
#ifdef INSTANCED
  vInstance = gl_InstanceID;
#endif
}

#else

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

#endif
