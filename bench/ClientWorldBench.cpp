// The client's terrain on its way in: applying chunk messages (inflate, read,
// the cache's digest check and store, insertion into the voxel tree) against
// plain inflating and reading of the same messages.

#include "Client/Threads/WorkerThread.h"
#include "Client/World/ChunkReceiver.h"
#include "Client/World/CubeJob.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/VoxelBlock.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Foundation/Compressor.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/ChunkCache.h"
#include "Shared/World/VoxelChunk.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <shared_mutex>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kChunksPerMessage = 30;
constexpr int kMessages = 32;

// Terrain-like content: ground of a few materials under air, water on top in
// places.
VoxelChunk MakeChunk(Ipt3 origin, std::mt19937& generator)
{
  VoxelChunk chunk;
  chunk.mOrigin = origin;
  std::uniform_int_distribution<int> ground(2, 14);
  std::uniform_int_distribution<uint32_t> material(5, 10);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
    {
      int height = ground(generator);
      for (int z = 0; z < 16; ++z)
        chunk.SetVoxel(x, y, z, z < height ? material(generator) : z < 8 ? 4 : 0);
    }
  return chunk;
}

// Messages of 30 full chunks each, every chunk at its own place, as the server
// sends them.
std::vector<PacketData> MakeMessages()
{
  std::mt19937 generator(7);
  std::vector<PacketData> messages;
  for (int m = 0; m < kMessages; ++m)
  {
    PacketData records;
    for (int i = 0; i < kChunksPerMessage; ++i)
    {
      VoxelChunk chunk = MakeChunk(Ipt3(16 * i, 16 * m, 0), generator);
      records.AddUInt(0x7FFFFFF);
      records.AddUInt64(chunk.GetHash());
      chunk.Write(records);
    }
    PacketData body;
    body.AddInt(kChunksPerMessage);
    body.AddBlob(records.mData.data(), records.Size());
    body.AddInt(0);
    body.AddUInt(0);
    PacketData message;
    ZlibDeflate(body.mData.data(), body.Size(), message.mData, 5);
    messages.push_back(std::move(message));
  }
  return messages;
}

const std::vector<PacketData>& Messages()
{
  static const std::vector<PacketData> messages = MakeMessages();
  return messages;
}

void BM_InflateAndReadChunks(benchmark::State& state)
{
  VoxelChunk chunk;
  size_t next = 0;
  Messages();
  for (auto _ : state)
  {
    const PacketData& message = Messages()[next++ % kMessages];
    PacketData body;
    ZlibInflate(message.mData.data(), message.Size(), body.mData);
    int32_t count = body.GetInt();
    body.GetUInt();
    for (int32_t i = 0; i < count; ++i)
    {
      body.GetUInt();
      body.GetUInt64();
      if (chunk.Read(body) < 0)
        state.SkipWithError("record refused");
    }
  }
  state.SetItemsProcessed(state.iterations() * kChunksPerMessage);
}
BENCHMARK(BM_InflateAndReadChunks);

// One message per iteration; the tree and the cache start empty every kMessages
// messages, so every chunk is new to both.
void BM_ApplyChunkMessage(benchmark::State& state)
{
  const std::string path =
    (std::filesystem::temp_directory_path() / ("ClientWorldBench." + std::to_string(::getpid()) + ".dat")).string();
  std::shared_mutex lock;
  std::unique_ptr<VoxelOctree> tree;
  std::unique_ptr<ChunkCache> cache;
  std::unique_ptr<ChunkReceiver> receiver;
  size_t next = 0;
  Messages();
  for (auto _ : state)
  {
    if (next % kMessages == 0)
    {
      state.PauseTiming();
      receiver.reset();
      cache.reset();
      tree.reset();
      std::filesystem::remove(path);
      tree = std::make_unique<VoxelOctree>(nullptr);
      cache = std::make_unique<ChunkCache>(path);
      receiver = std::make_unique<ChunkReceiver>(*tree, *cache, lock);
      state.ResumeTiming();
    }
    if (receiver->ApplyCubeData(Messages()[next++ % kMessages]) < 0)
      state.SkipWithError("message refused");
  }
  receiver.reset();
  cache.reset();
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kChunksPerMessage);
}
BENCHMARK(BM_ApplyChunkMessage)->Unit(benchmark::kMillisecond);

