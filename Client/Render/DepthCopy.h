#pragma once
// A colour copy of a depth buffer (R32_FLOAT, same size and sample count) that shaders read as
// plain floats. The graphics layer cannot copy a depth texture into a colour one, so a small pass
// draws one triangle over the target that reads the depth texel by texel (sample by sample when
// multisampled). Owned by its user (the terrain renderer for the water). Main thread.

#include "Client/Render/RenderTexture.h"

#include <cstdint>

class CompiledShader;
class DepthTexture;

class DepthCopy
{
public:
  // The target and the copy shaders for `samples` samples. 0, or the target's negative result,
  // or -1 when a shader is missing.
  int Create(uint32_t width, uint32_t height, uint32_t samples);
  void Release();
  // Draws the source's depth into the target, leaving the target bound with no depth buffer;
  // the caller binds its own targets again. False, doing nothing, before Create succeeded or
  // when the source has no shader view.
  bool Copy(const DepthTexture& source);

  GfxTexture* GetView() const { return mTarget.GetView(); }
  const RenderTexture& Target() const { return mTarget; }

private:
  RenderTexture mTarget;
  CompiledShader* mVertexShader = nullptr;
  CompiledShader* mPixelShader = nullptr;
};
