#pragma once
// A static vertex buffer and 32-bit index buffer made once from two CPU arrays, with their
// element counts: the chunk layers, cube meshes, edit previews and grass keep their meshes in
// these. No vertex buffer is made for no vertices, no index buffer for fewer than one index.
// Main thread.

#include "Platform/Gfx/GfxResource.h"

#include <cstddef>
#include <cstdint>
#include <span>

class MeshBufferPair
{
public:
  // Replaces the buffers with ones made from vertexCount vertices of `stride` bytes and the
  // indices. 0, or the negative result of the first failed creation.
  int Create(const void* vertices, uint64_t vertexCount, uint32_t stride, std::span<const uint32_t> indices);
  void Release();
  // Binds both (the vertices at `stride`) for indexed draws.
  void Bind(uint32_t stride) const;

  GfxPtr<GfxBuffer> mVertexBuffer;
  uint64_t mVertexCount = 0;
  GfxPtr<GfxBuffer> mIndexBuffer;
  uint64_t mIndexCount = 0;
};

template <class TVertex>
class StaticMeshBuffers : public MeshBufferPair
{
public:
  static constexpr uint32_t kStride = sizeof(TVertex);

  int Create(std::span<const TVertex> vertices, std::span<const uint32_t> indices)
  {
    return MeshBufferPair::Create(vertices.data(), vertices.size(), kStride, indices);
  }
  void Bind() const { MeshBufferPair::Bind(kStride); }
};
