#pragma once
// The allocator through which standard containers take their storage from the general
// memory pool: message buffers, byte vectors and vectors of 32-bit values.
// Main thread only, like the general pool.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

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

  T* allocate(size_t count) { return static_cast<T*>(::operator new(count * sizeof(T))); }
  void deallocate(T* pointer, size_t) noexcept { ::operator delete(pointer); }

  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept
  {
    return true;
  }
};

template <class T>
using PoolVector = std::vector<T, PoolAllocator<T>>;
using PoolByteVector = PoolVector<uint8_t>;
