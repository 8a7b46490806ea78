#pragma once
// Fuzz target: the client's chunk cache file. Each input is the file; the harness loads it,
// fetches the chunks of its samples (whose records it inflates and checks), writes the cache
// back and loads that file again: a cache that the program wrote must load back whole.

#include "fuzz/FuzzHarness.h"

#include <cstdint>
#include <memory>
#include <string>

class ChunkCache;

class ChunkCacheHarness
{
public:
  // folder: writable, ends in "/".
  explicit ChunkCacheHarness(const std::string& folder);
  ~ChunkCacheHarness();
  ChunkCacheHarness(const ChunkCacheHarness&) = delete;
  ChunkCacheHarness& operator=(const ChunkCacheHarness&) = delete;

  static std::vector<FuzzInput> Samples();
  FuzzResult Feed(const uint8_t* data, size_t size);

private:
  std::string mPath;
  std::vector<uint64_t> mDigests;
  // One cache for the whole run, loaded anew from each input.
  std::unique_ptr<ChunkCache> mCache;
};
