/*
 * Creates and fills the untyped device buffers behind the ConstantBuffer template; gDevice must
 * exist before either call.
 */
#include "Client/Render/ConstantBuffer.h"

#include "Client/Render/RenderDevice.h"
#include "Platform/Gfx/GfxDevice.h"

int CreateConstantBuffer(size_t bytes, GfxPtr<GfxBuffer>& buffer)
{
  buffer.reset();
  GfxBufferDesc desc{uint32_t(bytes), eUsageDynamic, eBindConstantBuffer};
  return gDevice->CreateBuffer(desc, nullptr, buffer);
}

int UploadConstantBuffer(GfxBuffer* buffer, const void* data, size_t bytes)
{
  // The buffer is null before creation and after a release.
  if (buffer == nullptr)
    return eGfxInvalidArgument;
  return gDevice->WriteBuffer(*buffer, data, bytes);
}
