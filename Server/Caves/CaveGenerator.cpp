#include "Server/Caves/CaveGenerator.h"

#include "Server/Caves/ChunkFlood.h"
#include "Server/Engine/GameClock.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/ServerVoxelOctTreeBranch.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/Random.h"
#include "Shared/World/ChunkOriginOrder.h"
#include "Shared/World/VoxelChunk.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Points within radius² minus this count as found.
constexpr int64_t kFoundMargin = 1024;

int64_t DistanceSquared(Ipt3 a, Ipt3 b)
{
  int64_t dx = int64_t(a.mX) - b.mX;
  int64_t dy = int64_t(a.mY) - b.mY;
  int64_t dz = int64_t(a.mZ) - b.mZ;
  return dx * dx + dy * dy + dz * dz;
}

Ipt3 Truncate(Fpt3 p)
{
  return Ipt3(int32_t(p.mX), int32_t(p.mY), int32_t(p.mZ));
}

float Draw()
{
  return float(Random::Next()) / float(Random::kMax);
}

// Drops, in order, the points that are farther from every cell of the box than some other point
// is from all of them: they can neither be nearest to a cell of the box nor tie.
void KeepPossibleNearest(std::vector<CavePoint*>& points, Ipt3 low, Ipt3 high)
{
  auto axis = [](int32_t p, int32_t lo, int32_t hi, bool farthest) {
    int64_t d = farthest ? std::max(int64_t(p) - lo, int64_t(hi) - p) : std::max<int64_t>({int64_t(lo) - p, int64_t(p) - hi, 0});
    return d * d;
  };
  auto boxDistance = [&](Ipt3 p, bool farthest) {
    return axis(p.mX, low.mX, high.mX, farthest) + axis(p.mY, low.mY, high.mY, farthest) +
      axis(p.mZ, low.mZ, high.mZ, farthest);
  };
  int64_t bound = INT64_MAX;
  for (const CavePoint* point : points)
    bound = std::min(bound, boxDistance(point->mPosition, true));
  std::erase_if(points, [&](const CavePoint* point) { return boxDistance(point->mPosition, false) > bound; });
}

// The cells of marked points. The candidates of a chunk are narrowed to those that can be nearest
// to one of its jittered cells, then block by block: a block whose candidates are all marked (or
// none) is settled whole. Chunks near the marked points are worked out ahead from the points
// already made; a chunk's cells worked out ahead count only when its candidates are still the
// same when the flood takes it up.
class CaveShape : public DigShape
{
public:
  CaveShape(CaveGenerator& caves, const std::vector<CavePoint*>& marked) : mCaves(caves), mMarked(marked) {}

  bool Prepare(WorkerPool& workers, std::vector<Ipt3>& likely) override
  {
    std::vector<Ipt3> near;
    const Ipt3 reach(kAheadReach, kAheadReach, kAheadReach);
    for (const CavePoint* point : mMarked)
      ChunkFlood::ChunksInBox(point->mPosition - reach, point->mPosition + reach, near);
    SortChunkOrigins(near);
    std::vector<Ipt3> ahead;
    std::vector<CavePoint*> candidates;
    for (Ipt3 origin : near)
      if (mCaves.FindMadePointsNear(candidates, origin, CaveGenerator::kSearchRadius) &&
          !KeepChunkCandidates(candidates, origin).empty())
      {
        ahead.push_back(origin);
        mAheadCandidates.push_back(candidates);
      }
    mAhead.AddGroup(ahead);
    const bool carried = mAhead.Fill(
      workers, [this](size_t i, ChunkCells& cells) { Compute(mAhead.Origin(i), mAheadCandidates[i], cells); });
    mAhead.AddBuildable(likely);
    return carried;
  }

  void MarkCells(Ipt3 origin, ChunkCells& cells) override
  {
    mCaves.FindPointsNear(mCandidates, origin, CaveGenerator::kSearchRadius);
    KeepChunkCandidates(mCandidates, origin);
    const int64_t ahead = mAhead.Find(0, origin);
    if (ahead >= 0 && mAheadCandidates[size_t(ahead)] == mCandidates)
      cells = mAhead.Cells(ahead);
    else
      Compute(origin, mCandidates, cells);
  }

private:
  // Chunks within this many cells of a marked point are worked out ahead.
  static constexpr int32_t kAheadReach = 40;

  // Narrows the candidates to those that can be nearest to a jittered cell of the chunk; empty
  // when none of those is marked (no cell of the chunk is cave).
  static const std::vector<CavePoint*>& KeepChunkCandidates(std::vector<CavePoint*>& candidates, Ipt3 origin)
  {
    const int32_t last = VoxelChunk::kEdge - 1;
    KeepPossibleNearest(candidates, Ipt3(origin.mX + kJitterLow, origin.mY + kJitterLow, origin.mZ),
      Ipt3(origin.mX + last + kJitterHigh, origin.mY + last + kJitterHigh, origin.mZ + last));
    if (std::none_of(candidates.begin(), candidates.end(), [](const CavePoint* p) { return p->mIsCave; }))
      candidates.clear();
    return candidates;
  }

