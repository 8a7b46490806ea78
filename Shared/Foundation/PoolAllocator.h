#pragma once
// The allocator through which standard containers take their storage from the general memory
// pool: message buffers, byte vectors and vectors of 32-bit values. Containers grow as usual.
// The general pool's thread only (the thread that runs the frame).

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "Shared/Foundation/MemoryPool.h"

template <class T>
class PoolAllocator
{
public:
  using value_type = T;

  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept
  {
  }

  T* allocate(size_t count)
  {
    if (count > UINT32_MAX)
      throw std::bad_alloc();
    return MemoryPool::General().Allocate<T>(uint32_t(count));
  }
  void deallocate(T* pointer, size_t) noexcept { MemoryPool::General().Free(pointer); }

  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept
  {
    return true;
  }
};

template <class T>
using PoolVector = std::vector<T, PoolAllocator<T>>;
using PoolByteVector = PoolVector<uint8_t>;
