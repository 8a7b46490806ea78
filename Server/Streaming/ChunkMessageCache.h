#pragma once
// The chunk message bodies compressed lately and their zlib streams. A changed chunk goes to every
// user who sees it, most often in a message of its own or with the same others, so the users'
// streams build the same body again within a few steps: it is compressed once and the later ones
// copy the stream. At most kEntries are kept; a new body takes the place of the one unused longest.
//
// Engine thread only (the general pool holds the bytes).

#include "Shared/Foundation/PoolAllocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ChunkMessageCache
{
public:
  static constexpr size_t kEntries = 32;

  // Appends the zlib stream of the body at that level to `message`, as ZlibDeflate does, copied
  // when the same bytes were compressed at that level lately. 0, or ZlibDeflate's negative code.
  int Deflate(const PoolByteVector& body, int level, PoolByteVector& message);

private:
  struct Entry
  {
    size_t mHash = 0;
    int mLevel = 0;
    uint64_t mLastUse = 0;
    PoolByteVector mBody;
    PoolByteVector mStream;
  };

  Entry* Find(size_t hash, const PoolByteVector& body, int level);
  Entry& Replaceable();

  std::vector<Entry> mEntries;
  uint64_t mUses = 0;
};
