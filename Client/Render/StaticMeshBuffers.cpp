/*
 * Uploads two CPU arrays into device buffers and binds them as a pair; a count is set only once
 * its buffer exists, so a failed creation leaves that count at 0.
 */
#include "Client/Render/StaticMeshBuffers.h"

#include "Client/Render/RenderDevice.h"
#include "Platform/Gfx/GfxDevice.h"

int MeshBufferPair::Create(const void* vertices, uint64_t vertexCount, uint32_t stride,
                           std::span<const uint32_t> indices)
{
  // Dropping the old pair first means an empty array ends with no buffer and a zero count, not
  // with the previous mesh's.
  Release();
  if (vertexCount > 0)
  {
    GfxBufferDesc desc{uint32_t(vertexCount * stride), eUsageDefault, eBindVertexBuffer};
    if (int result = gDevice->CreateBuffer(desc, vertices, mVertexBuffer); result < 0)
      return result;
    mVertexCount = vertexCount;
  }
  if (!indices.empty())
  {
    GfxBufferDesc desc{uint32_t(indices.size_bytes()), eUsageDefault, eBindIndexBuffer};
    if (int result = gDevice->CreateBuffer(desc, indices.data(), mIndexBuffer); result < 0)
      return result;
    mIndexCount = indices.size();
  }
  return 0;
}

void MeshBufferPair::Release()
{
  mVertexBuffer.reset();
  mIndexBuffer.reset();
  mVertexCount = 0;
  mIndexCount = 0;
}

void MeshBufferPair::Bind(uint32_t stride) const
{
  gDevice->SetVertexBuffer(0, mVertexBuffer.get(), stride, 0);
  gDevice->SetIndexBuffer(mIndexBuffer.get(), 0);
}
