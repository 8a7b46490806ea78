#include "Shared/Foundation/Compressor.h"

#include <algorithm>
#include <array>
#include <libdeflate.h>
#include <string>
#include <zlib.h>

#include "Shared/Foundation/ErrorLog.h"

namespace
{
// Compressed sizes that are a whole number of these make the deflate log line that its stepped
// form always wrote when its last step found nothing left.
constexpr size_t kWindowSize = 32768;
// Without a better guess, inflation first makes room for this many times the stream's length
// (and never less than one window), then doubles the room while the stream does not fit.
constexpr size_t kFirstRoomRatio = 16;

// libdeflate's compressors (one per level) and decompressor of this thread, made on first use
// and kept for the thread's life: making them costs more than compressing a small message.
class ThreadCodecs
{
public:
  ThreadCodecs() = default;
  ~ThreadCodecs()
  {
    for (libdeflate_compressor* compressor : mCompressors)
      libdeflate_free_compressor(compressor);
    libdeflate_free_decompressor(mDecompressor);
  }
  ThreadCodecs(const ThreadCodecs&) = delete;
  ThreadCodecs& operator=(const ThreadCodecs&) = delete;

  // Level 0 to 9; null when it cannot be made.
  libdeflate_compressor* Compressor(int level)
  {
    libdeflate_compressor*& compressor = mCompressors[size_t(level)];
    if (compressor == nullptr)
      compressor = libdeflate_alloc_compressor(level);
    return compressor;
  }
  libdeflate_decompressor* Decompressor()
  {
    if (mDecompressor == nullptr)
      mDecompressor = libdeflate_alloc_decompressor();
    return mDecompressor;
  }

private:
  std::array<libdeflate_compressor*, 10> mCompressors{};
  libdeflate_decompressor* mDecompressor = nullptr;
};

thread_local ThreadCodecs tCodecs;

size_t FirstRoom(size_t length, size_t outputLimit, size_t firstRoom)
{
  if (firstRoom == 0)
    firstRoom = length > outputLimit / kFirstRoomRatio ? outputLimit : std::max(length * kFirstRoomRatio, kWindowSize);
  return std::min(firstRoom, outputLimit);
}

// Inflates into `output` grown to the room tried; leaves it at that room, the inflated bytes in
// front. The bytes it held before stay as they were when nothing was inflated.
// The header's second byte names the kind of level that wrote the stream (no reader needs it).
// libdeflate counts levels 7 and 8 as its default kind where zlib counts them as its slowest:
// the header is written as zlib writes it, so that a stream starts with the same two bytes
// whichever of them wrote it.
void MarkLevelAsZlibDoes(uint8_t* header, int level)
{
  unsigned kind = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned flags = (kind << 6) | (header[1] & 0x20);
  flags += 31 - (unsigned(header[0]) << 8 | flags) % 31;
  header[1] = uint8_t(flags);
}

template <class ByteVector>
int InflateIntoRoom(const void* input, size_t length, ByteVector& output, size_t outputLimit, size_t firstRoom,
                    size_t& produced)
{
  produced = 0;
  if (length == 0)
    return Z_DATA_ERROR;
  libdeflate_decompressor* decompressor = tCodecs.Decompressor();
  if (decompressor == nullptr)
    return Z_MEM_ERROR;
  // Bytes the output holds already are room that costs nothing.
  size_t room = std::max(FirstRoom(length, outputLimit, firstRoom), std::min(output.size(), outputLimit));
  for (;;)
  {
    if (output.size() < room)
    {
      // Exactly the room: a vector left to grow by itself could take twice the limit.
      output.reserve(room);
      output.resize(room);
    }
    libdeflate_result result = libdeflate_zlib_decompress(decompressor, input, length, output.data(), room, &produced);
    if (result == LIBDEFLATE_SUCCESS)
      return 0;
    produced = 0;
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE)
      return Z_DATA_ERROR;
    if (room >= outputLimit)
      return Z_MEM_ERROR;
    room = room > outputLimit / 2 ? outputLimit : room * 2;
  }
}
} // namespace

template <class ByteVector>
int ZlibInflate(const void* input, size_t length, ByteVector& output, size_t outputLimit)
{
  size_t kept = output.size();
  size_t produced = 0;
  int result = InflateIntoRoom(input, length, output, outputLimit, 0, produced);
  if (result == Z_MEM_ERROR)
    LOG_WARNING("Zlib inf: inflated data passes the limit of " + std::to_string(outputLimit) + " bytes");
  if (result == 0 && produced == 0)
    LOG_WARNING("Zlib inf: 0 Datasize detected");
  // What the output held stays when nothing came out; after a failure its bytes mean nothing.
  output.resize(result == 0 && produced != 0 ? produced : kept);
  return result;
}

template <class ByteVector>
int ZlibInflateWhole(const void* input, size_t length, ByteVector& output, size_t outputLimit, size_t firstRoom)
{
  size_t produced = 0;
  int result = InflateIntoRoom(input, length, output, outputLimit, firstRoom, produced);
  output.resize(produced);
  return result;
}

template <class ByteVector>
int ZlibDeflate(const void* input, size_t length, ByteVector& output, int level)
{
  if (level == Z_DEFAULT_COMPRESSION)
    level = 6;
  if (level < 0 || level > 9)
    return Z_STREAM_ERROR;
  libdeflate_compressor* compressor = tCodecs.Compressor(level);
  if (compressor == nullptr)
    return Z_MEM_ERROR;
  size_t start = output.size();
  size_t bound = libdeflate_zlib_compress_bound(compressor, length);
  output.resize(start + bound);
  size_t written = libdeflate_zlib_compress(compressor, input, length, output.data() + start, bound);
  output.resize(start + written);
  if (written == 0)
    return Z_BUF_ERROR;
  MarkLevelAsZlibDoes(output.data() + start, level);
  if (written % kWindowSize == 0)
    LOG_WARNING("Zlib def: 0 Datasize detected");
  return 0;
}

template int ZlibInflate(const void*, size_t, std::vector<uint8_t>&, size_t);
template int ZlibInflate(const void*, size_t, PoolByteVector&, size_t);
template int ZlibInflateWhole(const void*, size_t, std::vector<uint8_t>&, size_t, size_t);
template int ZlibInflateWhole(const void*, size_t, PoolByteVector&, size_t, size_t);
template int ZlibDeflate(const void*, size_t, std::vector<uint8_t>&, int);
template int ZlibDeflate(const void*, size_t, PoolByteVector&, int);
