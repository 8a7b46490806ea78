#pragma once
// For Platform/Gfx sources only: what a GfxDevice holds of the driver.

#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Gfx/GlFramebufferCache.h"
#include "Platform/Gfx/GlObjects.h"
#include "Platform/Gfx/GlStateCache.h"
#include "Platform/Gfx/GlWorkerContexts.h"

#include <SDL.h>

struct GfxDevice::Internals
{
  SDL_Window* mWindow = nullptr;
  SDL_GLContext mContext = nullptr;
  int mFeatureLevel = eFeatureLevel11_0;
  GfxAdapterDesc mAdapter;
  uint32_t mMaxAnisotropy = 1;

  GlStateCache mState;
  GlFramebufferCache mFramebuffers;
  GlWorkerContexts mWorkers;
  int mWorkerLimit = -1; // the most worker contexts kept; negative: no limit
  // Bound for draws that read no vertex buffer.
  GfxInputLayout mEmptyLayout;

  GfxPtr<GfxTexture> mBackBuffer;
  GfxPtr<GfxTexture> mResolved; // single-sampled copy of a multisampled back buffer
  int mSwapInterval = -1;

  uint64_t mDraws = 0;
  uint32_t mErrorsBefore = 0; // driver errors reported before the device was made
  uint64_t mNextBufferId = 1;
};
