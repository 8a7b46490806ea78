/*
 * Bends a tunnel into short pieces and digs them one after another as capsules that meet end to
 * end. Subdivide makes the random draws; Dig then wraps the pieces in one TunnelShape, offers
 * their chunks to the workers together and floods them in order, with SetPiece choosing which
 * capsule MarkCells answers for. Tunnel::Contains decides single cells, behind a coarse box test
 * per block. A quit comes back from the flood as -1 and drops the remaining pieces.
 */
#include "Server/Caves/Tunnel.h"

#include "Server/Caves/ChunkFlood.h"
#include "Server/Voxels/ServerVoxelOctTreeBranch.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/Random.h"
#include "Shared/World/VoxelChunk.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
float Draw()
{
  return float(Random::Next()) / float(Random::kMax);
}

// The capsules of a bent tunnel's pieces; MarkCells gives the current piece's cells. A block whose
// jittered cells cannot reach its piece's box is not tested. Every chunk that meets a piece's box
// is worked out ahead, all pieces at once.
class TunnelShape : public DigShape
{
public:
  // Each Piece refers to the caller's Tunnel, so the vector must outlive the shape and must not be
  // resized meanwhile.
  TunnelShape(const std::vector<Tunnel>& pieces, const WorldMap& map) : mMap(map)
  {
    for (const Tunnel& piece : pieces)
      mPieces.emplace_back(piece);
  }

  void SetPiece(size_t piece) { mPiece = piece; }

  bool Prepare(WorkerPool& workers, std::vector<Ipt3>& likely) override
  {
    // A piece with no chunks to work out still adds its empty group, which keeps group numbers
    // equal to piece numbers for Group and Find.
    for (const Piece& piece : mPieces)
      mAhead.AddGroup(piece.ChunksAhead());
    const bool carried = mAhead.Fill(workers, [this](size_t i, ChunkCells& cells) {
      mPieces[mAhead.Group(i)].Compute(mAhead.Origin(i), mMap, cells);
    });
    mAhead.AddBuildable(likely);
    return carried;
  }

  void MarkCells(Ipt3 origin, ChunkCells& cells) override
  {
    // A chunk not found ahead goes through the same Compute, so the work ahead affects the timing
    // and not the cells dug.
    const int64_t ahead = mAhead.Find(mPiece, origin);
    if (ahead >= 0)
      cells = mAhead.Cells(ahead);
    else
      mPieces[mPiece].Compute(origin, mMap, cells);
  }

private:
  class Piece
  {
  public:
    explicit Piece(const Tunnel& tunnel) :
      mTunnel(tunnel), mDirection(tunnel.mEnd - tunnel.mStart), mLengthSquared(mDirection.Scaler()),
      mRadius(std::max(tunnel.mStartRadius, tunnel.mEndRadius))
    {
    }

    // The chunks that meet the box of the capsule's jittered cells, sorted; none for long pieces
    // (the pass digs none) and boxes far outside any world, which are left to the flood.
    std::vector<Ipt3> ChunksAhead() const
    {
      const Fpt3& a = mTunnel.mStart;
      const Fpt3& b = mTunnel.mEnd;
      const Fpt3 low(std::min(a.mX, b.mX), std::min(a.mY, b.mY), std::min(a.mZ, b.mZ));
      const Fpt3 high(std::max(a.mX, b.mX), std::max(a.mY, b.mY), std::max(a.mZ, b.mZ));
      std::vector<Ipt3> ahead;
      // Written as a negated "all within limits" so that a NaN coordinate also ends here; the
      // limits keep the int32_t casts below in range.
      if (!(high.mX - low.mX < kAheadSpan && high.mY - low.mY < kAheadSpan && high.mZ - low.mZ < kAheadSpan &&
            std::fabs(low.mX) < kAheadLimit && std::fabs(low.mY) < kAheadLimit && std::fabs(low.mZ) < kAheadLimit))
        return ahead;
      // The capsule is tested against cell plus jitter, so the box grows by the opposite: 9 down
      // and 10 up. For x from 100 to 110 and radius 5 the cells run from 86 to 125, the chunk
      // origins from 80 to 112.
      ChunkFlood::ChunksInBox(
        Ipt3(int32_t(std::floor(low.mX - mRadius)) - kJitterHigh, int32_t(std::floor(low.mY - mRadius)) - kJitterHigh,
          int32_t(std::floor(low.mZ - mRadius))),
        Ipt3(int32_t(std::ceil(high.mX + mRadius)) - kJitterLow, int32_t(std::ceil(high.mY + mRadius)) - kJitterLow,
          int32_t(std::ceil(high.mZ + mRadius))),
        ahead);
      return ahead;
    }

    // Changes nothing: runs on the workers.
    void Compute(Ipt3 origin, const WorldMap& map, ChunkCells& cells) const
    {
      for (int b = 0; b < kBlocks; ++b)
        cells[size_t(b)] = MarkBlock(origin, b,
          [this](Ipt3 low, Ipt3 high) {
            auto overlaps = [this](int32_t lo, int32_t hi, float a, float b) {
              // Uses the larger radius along the whole piece, so the box may let through too many
              // blocks but rules out none that the capsule reaches.
              return float(lo) <= std::max(a, b) + mRadius && float(hi) >= std::min(a, b) - mRadius;
            };
            const bool near = overlaps(low.mX, high.mX, mTunnel.mStart.mX, mTunnel.mEnd.mX) &&
              overlaps(low.mY, high.mY, mTunnel.mStart.mY, mTunnel.mEnd.mY) &&
              overlaps(low.mZ, high.mZ, mTunnel.mStart.mZ, mTunnel.mEnd.mZ);
            return near ? eSomeCells : eNoCell;
          },
          [&](Ipt3 cell) { return mTunnel.Contains(cell, mDirection, mLengthSquared, map); });
    }

