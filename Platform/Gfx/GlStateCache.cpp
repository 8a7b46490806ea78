/*
 * Records the state a draw should use and sends OpenGL just the parts that changed. Setters store
 * pointers and values and mark groups in mDirty; Apply, called before a draw, walks the marked
 * groups and compares them with mirrors of what the context holds. Any direct OpenGL call that
 * changes mirrored state must therefore update its mirror too, or a later comparison will skip a
 * needed call. Initialize has to come before the first Apply, since it supplies the layout used
 * when none is set. Recorded objects are not owned, so the matching Forget must run before one is
 * destroyed.
 */
#include "Platform/Gfx/GlStateCache.h"

#include "Platform/Gfx/GlFramebufferCache.h"
#include "Platform/Gfx/GlObjects.h"

#include <algorithm>
#include <cstring>

namespace
{
// The states Direct3D uses when none is bound.
const GfxRasterDesc kDefaultRaster{};
const GfxDepthStencilDesc kDefaultDepth{};
const GfxBlendDesc kDefaultBlend{};

// GL_ALWAYS also serves values outside the enumeration. There is no default label, so compilers
// that check enum switches can point out an enumerator added later.
GLenum ToGlComparison(GfxComparison comparison)
{
  switch (comparison)
  {
  case eCompareNever:
    return GL_NEVER;
  case eCompareLess:
    return GL_LESS;
  case eCompareEqual:
    return GL_EQUAL;
  case eCompareLessEqual:
    return GL_LEQUAL;
  case eCompareGreater:
    return GL_GREATER;
  case eCompareNotEqual:
    return GL_NOTEQUAL;
  case eCompareGreaterEqual:
    return GL_GEQUAL;
  case eCompareAlways:
    break;
  }
  return GL_ALWAYS;
}

// The saturating operations map to the plain OpenGL names and the others to the wrapping ones:
// incrementing 255 in an 8-bit stencil gives 255 with GL_INCR and 0 with GL_INCR_WRAP.
GLenum ToGlStencilOp(GfxStencilOp op)
{
  switch (op)
  {
  case eStencilZero:
    return GL_ZERO;
  case eStencilReplace:
    return GL_REPLACE;
  case eStencilIncrementSaturate:
    return GL_INCR;
  case eStencilDecrementSaturate:
    return GL_DECR;
  case eStencilInvert:
    return GL_INVERT;
  case eStencilIncrement:
    return GL_INCR_WRAP;
  case eStencilDecrement:
    return GL_DECR_WRAP;
  case eStencilKeep:
    break;
  }
  return GL_KEEP;
}

// The two factor modes read the constant colour that ApplyBlend sends from mBlendFactor. Values
// not listed become GL_ONE.
GLenum ToGlBlend(GfxBlend blend)
{
  switch (blend)
  {
  case eBlendZero:
    return GL_ZERO;
  case eBlendSrcColor:
    return GL_SRC_COLOR;
  case eBlendInvSrcColor:
    return GL_ONE_MINUS_SRC_COLOR;
  case eBlendSrcAlpha:
    return GL_SRC_ALPHA;
  case eBlendInvSrcAlpha:
    return GL_ONE_MINUS_SRC_ALPHA;
  case eBlendDestAlpha:
    return GL_DST_ALPHA;
  case eBlendInvDestAlpha:
    return GL_ONE_MINUS_DST_ALPHA;
  case eBlendDestColor:
    return GL_DST_COLOR;
  case eBlendInvDestColor:
    return GL_ONE_MINUS_DST_COLOR;
  case eBlendSrcAlphaSaturate:
    return GL_SRC_ALPHA_SATURATE;
  case eBlendFactor:
    return GL_CONSTANT_COLOR;
  case eBlendInvFactor:
    return GL_ONE_MINUS_CONSTANT_COLOR;
  case eBlendOne:
    break;
  }
  return GL_ONE;
}

// GL_FUNC_SUBTRACT is source minus destination, and the reverse form is destination minus source.
// Minimum and maximum ignore the blend factors.
GLenum ToGlBlendOp(GfxBlendOp op)
{
  switch (op)
  {
  case eBlendOpSubtract:
    return GL_FUNC_SUBTRACT;
  case eBlendOpReverseSubtract:
    return GL_FUNC_REVERSE_SUBTRACT;
  case eBlendOpMin:
    return GL_MIN;
  case eBlendOpMax:
    return GL_MAX;
  case eBlendOpAdd:
    break;
  }
  return GL_FUNC_ADD;
}

// Unlisted values are drawn as triangle lists.
GLenum ToGlTopology(GfxTopology topology)
{
  switch (topology)
  {
  case eTopologyPointList:
    return GL_POINTS;
  case eTopologyLineList:
    return GL_LINES;
  case eTopologyLineStrip:
    return GL_LINE_STRIP;
  case eTopologyTriangleStrip:
    return GL_TRIANGLE_STRIP;
  case eTopologyTriangleList:
    break;
  }
  return GL_TRIANGLES;
}

// Clears each matching slot and does not stop at the first, because one object may be bound in
// several.
template <class T, size_t N>
void ClearMatches(T* (&slots)[N], const T* object)
{
  for (T*& slot : slots)
    if (slot == object)
      slot = nullptr;
}
} // namespace

