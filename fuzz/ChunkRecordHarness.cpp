/*
 * Checks chunk records by writing them out again: comparing records takes the place of comparing
 * chunks field by field. The constructor keeps the record of a three-value terrain, and Feed reads
 * each input over a new copy of that terrain, so no input affects the next.
 */
#include "fuzz/ChunkRecordHarness.h"

#include "Shared/Foundation/PacketData.h"

#include <algorithm>

namespace
{
// A chunk with `values` distinct values in a pattern.
VoxelChunk PatternChunk(uint32_t values)
{
  VoxelChunk chunk;
  chunk.mOrigin = Ipt3(16, -32, 48);
  // Cell 300 lies at (12, 2, 1) and, with 5 values, gets 2100 % 5 = 0.
  for (int p = 0; p < VoxelChunk::kCells; ++p)
    chunk.SetVoxel(p % 16, p / 16 % 16, p / 256, uint32_t(p * 7) % values);
  return chunk;
}

FuzzInput RecordOf(const VoxelChunk& chunk)
{
  PacketData record;
  chunk.Write(record);
  return FuzzInput(record.mData.begin(), record.mData.end());
}
} // namespace

ChunkRecordHarness::ChunkRecordHarness()
    : mTerrain(PatternChunk(3))
    , mTerrainRecord(RecordOf(mTerrain))
{
}

std::vector<FuzzInput> ChunkRecordHarness::Samples()
{
  std::vector<FuzzInput> samples;
  for (uint32_t values : {1u, 2u, 5u, 17u})
    samples.push_back(RecordOf(PatternChunk(values)));
  return samples;
}

FuzzResult ChunkRecordHarness::Feed(const uint8_t* data, size_t size)
{
  VoxelChunk chunk = mTerrain;
  PacketData packet(data, uint32_t(size));
  if (chunk.Read(packet) != 0)
  {
    if (RecordOf(chunk) != mTerrainRecord)
      return {false, "a refused record changed the chunk"};
    return {};
  }
  // Only the bytes up to mPosition count, so bytes after the record are ignored.
  if (RecordOf(chunk) != FuzzInput(data, data + packet.mPosition))
    return {true, "an accepted record does not write back to the bytes it was read from"};
  for (int p = 0; p < VoxelChunk::kCells; ++p)
    if (chunk.GetIndex(p) >= chunk.mPalette.size())
      return {true, "cell " + std::to_string(p) + " names no palette entry"};
  chunk.GetHash();
  return {true, {}};
}
