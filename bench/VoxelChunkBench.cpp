// Voxel chunk hot paths: reads on the meshing path, edits, the record round trip of every chunk
// message and cache hit, and the digests the server computes for every changed chunk.

#include "Shared/Foundation/PacketData.h"
#include "Shared/World/VoxelChunk.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
// A chunk of `materials` distinct values scattered over every cell (1 gives a uniform chunk).
VoxelChunk MakeChunk(uint32_t materials)
{
  VoxelChunk chunk;
  chunk.mOrigin = Ipt3(64, -32, 128);
  // The fixed seed gives the same chunk on every run, so timings can be compared.
  std::mt19937 generator(99);
  // Writes each value once at the cell of its own number: v = 300 goes to x 12, y 2, z 1. The
  // count must lie between 1 and 4096, or z would leave the chunk and the unsigned materials - 1
  // below would wrap.
  for (uint32_t v = 0; v < materials; ++v)
    chunk.SetVoxel(int(v % 16), int(v / 16 % 16), int(v / 256), 5 + v);
  std::uniform_int_distribution<uint32_t> value(0, materials - 1);
  // Overwrites every cell with a random draw from the same values, so repeats can leave some
  // values in no cell.
  for (int p = 0; p < VoxelChunk::kCells; ++p)
    chunk.SetVoxel(p % 16, p / 16 % 16, p / 256, 5 + value(generator));
  return chunk;
}

void BM_GetWholeChunk(benchmark::State& state)
{
  VoxelChunk chunk = MakeChunk(uint32_t(state.range(0)));
  for (auto _ : state)
  {
    uint32_t sum = 0;
    for (int z = 0; z < 16; ++z)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          sum += chunk.Get(x, y, z);
    // Without a use of the sum the compiler could drop the reads being timed.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * VoxelChunk::kCells);
}
BENCHMARK(BM_GetWholeChunk)->Arg(1)->Arg(6)->Arg(200)->Arg(4096);

void BM_SetVoxel(benchmark::State& state)
{
  uint32_t materials = uint32_t(state.range(0));
  VoxelChunk chunk = MakeChunk(materials);
  std::mt19937 generator(5);
  std::uniform_int_distribution<int> cell(0, VoxelChunk::kCells - 1);
  std::uniform_int_distribution<uint32_t> value(0, materials - 1);
  for (auto _ : state)
  {
    // The draws are timed along with the edit. The chunk carries over between iterations, and an
    // edit may write the value a cell already has.
    int p = cell(generator);
    chunk.SetVoxel(p % 16, p / 16 % 16, p / 256, 5 + value(generator));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetVoxel)->Arg(6)->Arg(200);

void BM_RecordWriteAndRead(benchmark::State& state)
{
  VoxelChunk chunk = MakeChunk(uint32_t(state.range(0)));
  VoxelChunk copy;
  PacketData packet;
  for (auto _ : state)
  {
    // One packet serves every iteration, so it is rewound before writing, and again afterwards so
    // that the read starts at the record's beginning.
    packet.mPosition = 0;
    chunk.Write(packet);
    packet.mPosition = 0;
    if (copy.Read(packet) != 0)
      state.SkipWithError("record refused");
  }
  state.counters["record bytes"] = chunk.RecordSize();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordWriteAndRead)->Arg(1)->Arg(6)->Arg(200)->Arg(4096);

void BM_Digest(benchmark::State& state)
{
  VoxelChunk chunk = MakeChunk(uint32_t(state.range(0)));
  for (auto _ : state)
  {
    // Clears the cached state so that each pass computes the digest instead of returning the
    // stored one.
    chunk.mHashValid = false;
    benchmark::DoNotOptimize(chunk.GetHash());
  }
  state.counters["record bytes"] = chunk.RecordSize();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Digest)->Arg(1)->Arg(6)->Arg(200)->Arg(4096);
} // namespace

BENCHMARK_MAIN();
