#pragma once
// A free list of fixed-size records of one type, fed by zero-filled 1 MiB chunks that are given
// back when the pool is destroyed, and those with no record in use when the owner asks. Records
// carry no header; there are no counters.
// No lock: one thread (the main thread for the chunk cache and the render records).

#include "Shared/Foundation/ReleaseFreeChunks.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

template <class T>
class ObjectPool
{
public:
  static constexpr size_t kChunkSize = size_t(1) << 20;
  static constexpr size_t kRecordsPerChunk = kChunkSize / sizeof(T);

  ObjectPool() = default;
  ~ObjectPool() { mHead = nullptr; }
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  // Raw storage for one record; the caller constructs T in it.
  void* Allocate()
  {
    if (!mHead)
      AddChunk();
    std::byte* record = mHead;
    std::memcpy(&mHead, record, sizeof(mHead));
    return record;
  }
  // Takes back the storage of a record the caller has destroyed; the most recent comes first.
  void Release(void* record)
  {
    std::memcpy(record, &mHead, sizeof(mHead));
    mHead = static_cast<std::byte*>(record);
  }

  template <class... Args>
  T* Create(Args&&... args)
  {
    return new (Allocate()) T(std::forward<Args>(args)...);
  }
  void Destroy(T* record)
  {
    if (!record)
      return;
    record->~T();
    Release(record);
  }

  size_t ChunkCount() const { return mChunks.size(); }
  // Frees the chunks none of whose records is in use; returns how many. It walks every free
  // record, so it is for quiet moments, not for every frame.
  size_t ReleaseFreeChunks() { return ::ReleaseFreeChunks(mHead, mChunks, kRecordsPerChunk); }

private:
  static_assert(sizeof(T) >= sizeof(std::byte*), "a free record holds the list link");
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  // Links every whole record of a new chunk in address order.
  void AddChunk()
  {
    mChunks.push_back(std::make_unique<std::byte[]>(kChunkSize));
    std::byte* chunk = mChunks.back().get();
    for (size_t i = 0; i + 1 < kRecordsPerChunk; ++i)
    {
      std::byte* next = chunk + (i + 1) * sizeof(T);
      std::memcpy(chunk + i * sizeof(T), &next, sizeof(next));
    }
    std::byte* last = nullptr;
    std::memcpy(chunk + (kRecordsPerChunk - 1) * sizeof(T), &last, sizeof(last));
    mHead = chunk;
  }

  std::byte* mHead = nullptr;
  std::vector<std::unique_ptr<std::byte[]>> mChunks;
};
