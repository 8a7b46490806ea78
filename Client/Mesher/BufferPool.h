#pragma once
// A meshing worker's free list of reserved buffers (BufferObject): a job step acquires the
// buffers it needs and gives them back when it ends, so steady meshing commits no new memory.
// One pool per worker thread and no lock: only its worker (or, before it starts and after it
// stopped, the main thread) touches it.

#include "Client/Mesher/BufferObject.h"

#include <cstdint>
#include <memory>
#include <vector>

class BufferPool
{
public:
  // Reads the page size; it is the reservation granularity as well.
  BufferPool();
  ~BufferPool() = default;
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // The most recently released buffer, or a new reservation, with its first 256 KiB committed
  // and used size 0; null, with a log line, when no address space could be reserved.
  std::unique_ptr<BufferObject> Acquire();
  // Puts a buffer back on the free list; null is ignored.
  void Release(std::unique_ptr<BufferObject> object);
  // Releases every free buffer's reservation.
  void Destroy() { mFree.clear(); }

  size_t FreeCount() const { return mFree.size(); }
  uint64_t PageSize() const { return mPageMask + 1; }
  // Bytes committed by the free buffers.
  uint64_t CommittedBytes() const;

private:
  uint64_t mPageMask = 0;
  uint64_t mGranularityMask = 0;
  std::vector<std::unique_ptr<BufferObject>> mFree;
};
