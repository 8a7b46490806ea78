/*
 * Stores three repeatable chunks through a real ChunkCache to get one sample file, and runs inputs
 * through a second cache that lives as long as the harness. The constructor hashes the same
 * chunks, and those hashes are the keys Feed fetches by, so the sample and the digests must both
 * come from SampleChunk. Feed overwrites the file, loads, fetches, saves and loads again, in that
 * order.
 */
#include "fuzz/ChunkCacheHarness.h"

#include "Shared/Foundation/PacketData.h"
#include "Shared/World/ChunkCache.h"
#include "Shared/World/VoxelChunk.h"

#include <filesystem>
#include <unistd.h>

namespace
{
constexpr int kSampleChunks = 3;

VoxelChunk SampleChunk(int n)
{
  VoxelChunk chunk;
  chunk.mOrigin = Ipt3(16 * n, 0, -16);
  chunk.SetVoxel(0, 0, 0, 5);
  // Chunk 0 keeps its single voxel; chunk 2 makes 80 writes with the values 5 to 8.
  for (int i = 0; i < 40 * n; ++i)
    chunk.SetVoxel(i % 16, i * 7 % 16, i * 3 % 16, 5 + uint32_t(i % (n + 2)));
  return chunk;
}

std::string SampleFolder()
{
  std::filesystem::path folder =
    std::filesystem::temp_directory_path() / ("VostrelChunkCacheSamples." + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return (folder / "ChunkCache.dat").string();
}

} // namespace

ChunkCacheHarness::ChunkCacheHarness(const std::string& folder)
    : mPath(folder + "ChunkCache.dat")
    , mCache(std::make_unique<ChunkCache>(mPath))
{
  for (int n = 0; n < kSampleChunks; ++n)
    mDigests.push_back(SampleChunk(n).GetHash());
}

ChunkCacheHarness::~ChunkCacheHarness() = default;

std::vector<FuzzInput> ChunkCacheHarness::Samples()
{
  std::string path = SampleFolder();
  std::filesystem::remove(path);
  {
    // The block ends this cache's life before its file is read and removed.
    ChunkCache cache(path);
    for (int n = 0; n < kSampleChunks; ++n)
    {
      VoxelChunk chunk = SampleChunk(n);
      cache.StoreChunk(chunk.GetHash(), chunk, 1000 + n);
    }
  }
  PacketData file;
  ReadFileToBuffer(file, path);
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
  return {FuzzInput(file.mData.begin(), file.mData.end())};
}

FuzzResult ChunkCacheHarness::Feed(const uint8_t* data, size_t size)
{
  if (!WriteFuzzFile(mPath, data, size))
    return {false, "the input could not be written to " + mPath};
  mCache->LoadCache();
  bool fetched = false;
  for (uint64_t digest : mDigests)
  {
    VoxelChunk chunk;
    // FetchChunk stands left of the ||, so every digest is fetched even after one has succeeded.
    fetched = mCache->FetchChunk(digest, chunk, 2000) || fetched;
  }
  size_t kept = mCache->Count();
  if (mCache->SaveCache() != 0)
    return {fetched, "the cache could not be written back to " + mPath};
  mCache->LoadCache();
  if (mCache->Count() != kept)
    return {fetched, "a cache of " + std::to_string(kept) + " entries loads back with " +
                       std::to_string(mCache->Count())};
  return {fetched, {}};
}
