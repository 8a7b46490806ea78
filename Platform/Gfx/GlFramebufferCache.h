#pragma once
// For Platform/Gfx sources only: one framebuffer object per combination of colour and depth
// targets the renderer binds, made on first use and kept until one of its textures goes.
// Main thread.

#include <epoxy/gl.h>

#include <span>
#include <vector>

class GfxTexture;

class GlFramebufferCache
{
public:
  static constexpr int kColorTargets = 8;

  // The framebuffer with exactly these attachments; 0, with a log line, when the driver
  // cannot draw into them together.
  GLuint Find(std::span<GfxTexture* const> colors, GfxTexture* depth);
  // Deletes the framebuffers that use the texture.
  void Forget(const GfxTexture* texture);
  void Release();

private:
  struct Entry
  {
    GfxTexture* mColors[kColorTargets] = {};
    unsigned mColorCount = 0;
    GfxTexture* mDepth = nullptr;
    GLuint mName = 0;
  };

  static bool Matches(const Entry& entry, std::span<GfxTexture* const> colors, GfxTexture* depth);
  static GLuint Create(const Entry& entry);

  std::vector<Entry> mEntries;
};
