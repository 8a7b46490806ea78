#pragma once
// The allocator through which mesh arrays take their storage from the vertex-data pool, which
// locks around every allocation and release: meshing workers fill them and the main thread keeps
// and frees them. Any thread.

#include "Shared/Foundation/MemoryPool.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

template <class T>
class VertexDataAllocator
{
public:
  using value_type = T;

  VertexDataAllocator() noexcept = default;
  template <class U>
  VertexDataAllocator(const VertexDataAllocator<U>&) noexcept
  {
  }

  T* allocate(size_t count)
  {
    if (count > UINT32_MAX)
      throw std::bad_alloc();
    return MemoryPool::VertexData().Allocate<T>(uint32_t(count));
  }
  void deallocate(T* pointer, size_t) noexcept { MemoryPool::VertexData().Free(pointer); }

  template <class U>
  bool operator==(const VertexDataAllocator<U>&) const noexcept
  {
    return true;
  }
};

template <class T>
using VertexDataVector = std::vector<T, VertexDataAllocator<T>>;
