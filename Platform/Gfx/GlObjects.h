#pragma once
// For Platform/Gfx sources only: the records behind the layer's opaque objects.

#include "Platform/Gfx/GfxDescs.h"
#include "Platform/Gfx/GlFormatTable.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

class GfxBuffer
{
public:
  GLuint mName = 0;
  // Never reused, unlike driver names: vertex arrays remember their buffers by it.
  uint64_t mId = 0;
  GfxBufferDesc mDesc;
  void* mStreamData = nullptr; // the lasting write mapping of a stream buffer
};

class GfxTexture
{
public:
  GLuint mName = 0;
  GLenum mTarget = 0;
  GfxTextureDesc mDesc;
  const GlFormat* mFormat = nullptr;
};

class GfxSampler
{
public:
  GLuint mName = 0;
  // The same sampling without anisotropy (mName itself when the sampler has none), for lookups
  // at a level the shader names: there anisotropy changes nothing but what it costs.
  GLuint mLevelName = 0;
};

// Which texture and sampler slots of its stage a shader's sampler reads, and the texture unit
// the layer gave it.
struct GlSamplerBinding
{
  uint32_t mTextureSlot = 0;
  int32_t mSamplerSlot = -1; // -1: the texture's own sampling
  bool mAtLevel = false;     // reads at levels the shader names ("_level"): no anisotropy
  GLuint mUnit = 0;
};

class GfxShader
{
public:
  GLuint mProgram = 0;
  GfxStage mStage = eVertexStage;
  std::vector<GlSamplerBinding> mSamplers;
};

class GfxInputLayout
{
public:
  static constexpr int kSlots = 4;
  GLuint mVertexArray = 0;
  uint32_t mSlotMask = 0; // vertex-buffer slots the elements read
  // What the vertex array holds now (buffer ids), so unchanged bindings are not sent again.
  uint64_t mBuffers[kSlots] = {};
  uint32_t mStrides[kSlots] = {};
  uint32_t mOffsets[kSlots] = {};
  uint64_t mIndexBuffer = 0;
};

class GfxRasterState
{
public:
  GfxRasterDesc mDesc;
};

class GfxDepthState
{
public:
  GfxDepthStencilDesc mDesc;
};

class GfxBlendState
{
public:
  GfxBlendDesc mDesc;
};

class GfxFence
{
public:
  GLsync mSync = nullptr;
};
