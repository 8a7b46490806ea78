/*
 * Turns samples of the world map into the cells of chunks. Filling has two stages: seeds are
 * gathered one chunk after another on the calling thread, since that may draw random numbers, and
 * the cells are then worked out from those seeds, on the workers if there are enough chunks.
 * PrepareChunks runs the second stage early for chunks whose seeds are already placed, and
 * FillChunks takes such a result only if its seeds still match. GenerateTerrain walks the map in
 * rows of columns, and GenerateColumn lists the chunks it then fills in batches.
 */
#include "Server/WorldMap/TerrainGenerator.h"

#include "Server/Engine/EngineThread.h"
#include "Server/Engine/SinglePlayer.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/WorkerPool.h"
#include "Shared/World/ChunkOriginOrder.h"
#include "Shared/World/VoxelChunk.h"

#include <algorithm>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr int kEdge = TerrainGenerator::kChunkEdge;
constexpr float kNoiseFrequency = 0.1f;
constexpr float kNoisePersistence = 0.65f;
constexpr int kNoiseOctaves = 6;
constexpr int32_t kSeedRadius = 50;
// Seeds farther than this (squared cells) beyond the nearest one cannot win inside the chunk.
constexpr int64_t kSeedTrim = 1024;
// Fewer chunks than this for each worker thread are worked out on the calling thread.
constexpr size_t kChunksPerWorker = 4;


int64_t DistanceSquared(const SubRegionSeed& seed, Ipt3 p)
{
  // Widened before subtracting: a difference of 50000 cells squared is 2.5 billion, too much for
  // 32 bits.
  int64_t dx = int64_t(seed.mX) - p.mX;
  int64_t dy = int64_t(seed.mY) - p.mY;
  int64_t dz = int64_t(seed.mZ) - p.mZ;
  return dx * dx + dy * dy + dz * dz;
}

// Keeps the seeds within kSeedTrim of the nearest one (order not kept).
void TrimSeeds(std::vector<SubRegionSeed>& seeds, Ipt3 centre)
{
  if (seeds.empty())
    return;
  int64_t nearest = DistanceSquared(seeds[0], centre);
  for (const SubRegionSeed& seed : seeds)
    nearest = std::min(nearest, DistanceSquared(seed, centre));
  for (size_t i = 0; i < seeds.size();)
  {
    // With the nearest seed at 400, one at 1424 stays and one at 1425 goes. The last seed takes
    // the freed place, so i stays put until that one is tested too.
    if (DistanceSquared(seeds[i], centre) > nearest + kSeedTrim)
    {
      seeds[i] = seeds.back();
      seeds.pop_back();
    }
    else
      ++i;
  }
}

const SubRegionSeed* NearestSeed(const std::vector<SubRegionSeed>& seeds, Ipt3 p)
{
  const SubRegionSeed* best = nullptr;
  int64_t bestDistance = 0;
  for (const SubRegionSeed& seed : seeds)
  {
    int64_t d = DistanceSquared(seed, p);
    // The strict comparison lets the earlier seed win a tie, so the result depends on list order;
    // an empty list gives null.
    if (!best || d < bestDistance)
    {
      best = &seed;
      bestDistance = d;
    }
  }
  return best;
}

// The material of a ground cell l cells below the surface (l >= 1).
uint32_t GroundValue(const SubRegionData& sub, int32_t l, const ColumnSample& column, float q)
{
  int32_t value;
  // A sediment depth of 3.7 puts soil at l 1 to 3 and rock from 4 down. A negative depth, which
  // SampleColumn can return, brings rock up to the surface.
  if (l > int32_t(column.mSediment))
    value = sub.mRock.GetObject(q);
  else
  {
    value = sub.mSoilID;
    // Riverbed takes the top four cells under water; topsoil takes the top two on dry ground.
    if (column.mWater > 0.25f && l < 5)
      value = sub.mRiverbedID;
    else if (column.mWater <= 0.25f && l < 3 && !sub.mTopsoil.mEntries.empty())
      value = sub.mTopsoil.GetObject(q);
  }
  return value > 0 ? uint32_t(value) : 0u;
}
} // namespace

void TerrainGenerator::FillChunk(VoxelChunk& chunk)
{
  FillChunks({&chunk});
}

