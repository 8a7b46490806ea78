#pragma once
// The one byte buffer of the system: every game message is built in one and read from one, and
// the same buffer carries file-transfer blocks, link lists, typed value lists, model files and
// save sections. Scripts see it as DataRecord.
//
// Contents: little-endian numbers without padding, strings as their bytes and one NUL, blobs as a
// uint32 byte count and the bytes. Writers write at mPosition, grow the buffer (new bytes are
// zero) and advance; readers read at mPosition and advance.
//
// Every read is checked against the length: a read that would pass the end, a string without its
// NUL or a count larger than the bytes that remain reads nothing, returns zero or empty, logs one
// warning and marks the buffer bad. A bad buffer stays bad and every later read fails, so a
// handler may read all its fields and test IsBad() once at the end.
//
// A buffer belongs to one thread at a time; its storage comes from the general pool.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/PoolAllocator.h"

class NetConnection;

class PacketData
{
public:
  PacketData() = default;
  // A buffer holding a copy of the bytes, position 0.
  PacketData(const void* bytes, uint32_t count);

  void AddByte(uint8_t value);
  void AddBool(bool value) { AddByte(value ? 1 : 0); }
  // Script view: "void AddInt(int &in)".
  void AddInt(const int32_t& value);
  void AddUInt(uint32_t value);
  // Script view: "void Addfloat(float &in)", the same 4-byte write as AddInt.
  void AddFloat(const float& value);
  void AddInt64(int64_t value);
  void AddUInt64(uint64_t value);
  void AddFpt3(Fpt3 value);
  // The bytes and the terminating NUL.
  void AddString(std::string_view text);
  // The bytes as they are.
  void AddBytes(const void* bytes, uint32_t count);
  // A uint32 count, then the bytes.
  void AddBlob(const void* bytes, uint32_t count);

  uint8_t GetByte();
  // Any byte other than 0 is true.
  bool GetBool() { return GetByte() != 0; }
  int32_t GetInt();
  uint32_t GetUInt();
  float GetFloat();
  int64_t GetInt64();
  uint64_t GetUInt64();
  Fpt3 GetFpt3();
  // Up to the first NUL; the position advances past it.
  std::string GetString();
  // Copies `count` bytes out; 0, or -1 when they are not there.
  int GetBytes(void* out, uint32_t count);
  // Steps over `count` bytes; false, and a bad buffer, when they are not there.
  bool Skip(uint32_t count);
  // A uint32 element count that the rest of the buffer can hold at `elementSize` bytes (the
  // least an element takes) each, and that is at most `maxCount`; 0 and a bad buffer otherwise.
  // Check every count from outside with it before allocating for the elements.
  uint32_t GetCount(uint32_t elementSize, uint32_t maxCount = UINT32_MAX);
  // A blob into a byte vector (any allocator), resized to the count; 0, or -1 when the count
  // passes the end of the buffer or `maxCount`.
  template <class ByteVector>
  int GetBlob(ByteVector& out, uint32_t maxCount = UINT32_MAX);
  // A blob into a fresh buffer read from position 0.
  int GetBlob(PacketData& out, uint32_t maxCount = UINT32_MAX);

  bool IsBad() const { return mBad; }
  // For readers that find a field out of range: logs the reason once and turns the buffer bad.
  void MarkBad(const std::string& reason) { Fail(reason); }
  uint32_t Size() const { return uint32_t(mData.size()); }
  // Bytes from the position to the end (0 when the position is past the end).
  uint32_t Remaining() const { return mPosition < mData.size() ? uint32_t(mData.size() - mPosition) : 0; }

  // Sends the whole buffer (not only up to the position) to one connection with byte 0 raised
  // by the transport's first user id for the duration of the call; the buffer is unchanged
  // afterwards. Belongs to the message layer (Shared/Network), which defines it.
  void Send(NetConnection* connection, int reliability = 3, int priority = 1, int channel = 0);
  // The same to each connection (all of one Network): each send hook runs, and the connections
  // share one queued copy of the bytes.
  void SendToEach(std::span<NetConnection* const> connections, int reliability = 3, int priority = 1,
                  int channel = 0);

  uint32_t mPosition = 0;
  PoolByteVector mData;

private:
  // Makes room for `count` bytes at the position and returns where to write them.
  uint8_t* Reserve(uint32_t count);
  // New room of that capacity holding the bytes so far, zeros up to `size`.
  void Grow(size_t capacity, size_t size);
  // The `count` bytes at the position, which then advances past them; null when they are not
  // there, in which case the buffer turns bad.
  const uint8_t* Take(uint64_t count, const char* what);
  void Fail(const std::string& what);

  bool mBad = false;
};

template <class ByteVector>
int PacketData::GetBlob(ByteVector& out, uint32_t maxCount)
{
  uint32_t count = GetCount(1, maxCount);
  const uint8_t* bytes = Take(count, "blob");
  if (!bytes)
    return -1;
  out.assign(bytes, bytes + count);
  return 0;
}

// Whole-file functions: the buffer's byte storage alone is read or replaced, its position is
// not touched. 0 on success, -1 on failure.
//
// Reads the whole file into the buffer's bytes; -1 when it cannot be opened or read completely.
int ReadFileToBuffer(PacketData& buffer, const std::string& path);
// Writes all bytes of the buffer (independent of its position) to the file, through a temporary
// file in the same folder that is flushed to disk and renamed over the old one, so a failed
// write never leaves a half-written file.
int WriteBufferToFile(const PacketData& buffer, const std::string& path);
