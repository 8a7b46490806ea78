/*
 * Makes one texture that serves as both render target and shader input, and records its size and
 * full viewport even when the device call fails.
 */
#include "Client/Render/RenderTexture.h"

#include "Client/Render/RenderDevice.h"
#include "Platform/Gfx/GfxDevice.h"

int RenderTexture::Create(uint32_t width, uint32_t height, int32_t format, uint32_t samples)
{
  GfxTextureDesc desc;
  desc.mWidth = width;
  desc.mHeight = height;
  desc.mFormat = format;
  desc.mSamples = samples < 2 ? 1 : samples;
  desc.mBindFlags = eBindRenderTarget | eBindShaderResource;
  mWidth = width;
  mHeight = height;
  mViewport = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
  return gDevice->CreateTexture(desc, mTexture);
}

// Size and viewport keep their last values; only the texture goes.
void RenderTexture::Release()
{
  mTexture.reset();
}
