#pragma once
// For Platform/Gfx sources only: the bindings the renderer asked for and the driver state they
// were last turned into. The Set calls only record; Apply, before each draw, sends what differs
// from what the driver already holds. Main thread.

#include "Platform/Gfx/GfxDescs.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <span>
#include <vector>

class GfxBuffer;
class GfxTexture;
class GfxSampler;
class GfxShader;
class GfxInputLayout;
class GfxRasterState;
class GfxDepthState;
class GfxBlendState;
class GlFramebufferCache;

class GlStateCache
{
public:
  static constexpr int kStages = 2;
  static constexpr int kConstantSlots = 14;
  static constexpr int kTextureSlots = 16;
  static constexpr int kSamplerSlots = 16;
  static constexpr int kVertexSlots = 4;
  static constexpr int kColorTargets = 8;
  // Texture units: the pixel stage's samplers from 0, the vertex stage's from here.
  static constexpr GLuint kVertexUnitBase = 32;
  static constexpr int kUnits = 64;

  // Puts the driver into the layer's fixed conventions and records its starting state.
  // emptyLayout serves draws without a layout.
  void Initialize(GfxInputLayout* emptyLayout);
  // Deletes the cached program pipelines.
  void Release();
  // Puts the driver back into the starting state after calls from outside the layer changed it,
  // so the next draw sends every binding again.
  void Reset();

  void SetVertexShader(GfxShader* shader);
  void SetPixelShader(GfxShader* shader);
  void SetInputLayout(GfxInputLayout* layout);
  void SetVertexBuffer(uint32_t slot, GfxBuffer* buffer, uint32_t stride, uint32_t offset);
  void SetIndexBuffer(GfxBuffer* buffer, uint32_t offset);
  void SetTopology(GfxTopology topology);
  void SetConstantBuffer(GfxStage stage, uint32_t slot, GfxBuffer* buffer);
  void SetTexture(GfxStage stage, uint32_t slot, GfxTexture* texture);
  void SetSampler(GfxStage stage, uint32_t slot, GfxSampler* sampler);
  void SetRasterState(GfxRasterState* state);
  void SetDepthState(GfxDepthState* state, uint32_t stencilReference);
  void SetBlendState(GfxBlendState* state, const float blendFactor[4], uint32_t sampleMask);
  void SetRenderTargets(std::span<GfxTexture* const> colors, GfxTexture* depth);
  void SetViewport(const GfxViewport& viewport);

  // Sends what changed. False when nothing can be drawn (no vertex shader, no target).
  bool Apply(GlFramebufferCache& framebuffers);
  GLenum Topology() const { return mTopology; }
  uint32_t IndexOffset() const { return mIndexOffset; }
  bool HasIndexBuffer() const { return mIndexBuffer != nullptr; }

  // A clear writes through every mask and ignores the scissor: opens the masks of colour target
  // colorTarget (none when negative) and of depth, and the next Apply puts the bound states back.
  void OpenMasksForClear(int colorTarget, bool depth);
  // Binds the framebuffer a clear of the texture (as depth target or colour target) writes
  // through, and returns the texture's draw-buffer index there; -1 when none can hold it. While
  // the texture is one of the bound targets that is the framebuffer draws use: a software
  // renderer finishes its queued work whenever the framebuffer changes, so clearing through
  // another one would cost a flush before the clear and another at the next draw.
  int BindClearTarget(GlFramebufferCache& framebuffers, GfxTexture& texture, bool depth);
  // The framebuffer a copy or clear bound; the next Apply binds the targets again.
  void ForgetFramebuffer();
  void SetScissorTest(bool enabled);

  // Drops every reference to an object that is being destroyed.
  void Forget(const GfxBuffer* buffer);
  void Forget(const GfxTexture* texture);
  void Forget(const GfxSampler* sampler);
  void Forget(const GfxShader* shader);
  void Forget(const GfxInputLayout* layout);
  void Forget(const GfxRasterState* state);
  void Forget(const GfxDepthState* state);
  void Forget(const GfxBlendState* state);

private:
  enum Dirty : uint32_t
  {
    ePipeline = 1 << 0,
    eVertexInput = 1 << 1,
    eConstants = 1 << 2,
    eTextures = 1 << 3,
    eRaster = 1 << 4,
    eDepth = 1 << 5,
    eBlend = 1 << 6,
    eTargets = 1 << 7,
    eViewport = 1 << 8,
    eAll = 0x1FF,
  };

