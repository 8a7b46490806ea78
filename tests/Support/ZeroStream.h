#pragma once
// A zlib stream of that many zero bytes, made through a small window: a few kilobytes per
// hundred megabytes, as an inflation bomb is.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

inline std::string ZeroStream(uint64_t size)
{
  z_stream stream{};
  if (deflateInit(&stream, 9) != Z_OK)
    return {};
  std::vector<uint8_t> zeros(size_t(1) << 20, 0);
  std::vector<uint8_t> window(size_t(1) << 16);
  std::string packed;
  for (uint64_t left = size;;)
  {
    uInt piece = uInt(std::min<uint64_t>(left, zeros.size()));
    left -= piece;
    stream.next_in = zeros.data();
    stream.avail_in = piece;
    int result = Z_OK;
    do
    {
      stream.next_out = window.data();
      stream.avail_out = uInt(window.size());
      result = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      packed.append(reinterpret_cast<const char*>(window.data()), window.size() - stream.avail_out);
    } while (stream.avail_out == 0);
    if (result == Z_STREAM_END)
      break;
  }
  deflateEnd(&stream);
  return packed;
}
