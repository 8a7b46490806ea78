#pragma once
// The records of a pool that no one holds and that are not on its free list: the part of its
// newest chunk not yet handed out, and runs of free records whose whole pages went back to the
// system. Their pages are untouched until a record is taken, so a pool costs the system only the
// pages its records have used. A record taken reads zero, as every record of a chunk did before it
// was first handed out. The pool's thread (or lock) only.

#include <cstddef>
#include <cstring>
#include <vector>

class FreshRecords
{
public:
  // A run of records of one size, [mNext, mEnd).
  struct Run
  {
    std::byte* mNext;
    std::byte* mEnd;
  };

  bool Empty() const { return mRuns.empty(); }
  // An empty run is not kept.
  void Add(std::byte* begin, std::byte* end)
  {
    if (begin != end)
      mRuns.push_back({begin, end});
  }
  // The first record of the newest run, zero-filled (the caller's duty: not Empty).
  std::byte* Take(size_t recordSize)
  {
    Run& run = mRuns.back();
    std::byte* record = run.mNext;
    std::memset(record, 0, recordSize);
    run.mNext += recordSize;
    if (run.mNext == run.mEnd)
      mRuns.pop_back();
    return record;
  }
  const std::vector<Run>& Runs() const { return mRuns; }
  void Clear() { mRuns.clear(); }

private:
  std::vector<Run> mRuns;
};
