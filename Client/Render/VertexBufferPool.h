#pragma once
// For each vertex format the buffers into which every live batch of that format is copied once a
// frame, so small drawables (GUI quads, sprites, sky and world quads, instance lists) need no
// buffers of their own. The buffers come in sets (a vertex and an index buffer per format), mapped
// for writing for their whole life. A fence after each frame's draws tells when the device is done
// with the set they read: an upload writes the set written last again once that happened (its
// memory is still in the cache), else a set the device is done with, and waits only when every
// set is still being read. So no upload changes bytes a draw still reads, and none stalls while
// the device runs a frame or two behind. Buffers grow by half again what they need and never
// shrink. One global instance, created and deleted by the client's start-up and shutdown. Main
// thread.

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
  // Frames the device may still be drawing while the next one is written.
  static constexpr int kBufferSets = 3;

  // A new empty batch of the format, owned by the pool until FreeBatch; null for a format
  // outside the table.
  VertexBatch* CreateBatch(int32_t format);
  // Removes the batch from its format's list (the last batch takes its place) and deletes it.
  void FreeBatch(VertexBatch* batch);

  // Starts a frame: copies every batch into its format's buffers for this frame, growing them
  // first when needed, and records each batch's base positions. Once a frame, after the batches
  // are filled and before anything draws them. 0, or the failed buffer creation's negative result.
  int Upload();
  // Upload in parts, for batches drawn in several parts a frame: BeginFrame fences the frame
  // before and picks this frame's buffers; each Append then copies every batch after what this
  // frame wrote before, so no draw issued since the last Append reads rewritten bytes (Append's
  // result is Upload's). One fence a frame: at each fence a software renderer starts on the work
  // queued so far, waking its threads.
  void BeginFrame();
  int Append();

  // Binds the format's buffers of this frame (vertex slot 0 at the format's stride, 32-bit
  // indices) and draws indexCount indices of the batch from its index firstIndex.
  void DrawBatch(const VertexBatch& batch, uint32_t firstIndex, uint32_t indexCount) const;
  void BindFormat(int32_t format) const;
  // Binds the format's vertex buffer of this frame to a vertex slot at the format's stride,
  // starting `firstVertex` vertices in (per-instance streams).
  void BindVertices(int32_t format, uint32_t slot, uint32_t firstVertex) const;
  // The format's vertex buffer of this frame, null before any upload needed one.
  const GfxBuffer* VertexBuffer(int32_t format) const { return mFormats[format].mSets[mSet].mVertices.mBuffer.get(); }

  // Sizes in elements of a format's buffers, 0 before any upload needed them.
  uint32_t VertexCapacity(int32_t format) const { return mFormats[format].mVertexCapacity; }
  uint32_t IndexCapacity(int32_t format) const { return mFormats[format].mIndexCapacity; }
  const std::vector<std::unique_ptr<VertexBatch>>& Batches(int32_t format) const { return mFormats[format].mBatches; }

private:
  using BatchList = std::vector<std::unique_ptr<VertexBatch>>;

  // One buffer and its lasting write mapping.
  struct StreamArray
  {
    GfxPtr<GfxBuffer> mBuffer;
    uint8_t* mData = nullptr;
    uint32_t mCapacity = 0; // elements
  };
  struct BufferSet
  {
    StreamArray mVertices;
    StreamArray mIndices;
  };
  struct Totals
  {
    uint64_t mVertices = 0;
    uint64_t mIndices = 0;
  };
  struct FormatBuffers
  {
    BatchList mBatches;
    std::array<BufferSet, kBufferSets> mSets;
    // What every set's buffers grow to.
    uint32_t mVertexCapacity = 0;
    uint32_t mIndexCapacity = 0;
    // The elements this frame's appends wrote into its set so far.
    Totals mWritten;
  };

  // A set the device is done with, waiting for the oldest when none is.
  int FreeSet();
  bool IsFree(int set);
  int UploadFormat(int32_t format, FormatBuffers& buffers);
  int ReserveSet(BufferSet& set, uint32_t vertexCapacity, uint32_t indexCapacity, uint32_t stride);
  // Copies the batches in order from element `start` on while they fit the set's buffers; the
  // totals they reach.
  static Totals CopyBatches(const BatchList& batches, uint32_t stride, BufferSet& set, Totals start);
  // Makes the array hold at least `capacity` elements; 0 or the creation's negative result.
  static int Reserve(StreamArray& array, uint32_t capacity, uint32_t elementBytes, uint32_t bindFlags);
  // Half again the elements needed, when that is more than `capacity`; negative, with a log
  // line, when a buffer that size could not be described.
  static int GrownCapacity(uint64_t needed, uint32_t elementBytes, uint32_t& capacity);

  std::array<FormatBuffers, eVertexFormatCount> mFormats;
  // Per set, the fence after the last draws that read it (none: the device is done with it) and
  // the number of the upload that last wrote it.
  std::array<GfxPtr<GfxFence>, kBufferSets> mDrawsDone;
  std::array<uint64_t, kBufferSets> mWrittenBy{};
  uint64_t mUploads = 0;
  int mSet = 0; // the set the last upload wrote
};

extern VertexBufferPool* gVertexBufferPool;
