// Memory pool against the C heap, and the zlib wrappers against zlib's one-call functions.

#include <cstdlib>
#include <vector>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include "Shared/Foundation/Compressor.h"
#include "Shared/Foundation/MemoryPool.h"
#include "Shared/Foundation/Random.h"

namespace
{
constexpr int kBatch = 64;

// One allocation and release at a time: the message-buffer pattern.
void PoolPair(benchmark::State& state, MemoryPool::Locking locking)
{
  // One pool serves the whole loop, so its construction is not timed and blocks freed in one
  // iteration are available to the next.
  MemoryPool pool(locking);
  uint32_t bytes = uint32_t(state.range(0));
  for (auto _ : state)
  {
    uint8_t* block = pool.Allocate<uint8_t>(bytes);
    benchmark::DoNotOptimize(block);
    pool.Free(block);
  }
}

void BM_PoolAllocFree(benchmark::State& state)
{
  PoolPair(state, MemoryPool::eSingleThread);
}

void BM_LockedPoolAllocFree(benchmark::State& state)
{
  PoolPair(state, MemoryPool::eThreadSafe);
}

void BM_MallocFree(benchmark::State& state)
{
  size_t bytes = size_t(state.range(0));
  for (auto _ : state)
  {
    void* block = std::malloc(bytes);
    // Without this the compiler may drop the malloc and free pair altogether, as nothing else uses
    // the block.
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}

// Many blocks alive at once, released in allocation order: the chunk-array pattern.
void BM_PoolBatch(benchmark::State& state)
{
  MemoryPool pool;
  uint32_t bytes = uint32_t(state.range(0));
  uint8_t* blocks[kBatch];
  for (auto _ : state)
  {
    for (auto& block : blocks)
      block = pool.Allocate<uint8_t>(bytes);
    benchmark::DoNotOptimize(blocks);
    for (auto* block : blocks)
      pool.Free(block);
  }
  // Counts blocks, not batches: 10 iterations make 640 items, so the rate is per allocation and
  // release, as in BM_MallocBatch.
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MallocBatch(benchmark::State& state)
{
  size_t bytes = size_t(state.range(0));
  void* blocks[kBatch];
  for (auto _ : state)
  {
    for (auto& block : blocks)
      block = std::malloc(bytes);
    benchmark::DoNotOptimize(blocks);
    for (auto* block : blocks)
      std::free(block);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// The sizes run 8, 64, 512 and 4096 bytes. Keep the ranges of these five registrations alike, or
// the pool and heap figures no longer pair up.
BENCHMARK(BM_PoolAllocFree)->RangeMultiplier(8)->Range(8, 4096);
BENCHMARK(BM_LockedPoolAllocFree)->RangeMultiplier(8)->Range(8, 4096);
BENCHMARK(BM_MallocFree)->RangeMultiplier(8)->Range(8, 4096);
BENCHMARK(BM_PoolBatch)->RangeMultiplier(8)->Range(8, 4096);
BENCHMARK(BM_MallocBatch)->RangeMultiplier(8)->Range(8, 4096);

// 1 MiB of 16 x 16 x 16 byte chunks that look like terrain: solid ground with scattered ores
// below a ragged surface, air and a little water above.
const std::vector<uint8_t>& ChunkLikeData()
{
  // Built once, on the first call, and shared by reference afterwards, so the zlib benchmarks all
  // work on the same bytes. A benchmark must fetch it before its timed loop to keep the building
  // out of the timing.
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> bytes;
    Random::Seed(7);
    // Each pass adds one chunk of 16 × 16 × 16 = 4096 bytes, so 256 passes reach exactly 1,048,576
    // bytes and the resize below cuts nothing off.
    while (bytes.size() < (1u << 20))
    {
      // For a non-negative draw the surface lies at 4 to 11, and the ragged step adds at most 1,
      // so the top layers of a chunk stay above the ground.
      int surface = 4 + Random::Next() % 8;
      for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x)
          {
            // Columns whose x + y is a multiple of 5 stand one voxel higher: x = 2, y = 3 is
            // raised, x = 2, y = 4 is not.
            int height = surface + ((x + y) % 5 == 0 ? 1 : 0);
            uint8_t voxel = 0;
            // Below the height about one voxel in 23 becomes 6 to 9 and the rest 5. In the layer
            // exactly at the height about one in 9 becomes 2; everything else stays 0.
            if (z < height)
              voxel = Random::Next() % 23 == 0 ? uint8_t(6 + Random::Next() % 4) : 5;
            else if (z == height && Random::Next() % 9 == 0)
              voxel = 2;
            bytes.push_back(voxel);
          }
    }
    bytes.resize(1u << 20);
    return bytes;
  }();
  return data;
}

// Shared by both compressors, since speeds and ratios compare only at the same level.
constexpr int kLevel = 5;

void BM_ZlibDeflate(benchmark::State& state)
{
  const std::vector<uint8_t>& input = ChunkLikeData();
  std::vector<uint8_t> out;
  for (auto _ : state)
  {
    // Clearing keeps the vector's capacity, so later iterations can reuse the memory of the first.
    out.clear();
    ZlibDeflate(input.data(), input.size(), out, kLevel);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * input.size());
  state.counters["ratio"] = double(input.size()) / double(out.size());
}

void BM_Compress2(benchmark::State& state)
{
  const std::vector<uint8_t>& input = ChunkLikeData();
  // compressBound gives the largest size the result can take, so compress2 has room even for input
  // that does not shrink.
  std::vector<uint8_t> out(compressBound(input.size()));
  uLongf size = 0;
  for (auto _ : state)
  {
    // compress2 reads size as the room in the buffer and overwrites it with the compressed length.
    // Without the reset, the next iteration would be offered only the previous result's length.
    // The last value also serves the ratio below.
    size = out.size();
    compress2(out.data(), &size, input.data(), input.size(), kLevel);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * input.size());
  state.counters["ratio"] = double(input.size()) / double(size);
}

std::vector<uint8_t> Compressed()
{
  const std::vector<uint8_t>& input = ChunkLikeData();
  std::vector<uint8_t> packed;
  ZlibDeflate(input.data(), input.size(), packed, kLevel);
  return packed;
}

void BM_ZlibInflate(benchmark::State& state)
{
  // Packed before the loop, so compression is not timed. Both decompression benchmarks take the
  // same packed input.
  std::vector<uint8_t> packed = Compressed();
  std::vector<uint8_t> out;
  for (auto _ : state)
  {
    ZlibInflate(packed.data(), packed.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  // Rates count unpacked bytes, not the smaller packed size, so they can be set beside the
  // compression rates.
  state.SetBytesProcessed(state.iterations() * ChunkLikeData().size());
}

void BM_Uncompress(benchmark::State& state)
{
  std::vector<uint8_t> packed = Compressed();
  // uncompress does not grow its output, so the buffer must already hold the full unpacked length.
  std::vector<uint8_t> out(ChunkLikeData().size());
  for (auto _ : state)
  {
    uLongf size = out.size();
    uncompress(out.data(), &size, packed.data(), packed.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * ChunkLikeData().size());
}

BENCHMARK(BM_ZlibDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Uncompress)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
