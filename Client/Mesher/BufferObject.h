#pragma once
// One reserved range of address space that a meshing worker reuses from job to job: 8 MiB are
// reserved up front and pages are committed as the used size grows, never given back while the
// object lives. A size beyond the reservation is refused with a log line and nothing is written
// past it; pages past the committed size fault instead of reading stale memory.
//
// Owned by one worker at a time (its BufferPool, or a job step that acquired it).

#include <cstddef>
#include <cstdint>
#include <memory>

class BufferObject
{
public:
  static constexpr uint64_t kReservation = uint64_t(8) << 20;
  static constexpr uint64_t kCommitStep = uint64_t(64) << 10;
  static constexpr uint64_t kFirstCommit = uint64_t(256) << 10;

  // Reserves kReservation rounded up to `granularity`; null, with a log line, when the address
  // space cannot be had. Both sizes are powers of two.
  static std::unique_ptr<BufferObject> Reserve(uint64_t pageSize, uint64_t granularity);
  ~BufferObject();
  BufferObject(const BufferObject&) = delete;
  BufferObject& operator=(const BufferObject&) = delete;

  // Sets the used size, committing pages first when it reaches the committed size. False with
  // "Buffer overflow: new size exceeds reserved size" when it passes the reservation (the used
  // size stays), or when pages could not be committed.
  bool Resize(uint64_t size)
  {
    if (size < mCommitted)
    {
      mUsed = size;
      return true;
    }
    return Grow(size);
  }
  // Commits at least `bytes` (page rounded) from the start; used by the pool on hand-out.
  bool CommitAtLeast(uint64_t bytes);
  // Starts a fresh use: used size 0, commit step reset.
  void Reset() { mUsed = 0; mStep = (kCommitStep + mPageMask) & ~mPageMask; }

  uint64_t Reserved() const { return mReserved; }
  uint64_t Committed() const { return mCommitted; }
  uint64_t Used() const { return mUsed; }
  void* Base() const { return mBase; }

private:
  BufferObject() = default;
  bool Grow(uint64_t size);
  bool CommitTo(uint64_t bytes);

  uint64_t mReserved = 0;
  uint64_t mCommitted = 0;
  uint64_t mUsed = 0;
  uint64_t mStep = 0;
  uint64_t mPageMask = 0;
  void* mBase = nullptr;
};
