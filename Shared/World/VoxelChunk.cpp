#include "Shared/World/VoxelChunk.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

#include <algorithm>
#include <array>
#include <bit>
#include <botan/hash.h>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace
{
// Records are the chunk's fields as they lie in memory.
static_assert(std::endian::native == std::endian::little);

constexpr uint32_t kWordsPerBit = VoxelChunk::kCells / 32;
constexpr uint32_t kMaxPalette = uint32_t(1) << VoxelChunk::kMaxBitsPerIndex;
constexpr uint32_t kHeaderBytes = 20; // origin, width, palette count

uint32_t Mask(int width)
{
  return uint32_t((uint64_t(1) << width) - 1);
}

int LinearPosition(int x, int y, int z)
{
  return x + VoxelChunk::kEdge * y + VoxelChunk::kEdge * VoxelChunk::kEdge * z;
}

uint32_t ExtractIndex(const uint32_t* words, int width, uint32_t p)
{
  uint32_t bit = p * uint32_t(width);
  uint32_t w = bit >> 5;
  uint32_t s = bit & 31;
  uint32_t value = words[w] >> s;
  if (s + uint32_t(width) > 32)
    value |= words[w + 1] << (32 - s);
  return value & Mask(width);
}

// Replaces the index bits of position p, in both words when it straddles, keeping all others.
void StoreIndex(uint32_t* words, int width, uint32_t p, uint32_t index)
{
  uint32_t bit = p * uint32_t(width);
  uint32_t w = bit >> 5;
  uint32_t s = bit & 31;
  uint32_t mask = Mask(width);
  words[w] = (words[w] & ~(mask << s)) | (index << s);
  if (s + uint32_t(width) > 32)
  {
    uint32_t done = 32 - s;
    words[w + 1] = (words[w + 1] & ~(mask >> done)) | (index >> done);
  }
}

// Word i of packed little-endian words at any alignment: records are checked where they lie in
// their packet, before anything is copied.
uint32_t LoadWord(const uint8_t* words, int i)
{
  uint32_t word;
  std::memcpy(&word, words + 4 * i, sizeof(word));
  return word;
}

// Widths that divide 32 pack whole indices into each word. Taking every other index into a lane
// twice as wide leaves room above it, so adding (lane top bit - palette count) to all lanes at
// once sets a lane's top bit exactly when its index reaches the palette count; no carry leaves
// a lane, as index and bias together stay below the lane's size. The loop is a plain
// OR-reduction over the words, which the compiler turns into vector code.
template <int Width>
bool DividingWidthFits(const uint8_t* words, uint32_t paletteCount)
{
  static_assert(32 % Width == 0 && Width <= 8);
  constexpr int kLane = 2 * Width;
  constexpr uint32_t kOnes = [] {
    uint32_t ones = 0;
    for (int bit = 0; bit < 32; bit += kLane)
      ones |= uint32_t(1) << bit;
    return ones;
  }();
  constexpr uint32_t kLow = kOnes * ((uint32_t(1) << Width) - 1);
  constexpr uint32_t kTops = kOnes << (kLane - 1);
  const uint32_t bias = kOnes * ((uint32_t(1) << (kLane - 1)) - paletteCount);
  uint32_t tops = 0;
  for (int i = 0; i < VoxelChunk::kCells / 32 * Width; ++i)
  {
    uint32_t word = LoadWord(words, i);
    tops |= ((word & kLow) + bias) | (((word >> Width) & kLow) + bias);
  }
  return (tops & kTops) == 0;
}

// The largest of the 4096 indices packed at any width. Every 32 indices fill exactly Width
// words, so within such a group each index lies at a known place and the unrolled loop has no
// branches.
template <int Width>
uint32_t LargestIndex(const uint8_t* words)
{
  constexpr uint32_t mask = uint32_t((uint64_t(1) << Width) - 1);
  uint32_t largest = 0;
  for (int group = 0; group < VoxelChunk::kCells / 32; ++group, words += 4 * Width)
  {
#pragma GCC unroll 32
    for (int k = 0; k < 32; ++k)
    {
      const int bit = k * Width;
      uint32_t value = LoadWord(words, bit >> 5) >> (bit & 31);
      if ((bit & 31) + Width > 32)
        value |= LoadWord(words, (bit >> 5) + 1) << (32 - (bit & 31));
      largest = std::max(largest, value & mask);
    }
  }
  return largest;
}

template <int Width>
bool WidthFits(const uint8_t* words, uint32_t paletteCount)
{
  if constexpr (32 % Width == 0 && Width <= 8)
    return DividingWidthFits<Width>(words, paletteCount);
  else
    return LargestIndex<Width>(words) < paletteCount;
}

template <int... Widths>
constexpr auto WidthFitsTable(std::integer_sequence<int, Widths...>)
{
  return std::array<bool (*)(const uint8_t*, uint32_t), sizeof...(Widths)>{&WidthFits<Widths + 1>...};
}

// WidthFits for widths 1 to kMaxBitsPerIndex, at [width - 1]. Records are checked on every load,
// which makes this a hot path.
constexpr auto kWidthFits = WidthFitsTable(std::make_integer_sequence<int, VoxelChunk::kMaxBitsPerIndex>());

// True when every one of the 4096 indices is below the palette count (at least 1).
bool IndicesFitPalette(const uint8_t* words, int width, uint32_t paletteCount)
{
  if (width == 0 || paletteCount > Mask(width))
    return true;
  return kWidthFits[width - 1](words, paletteCount);
}

// Replaces the words by `count` little-endian words from the bytes; the vector's room is reused.
void CopyWords(PoolVector<uint32_t>& words, const uint8_t* bytes, uint32_t count)
{
  words.resize(count);
  if (count)
    std::memcpy(words.data(), bytes, 4 * size_t(count));
}

int RefuseRecord(const std::string& reason)
{
  LOG_ERROR("Chunk record refused: " + reason);
  return -1;
}

Botan::HashFunction* Md5()
{
  // One per thread: creating the hash object costs more than hashing a record.
  thread_local std::unique_ptr<Botan::HashFunction> md5 = Botan::HashFunction::create("MD5");
  return md5.get();
}
} // namespace

