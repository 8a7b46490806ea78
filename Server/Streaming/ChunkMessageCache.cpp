/*
 * Compresses message bodies through a small cache of earlier results. Deflate looks for an equal
 * body and level, otherwise compresses into the entry Replaceable hands out, then stamps the entry
 * with a rising use count that decides which one is replaced next.
 */
#include "Server/Streaming/ChunkMessageCache.h"

#include "Shared/Foundation/Compressor.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace
{
size_t HashOf(const PoolByteVector& bytes)
{
  return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
} // namespace

int ChunkMessageCache::Deflate(const PoolByteVector& body, int level, PoolByteVector& message)
{
  const size_t hash = HashOf(body);
  Entry* entry = Find(hash, body, level);
  if (entry == nullptr)
  {
    Entry& replaced = Replaceable();
    replaced.mStream.clear();
    if (int result = ZlibDeflate(body.data(), body.size(), replaced.mStream, level); result < 0)
    {
      // Use count 0 marks the entry as empty: Find skips it, and a full cache hands it out first.
      replaced.mBody.clear();
      replaced.mLastUse = 0;
      return result;
    }
    replaced.mHash = hash;
    replaced.mLevel = level;
    replaced.mBody = body;
    entry = &replaced;
  }
  entry->mLastUse = ++mUses;
  message.insert(message.end(), entry->mStream.begin(), entry->mStream.end());
  return 0;
}

ChunkMessageCache::Entry* ChunkMessageCache::Find(size_t hash, const PoolByteVector& body, int level)
{
  // The hash only rules out most entries cheaply; comparing the whole body keeps a hash collision
  // from returning another body's stream.
  for (Entry& entry : mEntries)
    if (entry.mLastUse != 0 && entry.mHash == hash && entry.mLevel == level && entry.mBody == body)
      return &entry;
  return nullptr;
}

ChunkMessageCache::Entry& ChunkMessageCache::Replaceable()
{
  if (mEntries.size() < kEntries)
    return mEntries.emplace_back();
  return *std::min_element(mEntries.begin(), mEntries.end(),
                           [](const Entry& a, const Entry& b) { return a.mLastUse < b.mLastUse; });
}
