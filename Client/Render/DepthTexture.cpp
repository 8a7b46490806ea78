/*
 * Creates one depth texture and exposes it through two plain pointers, which stay valid only as
 * long as mTexture holds it.
 */
#include "Client/Render/DepthTexture.h"

#include "Client/Render/RenderDevice.h"
#include "Platform/Gfx/GfxDevice.h"

int DepthTexture::Create(uint32_t width, uint32_t height, int32_t depthFormat, uint32_t samples)
{
  bool multisampled = samples >= 2;
  bool readable = !multisampled || gDevice->FeatureLevel() >= eFeatureLevel10_1;
  GfxTextureDesc desc;
  desc.mWidth = width;
  desc.mHeight = height;
  // A typeless format lets the same memory be written as depth and read by shaders as numbers.
  desc.mFormat = depthFormat == eGfxFormatD24UnormS8Uint ? eGfxFormatR24G8Typeless : eGfxFormatR32Typeless;
  desc.mSamples = multisampled ? samples : 1;
  desc.mBindFlags = eBindDepthStencil | (readable ? uint32_t(eBindShaderResource) : 0u);
  mWidth = width;
  mHeight = height;
  // Cleared before the creation, so a failure leaves no view of an earlier texture.
  mDepthView = nullptr;
  mShaderView = nullptr;
  if (int result = gDevice->CreateTexture(desc, mTexture); result < 0)
    return result;
  mDepthView = mTexture.get();
  mShaderView = readable ? mTexture.get() : nullptr;
  return 0;
}
