#pragma once
// The zlib functions through which every compressed block of the protocol, the chunk cache,
// the file transfers and the saves passes. Streams carry zlib headers (RFC 1950) and are worked
// through a 32 KiB window. No state is kept between calls: any thread may call the heap-backed
// forms; the pool-backed forms run where the general pool may be used.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Shared/Foundation/PoolAllocator.h"

// Inflated output larger than this is refused unless the caller passes its own limit.
// Readers of network data should pass the largest size their message can legitimately hold.
constexpr size_t kZlibDefaultInflateLimit = size_t(256) << 20;

// Inflates one zlib stream and replaces `output` with the inflated bytes (left untouched when
// nothing came out). Returns 0, or a negative zlib code: -3 for an empty, damaged or truncated
// stream, -4 when the output would pass `outputLimit`. The output is undefined after a failure.
template <class ByteVector>
int ZlibInflate(const void* input, size_t length, ByteVector& output, size_t outputLimit = kZlibDefaultInflateLimit);

// Appends the zlib stream of the input to whatever `output` already holds. Returns 0, or the
// negative zlib code of a failed initialisation (an invalid level).
template <class ByteVector>
int ZlibDeflate(const void* input, size_t length, ByteVector& output, int level);

extern template int ZlibInflate(const void*, size_t, std::vector<uint8_t>&, size_t);
extern template int ZlibInflate(const void*, size_t, PoolByteVector&, size_t);
extern template int ZlibDeflate(const void*, size_t, std::vector<uint8_t>&, int);
extern template int ZlibDeflate(const void*, size_t, PoolByteVector&, int);