  private:
    static constexpr float kAheadSpan = 64.0f;
    static constexpr float kAheadLimit = 1e6f;

    const Tunnel& mTunnel;
    Fpt3 mDirection;
    float mLengthSquared;
    float mRadius;
  };

  const WorldMap& mMap;
  std::vector<Piece> mPieces;
  size_t mPiece = 0;
  CellsAhead mAhead;
};

// Floods one piece with the shape set to it; clears the flood marks and removes the leaves left
// without a chunk.
int DigPiece(const Tunnel& piece, TunnelShape& shape, ChunkFlood& flood, const WorldMap& map)
{
  // The flood tests jittered cells: seed it where the jitter brings the start's cell.
  const Ipt3 start(int32_t(piece.mStart.mX), int32_t(piece.mStart.mY), int32_t(piece.mStart.mZ));
  const Ipt3 jitter = map.JitterCell(start.mX, start.mY, start.mZ) - start;
  // If the jitter moves the start from x 100 to 104, the seed is x 96, which the same jitter
  // brings to 100.
  const Ipt3 seed(start.mX - jitter.mX, start.mY - jitter.mY, start.mZ);
  std::vector<ServerVoxelOctTreeBranch*> flooded;
  const ChunkFlood::Result result = flood.Run(seed, shape, flooded);
  if (result == ChunkFlood::eQuit)
    return -1;
  if (result == ChunkFlood::eSeedDugNothing)
  {
    const Ipt3 origin = ChunkFlood::ChunkOrigin(seed);
    LOG_INFO("Tunnel creation failure at X:" + std::to_string(origin.mX) + " Y:" + std::to_string(origin.mY) +
      " Z:" + std::to_string(origin.mZ));
  }
  // A mark left behind would make a later flood take the chunk as already queued and pass it by.
  for (ServerVoxelOctTreeBranch* leaf : flooded)
    leaf->mCaveMark = false;
  for (ServerVoxelOctTreeBranch* leaf : flooded)
    if (!leaf->mChunk)
      leaf->Remove();
  return 0;
}
} // namespace

void Tunnel::Subdivide(float minLength, float displacement, float radiusJitter, std::vector<Tunnel>& pieces) const
{
  const float length = (mEnd - mStart).Length();
  if (length <= minLength)
  {
    pieces.push_back(*this);
    return;
  }
  const float spread = mMaxRadius - mMinRadius;
  // With radii 4 and 6, limits 3 and 8 and a radiusJitter of 0.3, the middle radius is 5 plus or
  // minus 1.5.
  float middleRadius = (mStartRadius + mEndRadius) * 0.5f + (Draw() * 2.0f * spread - spread) * radiusJitter;
  middleRadius = std::clamp(middleRadius, mMinRadius, mMaxRadius);
  Fpt3 middle = (mStart + mEnd) * 0.5f;
  // At displacement 0.3 a half can come out about 1.02 times as long as the whole (0.5 + 0.3 *
  // sqrt(3)). The recursion still ends because the displacement shrinks: 0.27 gives at most 0.97.
  const float reach = displacement * length;
  middle.mZ += (2.0f * Draw() - 1.0f) * reach;
  middle.mY += (2.0f * Draw() - 1.0f) * reach;
  middle.mX += (2.0f * Draw() - 1.0f) * reach;

  Tunnel first = *this;
  first.mEnd = middle;
  first.mEndRadius = middleRadius;
  Tunnel second = *this;
  second.mStart = middle;
  second.mStartRadius = middleRadius;
  // The first half is split completely before the second, which puts the pieces in order from the
  // start and fixes the order of the draws.
  first.Subdivide(minLength, 0.9f * displacement, 0.8f * radiusJitter, pieces);
  second.Subdivide(minLength, 0.9f * displacement, 0.8f * radiusJitter, pieces);
}

int Tunnel::Dig(const std::vector<Tunnel>& pieces, ChunkFlood& flood, const WorldMap& map)
{
  TunnelShape shape(pieces, map);
  flood.WorkAhead(shape);
  for (size_t p = 0; p < pieces.size(); ++p)
  {
    shape.SetPiece(p);
    if (DigPiece(pieces[p], shape, flood, map) < 0)
      return -1;
  }
  return 0;
}

bool Tunnel::Contains(Ipt3 cell, Fpt3 direction, float lengthSquared, const WorldMap& map) const
{
  const Ipt3 jittered = map.JitterCell(cell.mX, cell.mY, cell.mZ);
  Fpt3 q = Fpt3(float(jittered.mX), float(jittered.mY), float(jittered.mZ)) - mStart;
  float m = 0.0f;
  // A piece of no length is a sphere around its start.
  if (lengthSquared > 0.0f)
  {
    // For an axis from x 0 to 10 with radii 4 and 6, jittered cell (5, 3, 0) gives u = 0.5, q =
    // (0, 3, 0) and radius 5: 25 > 9, so it is inside. With u below 0, q stays measured from the
    // start.
    const float u = direction.Dot(q) / lengthSquared;
    if (u > 1.0f)
    {
      q -= direction;
      m = 1.0f;
    }
    else if (u >= 0.0f)
    {
      q -= direction * u;
      m = u;
    }
  }
  const float radius = (1.0f - m) * mStartRadius + m * mEndRadius;
  return radius * radius > q.Scaler();
}
