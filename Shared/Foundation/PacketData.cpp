/*
 * Writes and reads message fields at one shared cursor, mPosition, so a buffer that was just
 * written needs its position set back before it is read. The typed writers end in AddBytes or, for
 * strings, in Reserve, which finds the room and moves the cursor. The fixed-size getters go
 * through Take, which checks the length first, while GetString and Skip make the same check
 * themselves. A failed read goes to Fail, which sets mBad and so stops the later reads; writers do
 * not test that flag. The two file functions at the end work on mData alone.
 */
#include "Shared/Foundation/PacketData.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "Platform/Files/AtomicFile.h"
#include "Shared/Foundation/ErrorLog.h"

namespace
{
// Little-endian on every platform we build for: fields are copied as they lie in memory.
static_assert(std::endian::native == std::endian::little);

// Fields lie without padding, so a number may start at any address; the copy avoids the misaligned
// access that a pointer cast would make.
template <class T>
T Load(const uint8_t* bytes)
{
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}
} // namespace

PacketData::PacketData(const void* bytes, uint32_t count)
{
  mData.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count);
}

// A position inside the data overwrites in place and the size stays; one past the end first fills
// the gap with zeros. The pointer holds only until the next write, which may move the storage.
uint8_t* PacketData::Reserve(uint32_t count)
{
  // Summed in 64 bits so that it cannot wrap: position 4294967290 plus 10 gives 4294967300, which
  // is refused, not 4.
  uint64_t end = uint64_t(mPosition) + count;
  if (end > UINT32_MAX)
  {
    LOG_ERROR("Packet would grow past 4 GiB; write of " + std::to_string(count) + " bytes dropped");
    mBad = true;
    return nullptr;
  }
  // With 100 bytes of capacity, all used, a 4-byte write asks for max(104, 150) = 150, so the next
  // 46 bytes need no new storage.
  if (end > mData.capacity())
    Grow(std::max<size_t>(end, mData.capacity() + mData.capacity() / 2), end);
  else if (end > mData.size())
    mData.resize(end);
  uint8_t* at = mData.data() + mPosition;
  mPosition = uint32_t(end);
  return at;
}

// Many small appends: the room grows by half the capacity at a time, not to the exact size. The
// bytes move in one copy: a vector of the pool's allocator would move them one at a time.
void PacketData::Grow(size_t capacity, size_t size)
{
  PoolByteVector grown;
  // Reserving first lets the resize below fill zeros without a second allocation.
  grown.reserve(capacity);
  grown.resize(size);
  if (!mData.empty())
    std::memcpy(grown.data(), mData.data(), mData.size());
  mData.swap(grown);
}

// The source must not lie in this buffer's own storage, which Reserve may replace before the copy.
void PacketData::AddBytes(const void* bytes, uint32_t count)
{
  if (count == 0)
    return;
  if (uint8_t* at = Reserve(count))
    std::memcpy(at, bytes, count);
}

void PacketData::AddByte(uint8_t value)
{
  AddBytes(&value, 1);
}

void PacketData::AddInt(const int32_t& value)
{
  AddBytes(&value, 4);
}

void PacketData::AddUInt(uint32_t value)
{
  AddBytes(&value, 4);
}

void PacketData::AddFloat(const float& value)
{
  AddBytes(&value, 4);
}

void PacketData::AddInt64(int64_t value)
{
  AddBytes(&value, 8);
}

void PacketData::AddUInt64(uint64_t value)
{
  AddBytes(&value, 8);
}

void PacketData::AddFpt3(Fpt3 value)
{
  AddFloat(value.mX);
  AddFloat(value.mY);
  AddFloat(value.mZ);
}

void PacketData::AddString(std::string_view text)
{
  // The limit leaves room for the NUL: the size plus 1 must still fit the uint32 that Reserve
  // takes.
  if (text.size() >= UINT32_MAX)
  {
    LOG_ERROR("String too long for a packet; dropped");
    mBad = true;
    return;
  }
  if (uint8_t* at = Reserve(uint32_t(text.size() + 1)))
  {
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = 0;
  }
}

void PacketData::AddBlob(const void* bytes, uint32_t count)
{
  AddUInt(count);
  AddBytes(bytes, count);
}

// Only the first failure is logged, since the later ones usually follow from it. The position
// stays where the failing read began.
void PacketData::Fail(const std::string& what)
{
  if (mBad)
    return;
  mBad = true;
  LOG_WARNING("Bad packet data: " + what + " at position " + std::to_string(mPosition) + " of a " +
              std::to_string(mData.size()) + "-byte buffer");
}

