#pragma once
// For Platform/Gfx sources only: how each DXGI format of the engine is stored and uploaded in
// OpenGL. Any thread.

#include <epoxy/gl.h>

#include <cstdint>

struct GlFormat
{
  GLenum mInternal = 0; // storage
  GLenum mFormat = 0;   // upload and read-back layout (uncompressed formats)
  GLenum mType = 0;
  bool mCompressed = false;
  bool mDepth = false;
  bool mStencil = false;
  bool mInteger = false;
};

// The storage of a texture or target in `format`; a typeless depth format becomes its depth
// storage when the texture is a depth target. Null for formats the layer cannot store.
const GlFormat* FindGlFormat(int32_t format, bool depthTarget);

// A vertex attribute's layout in `format`; false for formats no vertex input may use.
struct GlVertexFormat
{
  GLint mComponents = 0;
  GLenum mType = 0;
  bool mNormalized = false;
  bool mInteger = false;
};
bool FindGlVertexFormat(int32_t format, GlVertexFormat& out);