VoxelChunk::VoxelChunk()
{
  mPalette.reserve(8);
}

uint32_t VoxelChunk::GetIndex(int p) const
{
  if (mBitsPerIndex == 0)
    return 0;
  return ExtractIndex(mIndices.data(), mBitsPerIndex, uint32_t(p));
}

uint32_t VoxelChunk::Get(int x, int y, int z) const
{
  if (mBitsPerIndex == 0)
    return mPalette.empty() ? 0 : mPalette[0];
  return mPalette[ExtractIndex(mIndices.data(), mBitsPerIndex, uint32_t(LinearPosition(x, y, z)))];
}

void VoxelChunk::SetVoxel(int x, int y, int z, uint32_t value)
{
  mHashValid = false;
  uint32_t index = 0;
  while (index < mPalette.size() && mPalette[index] != value)
    ++index;
  if (index == mPalette.size())
    mPalette.push_back(value);
  int needed = std::bit_width(uint32_t(mPalette.size() - 1));
  if (needed > mBitsPerIndex)
    Repack(needed);
  if (mBitsPerIndex == 0)
    return;
  StoreIndex(mIndices.data(), mBitsPerIndex, uint32_t(LinearPosition(x, y, z)), index);
}

void VoxelChunk::Assign(const uint32_t* palette, uint32_t count, const uint16_t* indices)
{
  mHashValid = false;
  mPalette.assign(palette, palette + count);
  mBitsPerIndex = count > 0 ? std::bit_width(count - 1) : 0;
  mIndices.assign(size_t(kWordsPerBit) * mBitsPerIndex, 0);
  if (mBitsPerIndex == 0)
    return;
  for (int p = 0; p < kCells; ++p)
    StoreIndex(mIndices.data(), mBitsPerIndex, uint32_t(p), indices[p]);
}

