#include "Shared/World/GridTrace.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<Ipt3> Ray(Fpt3 origin, Fpt3 direction, int32_t count)
{
  std::vector<Ipt3> cells;
  TraceVoxelRay(cells, origin, direction, count);
  return cells;
}

std::vector<Ipt3> Segment(Fpt3 start, Fpt3 direction, Fpt3 end)
{
  std::vector<Ipt3> cells;
  TraceVoxelSegment(cells, start, direction, end);
  return cells;
}
} // namespace

TEST(VoxelTraceTest, RayGivesExactlyItsCount)
{
  EXPECT_EQ(Ray(Fpt3(0.5f, 0.5f, 0.5f), Fpt3(1, 0, 0), 3),
    (std::vector<Ipt3>{Ipt3(0, 0, 0), Ipt3(1, 0, 0), Ipt3(2, 0, 0)}));
  // Along a diagonal every tie steps z, then y, then x.
  EXPECT_EQ(Ray(Fpt3(0, 0, 0), Fpt3(1, 1, 1), 7),
    (std::vector<Ipt3>{Ipt3(0, 0, 0), Ipt3(0, 0, 1), Ipt3(0, 1, 1), Ipt3(1, 1, 1), Ipt3(1, 1, 2), Ipt3(1, 2, 2),
      Ipt3(2, 2, 2)}));
  // No end: the ray passes any point, and a zero direction still gives the count.
  EXPECT_EQ(Ray(Fpt3(0.5f, 0.5f, 0.5f), Fpt3(-1, 0, 0), 500).back(), Ipt3(-499, 0, 0));
  EXPECT_EQ(Ray(Fpt3(0.5f, 0.5f, 0.5f), Fpt3(0, 0, 0), 4).size(), 4u);
  EXPECT_TRUE(Ray(Fpt3(0.5f, 0.5f, 0.5f), Fpt3(1, 0, 0), 0).empty());
}

TEST(VoxelTraceTest, SegmentRunsFromTheStartCellToTheEndCell)
{
  EXPECT_EQ(Segment(Fpt3(0.5f, 0.5f, 0.5f), Fpt3(1, 0, 0), Fpt3(2.5f, 0.5f, 0.5f)),
    (std::vector<Ipt3>{Ipt3(0, 0, 0), Ipt3(1, 0, 0), Ipt3(2, 0, 0)}));
  // A zero direction gives the start cell only.
  EXPECT_EQ(Segment(Fpt3(4.5f, 1.5f, 2.5f), Fpt3(0, 0, 0), Fpt3(9, 9, 9)), (std::vector<Ipt3>{Ipt3(4, 1, 2)}));
  // An end already passed on every axis stops at once; an end that the direction never moves
  // toward on some axis is never reached, and the walk stops at its limit.
  EXPECT_EQ(Segment(Fpt3(0.5f, 0.5f, 0.5f), Fpt3(1, 0, 0), Fpt3(-5, 0.5f, 0.5f)).size(), 1u);
  EXPECT_EQ(Segment(Fpt3(0.5f, 0.5f, 0.5f), Fpt3(1, 0, 0), Fpt3(5, 10, 0.5f)).size(), size_t(kMaxSegmentCells));
}