// A tree holding the 4 x 4 x 4 chunks around the origin that a gather from (-24, -24, -24) reads.
std::unique_ptr<VoxelOctree> MakeGatherTree()
{
  auto tree = std::make_unique<VoxelOctree>(nullptr);
  std::mt19937 generator(3);
  for (int z = -32; z < 32; z += 16)
    for (int y = -32; y < 32; y += 16)
      for (int x = -32; x < 32; x += 16)
      {
        VoxelChunkData* record = VoxelChunkData::Create();
        record->mVoxels = MakeChunk(Ipt3(x, y, z), generator);
        record->mPosition = Ipt3(x + 8, y + 8, z + 8);
        tree->SetChunkData(record);
      }
  return tree;
}

const Ipt3 kGatherStart(-24, -24, -24);

void BM_GatherBlock(benchmark::State& state)
{
  std::unique_ptr<VoxelOctree> tree = MakeGatherTree();
  VoxelBlock block;
  for (auto _ : state)
  {
    block.Gather(*tree, kGatherStart);
    benchmark::DoNotOptimize(block.mCells.data());
  }
  state.SetItemsProcessed(state.iterations() * VoxelBlock::kCells);
}
BENCHMARK(BM_GatherBlock)->Unit(benchmark::kMicrosecond);

void BM_LookUpEachCell(benchmark::State& state)
{
  std::unique_ptr<VoxelOctree> tree = MakeGatherTree();
  std::vector<uint8_t> cells(size_t(VoxelBlock::kCells));
  for (auto _ : state)
  {
    size_t i = 0;
    for (int32_t z = 0; z < VoxelBlock::kWidth; ++z)
      for (int32_t y = 0; y < VoxelBlock::kWidth; ++y)
        for (int32_t x = 0; x < VoxelBlock::kWidth; ++x)
        {
          Ipt3 position(2 * (kGatherStart.mX + x), 2 * (kGatherStart.mY + y), 2 * (kGatherStart.mZ + z));
          cells[i++] = uint8_t(tree->GetVoxel(position));
        }
    benchmark::DoNotOptimize(cells.data());
  }
  state.SetItemsProcessed(state.iterations() * VoxelBlock::kCells);
}
BENCHMARK(BM_LookUpEachCell)->Unit(benchmark::kMicrosecond);
} // namespace

// The mesh job's whole worker step (faces and collision body) for one 128-unit node of 4,096
// cubes: state.range(0) 8 fills the node with cubes of edge 8 in five materials (only the
// outside shows); 4 spaces cubes of edge 4 apart, so that every face is kept (the worst case).
void BM_MeshCubeNode(benchmark::State& state)
{
  const float edge = float(state.range(0));
  CubeOctTree tree;
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j)
      for (int k = 0; k < 16; ++k)
        tree.AddCube(Fpt3(float(i) * 8.0f + edge * 0.5f, float(j) * 8.0f + edge * 0.5f, float(k) * 8.0f + edge * 0.5f),
                     edge, (i + j + k) % 5);
  CubeOctTreeNode* node = &tree.Root();
  Fpt3 centre = tree.Centre();
  const Fpt3 inside(64, 64, 64);
  for (float half = tree.HalfSize() * 0.5f; half >= CubeOctTree::kMeshHalfExtent; half *= 0.5f)
  {
    int octant = CubeOctant(inside, centre);
    node = node->Branch(octant);
    centre = CubeChildCentre(centre, octant, half);
  }
  node->mMesh.reset(new CubeMesh(node, centre, CubeOctTree::kMeshHalfExtent));
  std::shared_mutex voxelLock;
  WorkerThread worker(0);
  for (auto _ : state)
  {
    CubeJob job(*node->mMesh, tree, voxelLock);
    job.Execute(worker);
    job.Finish();
  }
  state.counters["vertices"] = double(node->mMesh->mVertices.size());
}
BENCHMARK(BM_MeshCubeNode)->Arg(8)->Arg(4)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
