#pragma once
// A free list of fixed-size records of one type, fed by 1 MiB chunks whose records are carved one
// by one as they are first needed (a chunk's pages cost the system nothing until then). Chunks
// are given back when the pool is destroyed; when the owner asks, those with no record in use,
// and the pages of the others that only free records cover. Records carry no header; there are
// no counters.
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
      return TakeFresh();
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
  // Frees the chunks none of whose records is in use and gives back the whole pages of the others
  // that only free records cover; returns how many chunks were freed. It walks every free record,
  // so it is for quiet moments, not for every frame.
  size_t ReleaseFreeChunks() { return ::ReleaseFreeChunks(mHead, mFresh, mChunks, kRecordsPerChunk, sizeof(T)); }

private:
  static_assert(sizeof(T) >= sizeof(std::byte*), "a free record holds the list link");
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  // The next record never handed out, from a new chunk when none is left; records are carved in
  // address order.
  void* TakeFresh()
  {
    if (mFresh.Empty())
    {
      mChunks.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunkSize));
      std::byte* chunk = mChunks.back().get();
      mFresh.Add(chunk, chunk + kRecordsPerChunk * sizeof(T));
    }
    return mFresh.Take(sizeof(T));
  }

  std::byte* mHead = nullptr;
  FreshRecords mFresh;
  std::vector<std::unique_ptr<std::byte[]>> mChunks;
};
