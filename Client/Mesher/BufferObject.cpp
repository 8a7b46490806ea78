/*
 * Manages a growable buffer whose address never changes: a range is mapped without access rights,
 * and its front part is made readable and writable as the used size grows. Resize handles sizes
 * below the committed end inline and passes the rest to Grow, which, like CommitAtLeast, rounds to
 * pages and leaves the mapping change to CommitTo.
 */
#include "Client/Mesher/BufferObject.h"

#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mman.h>

std::unique_ptr<BufferObject> BufferObject::Reserve(uint64_t pageSize, uint64_t granularity)
{
  uint64_t reserved = (kReservation + granularity - 1) & ~(granularity - 1);
  void* base = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED)
  {
    LOG_ERROR("Could not reserve " + std::to_string(reserved) + " bytes of address space: " + std::strerror(errno));
    return nullptr;
  }
  std::unique_ptr<BufferObject> object(new BufferObject());
  object->mReserved = reserved;
  object->mPageMask = pageSize - 1;
  object->mBase = base;
  // Reset derives the commit step from mPageMask, so the mask has to be set first.
  object->Reset();
  return object;
}

BufferObject::~BufferObject() { munmap(mBase, mReserved); }

bool BufferObject::CommitAtLeast(uint64_t bytes)
{
  if (mCommitted >= bytes)
    return true;
  return CommitTo(std::min(mReserved, (bytes + mPageMask) & ~mPageMask));
}

bool BufferObject::Grow(uint64_t size)
{
  if (size > mReserved)
  {
    // Reported as the public call that asked for the size.
    ErrorLog::Write(__FILE_NAME__, "BufferObject::Resize", __LINE__, ErrorLog::eError,
                    "Buffer overflow: new size exceeds reserved size");
    return false;
  }
  // Commits end on a page boundary: a step past the page that holds the new end.
  if (!CommitTo(std::min(mReserved, (size | mPageMask) + 1 + mStep)))
    return false;
  mUsed = size;
  return true;
}

bool BufferObject::CommitTo(uint64_t bytes)
{
  if (bytes <= mCommitted)
    return true;
  // Only the part beyond the committed end changes protection; mCommitted moves after success, so
  // a failed call leaves the old size valid.
  char* start = static_cast<char*>(mBase) + mCommitted;
  if (mprotect(start, bytes - mCommitted, PROT_READ | PROT_WRITE) != 0)
  {
    LOG_ERROR("Could not commit " + std::to_string(bytes) + " bytes of a reserved buffer: " + std::strerror(errno));
    return false;
  }
  mCommitted = bytes;
  return true;
}
