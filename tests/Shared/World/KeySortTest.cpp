/*
 * Sorts small and large record arrays and checks the resulting order. The bounds passed are the
 * first and last index, both inclusive, so a whole array of n records is 0 to n - 1. Records with
 * equal keys need not keep their input order, but the order they do get is pinned by exact
 * comparisons. Values reduces the records to their payloads, which makes a change in that order
 * visible where comparing keys alone would hide it.
 */
#include "Shared/World/KeySort.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace
{
std::vector<int32_t> Values(const std::vector<KeyValue>& records)
{
  std::vector<int32_t> values;
  for (const KeyValue& r : records)
    values.push_back(r.mValue);
  return values;
}
} // namespace

TEST(KeySortTest, EqualKeysEndInThePartitionOrder)
{
  // Worked by hand through the partition: the three records of key 2 come out as 1, 2, 0.
  std::vector<KeyValue> records = {{2.0f, 0}, {1.0f, 9}, {2.0f, 1}, {2.0f, 2}};
  SortByFirstKey(records, 0, 3);
  EXPECT_EQ(Values(records), (std::vector<int32_t>{9, 1, 2, 0}));
}

TEST(KeySortTest, SortsOnlyTheGivenRange)
{
  std::vector<KeyValue> records = {{5.0f, 0}, {4.0f, 1}, {3.0f, 2}, {2.0f, 3}, {1.0f, 4}};
  SortByFirstKey(records, 1, 3);
  EXPECT_EQ(Values(records), (std::vector<int32_t>{0, 3, 2, 1, 4}));
}

TEST(KeySortTest, SingleRecordAndEmptyRangeChangeNothing)
{
  std::vector<KeyValue> one = {{3.0f, 7}};
  SortByFirstKey(one, 0, 0);
  EXPECT_EQ(Values(one), (std::vector<int32_t>{7}));
  std::vector<KeyValue> two = {{3.0f, 7}, {1.0f, 8}};
  // A last index below the first is an empty range, so the pair stays as 3.0 before 1.0 although
  // it is out of order.
  SortByFirstKey(two, 1, 0);
  EXPECT_EQ(Values(two), (std::vector<int32_t>{7, 8}));
}

TEST(KeySortTest, ChildHitsSortByDistanceNotOctant)
{
  std::vector<ChildHit> hits = {{0, 3.5f}, {7, 1.0f}, {3, 2.0f}};
  SortChildHits(hits, 0, 2);
  EXPECT_EQ(hits[0].mOctant, 7);
  EXPECT_EQ(hits[1].mOctant, 3);
  EXPECT_EQ(hits[2].mOctant, 0);
}

TEST(KeySortTest, LargeInputsInAnyOrderComeOutAscending)
{
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> key(0, 50); // many equal keys
  // Shape 0 draws 20000 keys from only 51 values, shape 1 is already ascending, and shape 2
  // negates the index and so starts out descending.
  for (int shape = 0; shape < 3; ++shape)
  {
    std::vector<KeyValue> records(20000);
    for (size_t i = 0; i < records.size(); ++i)
    {
      float k = shape == 0 ? float(key(generator)) : float(i);
      records[i] = {shape == 2 ? -k : k, int32_t(i)};
    }
    SortByFirstKey(records, 0, int(records.size()) - 1);
    for (size_t i = 1; i < records.size(); ++i)
      ASSERT_LE(records[i - 1].mKey, records[i].mKey) << "shape " << shape << " at " << i;
  }
}

// Every ordered comparison with NaN is false, so no particular order can be expected here. The
// test asks only that the four payloads 0 to 3 are still inside indices 1 to 4, each once.
TEST(KeySortTest, NotANumberKeysDoNotRunOutsideTheRange)
{
  // Guards on both sides of the sorted range must stay where they are.
  std::vector<KeyValue> records = {{-5.0f, 100}, {NAN, 0}, {2.0f, 1}, {NAN, 2}, {1.0f, 3}, {-6.0f, 101}};
  SortByFirstKey(records, 1, 4);
  EXPECT_EQ(records.front().mValue, 100);
  EXPECT_EQ(records.back().mValue, 101);
  std::vector<int32_t> sorted = {records[1].mValue, records[2].mValue, records[3].mValue, records[4].mValue};
  // Sorting the payloads removes their order from the comparison and leaves a check for lost or
  // doubled records.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(KeySortTest, RayHitsSortByFractionWithTheSameTieOrder)
{
  struct Hit
  {
    float mFraction;
    int32_t mTag;
  };
  // The same keys as the hand-worked case above: the ties come out in the same order.
  std::vector<Hit> hits = {{0.5f, 0}, {0.25f, 9}, {0.5f, 1}, {0.5f, 2}};
  SortRayHits(std::span<Hit>(hits), 0, 3);
  std::vector<int32_t> tags;
  for (const Hit& hit : hits)
    tags.push_back(hit.mTag);
  EXPECT_EQ(tags, (std::vector<int32_t>{9, 1, 2, 0}));
}
