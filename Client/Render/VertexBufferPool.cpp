#include "Client/Render/VertexBufferPool.h"

#include "Client/Render/RenderDevice.h"
#include "Platform/Gfx/GfxDevice.h"

#include <algorithm>
#include <cstring>

VertexBufferPool* gVertexBufferPool = nullptr;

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
  auto& batches = mFormats[batch->mFormat].mBatches;
  auto found = std::find_if(batches.begin(), batches.end(), [batch](const auto& b) { return b.get() == batch; });
  if (found == batches.end())
    return;
  std::swap(*found, batches.back());
  batches.pop_back();
}

int VertexBufferPool::Upload()
{
  for (int32_t format = 0; format < eVertexFormatCount; ++format)
    if (int result = UploadFormat(format, mFormats[format]); result < 0)
      return result;
  return 0;
}

int VertexBufferPool::Reserve(GfxPtr<GfxBuffer>& buffer, uint32_t& capacity, uint32_t needed, uint32_t elementBytes,
                              uint32_t bindFlags)
{
  if (capacity >= needed)
    return 0;
  buffer.reset();
  capacity = needed + needed / 2;
  GfxBufferDesc desc{capacity * elementBytes, eUsageDynamic, bindFlags};
  int result = gDevice->CreateBuffer(desc, nullptr, buffer);
  if (result < 0)
    capacity = 0;
  return result;
}

int VertexBufferPool::UploadFormat(int32_t format, FormatBuffers& buffers)
{
  uint32_t stride = kVertexFormatStrides[format];
  uint32_t vertexTotal = 0;
  uint32_t indexTotal = 0;
  for (const auto& batch : buffers.mBatches)
  {
    vertexTotal += batch->mVertexCount;
    indexTotal += batch->mIndexCount;
  }
  if (int result = Reserve(buffers.mVertexBuffer, buffers.mVertexCapacity, vertexTotal, stride, eBindVertexBuffer);
      result < 0)
    return result;
  if (int result = Reserve(buffers.mIndexBuffer, buffers.mIndexCapacity, indexTotal, 4, eBindIndexBuffer); result < 0)
    return result;
  if (vertexTotal == 0 && indexTotal == 0)
    return 0;
  uint8_t* vertices = vertexTotal ? static_cast<uint8_t*>(gDevice->MapDiscard(*buffers.mVertexBuffer)) : nullptr;
  uint32_t* indices = indexTotal ? static_cast<uint32_t*>(gDevice->MapDiscard(*buffers.mIndexBuffer)) : nullptr;
  if ((vertexTotal && !vertices) || (indexTotal && !indices))
  {
    if (vertices)
      gDevice->Unmap(*buffers.mVertexBuffer);
    if (indices)
      gDevice->Unmap(*buffers.mIndexBuffer);
    return eGfxFail;
  }
  uint32_t vertexRun = 0;
  uint32_t indexRun = 0;
  for (const auto& batch : buffers.mBatches)
  {
    VertexBatch& b = *batch;
    b.mBaseVertex = vertexRun;
    b.mBaseIndex = indexRun;
    // A count ahead of its array copies no more than the array holds.
    if (b.mVertexCount)
      std::memcpy(vertices + size_t(vertexRun) * stride, b.mVertices.data(),
                  std::min(size_t(b.mVertexCount) * stride, b.mVertices.size()));
    if (b.mIndexCount)
      std::memcpy(indices + indexRun, b.mIndices.data(), std::min(size_t(b.mIndexCount), b.mIndices.size()) * 4);
    vertexRun += b.mVertexCount;
    indexRun += b.mIndexCount;
  }
  if (vertices)
    gDevice->Unmap(*buffers.mVertexBuffer);
  if (indices)
    gDevice->Unmap(*buffers.mIndexBuffer);
  return 0;
}

void VertexBufferPool::BindFormat(int32_t format) const
{
  const FormatBuffers& buffers = mFormats[format];
  gDevice->SetVertexBuffer(0, buffers.mVertexBuffer.get(), kVertexFormatStrides[format], 0);
  gDevice->SetIndexBuffer(buffers.mIndexBuffer.get(), 0);
}

void VertexBufferPool::DrawBatch(const VertexBatch& batch, uint32_t firstIndex, uint32_t indexCount) const
{
  BindFormat(batch.mFormat);
  gDevice->DrawIndexed(indexCount, batch.mBaseIndex + firstIndex, int32_t(batch.mBaseVertex));
}