void VoxelChunk::Repack(int width)
{
  PoolVector<uint32_t> words(size_t(kWordsPerBit) * width, 0);
  if (mBitsPerIndex > 0)
  {
    for (int p = 0; p < kCells; ++p)
      StoreIndex(words.data(), width, uint32_t(p), GetIndex(p));
  }
  mIndices.swap(words);
  mBitsPerIndex = width;
}

template <class Append>
void VoxelChunk::EmitRecord(Append&& append) const
{
  int32_t header[5] = {mOrigin.mX, mOrigin.mY, mOrigin.mZ, mBitsPerIndex, int32_t(mPalette.size())};
  append(header, sizeof(header));
  append(mPalette.data(), mPalette.size() * 4);
  uint32_t wordCount = uint32_t(mIndices.size());
  append(&wordCount, 4);
  append(mIndices.data(), mIndices.size() * 4);
}

uint32_t VoxelChunk::RecordSize() const
{
  return kHeaderBytes + 4 + 4 * uint32_t(mPalette.size() + mIndices.size());
}

void VoxelChunk::Write(PacketData& packet) const
{
  EmitRecord([&packet](const void* bytes, size_t count) { packet.AddBytes(bytes, uint32_t(count)); });
}

int VoxelChunk::Read(PacketData& packet)
{
  if (packet.IsBad())
    return RefuseRecord("it follows damaged data");
  if (packet.Remaining() < kHeaderBytes)
    return RefuseRecord("it ends within its header");
  Ipt3 origin;
  origin.mX = packet.GetInt();
  origin.mY = packet.GetInt();
  origin.mZ = packet.GetInt();
  int32_t width = packet.GetInt();
  uint32_t paletteCount = packet.GetUInt();
  if (width < 0 || width > kMaxBitsPerIndex)
    return RefuseRecord("its index width is " + std::to_string(width) + " bits");
  if (paletteCount == 0)
    return RefuseRecord("its palette is empty");
  if (paletteCount > kMaxPalette)
    return RefuseRecord("its palette has " + std::to_string(paletteCount) + " entries");
  if (packet.Remaining() < 4 * paletteCount + 4)
    return RefuseRecord("it ends within its palette");
  // The record stays in the packet until all of it has proved good.
  const uint8_t* palette = packet.mData.data() + packet.mPosition;
  packet.mPosition += 4 * paletteCount;
  uint32_t wordCount = packet.GetUInt();
  uint32_t needed = kWordsPerBit * uint32_t(width);
  if (wordCount != needed)
    return RefuseRecord("it has " + std::to_string(wordCount) + " index words where its width needs " +
      std::to_string(needed));
  if (packet.Remaining() < 4 * wordCount)
    return RefuseRecord("it ends within its index words");
  const uint8_t* words = packet.mData.data() + packet.mPosition;
  packet.mPosition += 4 * wordCount;
  if (!IndicesFitPalette(words, width, paletteCount))
    return RefuseRecord("it holds an index beyond its palette of " + std::to_string(paletteCount) + " entries");

  CopyWords(mPalette, palette, paletteCount);
  CopyWords(mIndices, words, wordCount);
  mOrigin = origin;
  mBitsPerIndex = width;
  mHashValid = false;
  return 0;
}

uint64_t VoxelChunk::GetHash()
{
  if (mHashValid)
    return mHash;
  Botan::HashFunction* md5 = Md5();
  if (!md5)
  {
    LOG_ERROR("MD5 is not available: chunk digests cannot be computed");
    return 0;
  }
  EmitRecord([md5](const void* bytes, size_t count) { md5->update(static_cast<const uint8_t*>(bytes), count); });
  uint8_t digest[16];
  md5->final(digest);
  std::memcpy(&mHash, digest, sizeof(mHash));
  mHashValid = true;
  return mHash;
}