void TerrainGenerator::FillChunks(const std::vector<VoxelChunk*>& chunks)
{
  std::vector<Ipt3> origins;
  std::vector<Cells> cells(chunks.size());
  // Points into cells or mAhead, so neither vector may be resized before the chunks are assigned.
  std::vector<const Cells*> made(chunks.size());
  std::vector<size_t> missing;
  // Seeding draws from the game's generator: here, in the chunks' order, on this thread.
  for (size_t c = 0; c < chunks.size(); ++c)
  {
    const Ipt3 o = chunks[c]->mOrigin;
    origins.push_back(o);
    const Ipt3 centre(o.mX + 8, o.mY + 8, o.mZ + 8);
    mMap.mRegionTree.CollectSubRegionSeeds(cells[c].mSeeds, centre, kSeedRadius, mMap);
    TrimSeeds(cells[c].mSeeds, centre);
    const Cells* ahead = FindAhead(o);
    // Vector equality also compares order. Seeds placed since PrepareChunks ran can change the
    // list, and then the chunk is worked out afresh.
    made[c] = ahead && ahead->mSeeds == cells[c].mSeeds ? ahead : &cells[c];
    if (made[c] == &cells[c])
      missing.push_back(c);
  }
  ComputeCells(origins, cells, missing);
  for (size_t c = 0; c < chunks.size(); ++c)
    chunks[c]->Assign(made[c]->mPalette.data(), uint32_t(made[c]->mPalette.size()), made[c]->mIndices);
}

void TerrainGenerator::PrepareChunks(const std::vector<Ipt3>& origins)
{
  // Cleared before the early return, so results from an earlier call are never found again.
  mAheadOrigins.clear();
  mAhead.clear();
  if (!mWorkers || mWorkers->ThreadCount() < 2)
    return;
  std::vector<Ipt3> sorted = origins;
  SortChunkOrigins(sorted);
  std::vector<SubRegionSeed> seeds;
  for (Ipt3 o : sorted)
  {
    // Centre, radius and trimming must stay the same as in FillChunks, or the seed lists would not
    // match and the work would be wasted.
    const Ipt3 centre(o.mX + 8, o.mY + 8, o.mZ + 8);
    if (!mMap.mRegionTree.CollectPlacedSubRegionSeeds(seeds, centre, kSeedRadius))
      continue;
    TrimSeeds(seeds, centre);
    // mAheadOrigins and mAhead run in parallel: FindAhead uses an index found in the first to read
    // the second.
    mAheadOrigins.push_back(o);
    mAhead.emplace_back().mSeeds = seeds;
  }
  std::vector<size_t> all(mAhead.size());
  for (size_t i = 0; i < all.size(); ++i)
    all[i] = i;
  ComputeCells(mAheadOrigins, mAhead, all);
}

const TerrainGenerator::Cells* TerrainGenerator::FindAhead(Ipt3 origin) const
{
  const int64_t index = FindChunkOrigin(mAheadOrigins, origin);
  return index < 0 ? nullptr : &mAhead[size_t(index)];
}

void TerrainGenerator::ComputeCells(const std::vector<Ipt3>& origins, std::vector<Cells>& cells,
  const std::vector<size_t>& listed)
{
  // Runs on several threads at once, each call with its own noise buffer and writing only its own
  // entry of cells, so listed must not repeat an index. With 4 worker threads, the pool is used
  // from 16 chunks up.
  auto compute = [&](size_t i) {
    std::vector<float> noise(kCells);
    Cells& c = cells[listed[i]];
    ComputeCells(origins[listed[i]], c.mSeeds, noise.data(), c.mPalette, c.mIndices);
  };
  // A handful of chunks is not worth waking the workers for.
  if (mWorkers && listed.size() >= kChunksPerWorker * mWorkers->ThreadCount())
    mWorkers->ForEach(listed.size(), compute);
  else
    for (size_t i = 0; i < listed.size(); ++i)
      compute(i);
}

