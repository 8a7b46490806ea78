// The world save against plain zlib: a full save (serialise, compress at level 5, write with
// rotation) and a full load (read, inflate, rebuild the voxel tree) of a world of 20,000 chunks,
// next to compress2 and uncompress of the same image at the same level.

#include "Server/Save/SaveState.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/VoxelTerrainSource.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/VoxelChunk.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>
#include <zlib.h>

namespace
{
// Hills of banded rock with scattered ore over air; 50 x 50 x 8 chunks.
class HillTerrain : public VoxelTerrainSource
{
public:
  void FillChunk(VoxelChunk& chunk) override
  {
    for (int z = 0; z < VoxelChunk::kEdge; ++z)
      for (int y = 0; y < VoxelChunk::kEdge; ++y)
        for (int x = 0; x < VoxelChunk::kEdge; ++x)
          chunk.SetVoxel(x, y, z, Value(chunk.mOrigin + Ipt3(x, y, z)));
  }
  int32_t GetColumnHeight(int32_t x, int32_t y) const override { return Height(x >> 1, y >> 1) * 2; }

  static int32_t Height(int32_t x, int32_t y) { return ((x * 7 + y * 3) & 31) - 16 + ((x ^ y) & 3); }
  static uint32_t Value(Ipt3 c)
  {
    int32_t depth = Height(c.mX, c.mY) - c.mZ;
    if (depth < 0)
      return 0;
    uint32_t h = uint32_t(c.mX * 73856093) ^ uint32_t(c.mY * 19349663) ^ uint32_t(c.mZ * 83492791);
    if (h % 97 == 0)
      return 20 + h % 4;
    return 5 + uint32_t(depth / 6 % 5);
  }
};

struct SavedWorld
{
  SavedWorld() : mHome(std::filesystem::temp_directory_path() / ("vostrel-savebench." + std::to_string(::getpid())))
  {
    std::filesystem::create_directories(mHome);
    mTree.SetWorldSize(4096);
    mTree.SetTerrainSource(&mTerrain);
    mTree.UpdateRegion(Ipt3(-800, -800, -128), Ipt3(799, 799, 127));
    mSave.Initialize(mHome.string() + "/", false);
    mSave.SetSection(SaveState::eVoxelSection, {[this](PacketData& p) { mTree.Write(p); },
                                                [this](PacketData& p, int32_t) { return mTree.LoadOcttree(p); }});
    mSave.Serialize();
  }
  ~SavedWorld() { std::filesystem::remove_all(mHome); }

  std::filesystem::path mHome;
  HillTerrain mTerrain;
  ServerVoxelOctTree mTree;
  SaveState mSave;
};

SavedWorld& World()
{
  static SavedWorld world;
  return world;
}

// The image the save serialises, taken again here so the plain runs see the same bytes.
std::vector<uint8_t> Image()
{
  PacketData raw;
  raw.AddInt(SaveState::kVersion);
  raw.AddUInt(0);
  raw.AddUInt(0);
  World().mTree.Write(raw);
  return {raw.mData.begin(), raw.mData.end()};
}

void BM_FullSave(benchmark::State& state)
{
  SavedWorld& world = World();
  for (auto _ : state)
    benchmark::DoNotOptimize(world.mSave.Save());
  state.counters["image MB"] = double(Image().size()) / 1e6;
}
BENCHMARK(BM_FullSave)->Unit(benchmark::kMillisecond);

void BM_PlainCompress(benchmark::State& state)
{
  std::vector<uint8_t> image = Image();
  std::vector<uint8_t> out(compressBound(uLong(image.size())));
  for (auto _ : state)
  {
    uLongf length = uLongf(out.size());
    benchmark::DoNotOptimize(compress2(out.data(), &length, image.data(), uLong(image.size()), SaveState::kCompressionLevel));
    state.counters["compressed MB"] = double(length) / 1e6;
  }
}
BENCHMARK(BM_PlainCompress)->Unit(benchmark::kMillisecond);

void BM_FullLoad(benchmark::State& state)
{
  SavedWorld& world = World();
  world.mSave.Save();
  for (auto _ : state)
    benchmark::DoNotOptimize(world.mSave.LoadServer());
}
BENCHMARK(BM_FullLoad)->Unit(benchmark::kMillisecond);

void BM_PlainUncompress(benchmark::State& state)
{
  std::vector<uint8_t> image = Image();
  std::vector<uint8_t> packed(compressBound(uLong(image.size())));
  uLongf packedLength = uLongf(packed.size());
  compress2(packed.data(), &packedLength, image.data(), uLong(image.size()), SaveState::kCompressionLevel);
  for (auto _ : state)
  {
    // A loader gets its memory afresh, as the save's load does.
    std::vector<uint8_t> out(image.size());
    uLongf length = uLongf(out.size());
    benchmark::DoNotOptimize(uncompress(out.data(), &length, packed.data(), packedLength));
  }
}
BENCHMARK(BM_PlainUncompress)->Unit(benchmark::kMillisecond);
// The container alone: the same image carried as one ready-made section, so the section's own
// work (walking and rebuilding the voxel tree) is left out.
struct BlobWorld
{
  BlobWorld() : mHome(std::filesystem::temp_directory_path() / ("vostrel-saveblob." + std::to_string(::getpid())))
  {
    std::filesystem::create_directories(mHome);
    mImage = Image();
    mSave.Initialize(mHome.string() + "/", false);
    mSave.SetSection(SaveState::eVoxelSection, {[this](PacketData& p) { p.AddBytes(mImage.data(), uint32_t(mImage.size())); },
                                                [this](PacketData& p, int32_t) {
                                                  return p.GetBytes(mLoaded.data(), uint32_t(mLoaded.size()));
                                                }});
    mLoaded.resize(mImage.size());
  }
  ~BlobWorld() { std::filesystem::remove_all(mHome); }

  std::filesystem::path mHome;
  std::vector<uint8_t> mImage;
  std::vector<uint8_t> mLoaded;
  SaveState mSave;
};

void BM_ContainerSave(benchmark::State& state)
{
  BlobWorld world;
  for (auto _ : state)
    benchmark::DoNotOptimize(world.mSave.Save());
}
BENCHMARK(BM_ContainerSave)->Unit(benchmark::kMillisecond);

void BM_ContainerLoad(benchmark::State& state)
{
  BlobWorld world;
  world.mSave.Save();
  for (auto _ : state)
    benchmark::DoNotOptimize(world.mSave.LoadServer());
}
BENCHMARK(BM_ContainerLoad)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
