/*
 * Streams the batches of each vertex format into shared buffers, switching between buffer sets so
 * that the CPU does not overwrite data the GPU still reads. BeginFrame fences the set just drawn
 * from and picks a free one, Append copies the batches into it, and the bind and draw methods read
 * the same set through mSet. Copying also stores each batch's place in the batch, so a batch has
 * to be uploaded before it is drawn. Capacities belong to the format, and a set grows to them when
 * it is next written.
 */
#include "Client/Render/VertexBufferPool.h"

#include "Client/Render/RenderDevice.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

VertexBufferPool* gVertexBufferPool = nullptr;

// The pool owns the batch, and the returned pointer holds until FreeBatch. An unknown format gives
// null.
VertexBatch* VertexBufferPool::CreateBatch(int32_t format)
{
  if (format < 0 || format >= eVertexFormatCount)
    return nullptr;
  auto batch = std::make_unique<VertexBatch>();
  batch->mFormat = format;
  VertexBatch* result = batch.get();
  mFormats[format].mBatches.push_back(std::move(batch));
  return result;
}

void VertexBufferPool::FreeBatch(VertexBatch* batch)
{
  if (batch == nullptr || batch->mFormat < 0 || batch->mFormat >= eVertexFormatCount)
    return;
  // mFormat leads back to the owning list; if it was changed after CreateBatch, the batch is not
  // found and stays in the pool.
  auto& batches = mFormats[batch->mFormat].mBatches;
  auto found = std::find_if(batches.begin(), batches.end(), [batch](const auto& b) { return b.get() == batch; });
  if (found == batches.end())
    return;
  // Filling the gap with the last batch avoids shifting the rest. It changes the list's order,
  // which only affects where the next upload places the batches.
  std::swap(*found, batches.back());
  batches.pop_back();
}

int VertexBufferPool::Upload()
{
  BeginFrame();
  return Append();
}

void VertexBufferPool::BeginFrame()
{
  // Everything drawn since the last upload read the set it wrote.
  gDevice->InsertFence(mDrawsDone[mSet]);
  // The fence has to be in place before this call, or the set just drawn from would count as free.
  mSet = FreeSet();
  mWrittenBy[mSet] = ++mUploads;
  for (FormatBuffers& buffers : mFormats)
    buffers.mWritten = Totals();
}

// A second call in the same frame copies every batch again behind the earlier copies, so draws
// already issued keep their data and later ones use the new places.
int VertexBufferPool::Append()
{
  for (int32_t format = 0; format < eVertexFormatCount; ++format)
    if (int result = UploadFormat(format, mFormats[format]); result < 0)
      return result;
  return 0;
}

int VertexBufferPool::FreeSet()
{
  // While the GPU keeps up, the pool stays on one set and the others need no buffers.
  if (IsFree(mSet))
    return mSet;
  int oldest = mSet;
  for (int set = 0; set < kBufferSets; ++set)
  {
    if (IsFree(set))
      return set;
    if (mWrittenBy[set] < mWrittenBy[oldest])
      oldest = set;
  }
  // Every set is still in use here, so each has a fence to wait for. With sets last written by
  // uploads 7, 5 and 6, the wait is for the one written by 5, whose draws were issued first.
  gDevice->WaitFence(*mDrawsDone[oldest]);
  mDrawsDone[oldest].reset();
  return oldest;
}

// A set without a fence has no draws pending; a fence that has passed is dropped here, so the set
// is not asked about again.
bool VertexBufferPool::IsFree(int set)
{
  if (mDrawsDone[set] && !gDevice->FencePassed(*mDrawsDone[set]))
    return false;
  mDrawsDone[set].reset();
  return true;
}

// Copies first and grows only on a shortfall: CopyBatches returns the room all batches need even
// when some did not fit, so one pass both fills the buffers and measures them.
int VertexBufferPool::UploadFormat(int32_t format, FormatBuffers& buffers)
{
  uint32_t stride = kVertexFormatStrides[format];
  BufferSet& set = buffers.mSets[mSet];
  // The set catches up with growth while other sets were written.
  if (int result = ReserveSet(set, buffers.mVertexCapacity, buffers.mIndexCapacity, stride); result < 0)
    return result;
  Totals start = buffers.mWritten;
  Totals needed = CopyBatches(buffers.mBatches, stride, set, start);
  if (needed.mVertices <= buffers.mVertexCapacity && needed.mIndices <= buffers.mIndexCapacity)
  {
    buffers.mWritten = needed;
    return 0;
  }
  // New buffers: draws of this frame may still read the old ones, which the driver keeps for them.
  uint32_t vertexCapacity = buffers.mVertexCapacity;
  uint32_t indexCapacity = buffers.mIndexCapacity;
  if (int result = GrownCapacity(needed.mVertices, stride, vertexCapacity); result < 0)
    return result;
  if (int result = GrownCapacity(needed.mIndices, 4, indexCapacity); result < 0)
    return result;
  if (int result = ReserveSet(set, vertexCapacity, indexCapacity, stride); result < 0)
    return result;
  // Raised only after the buffers exist, so a failed creation leaves the format's capacities as
  // they were.
  buffers.mVertexCapacity = vertexCapacity;
  buffers.mIndexCapacity = indexCapacity;
  // Runs from the same start over all batches, including those the first pass placed, because a
  // replaced buffer holds none of their data.
  buffers.mWritten = CopyBatches(buffers.mBatches, stride, set, start);
  return 0;
}

