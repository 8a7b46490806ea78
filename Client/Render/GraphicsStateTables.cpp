/*
 * Turns a small state index into a filled-in descriptor for rasterizer, depth-stencil or blend
 * state. The three functions are independent, share no changing state and create no device object.
 */
#include "Client/Render/GraphicsStateTables.h"

namespace GraphicsStateTables
{
GfxRasterDesc RasterState(int index, bool multisampled)
{
  struct Row
  {
    GfxFill mFill;
    GfxCull mCull;
    bool mDepthClip;
    float mSlopeBias;
  };
  // A row's position is its state index, read without a range check, so index must be 0 to
  // kRasterStates - 1 and the rows must keep their order.
  static constexpr Row kRows[kRasterStates] = {
    {eFillSolid, eCullBack, true, 0.0f},      {eFillSolid, eCullNone, true, 0.0f},
    {eFillWireframe, eCullBack, true, 0.0f},  {eFillWireframe, eCullNone, true, 0.0f},
    {eFillSolid, eCullBack, false, 0.0f},     {eFillSolid, eCullNone, false, 0.0f},
    {eFillSolid, eCullNone, true, 1.0f},      {eFillSolid, eCullNone, false, 1.0f},
  };
  const Row& row = kRows[index];
  GfxRasterDesc desc;
  desc.mFill = row.mFill;
  desc.mCull = row.mCull;
  desc.mFrontCounterClockwise = false;
  desc.mDepthBias = 0;
  desc.mDepthBiasClamp = 0.0f;
  desc.mSlopeScaledDepthBias = row.mSlopeBias;
  desc.mDepthClip = row.mDepthClip;
  desc.mScissor = false;
  desc.mMultisample = multisampled;
  desc.mAntialiasedLines = false;
  return desc;
}

GfxDepthStencilDesc DepthState(int index)
{
  GfxDepthStencilDesc desc;
  desc.mDepthEnable = index != 3;
  desc.mDepthWrite = index != 1;
  desc.mDepthFunction = index == 2 ? eCompareAlways : eCompareLessEqual;
  desc.mStencilEnable = false;
  desc.mStencilReadMask = 0xFF;
  desc.mStencilWriteMask = 0xFF;
  // Without effect while mStencilEnable is false.
  desc.mFront = {eStencilKeep, eStencilIncrement, eStencilKeep, eCompareAlways};
  desc.mBack = {eStencilKeep, eStencilDecrement, eStencilKeep, eCompareAlways};
  return desc;
}

GfxBlendDesc BlendState(int index)
{
  GfxBlendDesc desc;
  GfxTargetBlendDesc& target = desc.mTargets[0];
  if (index == 0)
  {
    // The source colour counts as already multiplied by its alpha, so it is added whole: 0.3 at
    // alpha 0.5 over 0.8 gives 0.3 + 0.8 * 0.5 = 0.7.
    target = {true, eBlendOne, eBlendInvSrcAlpha, eBlendOpAdd, eBlendOne, eBlendOne, eBlendOpAdd, 0xF};
    return desc;
  }
  // Index 1 leaves blending disabled, so these factors matter for index 2 alone.
  target = {index == 2, eBlendFactor, eBlendInvSrcAlpha, eBlendOpAdd, eBlendFactor, eBlendInvSrcAlpha, eBlendOpAdd,
            0xF};
  return desc;
}
} // namespace GraphicsStateTables
