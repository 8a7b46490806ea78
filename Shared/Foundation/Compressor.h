#pragma once
// The zlib functions through which every compressed block of the protocol, the chunk cache,
// the file transfers and the saves passes. Streams carry zlib headers (RFC 1950) that any zlib
// reads. The whole input is always in memory, so each call works on it in one piece through
// libdeflate; each thread that calls them keeps its own compressors and decompressor for its
// life (libdeflate's are not shared between threads). Any thread may call the heap-backed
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

// The same stream inflated for a caller that keeps its buffer's room from call to call: the bytes
// `output` holds are written over (never cleared and filled with zeros again), it grows within
// `outputLimit` when they are too few, and it ends holding exactly the inflated bytes, none
// included. `firstRoom` is the room tried first when the caller can guess the size better than
// the stream's length can (the inflated size is not in the stream). Returns 0, -3 or -4 as
// ZlibInflate does, without its log lines; the output holds no defined bytes after a failure.
template <class ByteVector>
int ZlibInflateWhole(const void* input, size_t length, ByteVector& output, size_t outputLimit, size_t firstRoom = 0);

// Appends the zlib stream of the input to whatever `output` already holds. Returns 0, or a
// negative zlib code: -2 for an invalid level (zlib's 0 to 9, or -1 for its default), -4 when no
// compressor can be made.
template <class ByteVector>
int ZlibDeflate(const void* input, size_t length, ByteVector& output, int level);

extern template int ZlibInflate(const void*, size_t, std::vector<uint8_t>&, size_t);
extern template int ZlibInflate(const void*, size_t, PoolByteVector&, size_t);
extern template int ZlibInflateWhole(const void*, size_t, std::vector<uint8_t>&, size_t, size_t);
extern template int ZlibInflateWhole(const void*, size_t, PoolByteVector&, size_t, size_t);
extern template int ZlibDeflate(const void*, size_t, std::vector<uint8_t>&, int);
extern template int ZlibDeflate(const void*, size_t, PoolByteVector&, int);
