/*
 * Keeps chunk records in memory by digest and carries them between runs in one file. Loaded
 * records stay compressed until FetchChunk needs them, while StoreChunk adds plain ones that
 * SaveCache compresses. The map holds raw pointers to entries owned by the pool, so Insert, Drop
 * and Clear keep the two in step. Digests are checked both on the way in and on the way out.
 */
#include "Shared/World/ChunkCache.h"

#include "Shared/Foundation/Compressor.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/World/VoxelChunk.h"

#include <cstdio>
#include <filesystem>
#include <utility>

namespace
{
// key, time stamp and length: the least an entry of the file takes.
constexpr uint32_t kEntryHeaderBytes = 8 + 8 + 4;
// The largest record a chunk can have: 4096 palette entries and 12-bit indices.
constexpr size_t kMaxRecordBytes =
  24 + 4 * size_t(1 << VoxelChunk::kMaxBitsPerIndex) + 4 * size_t(VoxelChunk::kCells / 32) * VoxelChunk::kMaxBitsPerIndex;

// Sixteen hex digits with leading zeros, plus the terminator, fill the 17 bytes: 255 becomes
// 00000000000000ff.
std::string DigestText(uint64_t digest)
{
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(digest));
  return text;
}
} // namespace

ChunkCache::ChunkCache(std::string path) : mPath(std::move(path))
{
  LoadCache();
}

ChunkCache::~ChunkCache()
{
  // Saving has to come first, because Clear empties the map that SaveCache writes.
  SaveCache();
  Clear();
}

void ChunkCache::Clear()
{
  // Entries go back to the pool before the map forgets them; clearing the map alone would lose the
  // pointers.
  for (auto& [key, entry] : mEntries)
    mEntryPool.Destroy(entry);
  mEntries.clear();
}

// Takes over the entry in either case, so the caller must not touch it after false. With duplicate
// keys in a file, the first one stays.
bool ChunkCache::Insert(ChunkCacheEntry* entry)
{
  if (!mEntries.try_emplace(entry->mKey, entry).second)
  {
    mEntryPool.Destroy(entry);
    return false;
  }
  return true;
}

void ChunkCache::Drop(int64_t key)
{
  auto found = mEntries.find(key);
  if (found == mEntries.end())
    return;
  // The entry is destroyed while the iterator is still valid; erase invalidates it.
  mEntryPool.Destroy(found->second);
  mEntries.erase(found);
}

void ChunkCache::LoadCache()
{
  Clear();
  mEntries.rehash(8);
  PacketData file;
  if (ReadFileToBuffer(file, mPath) != 0)
  {
    LOG_DETAIL("Could not load chunk cache data.");
    return;
  }
  if (file.Remaining() < 4 || file.GetInt() != kVersion)
  {
    LOG_DETAIL("Chunk cache has wrong version. Ignoring.");
    return;
  }
  int32_t count = file.GetInt();
  // Checks the count against the bytes left before reserving memory for it: 1000 entries need at
  // least 20000 bytes. The product is formed in 64 bits so that a huge count cannot wrap around.
  if (file.IsBad() || count < 0 || uint64_t(count) * kEntryHeaderBytes > file.Remaining())
  {
    LOG_WARNING("Chunk cache claims " + std::to_string(count) + " entries in " + std::to_string(file.Size()) +
      " bytes. Ignoring.");
    return;
  }
  mEntries.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i)
  {
    int64_t key = file.GetInt64();
    int64_t timeStamp = file.GetInt64();
    int32_t length = file.GetInt();
    if (file.IsBad() || length < 0 || uint32_t(length) > file.Remaining())
    {
      LOG_WARNING("Chunk cache ends within entry " + std::to_string(i + 1) + " of " + std::to_string(count) +
        ". Keeping the " + std::to_string(mEntries.size()) + " entries before it.");
      return;
    }
    ChunkCacheEntry* entry = mEntryPool.Create();
    entry->mKey = key;
    entry->mTimeStamp = timeStamp;
    // The bytes are not inflated here, so damage inside a stream shows only when FetchChunk reads
    // the entry.
    entry->mCompressed = true;
    entry->mData.mData.resize(uint32_t(length));
    file.GetBytes(entry->mData.mData.data(), uint32_t(length));
    Insert(entry);
  }
}

int ChunkCache::SaveCache()
{
  PacketData file;
  file.AddInt(kVersion);
  file.AddInt(int32_t(mEntries.size()));
  PoolByteVector compressed;
  for (const auto& [key, entry] : mEntries)
  {
    file.AddInt64(entry->mKey);
    file.AddInt64(entry->mTimeStamp);
    const PoolByteVector* data = &entry->mData.mData;
    if (!entry->mCompressed)
    {
      // One buffer serves all plain entries, so the previous stream must be cleared first. The
      // entry itself keeps its plain bytes.
      compressed.clear();
      ZlibDeflate(data->data(), data->size(), compressed, kCompressionLevel);
      data = &compressed;
    }
    file.AddInt(int32_t(data->size()));
    file.AddBytes(data->data(), uint32_t(data->size()));
  }
  // A folder error is ignored here; the return value comes from the write alone.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(mPath).parent_path(), ignored);
  return WriteBufferToFile(file, mPath);
}

int ChunkCache::StoreChunk(uint64_t digest, VoxelChunk& chunk, int64_t now)
{
  // The cast keeps the bits, so digests above the int64_t range become negative keys but stay
  // distinct.
  int64_t key = int64_t(digest);
  // Looked up before hashing, so a known digest returns 0 without the chunk being examined.
  if (mEntries.contains(key))
    return 0;
  uint64_t actual = chunk.GetHash();
  if (actual != digest)
  {
    LOG_WARNING("Chunk received as " + DigestText(digest) + " has the digest " + DigestText(actual) +
      ". Not cached.");
    return -1;
  }
  ChunkCacheEntry* entry = mEntryPool.Create();
  entry->mKey = key;
  entry->mTimeStamp = now;
  entry->mCompressed = false;
  chunk.Write(entry->mData);
  // Rewinds the record after writing, so that reading starts at its first byte.
  entry->mData.mPosition = 0;
  Insert(entry);
  return 0;
}

bool ChunkCache::FetchChunk(uint64_t digest, VoxelChunk& chunk, int64_t now)
{
  auto found = mEntries.find(int64_t(digest));
  if (found == mEntries.end())
    return false;
  ChunkCacheEntry* entry = found->second;
  PacketData inflated;
  PacketData* record = &entry->mData;
  if (entry->mCompressed)
  {
    // The size limit bounds what a damaged stream can expand to. A failed inflate leaves an empty
    // record for the check below to judge.
    if (ZlibInflate(entry->mData.mData.data(), entry->mData.mData.size(), inflated.mData, kMaxRecordBytes) != 0)
      inflated.mData.clear();
    record = &inflated;
  }
  record->mPosition = 0;
  // Decoded into a local chunk, so the caller's chunk changes only after the digest matches.
  VoxelChunk cached;
  if (cached.Read(*record) != 0 || cached.GetHash() != digest)
  {
    LOG_WARNING("Cached chunk " + DigestText(digest) + " is damaged. Dropped from the chunk cache.");
    // Destroys the entry that record may point into; neither is used after this.
    Drop(int64_t(digest));
    return false;
  }
  chunk = std::move(cached);
  entry->mTimeStamp = now;
  return true;
}

const ChunkCacheEntry* ChunkCache::Find(uint64_t digest) const
{
  auto found = mEntries.find(int64_t(digest));
  return found == mEntries.end() ? nullptr : found->second;
}
