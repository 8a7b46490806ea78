/*
 * Recycles buffers last in, first out, so a reused one arrives with its pages already committed
 * and its old bytes still in place.
 */
#include "Client/Mesher/BufferPool.h"

#include <unistd.h>

BufferPool::BufferPool()
{
  // sysconf returns -1 on failure, hence the 4096 fallback. Subtracting one turns a power of two
  // into a rounding mask.
  long pageSize = sysconf(_SC_PAGESIZE);
  mPageMask = uint64_t(pageSize > 0 ? pageSize : 4096) - 1;
  mGranularityMask = mPageMask;
}

std::unique_ptr<BufferObject> BufferPool::Acquire()
{
  std::unique_ptr<BufferObject> object;
  if (!mFree.empty())
  {
    object = std::move(mFree.back());
    mFree.pop_back();
  }
  else
    object = BufferObject::Reserve(mPageMask + 1, mGranularityMask + 1);
  // If committing fails, the buffer is destroyed here and does not return to the free list.
  if (!object || !object->CommitAtLeast(BufferObject::kFirstCommit))
    return nullptr;
  object->Reset();
  return object;
}

void BufferPool::Release(std::unique_ptr<BufferObject> object)
{
  if (object)
    mFree.push_back(std::move(object));
}

uint64_t BufferPool::CommittedBytes() const
{
  uint64_t bytes = 0;
  for (const std::unique_ptr<BufferObject>& object : mFree)
    bytes += object->Committed();
  return bytes;
}
