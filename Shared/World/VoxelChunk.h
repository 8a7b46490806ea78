#pragma once
// One 16 x 16 x 16 block of terrain voxels, stored as a palette of the distinct values it holds
// (in order of first appearance, never shrinking) and one bit-packed palette index per cell.
// Voxel values: 0 air, 1 to 4 water in quarters of the cell's height, 5 and above solid
// materials by their index in the material table.
//
// A cell's linear position is p = x + 16 y + 256 z; its index occupies bits p * width up to
// p * width + width - 1 of the word stream (bit b is bit b % 32 of word b / 32), so an index may
// straddle two words. Width 0 means the whole chunk holds palette entry 0 and there are no words.
//
// The chunk record (Write and Read) is the one form of terrain data in chunk messages, the chunk
// cache and the world save; the 64-bit digest of a record keys the cache. Client and server use
// the same chunk.
//
// No lock of its own: the owner of the chunk decides which threads may read it (readers may run
// in parallel, any change needs exclusive access). Storage comes from the general memory pool,
// so chunks are created, edited and read from records on the threads that may use that pool.

#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/PoolAllocator.h"

#include <cstdint>

class PacketData;

class VoxelChunk
{
public:
  static constexpr int kEdge = 16;
  static constexpr int kCells = kEdge * kEdge * kEdge;
  // The widest index a record may carry: 4096 palette entries.
  static constexpr int kMaxBitsPerIndex = 12;
  // The largest record Read accepts: the widest index and a full palette.
  static constexpr uint32_t kLargestRecordSize =
      24 + 4 * (1u << kMaxBitsPerIndex) + 4 * (kCells / 32) * kMaxBitsPerIndex;

  // All zero: width 0, an empty palette with room for 8 values, no index words, origin (0, 0, 0).
  // A chunk needs one palette entry (SetVoxel or Read) before it holds a value; until then every
  // cell reads as air.
  VoxelChunk();

  // The value at local coordinates, each 0 to 15 (the caller's duty). Constant time, no
  // allocation.
  uint32_t Get(int x, int y, int z) const;
  // The same under the name the server's voxel tree uses.
  uint32_t GetVoxel(int x, int y, int z) const { return Get(x, y, z); }
  // The palette index at linear position p (0 to 4095); 0 when the width is 0.
  uint32_t GetIndex(int p) const;
  // Stores a value, appending it to the palette when it is new and widening (repacking) the
  // indices when the palette outgrows them. Invalidates the cached digest.
  void SetVoxel(int x, int y, int z, uint32_t value);
  // Replaces the contents by a palette of count values and one palette index per cell (by linear
  // position): the chunk SetVoxel makes when the cells are stored in an order that meets the
  // palette's values first to last. Lets cells be worked out away from the pool's thread.
  void Assign(const uint32_t* palette, uint32_t count, const uint16_t* indices);

  // Appends the chunk record at the packet's position:
  // int32 origin x, y, z; int32 bits per index; uint32 palette count P; P uint32 values;
  // uint32 word count W; W uint32 index words. 24 + 4P + 4W bytes, little-endian.
  void Write(PacketData& packet) const;
  // Replaces origin, width, palette and words by the record at the packet's position and
  // advances past it. A record that ends early, is wider than 12 bits, has an empty or oversized
  // palette, a word count other than 128 x width or an index beyond its palette is refused:
  // -1 with a log line and the chunk unchanged; the packet's position is then somewhere inside
  // the record, so nothing after it can be read. 0 on success.
  int Read(PacketData& packet);
  // Size in bytes of the record Write produces.
  uint32_t RecordSize() const;

  // The chunk digest: the first 8 bytes of the MD5 of the record, as a little-endian uint64.
  // Cached until the next SetVoxel or Read.
  uint64_t GetHash();

  int32_t mBitsPerIndex = 0;
  PoolVector<uint32_t> mPalette;
  PoolVector<uint32_t> mIndices; // exactly 128 x mBitsPerIndex words
  uint64_t mHash = ~uint64_t(0);
  bool mHashValid = false;
  Ipt3 mOrigin;

private:
  // Feeds the record to append(bytes, count) field by field; Write and GetHash share it so the
  // digest is always that of the written record.
  template <class Append>
  void EmitRecord(Append&& append) const;
  void Repack(int width);
};
