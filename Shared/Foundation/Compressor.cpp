#include "Shared/Foundation/Compressor.h"

#include <algorithm>
#include <climits>
#include <string>
#include <zlib.h>

#include "Shared/Foundation/ErrorLog.h"

namespace
{
constexpr size_t kWindowSize = 32768;

// zlib counts input in 32-bit units: hand it over in slices.
void FeedInput(z_stream& stream, const Bytef*& next, size_t& left)
{
  if (stream.avail_in != 0 || left == 0)
    return;
  uInt slice = uInt(std::min<size_t>(left, UINT_MAX));
  stream.next_in = const_cast<Bytef*>(next);
  stream.avail_in = slice;
  next += slice;
  left -= slice;
}

// The deflate state of this thread, kept between streams and reset for each: a fresh state
// costs a quarter of a megabyte of memory that the allocator zeroes or maps anew every time,
// which is most of the work of compressing a small message. A reset stream writes exactly what
// a fresh one does.
class DeflateState
{
public:
  DeflateState() = default;
  ~DeflateState()
  {
    if (mReady)
      deflateEnd(&mStream);
  }
  DeflateState(const DeflateState&) = delete;
  DeflateState& operator=(const DeflateState&) = delete;

  // The state for a new stream at this level; null with zlib's code when it cannot be made.
  z_stream* Begin(int level, int& result)
  {
    if (mReady && level == mLevel)
    {
      result = deflateReset(&mStream);
      if (result == Z_OK)
        return &mStream;
    }
    if (mReady)
      deflateEnd(&mStream);
    mStream = z_stream{};
    mReady = false;
    result = deflateInit(&mStream, level);
    if (result != Z_OK)
      return nullptr;
    mReady = true;
    mLevel = level;
    return &mStream;
  }

private:
  z_stream mStream{};
  int mLevel = 0;
  bool mReady = false;
};

thread_local DeflateState tDeflateState;
} // namespace

template <class ByteVector>
int ZlibInflate(const void* input, size_t length, ByteVector& output, size_t outputLimit)
{
  z_stream stream{};
  int result = inflateInit(&stream);
  if (result != Z_OK)
    return result;
  if (length == 0)
  {
    inflateEnd(&stream);
    return Z_DATA_ERROR;
  }

  const Bytef* next = static_cast<const Bytef*>(input);
  size_t left = length;
  size_t total = 0;
  uint8_t window[kWindowSize];
  result = Z_OK;
  for (;;)
  {
    FeedInput(stream, next, left);
    stream.next_out = window;
    stream.avail_out = kWindowSize;
    result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_NEED_DICT)
      result = Z_DATA_ERROR;
    if (result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR)
      break;

    size_t produced = kWindowSize - stream.avail_out;
    if (produced == 0 && total == 0)
      LOG_WARNING("Zlib inf: 0 Datasize detected");
    if (produced > outputLimit - total)
    {
      LOG_WARNING("Zlib inf: inflated data passes the limit of " + std::to_string(outputLimit) + " bytes");
      result = Z_MEM_ERROR;
      break;
    }
    if (produced > 0 && total == 0)
      output.clear();
    output.insert(output.end(), window, window + produced);
    total += produced;

    if (result == Z_STREAM_END)
      break;
    // Input used up before the end of the stream: truncated.
    if (stream.avail_out != 0 && stream.avail_in == 0 && left == 0)
    {
      result = Z_DATA_ERROR;
      break;
    }
    if (result == Z_BUF_ERROR)
    {
      result = Z_DATA_ERROR;
      break;
    }
  }
  inflateEnd(&stream);
  if (result == Z_STREAM_END)
    return 0;
  return result == Z_MEM_ERROR ? Z_MEM_ERROR : Z_DATA_ERROR;
}

template <class ByteVector>
int ZlibDeflate(const void* input, size_t length, ByteVector& output, int level)
{
  int result = Z_OK;
  z_stream* state = tDeflateState.Begin(level, result);
  if (state == nullptr)
    return result;
  z_stream& stream = *state;

  const Bytef* next = static_cast<const Bytef*>(input);
  size_t left = length;
  uint8_t window[kWindowSize];
  for (;;)
  {
    FeedInput(stream, next, left);
    stream.next_out = window;
    stream.avail_out = kWindowSize;
    result = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    size_t produced = kWindowSize - stream.avail_out;
    if (produced == 0 && left == 0)
      LOG_WARNING("Zlib def: 0 Datasize detected");
    output.insert(output.end(), window, window + produced);
    if (result == Z_STREAM_END || result == Z_STREAM_ERROR)
      break;
  }
  return result == Z_STREAM_END ? 0 : result;
}

template int ZlibInflate(const void*, size_t, std::vector<uint8_t>&, size_t);
template int ZlibInflate(const void*, size_t, PoolByteVector&, size_t);
template int ZlibDeflate(const void*, size_t, std::vector<uint8_t>&, int);
template int ZlibDeflate(const void*, size_t, PoolByteVector&, int);