void GlStateCache::Initialize(GfxInputLayout* emptyLayout)
{
  // Core OpenGL contexts refuse to draw with no vertex array bound, so draws without a layout use
  // this one.
  mEmptyLayout = emptyLayout;
  // Direct3D's conventions: depth from 0 to 1 and row 0 at the top of every target.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // Encoding happens just for targets with an sRGB format; writes to linear targets pass
  // unchanged.
  glEnable(GL_FRAMEBUFFER_SRGB);
  // Filtering near a cube map's edge then blends with the neighbouring face, so no seams show.
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  // OpenGL's default alignment of 4 pads rows: a row of three one-byte pixels would be read as 4
  // bytes. With 1, rows are tightly packed unless a row length is set.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  mDirty = eAll;
}

// Puts the context into a known state and makes the mirrors describe it. The values sent here and
// those of freshly constructed mirrors must agree. The recorded shaders, buffers and targets are
// kept, and the next Apply sends them again.
void GlStateCache::Reset()
{
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glFrontFace(GL_CCW);
  glDisable(GL_DEPTH_CLAMP);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(0.0f, 0.0f);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glStencilMask(0xFFFFFFFF);
  for (GLuint target = 0; target < kColorTargets; ++target)
  {
    glDisablei(GL_BLEND, target);
    glBlendFuncSeparatei(target, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBlendEquationSeparatei(target, GL_FUNC_ADD, GL_FUNC_ADD);
    glColorMaski(target, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
  glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  glDisable(GL_SAMPLE_MASK);
  glBindProgramPipeline(0);
  glBindVertexArray(0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // A null array unbinds the whole range of units in one call.
  glBindTextures(0, kUnits, nullptr);
  glBindSamplers(0, kUnits, nullptr);
  glBindBuffersBase(GL_UNIFORM_BUFFER, 0, kStages * kConstantSlots, nullptr);
  mRasterMirror = RasterMirror();
  mDepthMirror = DepthMirror();
  mBlendMirror = BlendMirror();
  mBoundPipeline = 0;
  mBoundVertexArray = 0;
  mBoundFramebuffer = 0;
  std::fill(std::begin(mBoundUniformBuffers), std::end(mBoundUniformBuffers), 0);
  std::fill(std::begin(mBoundTextures), std::end(mBoundTextures), 0);
  std::fill(std::begin(mBoundSamplers), std::end(mBoundSamplers), 0);
  // No real viewport has a negative width, so the next ApplyViewport is sure to send both the
  // rectangle and the depth range.
  mViewportMirror = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  // Repeats the fixed settings and marks the groups dirty, which makes the recorded state reach
  // the context again.
  Initialize(mEmptyLayout);
}

// Deletes the pipeline objects this class made; the shaders in them belong to others. Deleting the
// bound pipeline puts the binding back to 0, which the mirror then says.
void GlStateCache::Release()
{
  for (const Pipeline& pipeline : mPipelines)
    glDeleteProgramPipelines(1, &pipeline.mName);
  mPipelines.clear();
  mBoundPipeline = 0;
}

void GlStateCache::SetVertexShader(GfxShader* shader)
{
  if (shader != mVertexShader)
  {
    mVertexShader = shader;
    // Textures are marked as well because units are filled from the shader's own sampler list, so
    // a new shader may need other slots bound.
    mDirty |= ePipeline | eTextures;
  }
}

void GlStateCache::SetPixelShader(GfxShader* shader)
{
  if (shader != mPixelShader)
  {
    // ApplyBlend closes the colour masks when there is no pixel shader, so blending needs another
    // pass when one appears or goes, but not when one replaces another.
    if ((shader == nullptr) != (mPixelShader == nullptr))
      mDirty |= eBlend;
    mPixelShader = shader;
    mDirty |= ePipeline | eTextures;
  }
}

void GlStateCache::SetInputLayout(GfxInputLayout* layout)
{
  if (layout != mLayout)
  {
    mLayout = layout;
    mDirty |= eVertexInput;
  }
}

// Stores without comparing: what is already bound differs from layout to layout, so
// ApplyVertexInput does the comparison.
void GlStateCache::SetVertexBuffer(uint32_t slot, GfxBuffer* buffer, uint32_t stride, uint32_t offset)
{
  if (slot >= kVertexSlots)
    return;
  mVertexBuffers[slot] = {buffer, stride, offset};
  mDirty |= eVertexInput;
}

void GlStateCache::SetIndexBuffer(GfxBuffer* buffer, uint32_t offset)
{
  // The offset is not part of a vertex array's state, so changing it alone marks nothing dirty.
  mIndexOffset = offset;
  if (buffer != mIndexBuffer)
  {
    mIndexBuffer = buffer;
    mDirty |= eVertexInput;
  }
}

void GlStateCache::SetTopology(GfxTopology topology)
{
  mTopology = ToGlTopology(topology);
}

// Slots beyond the range are ignored, as in the texture and sampler setters below.
void GlStateCache::SetConstantBuffer(GfxStage stage, uint32_t slot, GfxBuffer* buffer)
{
  if (slot < kConstantSlots && mConstants[stage][slot] != buffer)
  {
    mConstants[stage][slot] = buffer;
    mDirty |= eConstants;
  }
}

void GlStateCache::SetTexture(GfxStage stage, uint32_t slot, GfxTexture* texture)
{
  if (slot < kTextureSlots && mTextures[stage][slot] != texture)
  {
    mTextures[stage][slot] = texture;
    mDirty |= eTextures;
  }
}

void GlStateCache::SetSampler(GfxStage stage, uint32_t slot, GfxSampler* sampler)
{
  if (slot < kSamplerSlots && mSamplers[stage][slot] != sampler)
  {
    mSamplers[stage][slot] = sampler;
    mDirty |= eTextures;
  }
}

void GlStateCache::SetRasterState(GfxRasterState* state)
{
  if (state != mRaster)
  {
    mRaster = state;
    mDirty |= eRaster;
  }
}

void GlStateCache::SetDepthState(GfxDepthState* state, uint32_t stencilReference)
{
  // The stencil reference is compared too, because OpenGL takes it in the same call as the stencil
  // function.
  if (state != mDepth || stencilReference != mStencilReference)
  {
    mDepth = state;
    mStencilReference = stencilReference;
    mDirty |= eDepth;
  }
}

void GlStateCache::SetBlendState(GfxBlendState* state, const float blendFactor[4], uint32_t sampleMask)
{
  static constexpr float kOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // A null factor means all ones, as in Direct3D. The comparison is by bits, so 0.0 against -0.0
  // costs one more pass and nothing else.
  const float* factor = blendFactor ? blendFactor : kOnes;
  if (state != mBlend || sampleMask != mSampleMask || std::memcmp(factor, mBlendFactor, sizeof(mBlendFactor)) != 0)
  {
    mBlend = state;
    mSampleMask = sampleMask;
    std::memcpy(mBlendFactor, factor, sizeof(mBlendFactor));
    mDirty |= eBlend;
  }
}

void GlStateCache::SetRenderTargets(std::span<GfxTexture* const> colors, GfxTexture* depth)
{
  // Targets past the limit are dropped, and slots past the count are nulled so that no old pointer
  // remains. Null colours within the count keep their positions.
  uint32_t count = uint32_t(std::min<size_t>(colors.size(), kColorTargets));
  for (uint32_t i = 0; i < kColorTargets; ++i)
    mColorTargets[i] = i < count ? colors[i] : nullptr;
  mColorCount = count;
  mDepthTarget = depth;
  mDirty |= eTargets;
}

void GlStateCache::SetViewport(const GfxViewport& viewport)
{
  mViewport = viewport;
  mDirty |= eViewport;
}

// False means that the draw must be skipped: there is no vertex shader, no target, or a set of
// targets the driver refuses. The dirty bits then stay set, so the next call tries again.
bool GlStateCache::Apply(GlFramebufferCache& framebuffers)
{
  if (mVertexShader == nullptr)
    return false;
  if (mDirty == 0)
    return true;
  // Targets go first because they are the group that can fail, and nothing else has been sent by
  // then.
  if (mDirty & eTargets)
  {
    if (!ApplyTargets(framebuffers))
      return false;
  }
  if (mDirty & ePipeline)
    ApplyPipeline();
  if (mDirty & eVertexInput)
    ApplyVertexInput();
  if (mDirty & eConstants)
    ApplyConstants();
  if (mDirty & eTextures)
    ApplyTextures();
  if (mDirty & eRaster)
    ApplyRaster();
  if (mDirty & eDepth)
    ApplyDepth();
  if (mDirty & eBlend)
    ApplyBlend();
  if (mDirty & eViewport)
    ApplyViewport();
  // Cleared once each marked group has been sent; clearing earlier would lose changes on the
  // failing path above.
  mDirty = 0;
  return true;
}

// One pipeline exists per pair of shaders, so a vertex shader used with three pixel shaders has
// three. The key is the pair of pointers, which is why Forget must drop the pipelines of a dying
// shader.
GLuint GlStateCache::FindPipeline()
{
  for (const Pipeline& pipeline : mPipelines)
    if (pipeline.mVertex == mVertexShader && pipeline.mPixel == mPixelShader)
      return pipeline.mName;
  Pipeline pipeline{mVertexShader, mPixelShader, 0};
  glCreateProgramPipelines(1, &pipeline.mName);
  glUseProgramStages(pipeline.mName, GL_VERTEX_SHADER_BIT, mVertexShader->mProgram);
  // Without a pixel shader the fragment stage stays empty, which suits draws that write depth
  // alone.
  if (mPixelShader)
    glUseProgramStages(pipeline.mName, GL_FRAGMENT_SHADER_BIT, mPixelShader->mProgram);
  mPipelines.push_back(pipeline);
  return pipeline.mName;
}

void GlStateCache::ApplyPipeline()
{
  GLuint pipeline = FindPipeline();
  if (pipeline != mBoundPipeline)
  {
    glBindProgramPipeline(pipeline);
    mBoundPipeline = pipeline;
  }
}

// Buffer bindings live in the layout's vertex array, so each layout keeps its own record of them.
// Going from layout A to B and back with the same buffers costs just the two vertex array binds.
void GlStateCache::ApplyVertexInput()
{
  GfxInputLayout* layout = mLayout ? mLayout : mEmptyLayout;
  if (layout->mVertexArray != mBoundVertexArray)
  {
    glBindVertexArray(layout->mVertexArray);
    mBoundVertexArray = layout->mVertexArray;
  }
  for (uint32_t slot = 0; slot < GfxInputLayout::kSlots; ++slot)
  {
    // Slots the layout does not read are skipped: a mask of 5 handles slots 0 and 2. Their
    // recorded bindings reach OpenGL when a layout that reads them is applied.
    if ((layout->mSlotMask & (1u << slot)) == 0)
      continue;
    const VertexBinding& binding = mVertexBuffers[slot];
    // Compared by id because a driver may give a deleted buffer's name to a new one, and equal
    // names would then hide the change.
    uint64_t id = binding.mBuffer ? binding.mBuffer->mId : 0;
    if (layout->mBuffers[slot] != id || layout->mStrides[slot] != binding.mStride ||
        layout->mOffsets[slot] != binding.mOffset)
    {
      GLuint name = binding.mBuffer ? binding.mBuffer->mName : 0;
      glVertexArrayVertexBuffer(layout->mVertexArray, slot, name, binding.mOffset, GLsizei(binding.mStride));
      layout->mBuffers[slot] = id;
      layout->mStrides[slot] = binding.mStride;
      layout->mOffsets[slot] = binding.mOffset;
    }
  }
  // The index buffer is vertex array state too, so it is also tracked per layout.
  uint64_t indexId = mIndexBuffer ? mIndexBuffer->mId : 0;
  if (layout->mIndexBuffer != indexId)
  {
    glVertexArrayElementBuffer(layout->mVertexArray, mIndexBuffer ? mIndexBuffer->mName : 0);
    layout->mIndexBuffer = indexId;
  }
}

void GlStateCache::ApplyConstants()
{
  for (int stage = 0; stage < kStages; ++stage)
    for (int slot = 0; slot < kConstantSlots; ++slot)
    {
      GfxBuffer* buffer = mConstants[stage][slot];
      GLuint name = buffer ? buffer->mName : 0;
      // Stages share one flat range of binding points, stage times kConstantSlots plus slot. Reset
      // clears the same range.
      GLuint& bound = mBoundUniformBuffers[stage * kConstantSlots + slot];
      if (bound != name)
      {
        glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(stage * kConstantSlots + slot), name);
        bound = name;
      }
    }
}

// The order does not matter, since the two stages use separate ranges of units.
void GlStateCache::ApplyTextures()
{
  ApplyTextureUnits(mVertexShader, eVertexStage);
  ApplyTextureUnits(mPixelShader, ePixelStage);
}

// Visits the units this shader reads and no others; the rest keep what they had, which the mirrors
// still describe.
void GlStateCache::ApplyTextureUnits(const GfxShader* shader, int stage)
{
  if (shader == nullptr)
    return;
  for (const GlSamplerBinding& binding : shader->mSamplers)
  {
    const GfxTexture* texture = mTextures[stage][binding.mTextureSlot];
    GLuint textureName = texture ? texture->mName : 0;
    if (mBoundTextures[binding.mUnit] != textureName)
    {
      glBindTextureUnit(binding.mUnit, textureName);
      mBoundTextures[binding.mUnit] = textureName;
    }
    const GfxSampler* sampler = binding.mSamplerSlot >= 0 ? mSamplers[stage][binding.mSamplerSlot] : nullptr;
    // Sampler 0 makes OpenGL use the texture's own sampling settings. Lookups at a named level
    // take the variant without anisotropy.
    GLuint samplerName = sampler ? (binding.mAtLevel ? sampler->mLevelName : sampler->mName) : 0;
    if (mBoundSamplers[binding.mUnit] != samplerName)
    {
      glBindSampler(binding.mUnit, samplerName);
      mBoundSamplers[binding.mUnit] = samplerName;
    }
  }
}

// Changes the mirror it is given, so two capabilities that share one mirror need a copy for the
// second call, as in ApplyRaster.
void GlStateCache::SetCapability(GLenum capability, bool& mirror, bool enabled)
{
  if (mirror == enabled)
    return;
  if (enabled)
    glEnable(capability);
  else
    glDisable(capability);
  mirror = enabled;
}

// Acts at once and marks nothing dirty; a caller that wants the recorded raster state back must
// set eRaster, as OpenMasksForClear does.
void GlStateCache::SetScissorTest(bool enabled)
{
  SetCapability(GL_SCISSOR_TEST, mRasterMirror.mScissor, enabled);
}

void GlStateCache::ApplyRaster()
{
  const GfxRasterDesc& desc = mRaster ? mRaster->mDesc : kDefaultRaster;
  RasterMirror& m = mRasterMirror;
  SetCapability(GL_CULL_FACE, m.mCull, desc.mCull != eCullNone);
  // With culling off this picks GL_BACK, which has no effect until culling is enabled.
  GLenum cullFace = desc.mCull == eCullFront ? GL_FRONT : GL_BACK;
  if (m.mCullFace != cullFace)
  {
    glCullFace(cullFace);
    m.mCullFace = cullFace;
  }
  GLenum polygonMode = desc.mFill == eFillWireframe ? GL_LINE : GL_FILL;
  if (m.mPolygonMode != polygonMode)
  {
    glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
    m.mPolygonMode = polygonMode;
  }
  GLenum frontFace = desc.mFrontCounterClockwise ? GL_CCW : GL_CW;
  if (m.mFrontFace != frontFace)
  {
    glFrontFace(frontFace);
    m.mFrontFace = frontFace;
  }
  // Direct3D's "no depth clip" is OpenGL's depth clamp, hence the negation.
  SetCapability(GL_DEPTH_CLAMP, m.mDepthClamp, !desc.mDepthClip);
  bool offset = desc.mDepthBias != 0 || desc.mSlopeScaledDepthBias != 0.0f;
  // Fill and line offsets are separate switches with one mirror. The first call below updates that
  // mirror, so the second needs the old value; otherwise it would see no change and leave
  // wireframe drawing behind.
  bool offsetMirror = m.mOffset;
  SetCapability(GL_POLYGON_OFFSET_FILL, m.mOffset, offset);
  SetCapability(GL_POLYGON_OFFSET_LINE, offsetMirror, offset);
  float units = float(desc.mDepthBias);
  // Amounts are sent just while the offset is on. When it is off the mirror keeps the last ones
  // sent, so it stays true to the context.
  if (offset && (m.mOffsetFactor != desc.mSlopeScaledDepthBias || m.mOffsetUnits != units))
  {
    glPolygonOffset(desc.mSlopeScaledDepthBias, units);
    m.mOffsetFactor = desc.mSlopeScaledDepthBias;
    m.mOffsetUnits = units;
  }
  SetCapability(GL_SCISSOR_TEST, m.mScissor, desc.mScissor);
  SetCapability(GL_LINE_SMOOTH, m.mLineSmooth, desc.mAntialiasedLines);
}

void GlStateCache::ApplyStencilFace(int face, GLenum glFace, const GfxStencilFace& desc, uint8_t readMask)
{
  DepthMirror& m = mDepthMirror;
  GLenum function = ToGlComparison(desc.mFunction);
  // The reference and read mask mirrors are shared by both faces and so are not updated here. When
  // the reference goes from 1 to 2, the back face must still see the old 1 after the front face
  // has been sent; ApplyDepth updates them after both.
  if (m.mStencilFunction[face] != function || m.mStencilReference != GLint(mStencilReference) ||
      m.mStencilReadMask != readMask)
  {
    glStencilFuncSeparate(glFace, function, GLint(mStencilReference), readMask);
    m.mStencilFunction[face] = function;
  }
  // Kept in the order glStencilOpSeparate takes them: stencil fail, depth fail, pass.
  GLenum ops[3] = {ToGlStencilOp(desc.mFail), ToGlStencilOp(desc.mDepthFail), ToGlStencilOp(desc.mPass)};
  if (std::memcmp(ops, m.mStencilOps[face], sizeof(ops)) != 0)
  {
    glStencilOpSeparate(glFace, ops[0], ops[1], ops[2]);
    std::memcpy(m.mStencilOps[face], ops, sizeof(ops));
  }
}

void GlStateCache::ApplyDepth()
{
  const GfxDepthStencilDesc& desc = mDepth ? mDepth->mDesc : kDefaultDepth;
  DepthMirror& m = mDepthMirror;
  SetCapability(GL_DEPTH_TEST, m.mTest, desc.mDepthEnable);
  if (m.mWrite != desc.mDepthWrite)
  {
    glDepthMask(desc.mDepthWrite ? GL_TRUE : GL_FALSE);
    m.mWrite = desc.mDepthWrite;
  }
  GLenum function = ToGlComparison(desc.mDepthFunction);
  if (m.mFunction != function)
  {
    glDepthFunc(function);
    m.mFunction = function;
  }
  SetCapability(GL_STENCIL_TEST, m.mStencil, desc.mStencilEnable);
  // Stencil settings are left unsent while the test is off. Their mirrors still hold what OpenGL
  // has, so enabling the test later sends the differences.
  if (!desc.mStencilEnable)
    return;
  ApplyStencilFace(0, GL_FRONT, desc.mFront, desc.mStencilReadMask);
  ApplyStencilFace(1, GL_BACK, desc.mBack, desc.mStencilReadMask);
  m.mStencilReference = GLint(mStencilReference);
  m.mStencilReadMask = desc.mStencilReadMask;
  if (m.mStencilWriteMask != desc.mStencilWriteMask)
  {
    glStencilMask(desc.mStencilWriteMask);
    m.mStencilWriteMask = desc.mStencilWriteMask;
  }
}

void GlStateCache::ApplyTargetBlend(int target, const GfxTargetBlendDesc& desc, bool writeColor)
{
  TargetBlendMirror& m = mBlendMirror.mTargets[target];
  if (m.mEnable != desc.mEnable)
  {
    if (desc.mEnable)
      glEnablei(GL_BLEND, GLuint(target));
    else
      glDisablei(GL_BLEND, GLuint(target));
    m.mEnable = desc.mEnable;
  }
  // Factors and operations have no effect while blending is off, so they wait until it is on.
  if (desc.mEnable)
  {
    GLenum functions[4] = {ToGlBlend(desc.mSource), ToGlBlend(desc.mDest), ToGlBlend(desc.mSourceAlpha),
                           ToGlBlend(desc.mDestAlpha)};
    if (std::memcmp(functions, m.mFunctions, sizeof(functions)) != 0)
    {
      glBlendFuncSeparatei(GLuint(target), functions[0], functions[1], functions[2], functions[3]);
      std::memcpy(m.mFunctions, functions, sizeof(functions));
    }
    GLenum equations[2] = {ToGlBlendOp(desc.mOperation), ToGlBlendOp(desc.mOperationAlpha)};
    if (std::memcmp(equations, m.mEquations, sizeof(equations)) != 0)
    {
      glBlendEquationSeparatei(GLuint(target), equations[0], equations[1]);
      std::memcpy(m.mEquations, equations, sizeof(equations));
    }
  }
  // Bits 0 to 3 are red, green, blue and alpha: a mask of 7 writes colour and leaves alpha alone.
  uint8_t mask = writeColor ? desc.mWriteMask & 0xF : 0;
  if (m.mWriteMask != mask)
  {
    glColorMaski(GLuint(target), mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
    m.mWriteMask = mask;
  }
}

void GlStateCache::ApplyBlend()
{
  const GfxBlendDesc& desc = mBlend ? mBlend->mDesc : kDefaultBlend;
  // Without a pixel shader a draw writes depth only.
  bool writeColor = mPixelShader != nullptr;
  // Without independent blending the first target's settings apply to each target. Slots with
  // nothing bound are set too, so a later change of targets needs no blend pass.
  for (int target = 0; target < kColorTargets; ++target)
    ApplyTargetBlend(target, desc.mTargets[desc.mIndependentBlend ? target : 0], writeColor);
  BlendMirror& m = mBlendMirror;
  if (std::memcmp(m.mColor, mBlendFactor, sizeof(mBlendFactor)) != 0)
  {
    glBlendColor(mBlendFactor[0], mBlendFactor[1], mBlendFactor[2], mBlendFactor[3]);
    std::memcpy(m.mColor, mBlendFactor, sizeof(mBlendFactor));
  }
  SetCapability(GL_SAMPLE_ALPHA_TO_COVERAGE, m.mAlphaToCoverage, desc.mAlphaToCoverage);
  if (m.mSampleMask != mSampleMask)
  {
    // A mask with all bits set excludes no sample, so the test is turned off.
    bool masked = mSampleMask != 0xFFFFFFFF;
    if (masked)
    {
      glEnable(GL_SAMPLE_MASK);
      glSampleMaski(0, mSampleMask);
    }
    else
      glDisable(GL_SAMPLE_MASK);
    m.mSampleMask = mSampleMask;
  }
}

// Framebuffer name 0 would be the window's own framebuffer in OpenGL; here it means failure, so it
// is never bound for a draw.
bool GlStateCache::ApplyTargets(GlFramebufferCache& framebuffers)
{
  if (mColorCount == 0 && mDepthTarget == nullptr)
    return false;
  GLuint framebuffer = framebuffers.Find(std::span<GfxTexture* const>(mColorTargets, mColorCount), mDepthTarget);
  if (framebuffer == 0)
    return false;
  if (framebuffer != mBoundFramebuffer)
  {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    mBoundFramebuffer = framebuffer;
  }
  return true;
}

// The rectangle and the depth range are separate OpenGL calls, so they are compared separately.
void GlStateCache::ApplyViewport()
{
  const GfxViewport& v = mViewport;
  GfxViewport& m = mViewportMirror;
  if (v.mX != m.mX || v.mY != m.mY || v.mWidth != m.mWidth || v.mHeight != m.mHeight)
    glViewportIndexedf(0, v.mX, v.mY, v.mWidth, v.mHeight);
  if (v.mMinDepth != m.mMinDepth || v.mMaxDepth != m.mMaxDepth)
    glDepthRangeIndexed(0, v.mMinDepth, v.mMaxDepth);
  m = v;
}

// OpenGL clears obey the colour mask, depth mask and scissor, while Direct3D's ignore them. What
// is opened here goes into the mirrors and is marked dirty, so the next Apply restores the
// recorded state. A negative colorTarget leaves the colour masks alone.
void GlStateCache::OpenMasksForClear(int colorTarget, bool depth)
{
  if (colorTarget >= 0 && colorTarget < kColorTargets)
  {
    TargetBlendMirror& target = mBlendMirror.mTargets[colorTarget];
    if (target.mWriteMask != 0xF)
    {
      glColorMaski(GLuint(colorTarget), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      target.mWriteMask = 0xF;
      mDirty |= eBlend;
    }
  }
  if (depth && !mDepthMirror.mWrite)
  {
    glDepthMask(GL_TRUE);
    mDepthMirror.mWrite = true;
    mDirty |= eDepth;
  }
  if (mRasterMirror.mScissor)
  {
    SetScissorTest(false);
    mDirty |= eRaster;
  }
}

// Returns the draw buffer index to clear, or -1 when no framebuffer can be had. For the second of
// three bound colours the current set is used and the index is 1; depth gives 0.
int GlStateCache::BindClearTarget(GlFramebufferCache& framebuffers, GfxTexture& texture, bool depth)
{
  std::span<GfxTexture* const> colors(mColorTargets, mColorCount);
  auto bound = std::find(colors.begin(), colors.end(), &texture);
  bool isTarget = depth ? mDepthTarget == &texture : bound != colors.end();
  GLuint framebuffer = isTarget ? framebuffers.Find(colors, mDepthTarget) : 0;
  int index = isTarget && !depth ? int(bound - colors.begin()) : 0;
  // Reached when the texture is not a current target or the driver refuses the whole set; the
  // texture is then attached alone, at index 0.
  if (framebuffer == 0)
  {
    GfxTexture* alone = &texture;
    framebuffer = depth ? framebuffers.Find({}, alone) : framebuffers.Find({&alone, 1}, nullptr);
    index = 0;
    // Draws must bind their own targets again.
    mDirty |= eTargets;
  }
  if (framebuffer == 0)
    return -1;
  if (framebuffer != mBoundFramebuffer)
  {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    mBoundFramebuffer = framebuffer;
  }
  return index;
}

// Stores a name no framebuffer is expected to have, so the next Apply or clear binds again
// whatever is bound now.
void GlStateCache::ForgetFramebuffer()
{
  mBoundFramebuffer = GLuint(-1);
  mDirty |= eTargets;
}

void GlStateCache::Forget(const GfxBuffer* buffer)
{
  // The layouts' own records need no clearing here, because they hold buffer ids, and a new buffer
  // never gets an old id.
  for (VertexBinding& binding : mVertexBuffers)
    if (binding.mBuffer == buffer)
      binding.mBuffer = nullptr;
  if (mIndexBuffer == buffer)
    mIndexBuffer = nullptr;
  for (auto& stage : mConstants)
    ClearMatches(stage, buffer);
  // The driver keeps a deleted buffer's name bound nowhere, so the mirrors must not claim it.
  std::fill(std::begin(mBoundUniformBuffers), std::end(mBoundUniformBuffers), GLuint(-1));
  mDirty |= eVertexInput | eConstants;
}

void GlStateCache::Forget(const GfxTexture* texture)
{
  for (auto& stage : mTextures)
    ClearMatches(stage, texture);
  // mColorCount stays as it is: forgetting the second of three targets leaves {A, null, C}, so C
  // keeps its output index.
  ClearMatches(mColorTargets, texture);
  if (mDepthTarget == texture)
    mDepthTarget = nullptr;
  std::fill(std::begin(mBoundTextures), std::end(mBoundTextures), GLuint(-1));
  // Framebuffers using the texture may be deleted and their names given out again, so the mirror
  // must match none of them.
  mBoundFramebuffer = GLuint(-1);
  mDirty |= eTextures | eTargets;
}

void GlStateCache::Forget(const GfxSampler* sampler)
{
  for (auto& stage : mSamplers)
    ClearMatches(stage, sampler);
  // A new sampler may get the deleted one's name; with the old name in the mirror its bind would
  // be skipped.
  std::fill(std::begin(mBoundSamplers), std::end(mBoundSamplers), GLuint(-1));
  mDirty |= eTextures;
}

// Once the vertex shader is forgotten, Apply returns false until another is set.
void GlStateCache::Forget(const GfxShader* shader)
{
  if (mVertexShader == shader)
    mVertexShader = nullptr;
  if (mPixelShader == shader)
  {
    mPixelShader = nullptr;
    // Losing the pixel shader closes the colour masks, as in SetPixelShader.
    mDirty |= eBlend;
  }
  // Matches pipelines with the shader in either stage. They must go now, since a later shader at
  // the same address would find them.
  auto unused = [shader](const Pipeline& p) { return p.mVertex == shader || p.mPixel == shader; };
  for (const Pipeline& pipeline : mPipelines)
    if (unused(pipeline))
    {
      glDeleteProgramPipelines(1, &pipeline.mName);
      if (mBoundPipeline == pipeline.mName)
        mBoundPipeline = 0;
    }
  std::erase_if(mPipelines, unused);
  mDirty |= ePipeline | eTextures;
}

// Reads the layout's vertex array name, so it must be called while the record still exists. The
// mirror is made to match nothing because that name may be given out again.
void GlStateCache::Forget(const GfxInputLayout* layout)
{
  if (mLayout == layout)
    mLayout = nullptr;
  if (mBoundVertexArray == layout->mVertexArray)
    mBoundVertexArray = GLuint(-1);
  mDirty |= eVertexInput;
}

// Later draws use the default description. The mirrors stay valid, because they copy values and do
// not point at the state object.
void GlStateCache::Forget(const GfxRasterState* state)
{
  if (mRaster == state)
  {
    mRaster = nullptr;
    mDirty |= eRaster;
  }
}

// The stencil reference recorded with the state is kept and goes on being used with the defaults.
void GlStateCache::Forget(const GfxDepthState* state)
{
  if (mDepth == state)
  {
    mDepth = nullptr;
    mDirty |= eDepth;
  }
}

// The blend factor and sample mask are kept; they were recorded apart from the state object.
void GlStateCache::Forget(const GfxBlendState* state)
{
  if (mBlend == state)
  {
    mBlend = nullptr;
    mDirty |= eBlend;
  }
}