void TerrainGenerator::ComputeCells(Ipt3 o, const std::vector<SubRegionSeed>& seeds, float* noise,
  std::vector<uint32_t>& palette, uint16_t* indices) const
{
  const Ipt3 centre(o.mX + 8, o.mY + 8, o.mZ + 8);
  if (mMap.mNoise.IsBuilt())
    mMap.mNoise.FillFractal(noise, kEdge, kNoiseFrequency, kNoisePersistence, kNoiseOctaves, centre.mX, centre.mY,
      centre.mZ);
  // Cells are visited x, then y, then z innermost: the palette lists values in that order of
  // first appearance.
  auto store = [&](int i, int j, int k, uint32_t value) {
    size_t index = std::find(palette.begin(), palette.end(), value) - palette.begin();
    if (index == palette.size())
      palette.push_back(value);
    // x runs fastest, then y, then z: cell (1, 2, 3) is at 1 + 32 + 768 = 801. The palette has at
    // most 4096 entries, one per cell, so the index fits 16 bits.
    indices[i + kEdge * j + kEdge * kEdge * k] = uint16_t(index);
  };
  for (int i = 0; i < kEdge; ++i)
    for (int j = 0; j < kEdge; ++j)
    {
      const int32_t x = o.mX + i;
      const int32_t y = o.mY + j;
      ColumnSample column = mMap.SampleColumn(float(x), float(y));
      // Ground level relative to the chunk: height 37.6 over origin 32 gives g = 5, so k = 4 is
      // the top ground cell (l = 1) and k = 5 the first above it.
      const int32_t g = int32_t(column.mHeight) - o.mZ;
      for (int k = 0; k < kEdge; ++k)
      {
        const int32_t l = g - k;
        uint32_t value = 0;
        if (l <= 0)
        {
          // Water is stored in quarters of a cell, up to 4. With g = 5 and 1.6 of water, k = 5 is
          // full (4), k = 6 has r = 0.6 and gets 2, and k = 7 stays empty.
          float r = float(g) + column.mWater - float(k);
          value = r > 0.25f ? uint32_t(std::min(int32_t(4.0f * r), 4)) : 0u;
        }
        else
        {
          const int32_t z = o.mZ + k;
          // Only the seed lookup uses the jittered position, which roughens borders between
          // sub-regions; the depth l is still that of the real cell.
          const SubRegionSeed* seed = NearestSeed(seeds, mMap.JitterCell(x, y, z));
          const SubRegionData* sub = seed ? mMap.FindSubRegion(*seed) : nullptr;
          if (sub)
          {
            float n = mMap.mNoise.IsBuilt() ? noise[size_t(i + kEdge * j + kEdge * kEdge * k)] : 0.5f;
            // Folds the noise around its middle: 0.3 and 0.7 both give 0.4 when the offset is 0.
            float q = 2.0f * std::fabs(n + seed->mOffset - 0.5f);
            value = GroundValue(*sub, l, column, q);
          }
        }
        store(i, j, k, value);
      }
    }
}

void TerrainGenerator::GenerateColumn(int32_t cx, int32_t cy, const ChunkBuilder& build,
  std::vector<VoxelChunk*>& made)
{
  float low = mMap.SampleMap(float(cx), float(cy), mMap.mHeightMap);
  float high = low;
  for (int i = 0; i < kEdge; ++i)
    for (int j = 0; j < kEdge; ++j)
    {
      float h = mMap.SampleMap(float(cx + i), float(cy + j), mMap.mHeightMap);
      float w = mMap.SampleMap(float(cx + i), float(cy + j), mMap.mWaterMap);
      high = std::max(high, h + w);
      low = std::min(low, h);
    }
  const int32_t top = int32_t(high);
  // Column heights are kept in half-cell units, hence the doubling of position and top.
  mMap.SetColumnHeight(2 * cx, 2 * cy, 2 * top);
  const int32_t bottom = int32_t(low - 2.0f);
  // Chunk origins are multiples of 16, rounded down for negative cells too.
  auto floor16 = [](int32_t v) { return v & ~int32_t(kEdge - 1); };
  // Ground down to 20 and water up to 50 give origins 16, 32 and 48; a bottom of -5 would start at
  // -16.
  for (int32_t z = floor16(bottom); z <= floor16(top); z += kEdge)
    if (VoxelChunk* chunk = build(Ipt3(floor16(cx), floor16(cy), z)))
      made.push_back(chunk);
}

int TerrainGenerator::GenerateTerrain(const ChunkBuilder& build, EngineThread& engine, SinglePlayer* singlePlayer)
{
  // The outer bounds are in half-cell units; the pass counts in cells.
  const int32_t startX = int32_t(mMap.mOuterMin.mX * 0.5f);
  const int32_t endX = int32_t(mMap.mOuterMax.mX * 0.5f);
  const int32_t startY = int32_t(mMap.mOuterMin.mY * 0.5f);
  const int32_t endY = int32_t(mMap.mOuterMax.mY * 0.5f);
  const float width = (mMap.mOuterMax.mX - mMap.mOuterMin.mX) * 0.5f;
  int row = 1;
  std::vector<VoxelChunk*> made;
  for (int32_t cx = startX; cx < endX; cx += kEdge, ++row)
  {
    if (row % 2 == 0)
    {
      // Two rows at a time are filled together, before the lock is let go.
      FillChunks(made);
      made.clear();
      float progress = (float(cx) - mMap.mOuterMin.mX * 0.5f) / width * 0.1f;
      engine.mProgress = progress;
      if (singlePlayer)
        singlePlayer->PostProgress(progress);
      // made is empty here, so no chunk handed out by build is still unfilled while other threads
      // can take the lock.
      engine.mLock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      engine.mLock.lock();
    }
    for (int32_t cy = startY; cy < endY; cy += kEdge)
    {
      if (engine.mQuit)
      {
        // Chunks already asked for are filled even on a quit, so none is left without contents.
        FillChunks(made);
        return -1;
      }
      GenerateColumn(cx, cy, build, made);
    }
  }
  // Fills the rows gathered since the last even row.
  FillChunks(made);
  return 0;
}
