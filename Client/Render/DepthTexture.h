#pragma once
// A depth buffer of a given size, depth format and sample count, readable by shaders where the
// feature level allows it. Owned by its user (Graphics the scene depth). Main thread.

#include "Platform/Gfx/GfxResource.h"

#include <cstdint>

class GfxTexture;

class DepthTexture
{
public:
  // D24_UNORM_S8_UINT or D32_FLOAT (any other format is taken as D32_FLOAT). 0 or the device's
  // negative result.
  int Create(uint32_t width, uint32_t height, int32_t depthFormat, uint32_t samples);

  uint32_t mHeight = 0;
  uint32_t mWidth = 0;
  GfxTexture* mDepthView = nullptr;
  GfxTexture* mShaderView = nullptr; // none when multisampled below feature level 10.1
  GfxPtr<GfxTexture> mTexture;
};
