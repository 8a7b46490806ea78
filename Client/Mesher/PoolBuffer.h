#pragma once
// A job step's typed view of one buffer from a worker's BufferPool: a growable array of trivially
// copyable T that gives the buffer back to its pool when the view goes away. A resize past the
// reservation fails (logged by the buffer) and marks the view failed for good, so a step can
// append freely and check Failed once at its end.

#include "Client/Mesher/BufferPool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

template <class T>
class PoolBuffer
{
  static_assert(std::is_trivially_copyable_v<T>);

public:
  explicit PoolBuffer(BufferPool& pool) : mPool(&pool), mObject(pool.Acquire()), mFailed(!mObject) {}
  ~PoolBuffer() { mPool->Release(std::move(mObject)); }
  PoolBuffer(const PoolBuffer&) = delete;
  PoolBuffer& operator=(const PoolBuffer&) = delete;

  // The element count; false (count unchanged) when the buffer cannot hold it.
  bool Resize(size_t count)
  {
    if (mFailed || !mObject->Resize(uint64_t(count) * sizeof(T)))
    {
      mFailed = true;
      return false;
    }
    mCount = count;
    return true;
  }
  bool Append(const T& value)
  {
    if (!Resize(mCount + 1))
      return false;
    Data()[mCount - 1] = value;
    return true;
  }
  // Sets every element to `value`.
  void Fill(const T& value)
  {
    T* data = Data();
    for (size_t i = 0; i < mCount; ++i)
      data[i] = value;
  }

  bool Failed() const { return mFailed; }
  size_t Size() const { return mCount; }
  bool Empty() const { return mCount == 0; }
  T* Data() { return static_cast<T*>(mObject ? mObject->Base() : nullptr); }
  const T* Data() const { return static_cast<const T*>(mObject ? mObject->Base() : nullptr); }
  T& operator[](size_t i) { return Data()[i]; }
  const T& operator[](size_t i) const { return Data()[i]; }

private:
  BufferPool* mPool;
  std::unique_ptr<BufferObject> mObject;
  size_t mCount = 0;
  bool mFailed;
};