const uint8_t* PacketData::Take(uint64_t count, const char* what)
{
  if (mBad)
    return nullptr;
  if (count > Remaining())
  {
    Fail(std::string(what) + " of " + std::to_string(count) + " bytes passes the end");
    return nullptr;
  }
  const uint8_t* at = mData.data() + mPosition;
  mPosition += uint32_t(count);
  return at;
}

bool PacketData::Skip(uint32_t count)
{
  if (mBad)
    return false;
  if (count > Remaining())
  {
    Fail("skipped bytes of " + std::to_string(count) + " bytes pass the end");
    return false;
  }
  mPosition += count;
  return true;
}

uint8_t PacketData::GetByte()
{
  const uint8_t* at = Take(1, "byte");
  return at ? *at : 0;
}

int32_t PacketData::GetInt()
{
  const uint8_t* at = Take(4, "int");
  return at ? Load<int32_t>(at) : 0;
}

uint32_t PacketData::GetUInt()
{
  const uint8_t* at = Take(4, "uint");
  return at ? Load<uint32_t>(at) : 0;
}

float PacketData::GetFloat()
{
  const uint8_t* at = Take(4, "float");
  return at ? Load<float>(at) : 0.0f;
}

int64_t PacketData::GetInt64()
{
  const uint8_t* at = Take(8, "int64");
  return at ? Load<int64_t>(at) : 0;
}

uint64_t PacketData::GetUInt64()
{
  const uint8_t* at = Take(8, "uint64");
  return at ? Load<uint64_t>(at) : 0;
}

Fpt3 PacketData::GetFpt3()
{
  // Taken as one piece of 12 bytes, so a short buffer yields no half-read vector.
  const uint8_t* at = Take(12, "Fpt3");
  if (!at)
    return {};
  return {Load<float>(at), Load<float>(at + 4), Load<float>(at + 8)};
}

std::string PacketData::GetString()
{
  if (mBad)
    return {};
  uint32_t left = Remaining();
  const uint8_t* start = mData.data() + mPosition;
  // The search stops at the end of the data, so a missing NUL is found without reading past it.
  // With "ab" and its NUL at position 4, length is 2 and the position becomes 7.
  const void* nul = left ? std::memchr(start, 0, left) : nullptr;
  if (!nul)
  {
    Fail("string without its NUL");
    return {};
  }
  size_t length = static_cast<const uint8_t*>(nul) - start;
  mPosition += uint32_t(length + 1);
  return std::string(reinterpret_cast<const char*>(start), length);
}

int PacketData::GetBytes(void* out, uint32_t count)
{
  const uint8_t* at = Take(count, "bytes");
  if (!at)
    return -1;
  if (count)
    std::memcpy(out, at, count);
  return 0;
}

uint32_t PacketData::GetCount(uint32_t elementSize, uint32_t maxCount)
{
  uint32_t count = GetUInt();
  if (mBad)
    return 0;
  // The product is taken in 64 bits: 536870912 elements of 8 bytes would wrap to 0 in 32 bits and
  // pass. A count of 1000 at 8 bytes each fails when only 4000 bytes remain.
  if (count > maxCount || uint64_t(count) * elementSize > Remaining())
  {
    Fail("count " + std::to_string(count) + " larger than the data");
    return 0;
  }
  return count;
}

// Position and bad flag are reset even when the read fails, but the old bytes of `out` are then
// left in place.
int PacketData::GetBlob(PacketData& out, uint32_t maxCount)
{
  out.mPosition = 0;
  out.mBad = false;
  return GetBlob(out.mData, maxCount);
}

int ReadFileToBuffer(PacketData& buffer, const std::string& path)
{
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    return -1;
  int result = -1;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0)
    size = std::ftell(file);
  // Sizes and positions in a buffer are 32-bit, so a larger file is refused before anything is
  // resized.
  if (size < 0 || uint64_t(size) > UINT32_MAX || std::fseek(file, 0, SEEK_SET) != 0)
    LOG_WARNING("Could not take the size of " + path);
  else
  {
    buffer.mData.resize(size_t(size));
    if (size == 0 || std::fread(buffer.mData.data(), 1, size_t(size), file) == size_t(size))
      result = 0;
    else
      LOG_WARNING("Could not read all of " + path);
  }
  std::fclose(file);
  return result;
}

int WriteBufferToFile(const PacketData& buffer, const std::string& path)
{
  std::string_view bytes(reinterpret_cast<const char*>(buffer.mData.data()), buffer.mData.size());
  return WriteFileAtomically(path, bytes) ? 0 : -1;
}
