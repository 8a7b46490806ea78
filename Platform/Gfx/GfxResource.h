#pragma once
// The graphics layer's objects as the rest of the program holds them: opaque types owned through
// GfxPtr. Destroying one on the main thread frees its driver object; after the device is gone
// (shut down, or never made) it frees only the record. Worker threads never destroy them.

#include <memory>

class GfxBuffer;
class GfxTexture;
class GfxSampler;
class GfxShader;
class GfxInputLayout;
class GfxRasterState;
class GfxDepthState;
class GfxBlendState;
class GfxFence;

struct GfxRelease
{
  void operator()(GfxBuffer* object) const;
  void operator()(GfxTexture* object) const;
  void operator()(GfxSampler* object) const;
  void operator()(GfxShader* object) const;
  void operator()(GfxInputLayout* object) const;
  void operator()(GfxRasterState* object) const;
  void operator()(GfxDepthState* object) const;
  void operator()(GfxBlendState* object) const;
  void operator()(GfxFence* object) const;
};

template <class T>
using GfxPtr = std::unique_ptr<T, GfxRelease>;

// Results of the layer's operations: 0 or one of these negative codes.
enum GfxResult
{
  eGfxOk = 0,
  eGfxFail = -1,
  eGfxInvalidArgument = -2,
  eGfxOutOfMemory = -3,
  eGfxUnsupported = -4,
};