int VertexBufferPool::ReserveSet(BufferSet& set, uint32_t vertexCapacity, uint32_t indexCapacity, uint32_t stride)
{
  if (int result = Reserve(set.mVertices, vertexCapacity, stride, eBindVertexBuffer); result < 0)
    return result;
  return Reserve(set.mIndices, indexCapacity, 4, eBindIndexBuffer);
}

namespace
{
void PrefetchBytes(const void* data, size_t bytes)
{
  constexpr size_t kCacheLine = 64;
  const char* start = static_cast<const char*>(data);
  for (size_t offset = 0; offset < bytes; offset += kCacheLine)
    __builtin_prefetch(start + offset);
}

void PrefetchArrays(const VertexBatch& batch)
{
  PrefetchBytes(batch.mVertices.data(), batch.mVertices.size());
  PrefetchBytes(batch.mIndices.data(), batch.mIndices.size() * 4);
}
} // namespace

VertexBufferPool::Totals VertexBufferPool::CopyBatches(const BatchList& batches, uint32_t stride, BufferSet& set,
                                                      Totals start)
{
  // Each batch and its arrays lie apart on the heap: ask for the records and arrays a few batches
  // ahead while this one copies, or every batch waits on memory.
  constexpr size_t kRecordsAhead = 16;
  // Finding a batch's arrays means reading its record, so the record is asked for earlier: for
  // batch 24 the record at i = 8 and the arrays at i = 16.
  constexpr size_t kArraysAhead = 8;
  Totals run = start;
  size_t count = batches.size();
  for (size_t i = 0; i < count; ++i)
  {
    if (i + kRecordsAhead < count)
      __builtin_prefetch(batches[i + kRecordsAhead].get());
    if (i + kArraysAhead < count)
      PrefetchArrays(*batches[i + kArraysAhead]);
    VertexBatch& batch = *batches[i];
    uint64_t vertexEnd = run.mVertices + batch.mVertexCount;
    uint64_t indexEnd = run.mIndices + batch.mIndexCount;
    // A batch that does not fit keeps its old place but still counts towards the totals. These
    // then lie past the capacity, so the batches after it are left out as well, until
    // UploadFormat's second pass.
    if (vertexEnd <= set.mVertices.mCapacity && indexEnd <= set.mIndices.mCapacity)
    {
      batch.mBaseVertex = uint32_t(run.mVertices);
      batch.mBaseIndex = uint32_t(run.mIndices);
      // A count ahead of its array copies no more than the array holds.
      if (batch.mVertexCount)
        std::memcpy(set.mVertices.mData + run.mVertices * stride, batch.mVertices.data(),
                    std::min(size_t(batch.mVertexCount) * stride, batch.mVertices.size()));
      if (batch.mIndexCount)
        std::memcpy(set.mIndices.mData + run.mIndices * 4, batch.mIndices.data(),
                    std::min(size_t(batch.mIndexCount), batch.mIndices.size()) * 4);
    }
    run.mVertices = vertexEnd;
    run.mIndices = indexEnd;
  }
  return run;
}

int VertexBufferPool::Reserve(StreamArray& array, uint32_t capacity, uint32_t elementBytes, uint32_t bindFlags)
{
  if (array.mCapacity >= capacity)
    return 0;
  // Cleared before the creation, so a failure leaves no mData pointing into the replaced buffer.
  array = StreamArray();
  GfxBufferDesc desc{capacity * elementBytes, eUsageStream, bindFlags};
  if (int result = gDevice->CreateBuffer(desc, nullptr, array.mBuffer); result < 0)
    return result;
  // Kept with the buffer, as CopyBatches writes straight through this pointer on each upload.
  array.mData = static_cast<uint8_t*>(gDevice->StreamData(*array.mBuffer));
  array.mCapacity = capacity;
  return 0;
}

int VertexBufferPool::GrownCapacity(uint64_t needed, uint32_t elementBytes, uint32_t& capacity)
{
  if (needed <= capacity)
    return 0;
  // Half as much again leaves room to grow: 1000 needed elements make 1500. The size in bytes has
  // to fit the description's 32 bits; if it does not, capacity is left untouched.
  uint64_t grown = needed + needed / 2;
  if (grown * elementBytes > std::numeric_limits<uint32_t>::max())
  {
    LOG_ERROR("Vertex buffer pool: " + std::to_string(needed) + " elements of " + std::to_string(elementBytes) +
              " bytes do not fit one buffer");
    return eGfxOutOfMemory;
  }
  capacity = uint32_t(grown);
  return 0;
}

void VertexBufferPool::BindFormat(int32_t format) const
{
  const BufferSet& set = mFormats[format].mSets[mSet];
  gDevice->SetVertexBuffer(0, set.mVertices.mBuffer.get(), kVertexFormatStrides[format], 0);
  gDevice->SetIndexBuffer(set.mIndices.mBuffer.get(), 0);
}

void VertexBufferPool::BindVertices(int32_t format, uint32_t slot, uint32_t firstVertex) const
{
  const uint32_t stride = kVertexFormatStrides[format];
  // The device takes the offset in bytes: vertex 100 at a stride of 32 starts at 3200.
  gDevice->SetVertexBuffer(slot, mFormats[format].mSets[mSet].mVertices.mBuffer.get(), stride, firstVertex * stride);
}

void VertexBufferPool::DrawBatch(const VertexBatch& batch, uint32_t firstIndex, uint32_t indexCount) const
{
  BindFormat(batch.mFormat);
  // firstIndex counts within the batch: with mBaseIndex 300, a firstIndex of 6 starts the draw at
  // index 306 of the shared buffer.
  gDevice->DrawIndexed(indexCount, batch.mBaseIndex + firstIndex, int32_t(batch.mBaseVertex));
}