  struct VertexBinding
  {
    GfxBuffer* mBuffer = nullptr;
    uint32_t mStride = 0;
    uint32_t mOffset = 0;
  };

  struct Pipeline
  {
    const GfxShader* mVertex = nullptr;
    const GfxShader* mPixel = nullptr;
    GLuint mName = 0;
  };

  // What the driver holds of each fixed-function piece.
  struct RasterMirror
  {
    bool mCull = false;
    GLenum mCullFace = GL_BACK;
    GLenum mPolygonMode = GL_FILL;
    GLenum mFrontFace = GL_CCW;
    bool mDepthClamp = false;
    bool mOffset = false;
    float mOffsetFactor = 0.0f;
    float mOffsetUnits = 0.0f;
    bool mScissor = false;
    bool mLineSmooth = false;
  };
  struct DepthMirror
  {
    bool mTest = false;
    bool mWrite = true;
    GLenum mFunction = GL_LESS;
    bool mStencil = false;
    GLenum mStencilFunction[2] = {GL_ALWAYS, GL_ALWAYS};
    GLint mStencilReference = 0;
    GLuint mStencilReadMask = 0xFFFFFFFF;
    GLuint mStencilWriteMask = 0xFFFFFFFF;
    GLenum mStencilOps[2][3] = {{GL_KEEP, GL_KEEP, GL_KEEP}, {GL_KEEP, GL_KEEP, GL_KEEP}};
  };
  struct TargetBlendMirror
  {
    bool mEnable = false;
    GLenum mFunctions[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
    GLenum mEquations[2] = {GL_FUNC_ADD, GL_FUNC_ADD};
    uint8_t mWriteMask = 0xF;
  };
  struct BlendMirror
  {
    TargetBlendMirror mTargets[kColorTargets];
    float mColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool mAlphaToCoverage = false;
    uint32_t mSampleMask = 0xFFFFFFFF;
  };

  void ApplyPipeline();
  void ApplyVertexInput();
  void ApplyConstants();
  void ApplyTextures();
  void ApplyTextureUnits(const GfxShader* shader, int stage);
  void ApplyRaster();
  void ApplyDepth();
  void ApplyStencilFace(int face, GLenum glFace, const GfxStencilFace& desc, uint8_t readMask);
  void ApplyBlend();
  void ApplyTargetBlend(int target, const GfxTargetBlendDesc& desc, bool writeColor);
  bool ApplyTargets(GlFramebufferCache& framebuffers);
  void ApplyViewport();
  GLuint FindPipeline();
  void SetCapability(GLenum capability, bool& mirror, bool enabled);

  uint32_t mDirty = eAll;

  // What the renderer bound.
  GfxShader* mVertexShader = nullptr;
  GfxShader* mPixelShader = nullptr;
  GfxInputLayout* mLayout = nullptr;
  GfxInputLayout* mEmptyLayout = nullptr;
  VertexBinding mVertexBuffers[kVertexSlots];
  GfxBuffer* mIndexBuffer = nullptr;
  uint32_t mIndexOffset = 0;
  GLenum mTopology = GL_TRIANGLES;
  GfxBuffer* mConstants[kStages][kConstantSlots] = {};
  GfxTexture* mTextures[kStages][kTextureSlots] = {};
  GfxSampler* mSamplers[kStages][kSamplerSlots] = {};
  GfxRasterState* mRaster = nullptr;
  GfxDepthState* mDepth = nullptr;
  uint32_t mStencilReference = 0;
  GfxBlendState* mBlend = nullptr;
  float mBlendFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t mSampleMask = 0xFFFFFFFF;
  GfxTexture* mColorTargets[kColorTargets] = {};
  uint32_t mColorCount = 0;
  GfxTexture* mDepthTarget = nullptr;
  GfxViewport mViewport;

  // What the driver holds.
  std::vector<Pipeline> mPipelines;
  GLuint mBoundPipeline = 0;
  GLuint mBoundVertexArray = 0;
  GLuint mBoundUniformBuffers[kStages * kConstantSlots] = {};
  GLuint mBoundTextures[kUnits] = {};
  GLuint mBoundSamplers[kUnits] = {};
  RasterMirror mRasterMirror;
  DepthMirror mDepthMirror;
  BlendMirror mBlendMirror;
  GLuint mBoundFramebuffer = 0;
  GfxViewport mViewportMirror{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
};
