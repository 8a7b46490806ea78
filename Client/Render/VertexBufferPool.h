#pragma once
// For each vertex format one dynamic vertex buffer and one dynamic index buffer, into which every
// live batch of that format is copied once a frame, so small drawables (GUI quads, sprites, sky
// and world quads, instance lists) need no buffers of their own. Buffers grow by half again
// what they need and never shrink. One global instance, created and deleted by the client's
// start-up and shutdown. Main thread.

#include "Client/Render/VertexBatch.h"
#include "Client/Render/VertexFormat.h"
#include "Platform/Gfx/GfxResource.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class VertexBufferPool
{
public:
  // A new empty batch of the format, owned by the pool until FreeBatch; null for a format
  // outside the table.
  VertexBatch* CreateBatch(int32_t format);
  // Removes the batch from its format's list (the last batch takes its place) and deletes it.
  void FreeBatch(VertexBatch* batch);

  // Copies every batch into its format's buffers, growing them first when needed, and records
  // each batch's base positions. 0, or the failed buffer creation's negative result.
  int Upload();

  // Binds the format's buffers (vertex slot 0 at the format's stride, 32-bit indices) and draws
  // indexCount indices of the batch from its index firstIndex.
  void DrawBatch(const VertexBatch& batch, uint32_t firstIndex, uint32_t indexCount) const;
  void BindFormat(int32_t format) const;

  // Sizes in elements of a format's buffers, 0 before any upload needed them.
  uint32_t VertexCapacity(int32_t format) const { return mFormats[format].mVertexCapacity; }
  uint32_t IndexCapacity(int32_t format) const { return mFormats[format].mIndexCapacity; }
  const std::vector<std::unique_ptr<VertexBatch>>& Batches(int32_t format) const { return mFormats[format].mBatches; }

private:
  struct FormatBuffers
  {
    std::vector<std::unique_ptr<VertexBatch>> mBatches;
    GfxPtr<GfxBuffer> mVertexBuffer;
    uint32_t mVertexCapacity = 0;
    GfxPtr<GfxBuffer> mIndexBuffer;
    uint32_t mIndexCapacity = 0;
  };

  int UploadFormat(int32_t format, FormatBuffers& buffers);
  // Makes the buffer hold at least `needed` elements; 0 or the creation's negative result.
  static int Reserve(GfxPtr<GfxBuffer>& buffer, uint32_t& capacity, uint32_t needed, uint32_t elementBytes,
                     uint32_t bindFlags);

  std::array<FormatBuffers, eVertexFormatCount> mFormats;
};

extern VertexBufferPool* gVertexBufferPool;
