/*
 * Keeps a list of framebuffer objects keyed by their exact attachments, and builds one the first
 * time a combination is asked for. Keys are texture pointers, so Forget has to run before a
 * texture's record goes away, or a new texture at the same address would match an old entry.
 * Entries with name 0 are remembered refusals and have nothing to delete.
 */
#include "Platform/Gfx/GlFramebufferCache.h"

#include "Platform/Gfx/GlObjects.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <string>

// Position and count both matter: {A, null} and {A} are different keys, even though they attach
// the same texture.
bool GlFramebufferCache::Matches(const Entry& entry, std::span<GfxTexture* const> colors, GfxTexture* depth)
{
  return entry.mDepth == depth && entry.mColorCount == colors.size() &&
         std::equal(colors.begin(), colors.end(), entry.mColors);
}

GLuint GlFramebufferCache::Find(std::span<GfxTexture* const> colors, GfxTexture* depth)
{
  if (colors.size() > kColorTargets)
    return 0;
  for (const Entry& entry : mEntries)
    if (Matches(entry, colors, depth))
      return entry.mName;
  Entry entry;
  std::copy(colors.begin(), colors.end(), entry.mColors);
  entry.mColorCount = unsigned(colors.size());
  entry.mDepth = depth;
  // A refused combination stays listed with name 0, so it is reported once.
  entry.mName = Create(entry);
  mEntries.push_back(entry);
  return entry.mName;
}

GLuint GlFramebufferCache::Create(const Entry& entry)
{
  GLuint name = 0;
  glCreateFramebuffers(1, &name);
  GLenum drawBuffers[kColorTargets] = {};
  for (unsigned i = 0; i < entry.mColorCount; ++i)
  {
    // A null colour keeps its index with no output, so the targets after it still receive the
    // shader outputs of their own positions.
    drawBuffers[i] = entry.mColors[i] ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    if (entry.mColors[i])
      glNamedFramebufferTexture(name, GL_COLOR_ATTACHMENT0 + i, entry.mColors[i]->mName, 0);
  }
  if (entry.mColorCount > 0)
    glNamedFramebufferDrawBuffers(name, GLsizei(entry.mColorCount), drawBuffers);
  else
    glNamedFramebufferDrawBuffer(name, GL_NONE);
  // A read buffer naming an empty attachment can make the framebuffer incomplete, hence GL_NONE
  // without a first colour.
  glNamedFramebufferReadBuffer(name, entry.mColorCount > 0 && entry.mColors[0] ? GL_COLOR_ATTACHMENT0 : GL_NONE);
  if (entry.mDepth)
  {
    GLenum attachment = entry.mDepth->mFormat->mStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glNamedFramebufferTexture(name, attachment, entry.mDepth->mName, 0);
  }
  GLenum status = glCheckNamedFramebufferStatus(name, GL_DRAW_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE)
  {
    LOG_ERROR("The graphics driver cannot draw into this set of targets (status " + std::to_string(status) + ")");
    glDeleteFramebuffers(1, &name);
    return 0;
  }
  return name;
}

void GlFramebufferCache::Forget(const GfxTexture* texture)
{
  auto uses = [texture](const Entry& entry) {
    return entry.mDepth == texture ||
           std::find(entry.mColors, entry.mColors + entry.mColorCount, texture) != entry.mColors + entry.mColorCount;
  };
  // Names are deleted first, while the entries that hold them still exist.
  for (const Entry& entry : mEntries)
    if (uses(entry) && entry.mName != 0)
      glDeleteFramebuffers(1, &entry.mName);
  std::erase_if(mEntries, uses);
}

void GlFramebufferCache::Release()
{
  for (const Entry& entry : mEntries)
    if (entry.mName != 0)
      glDeleteFramebuffers(1, &entry.mName);
  mEntries.clear();
}
