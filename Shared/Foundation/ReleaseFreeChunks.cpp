#include "Shared/Foundation/ReleaseFreeChunks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

// Named, as the library is built in batches beside MemoryPool.cpp and its own list helpers.
namespace FreeRecordList
{
std::byte* Next(std::byte* record)
{
  std::byte* next;
  std::memcpy(&next, record, sizeof(next));
  return next;
}

void SetNext(std::byte* record, std::byte* next)
{
  std::memcpy(record, &next, sizeof(next));
}

// Which records of each chunk are free, the chunks in address order, to find a record's chunk by
// halving.
class ChunkMap
{
public:
  ChunkMap(const std::vector<std::unique_ptr<std::byte[]>>& chunks, size_t recordsPerChunk, size_t recordSize)
      : mRecordsPerChunk(recordsPerChunk)
      , mRecordSize(recordSize)
  {
    for (const std::unique_ptr<std::byte[]>& chunk : chunks)
      mStarts.push_back(chunk.get());
    std::sort(mStarts.begin(), mStarts.end(), std::less<>());
    mFree.assign(mStarts.size(), std::vector<bool>(recordsPerChunk, false));
    mFreeCount.assign(mStarts.size(), 0);
  }
  // The chunk that holds a record (or begins at it).
  size_t Of(const std::byte* record) const
  {
    return size_t(std::upper_bound(mStarts.begin(), mStarts.end(), record, std::less<>()) - mStarts.begin()) - 1;
  }
  void MarkFree(const std::byte* record)
  {
    const size_t chunk = Of(record);
    mFree[chunk][size_t(record - mStarts[chunk]) / mRecordSize] = true;
    ++mFreeCount[chunk];
  }
  size_t Count() const { return mStarts.size(); }
  std::byte* Start(size_t chunk) const { return mStarts[chunk]; }
  bool Empty(size_t chunk) const { return mFreeCount[chunk] == mRecordsPerChunk; }
  bool Free(size_t chunk, size_t record) const { return mFree[chunk][record]; }

private:
  size_t mRecordsPerChunk;
  size_t mRecordSize;
  std::vector<std::byte*> mStarts;
  std::vector<std::vector<bool>> mFree;
  std::vector<size_t> mFreeCount;
};

// Appends records to a free list in the order given.
class ListBuilder
{
public:
  void Append(std::byte* record)
  {
    if (mLast == nullptr)
      mFirst = record;
    else
      SetNext(mLast, record);
    mLast = record;
  }
  std::byte* Finish()
  {
    if (mLast != nullptr)
      SetNext(mLast, nullptr);
    return mFirst;
  }

private:
  std::byte* mFirst = nullptr;
  std::byte* mLast = nullptr;
};

// The whole pages of [begin, end) go back to the system, which gives zero pages when they are
// touched again; true when there was such a page.
bool GiveBackPages(std::byte* begin, std::byte* end)
{
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
  const uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
  if (first >= last)
    return false;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  return true;
}
} // namespace FreeRecordList

size_t ReleaseFreeChunks(std::byte*& head, FreshRecords& fresh, std::vector<std::unique_ptr<std::byte[]>>& chunks,
                         size_t recordsPerChunk, size_t recordSize)
{
  if (chunks.empty())
    return 0;
  FreeRecordList::ChunkMap map(chunks, recordsPerChunk, recordSize);
  for (std::byte* record = head; record != nullptr; record = FreeRecordList::Next(record))
    map.MarkFree(record);
  for (const FreshRecords::Run& run : fresh.Runs())
    for (std::byte* record = run.mNext; record != run.mEnd; record += recordSize)
      map.MarkFree(record);

  // Each run of free records in a chunk that stays either gives its pages back and becomes fresh
  // or, when it lies within one page, goes on the free list.
  FreeRecordList::ListBuilder list;
  fresh.Clear();
  for (size_t chunk = 0; chunk < map.Count(); ++chunk)
  {
    if (map.Empty(chunk))
      continue;
    for (size_t record = 0; record < recordsPerChunk;)
    {
      size_t end = record;
      while (end < recordsPerChunk && map.Free(chunk, end))
        ++end;
      std::byte* begin = map.Start(chunk) + record * recordSize;
      std::byte* stop = map.Start(chunk) + end * recordSize;
      if (FreeRecordList::GiveBackPages(begin, stop))
        fresh.Add(begin, stop);
      else
        for (std::byte* free = begin; free != stop; free += recordSize)
          list.Append(free);
      record = end + 1; // past the record in use that ended the run
    }
  }
  head = list.Finish();

  const size_t before = chunks.size();
  std::erase_if(chunks, [&](const std::unique_ptr<std::byte[]>& chunk) { return map.Empty(map.Of(chunk.get())); });
  return before - chunks.size();
}
