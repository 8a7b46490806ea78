// The world save against plain zlib: a full save (serialise, compress at level 5, write with
// rotation) and a full load (read, inflate, rebuild the voxel tree) of a world of 20,000 chunks,
// next to compress2 and uncompress of the same image at the same level. The world, its save file
// and the plain side's packed bytes are made once, outside every timed region.
//
// Like is compared with like. Warm: the save keeps its image room from load to load and save to
// save, and the plain side reuses its output buffer. Cold: both sides take fresh memory from the
// system for their image in every iteration, as the one load of a starting server does.
//
// The full loads also run a plain uncompress of the same file after each load, with the timer
// stopped, and report the ratio of their own time to it as "x plain"; the full save and the
// save's compression alone do the same with compress2 at the same level ("x compress2"): both
// sides then share the machine's conditions of the moment, which on a shared machine wander
// between benchmarks.
//
// The load is also taken apart: reading the file, inflating it, the container alone (read,
// inflate and split into sections, with a section that only steps over its bytes) and the voxel
// tree rebuilt from a ready image.

#include "Server/Save/SaveState.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/VoxelTerrainSource.h"
#include "Shared/Foundation/Compressor.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/VoxelChunk.h"
#include "tests/Support/ChunkFill.h"
#include "tests/Support/ZeroStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <cstring>
#include <sys/mman.h>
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
    FillChunkCells(chunk, Value);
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

