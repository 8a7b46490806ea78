#include "Shared/Foundation/ReleaseFreeChunks.h"

#include <algorithm>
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

// The chunks' start addresses in order, to find a record's chunk by halving.
class ChunkIndex
{
public:
  explicit ChunkIndex(const std::vector<std::unique_ptr<std::byte[]>>& chunks)
  {
    for (const std::unique_ptr<std::byte[]>& chunk : chunks)
      mStarts.push_back(chunk.get());
    std::sort(mStarts.begin(), mStarts.end(), std::less<>());
  }
  size_t Count() const { return mStarts.size(); }
  // The chunk that holds a record of the pool (or begins at it).
  size_t Of(const std::byte* record) const
  {
    return size_t(std::upper_bound(mStarts.begin(), mStarts.end(), record, std::less<>()) - mStarts.begin()) - 1;
  }

private:
  std::vector<const std::byte*> mStarts;
};
} // namespace FreeRecordList

size_t ReleaseFreeChunks(std::byte*& head, std::vector<std::unique_ptr<std::byte[]>>& chunks, size_t recordsPerChunk)
{
  if (chunks.empty())
    return 0;
  const FreeRecordList::ChunkIndex index(chunks);
  std::vector<size_t> freeRecords(index.Count(), 0);
  for (std::byte* record = head; record != nullptr; record = FreeRecordList::Next(record))
    ++freeRecords[index.Of(record)];
  const auto empty = [&](const std::byte* inChunk) { return freeRecords[index.Of(inChunk)] == recordsPerChunk; };

  std::byte* first = nullptr;
  std::byte* last = nullptr;
  for (std::byte* record = head; record != nullptr; record = FreeRecordList::Next(record))
  {
    if (empty(record))
      continue;
    if (last == nullptr)
      first = record;
    else
      FreeRecordList::SetNext(last, record);
    last = record;
  }
  if (last != nullptr)
    FreeRecordList::SetNext(last, nullptr);
  head = first;

  const size_t before = chunks.size();
  std::erase_if(chunks, [&](const std::unique_ptr<std::byte[]>& chunk) { return empty(chunk.get()); });
  return before - chunks.size();
}
