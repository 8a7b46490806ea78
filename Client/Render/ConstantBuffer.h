#pragma once
// A block of shader constants: a CPU copy that callers write and Upload sends whole to its
// dynamic buffer. T is laid out as the shader's std140 block reads it (16-byte rows, matrices
// transposed). Main thread.

#include "Platform/Gfx/GfxResource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The untyped part: a dynamic constant buffer of `bytes` bytes, and the upload of its CPU copy.
int CreateConstantBuffer(size_t bytes, GfxPtr<GfxBuffer>& buffer);
int UploadConstantBuffer(GfxBuffer* buffer, const void* data, size_t bytes);

template <class T>
class ConstantBuffer
{
  static_assert(sizeof(T) % 16 == 0, "constant blocks are made of 16-byte rows");

public:
  // One element, zero-filled; replaces a previous buffer. 0 or the creation's negative result.
  int Create() { return Create(1); }
  int Create(uint32_t count)
  {
    mCount = count;
    mData.assign(count, T{});
    return CreateConstantBuffer(sizeof(T) * count, mBuffer);
  }
  int Upload() { return UploadConstantBuffer(mBuffer.get(), mData.data(), sizeof(T) * mCount); }
  void Release()
  {
    mBuffer.reset();
    mData.clear();
    mCount = 0;
  }

  T& operator[](uint32_t index) { return mData[index]; }
  GfxBuffer* GetBuffer() const { return mBuffer.get(); }
  uint32_t GetCount() const { return mCount; }

private:
  std::vector<T> mData;
  uint32_t mCount = 0;
  GfxPtr<GfxBuffer> mBuffer;
};
