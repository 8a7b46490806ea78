// The box grid against a plain test of every box: the same indices, ascending, for boxes of every
// size (down to points, up to wider than the grid's wide limit), areas touching faces, areas
// outside the grid and areas that are not finite.

#include "Server/Combat/BoxGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {
bool Meets(const BoxGrid::Box& a, const BoxGrid::Box& b)
{
  return a.mMin.mX <= b.mMax.mX && a.mMax.mX >= b.mMin.mX && a.mMin.mY <= b.mMax.mY && a.mMax.mY >= b.mMin.mY &&
         a.mMin.mZ <= b.mMax.mZ && a.mMax.mZ >= b.mMin.mZ;
}

std::vector<uint32_t> Plain(const std::vector<BoxGrid::Box>& boxes, const BoxGrid::Box& area)
{
  std::vector<uint32_t> found;
  for (uint32_t i = 0; i < boxes.size(); ++i)
    if (Meets(boxes[i], area))
      found.push_back(i);
  return found;
}

BoxGrid::Box Around(Fpt3 centre, float half)
{
  return {centre - Fpt3(half, half, half), centre + Fpt3(half, half, half)};
}

TEST(BoxGridTest, FindsWhatAPlainTestOfEveryBoxFinds)
{
  std::mt19937 random(3);
  std::uniform_real_distribution<float> across(-300.0f, 300.0f);
  std::uniform_real_distribution<float> size(0.0f, 1.0f);
  std::vector<BoxGrid::Box> boxes;
  for (int i = 0; i < 3000; ++i)
  {
    float s = size(random);
    // Mostly small boxes, some as wide as the field.
    float half = s < 0.9f ? s * 20.0f : s * 400.0f;
    boxes.push_back(Around(Fpt3(across(random), across(random), across(random) * 0.1f), half));
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  boxes.push_back(Around(Fpt3(nan, 0, 0), 1.0f));
  boxes.push_back(Around(Fpt3(7, 7, 7), 0.0f));
  BoxGrid grid;
  grid.Build(boxes);

  std::vector<BoxGrid::Box> areas;
  for (int i = 0; i < 2000; ++i)
    areas.push_back(Around(Fpt3(across(random), across(random), across(random) * 0.1f), size(random) * 8.0f));
  // A face shared exactly, a point, beyond every box, and areas that are not finite.
  areas.push_back({Fpt3(7, 7, 7), Fpt3(9, 9, 9)});
  areas.push_back(Around(Fpt3(7, 7, 7), 0.0f));
  areas.push_back(Around(Fpt3(1.0e6f, 0, 0), 1.0f));
  areas.push_back({Fpt3(-INFINITY, -INFINITY, -INFINITY), Fpt3(INFINITY, INFINITY, INFINITY)});
  areas.push_back(Around(Fpt3(nan, 0, 0), 1.0f));

  std::vector<uint32_t> found;
  for (const BoxGrid::Box& area : areas)
  {
    grid.Find(area, [&](uint32_t i) { return Meets(boxes[i], area); }, found);
    EXPECT_EQ(found, Plain(boxes, area)) << area.mMin.mX << " " << area.mMin.mY << " " << area.mMin.mZ;
  }
}

TEST(BoxGridTest, AnEmptyGridAndOneOfOnlyUnboundedBoxesFindNothingAmiss)
{
  BoxGrid grid;
  std::vector<uint32_t> found{1, 2};
  grid.Find(Around(Fpt3(), 1.0f), [](uint32_t) { return true; }, found);
  EXPECT_TRUE(found.empty());
  std::vector<BoxGrid::Box> boxes{{Fpt3(-INFINITY, 0, 0), Fpt3(INFINITY, 1, 1)}};
  grid.Build(boxes);
  grid.Find(Around(Fpt3(), 1.0f), [&](uint32_t i) { return Meets(boxes[i], Around(Fpt3(), 1.0f)); }, found);
  EXPECT_EQ(found, std::vector<uint32_t>{0});
}
} // namespace
