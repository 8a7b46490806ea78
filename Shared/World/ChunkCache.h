#pragma once
// The client's cache of received terrain chunks, keyed by the chunk digest, so that a server that
// announces an unchanged chunk by digest alone need not send it again. Lives for the whole client
// run: loaded from its file when created, written back (whole, through a temporary file) when
// destroyed. Entries are never evicted. A chunk is stored only once its digest, recomputed from
// the chunk, matches the key it came with; a cached record is read back only if it still matches.
//
// Cache file, little-endian: int32 version 1, int32 entry count, then per entry int64 key,
// int64 time stamp (seconds since 1970 of the last store or use), int32 length and that many
// bytes: the zlib stream (level 5) of one chunk record.
//
// Main thread only (entries and their bytes come from the main thread's pools).

#include "Shared/Foundation/ObjectPool.h"
#include "Shared/Foundation/PacketData.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class VoxelChunk;

struct ChunkCacheEntry
{
  // The chunk record, plain or as a zlib stream; read from position 0.
  PacketData mData;
  int64_t mKey = 0;
  // Seconds since 1970 of the last time the entry was stored or found.
  int64_t mTimeStamp = 0;
  // Entries read from the file stay compressed; entries received during the run are plain until
  // they are saved.
  bool mCompressed = false;
};

class ChunkCache
{
public:
  static constexpr int32_t kVersion = 1;
  static constexpr int kCompressionLevel = 5;

  // Loads the cache file at `path` (the program folder's "data/cache/ChunkCache.dat").
  explicit ChunkCache(std::string path);
  // Saves the cache file, then releases every entry.
  ~ChunkCache();
  ChunkCache(const ChunkCache&) = delete;
  ChunkCache& operator=(const ChunkCache&) = delete;

  // Replaces the entries by those of the file. A missing file or one of another version leaves
  // the cache empty with a detail line; a damaged file keeps the entries before the damage.
  void LoadCache();
  // Writes every entry to the file, compressing plain ones on the way (the entries in memory
  // stay as they are). 0, or -1 with a log line when the file cannot be written.
  int SaveCache();

  // Stores a chunk received with `digest` at time `now`, as the record VoxelChunk::Write gives.
  // A digest already cached keeps its entry (and its time stamp). -1 with a log line, and
  // nothing stored, when the chunk's own digest differs from the one it came with.
  int StoreChunk(uint64_t digest, VoxelChunk& chunk, int64_t now);
  // Builds `chunk` from the cached record of `digest` and stamps the entry with `now`. False on
  // a miss; also when the cached record is damaged or no longer matches its digest, in which
  // case the entry is dropped with a log line and the chunk is left as it was.
  bool FetchChunk(uint64_t digest, VoxelChunk& chunk, int64_t now);

  // The entry of a digest, or null.
  const ChunkCacheEntry* Find(uint64_t digest) const;
  size_t Count() const { return mEntries.size(); }

private:
  // Takes the entry into the map unless its key is present; false (entry released) then.
  bool Insert(ChunkCacheEntry* entry);
  void Drop(int64_t key);
  void Clear();

  std::string mPath;
  ObjectPool<ChunkCacheEntry> mEntryPool;
  std::unordered_map<int64_t, ChunkCacheEntry*> mEntries;
};
