#pragma once
// A colour render target that shaders can also read: size, format, sample count and the viewport
// that covers it. Owned by its user (clouds, transparency, water, GUI). Main thread.

#include "Platform/Gfx/GfxDescs.h"
#include "Platform/Gfx/GfxResource.h"

#include <cstdint>

class GfxTexture;

class RenderTexture
{
public:
  // One level, one slice; one sample when fewer than 2 are asked for. 0 or the device's result.
  int Create(uint32_t width, uint32_t height, int32_t format, uint32_t samples);
  void Release();

  GfxTexture* GetView() const { return mTexture.get(); }

  uint32_t mHeight = 0;
  uint32_t mWidth = 0;
  GfxViewport mViewport;
  GfxPtr<GfxTexture> mTexture;
};
