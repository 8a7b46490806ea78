#pragma once
// A zlib stream of that many zero bytes, made through a small window: about a kilobyte per
// megabyte, as an inflation bomb is. Its pieces of zeros are deflated each after a full
// flush, so that once one piece deflates to the bytes the one before it did, every later piece
// would too: those bytes are repeated for them instead of deflating gigabytes, and the stream's
// checksum is combined over all of them.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

inline std::string ZeroStream(uint64_t size)
{
  constexpr uInt kPiece = uInt(1) << 20;
  z_stream stream{};
  if (deflateInit(&stream, 9) != Z_OK)
    return {};
  const std::vector<uint8_t> zeros(kPiece, 0);
  std::vector<uint8_t> window(size_t(1) << 16);
  std::string packed;
  // Deflates that many zeros, flushed so; what it wrote.
  const auto deflatePiece = [&](uInt count, int flush) {
    std::string piece;
    stream.next_in = const_cast<uint8_t*>(zeros.data());
    stream.avail_in = count;
    do
    {
      stream.next_out = window.data();
      stream.avail_out = uInt(window.size());
      deflate(&stream, flush);
      piece.append(reinterpret_cast<const char*>(window.data()), window.size() - stream.avail_out);
    } while (stream.avail_out == 0);
    return piece;
  };
  const uLong pieceChecksum = adler32(adler32(0, nullptr, 0), zeros.data(), kPiece);
  uLong checksum = adler32(0, nullptr, 0);
  std::string last;
  bool repeating = false;
  uint64_t left = size;
  for (; left > kPiece; left -= kPiece)
  {
    std::string piece = repeating ? last : deflatePiece(kPiece, Z_FULL_FLUSH);
    repeating = piece == last;
    packed += piece;
    last = std::move(piece);
    checksum = adler32_combine(checksum, pieceChecksum, kPiece);
  }
  packed += deflatePiece(uInt(left), Z_FINISH);
  deflateEnd(&stream);
  // The trailer holds the checksum of what was deflated; the stream's is over every piece.
  checksum = adler32_combine(checksum, adler32(adler32(0, nullptr, 0), zeros.data(), uInt(left)), z_off_t(left));
  for (int i = 0; i < 4; ++i)
    packed[packed.size() - 4 + i] = char(uint8_t(checksum >> (24 - 8 * i)));
  return packed;
}