std::filesystem::path BenchFolder(const char* name)
{
  auto folder = std::filesystem::temp_directory_path() / (std::string(name) + "." + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

// Plugs the tree's section into a save of the folder.
void InitializeSave(SaveState& save, const std::filesystem::path& folder, ServerVoxelOctTree& tree)
{
  save.Initialize(folder.string() + "/", false);
  save.SetSection(SaveState::eVoxelSection, {[&tree](PacketData& p) { tree.Write(p); },
                                             [&tree](PacketData& p, int32_t) { return tree.LoadOcttree(p); }});
}

struct SavedWorld
{
  SavedWorld() : mHome(BenchFolder("vostrel-savebench"))
  {
    mTree.SetWorldSize(4096);
    mTree.SetTerrainSource(&mTerrain);
    mTree.UpdateRegion(Ipt3(-800, -800, -128), Ipt3(799, 799, 127));
    InitializeSave(mSave, mHome, mTree);
    mSave.Save();

    // The image as the save serialises it (version, the empty id table, the voxel section), for
    // the plain side and the tree's own runs.
    PacketData raw;
    raw.AddInt(SaveState::kVersion);
    raw.AddUInt(0);
    raw.AddUInt(0);
    mVoxelSectionStart = raw.mPosition;
    mTree.Write(raw);
    mImage.assign(raw.mData.begin(), raw.mData.end());
    mPacked.resize(compressBound(uLong(mImage.size())));
    uLongf length = uLongf(mPacked.size());
    compress2(mPacked.data(), &length, mImage.data(), uLong(mImage.size()), SaveState::kCompressionLevel);
    mPacked.resize(length);
  }
  ~SavedWorld() { std::filesystem::remove_all(mHome); }

  std::filesystem::path mHome;
  HillTerrain mTerrain;
  ServerVoxelOctTree mTree;
  SaveState mSave;
  std::vector<uint8_t> mImage;
  std::vector<uint8_t> mPacked;
  uint32_t mVoxelSectionStart = 0;
};

SavedWorld& World()
{
  static SavedWorld world;
  return world;
}

void Sizes(benchmark::State& state)
{
  state.counters["image MB"] = double(World().mImage.size()) / 1e6;
  state.counters["file MB"] = double(std::filesystem::file_size(World().mSave.CurrentFile())) / 1e6;
}


// Cold: both sides take fresh pages from the system for their image in every iteration. The
// save's image room is far above the heap's limit for mapping blocks of their own, so a new save
// state maps it afresh; the plain side's buffer is mapped afresh the same way and zero-filled as
// the vector of a plain loader would be (the heap could otherwise hand it a warm freed block).
class FreshBuffer
{
public:
  explicit FreshBuffer(size_t size) : mSize(size)
  {
    void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    mData = pages == MAP_FAILED ? nullptr : static_cast<uint8_t*>(pages);
    if (mData)
      std::memset(mData, 0, size);
  }
  ~FreshBuffer()
  {
    if (mData)
      ::munmap(mData, mSize);
  }
  FreshBuffer(const FreshBuffer&) = delete;
  FreshBuffer& operator=(const FreshBuffer&) = delete;

  uint8_t* mData;
  size_t mSize;
};

// Times one run of our side and, with the benchmark's timer stopped, one run of plain zlib's
// side on the same bytes, the two in turn first so that neither always meets the caches the other
// left; keeps the ratio of each pair, and reports the median pair (the machine's load of the
// moment weighs on both sides of a pair alike).
class PlainRatio
{
public:
  using Clock = std::chrono::steady_clock;

  // `ours()` returns false when it failed (the benchmark then stops with `failure`).
  template <class Ours, class Plain>
  void Run(benchmark::State& state, Ours&& ours, Plain&& plain, const char* failure)
  {
    const bool plainFirst = mRatios.size() % 2 == 1;
    if (plainFirst)
      TimePlain(state, plain);
    Clock::time_point start = Clock::now();
    if (!ours())
      state.SkipWithError(failure);
    const std::chrono::duration<double> ourTime = Clock::now() - start;
    const std::chrono::duration<double> plainTime = plainFirst ? mLastPlain : TimePlain(state, plain);
    if (plainTime.count() > 0)
      mRatios.push_back(ourTime / plainTime);
  }
  // counter: our time over plain zlib's in the median pair; counter + " speed-up": the inverse.
  void Report(benchmark::State& state, const std::string& counter)
  {
    if (mRatios.empty())
      return;
    std::sort(mRatios.begin(), mRatios.end());
    const double median = mRatios[mRatios.size() / 2];
    state.counters[counter] = median;
    state.counters[counter + " speed-up"] = 1.0 / median;
    state.counters["pairs"] = double(mRatios.size());
  }

private:
  template <class Plain>
  std::chrono::duration<double> TimePlain(benchmark::State& state, Plain& plain)
  {
    state.PauseTiming();
    const Clock::time_point start = Clock::now();
    plain();
    mLastPlain = Clock::now() - start;
    state.ResumeTiming();
    return mLastPlain;
  }

  std::vector<double> mRatios;
  std::chrono::duration<double> mLastPlain{0};
};

// What the load does (and the plain side of its ratio).
bool Loads(SaveState& save)
{
  return save.LoadServer() == SaveState::eLoaded;
}
constexpr const char* kNotLoaded = "the save did not load";

int Compress2(std::vector<uint8_t>& out, const std::vector<uint8_t>& image)
{
  uLongf length = uLongf(out.size());
  return compress2(out.data(), &length, image.data(), uLong(image.size()), SaveState::kCompressionLevel);
}

void BM_FullSave(benchmark::State& state)
{
  SavedWorld& world = World();
  std::vector<uint8_t> plain(compressBound(uLong(world.mImage.size())));
  PlainRatio ratio;
  for (auto _ : state)
    ratio.Run(state, [&world] { return world.mSave.Save() == 0; },
      [&] { benchmark::DoNotOptimize(Compress2(plain, world.mImage)); }, "the world was not saved");
  ratio.Report(state, "x compress2");
  Sizes(state);
}
BENCHMARK(BM_FullSave)->Unit(benchmark::kMillisecond);

// ZlibDeflate of the image at the save's level against compress2 at the same level; reports the
// ratio of their times and the compression ratio.
void DeflateAgainstCompress2(benchmark::State& state, const std::vector<uint8_t>& image)
{
  std::vector<uint8_t> ours;
  std::vector<uint8_t> plain(compressBound(uLong(image.size())));
  PlainRatio ratio;
  for (auto _ : state)
  {
    ours.clear();
    ratio.Run(state, [&] { return ZlibDeflate(image.data(), image.size(), ours, SaveState::kCompressionLevel) == 0; },
      [&] { benchmark::DoNotOptimize(Compress2(plain, image)); }, "the image was not compressed");
  }
  ratio.Report(state, "x compress2");
  state.counters["ratio"] = double(image.size()) / double(ours.size());
}

// The save's compression alone, on the image of the bench's world.
void BM_DeflateImage(benchmark::State& state)
{
  DeflateAgainstCompress2(state, World().mImage);
}
BENCHMARK(BM_DeflateImage)->Unit(benchmark::kMillisecond)->Iterations(15);

// The same on the image of a real save: the fixed world (tests/fixed-world), a map the real
// server generated with its own generator and saved, inflated once outside the timed region.
void BM_DeflateSavedWorld(benchmark::State& state)
{
  PacketData saved;
  const std::string path = std::string(VOSTREL_SOURCE_DIR) + "/tests/fixed-world/Fixed World.dat";
  if (SaveState::InflateFile(path, saved) != SaveState::eInflated)
  {
    state.SkipWithError("the fixed world's save did not inflate");
    return;
  }
  const std::vector<uint8_t> image(saved.mData.begin(), saved.mData.end());
  DeflateAgainstCompress2(state, image);
  state.counters["image MB"] = double(image.size()) / 1e6;
}
BENCHMARK(BM_DeflateSavedWorld)->Unit(benchmark::kMillisecond)->Iterations(41);

void BM_PlainCompress(benchmark::State& state)
{
  const std::vector<uint8_t>& image = World().mImage;
  std::vector<uint8_t> out(compressBound(uLong(image.size())));
  for (auto _ : state)
    benchmark::DoNotOptimize(Compress2(out, image));
}
BENCHMARK(BM_PlainCompress)->Unit(benchmark::kMillisecond);

int Uncompress(uint8_t* out, size_t size, const std::vector<uint8_t>& packed)
{
  uLongf length = uLongf(size);
  return uncompress(out, &length, packed.data(), uLong(packed.size()));
}

void BM_FullLoad(benchmark::State& state)
{
  SavedWorld& world = World();
  world.mSave.LoadServer(); // warm: the image room and the chunk pool are in use already
  std::vector<uint8_t> out(world.mImage.size());
  PlainRatio ratio;
  for (auto _ : state)
    ratio.Run(state, [&world] { return Loads(world.mSave); },
      [&out, &world] { benchmark::DoNotOptimize(Uncompress(out.data(), out.size(), world.mPacked)); }, kNotLoaded);
  ratio.Report(state, "x plain");
  Sizes(state);
}
BENCHMARK(BM_FullLoad)->Unit(benchmark::kMillisecond);

void BM_PlainUncompress(benchmark::State& state)
{
  const SavedWorld& world = World();
  std::vector<uint8_t> out(world.mImage.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(Uncompress(out.data(), out.size(), world.mPacked));
}
BENCHMARK(BM_PlainUncompress)->Unit(benchmark::kMillisecond);

// The parts of the load.
void BM_LoadInflateFile(benchmark::State& state)
{
  SavedWorld& world = World();
  PacketData image;
  SaveState::InflateFile(world.mSave.CurrentFile(), image); // warm
  for (auto _ : state)
    if (SaveState::InflateFile(world.mSave.CurrentFile(), image) < 0)
      state.SkipWithError("the save did not inflate");
}
BENCHMARK(BM_LoadInflateFile)->Unit(benchmark::kMillisecond);

void BM_LoadVoxelTree(benchmark::State& state)
{
  SavedWorld& world = World();
  PacketData image(world.mImage.data(), uint32_t(world.mImage.size()));
  image.mPosition = world.mVoxelSectionStart;
  world.mTree.LoadOcttree(image); // warm: the chunk pool holds a second world's chunks
  for (auto _ : state)
  {
    image.mPosition = world.mVoxelSectionStart;
    if (world.mTree.LoadOcttree(image) < 0)
      state.SkipWithError("the voxel section did not load");
  }
}
BENCHMARK(BM_LoadVoxelTree)->Unit(benchmark::kMillisecond);

// The container alone: the same image carried as one ready-made section, which on load only
// steps over its bytes, so the section's own work (the voxel tree) is left out.
struct BlobWorld
{
  BlobWorld() : mHome(BenchFolder("vostrel-saveblob"))
  {
    ResetSave();
    mSave->Save();
  }
  ~BlobWorld() { std::filesystem::remove_all(mHome); }

  // A save state of its own, without the room of earlier loads.
  void ResetSave()
  {
    const std::vector<uint8_t>& image = World().mImage;
    mSave = std::make_unique<SaveState>();
    mSave->Initialize(mHome.string() + "/", false);
    mSave->SetSection(SaveState::eVoxelSection,
                      {[&image](PacketData& p) { p.AddBytes(image.data(), uint32_t(image.size())); },
                       [&image](PacketData& p, int32_t) {
                         if (p.Remaining() < image.size())
                           return -1;
                         p.mPosition += uint32_t(image.size());
                         return 0;
                       }});
  }

  std::filesystem::path mHome;
  std::unique_ptr<SaveState> mSave;
};

void BM_ContainerLoad(benchmark::State& state)
{
  BlobWorld world;
  world.mSave->LoadServer(); // warm
  for (auto _ : state)
    if (!Loads(*world.mSave))
      state.SkipWithError(kNotLoaded);
}
BENCHMARK(BM_ContainerLoad)->Unit(benchmark::kMillisecond);

void BM_FullLoadCold(benchmark::State& state)
{
  SavedWorld& world = World();
  std::unique_ptr<SaveState> save;
  std::optional<FreshBuffer> out;
  PlainRatio ratio;
  const size_t size = world.mImage.size();
  for (auto _ : state)
  {
    state.PauseTiming();
    save = std::make_unique<SaveState>();
    InitializeSave(*save, world.mHome, world.mTree);
    out.reset();
    state.ResumeTiming();
    ratio.Run(state, [&save] { return Loads(*save); }, [&out, &world, size] {
      out.emplace(size);
      benchmark::DoNotOptimize(out->mData ? Uncompress(out->mData, size, world.mPacked) : -1);
    }, kNotLoaded);
  }
  ratio.Report(state, "x plain");
}
BENCHMARK(BM_FullLoadCold)->Unit(benchmark::kMillisecond);

void BM_ContainerLoadCold(benchmark::State& state)
{
  BlobWorld world;
  for (auto _ : state)
  {
    state.PauseTiming();
    world.ResetSave();
    state.ResumeTiming();
    if (!Loads(*world.mSave))
      state.SkipWithError(kNotLoaded);
  }
}
BENCHMARK(BM_ContainerLoadCold)->Unit(benchmark::kMillisecond);

void BM_PlainUncompressCold(benchmark::State& state)
{
  const SavedWorld& world = World();
  std::optional<FreshBuffer> out;
  for (auto _ : state)
  {
    state.PauseTiming();
    out.reset();
    state.ResumeTiming();
    out.emplace(world.mImage.size());
    if (!out->mData)
      state.SkipWithError("no memory");
    else
      benchmark::DoNotOptimize(Uncompress(out->mData, out->mSize, world.mPacked));
  }
}
BENCHMARK(BM_PlainUncompressCold)->Unit(benchmark::kMillisecond);

// A 2 GiB stream of zeros (2 MB on disk) refused against the largest image a save of the default
// 2048 x 2048 x 1024-unit map may hold: it is measured through a small window up to the limit,
// never held.
void BM_RefuseInflatingSave(benchmark::State& state)
{
  static const std::filesystem::path file = [] {
    std::filesystem::path path = BenchFolder("vostrel-savebomb") / "Default Map.dat";
    std::string packed = ZeroStream(uint64_t(2) << 30);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(packed.data(), 1, packed.size(), out);
    std::fclose(out);
    return path;
  }();
  const int32_t map[3] = {2048, 2048, 1024};
  PacketData image;
  for (auto _ : state)
    if (SaveState::InflateFile(file.string(), image, SaveState::ImageLimitFor(map)) != SaveState::eTooLarge)
      state.SkipWithError("the stream was not refused");
  state.counters["limit MB"] = double(SaveState::ImageLimitFor(map)) / (1 << 20);
}
BENCHMARK(BM_RefuseInflatingSave)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