  // The cells, from the chunk's narrowed candidates. Changes nothing: runs on the workers.
  void Compute(Ipt3 origin, const std::vector<CavePoint*>& chunkCandidates, ChunkCells& cells) const
  {
    std::vector<CavePoint*> candidates;
    for (int b = 0; b < kBlocks; ++b)
      cells[size_t(b)] = chunkCandidates.empty() ? 0 : MarkBlock(origin, b,
        [&](Ipt3 low, Ipt3 high) {
          candidates = chunkCandidates;
          KeepPossibleNearest(candidates, low, high);
          const auto marked =
            std::count_if(candidates.begin(), candidates.end(), [](const CavePoint* p) { return p->mIsCave; });
          if (marked == 0)
            return eNoCell;
          return size_t(marked) == candidates.size() ? eEveryCell : eSomeCells;
        },
        [&](Ipt3 cell) { return mCaves.IsCaveCell(cell, candidates); });
  }

  CaveGenerator& mCaves;
  const std::vector<CavePoint*>& mMarked;
  std::vector<CavePoint*> mCandidates;
  CellsAhead mAhead;
  std::vector<std::vector<CavePoint*>> mAheadCandidates;
};
} // namespace

CaveGenerator::CaveGenerator(const WorldMap& map, ChunkFlood& flood) : mMap(map), mFlood(flood)
{
  mRoot.mLevel = kRootLevel;
}

void CaveGenerator::FindPointsNear(std::vector<CavePoint*>& list, Ipt3 cell, int32_t radius)
{
  SearchPoints(list, cell, radius, true);
}

bool CaveGenerator::FindMadePointsNear(std::vector<CavePoint*>& list, Ipt3 cell, int32_t radius)
{
  return SearchPoints(list, cell, radius, false);
}

bool CaveGenerator::SearchPoints(std::vector<CavePoint*>& list, Ipt3 cell, int32_t radius, bool make)
{
  std::vector<CaveTreeBranch*> branches;
  for (;;)
  {
    list.clear();
    branches.clear();
    const Ipt3 span(radius, radius, radius);
    if (make)
      mRoot.CollectOrCreateBranchesAtLevel(branches, cell - span, cell + span, CaveTreeBranch::kPointLevel);
    else if (!mRoot.CollectAllBranchesAtLevel(branches, cell - span, cell + span, CaveTreeBranch::kPointLevel))
      return false;
    const int64_t limit = int64_t(radius) * radius;
    int found = 0;
    for (CaveTreeBranch* branch : branches)
    {
      if (branch->mPoints.empty())
      {
        if (!make)
          return false;
        branch->GeneratePoints();
      }
      for (CavePoint& point : branch->mPoints)
      {
        int64_t d = DistanceSquared(point.mPosition, cell);
        if (d < limit)
          list.push_back(&point);
        if (d < limit - kFoundMargin)
          ++found;
      }
    }
    if (found > 0 || radius * 2 > kMaxSearchRadius)
      return true;
    radius *= 2;
  }
}

CavePoint* CaveGenerator::NearestPoint(const std::vector<CavePoint*>& candidates, Ipt3 cell)
{
  CavePoint* best = nullptr;
  int64_t bestDistance = 0;
  for (CavePoint* point : candidates)
  {
    int64_t d = DistanceSquared(point->mPosition, cell);
    if (!best || d < bestDistance)
    {
      best = point;
      bestDistance = d;
    }
  }
  return best;
}

bool CaveGenerator::IsCaveCell(Ipt3 cell, const std::vector<CavePoint*>& candidates) const
{
  const CavePoint* nearest = NearestPoint(candidates, mMap.JitterCell(cell.mX, cell.mY, cell.mZ));
  return nearest && nearest->mIsCave;
}

void CaveGenerator::MarkPath(Fpt3 start, Fpt3 end, float minLength, float displacement, std::vector<CavePoint*>& marked)
{
  const float length = (end - start).Length();
  if (length > minLength)
  {
    Fpt3 middle = (start + end) * 0.5f;
    const float reach = displacement * length;
    middle.mZ += (2.0f * Draw() - 1.0f) * reach;
    middle.mY += (2.0f * Draw() - 1.0f) * reach;
    middle.mX += (2.0f * Draw() - 1.0f) * reach;
    MarkPath(start, middle, minLength, 0.9f * displacement, marked);
    MarkPath(middle, end, minLength, 0.9f * displacement, marked);
    return;
  }
  const Ipt3 cell = Truncate(start);
  std::vector<CavePoint*> candidates;
  FindPointsNear(candidates, cell, kSearchRadius);
  CavePoint* point = NearestPoint(candidates, cell);
  if (point && !point->mIsCave)
  {
    point->mIsCave = true;
    marked.push_back(point);
  }
}

int CaveGenerator::MakeCave(const std::vector<CavePoint*>& marked)
{
  if (marked.empty())
    return 0;
  CaveShape shape(*this, marked);
  mFlood.WorkAhead(shape);
  std::vector<ServerVoxelOctTreeBranch*> flooded;
  ChunkFlood::Result result = mFlood.Run(marked.front()->mPosition, shape, flooded);
  if (result == ChunkFlood::eQuit)
    return -1;
  if (result == ChunkFlood::eSeedDugNothing)
  {
    LOG_INFO("Null branch after Cave creation");
    LOG_INFO("Cave creation failure");
  }
  for (ServerVoxelOctTreeBranch* leaf : flooded)
  {
    leaf->mCaveMark = false;
    if (leaf->mChunk)
      ServerVoxelOctTree::Stamp(leaf, gGameClock);
    else
      leaf->Remove();
  }
  return 0;
}
