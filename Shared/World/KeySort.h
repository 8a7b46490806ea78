#pragma once
// The one quicksort of the world queries: ascending by a float key between two inclusive
// indices. Not stable; records with equal keys end in the order this partition gives them,
// which callers (crossing lists, ray hits, child visits) may rely on. No state: any thread may
// sort data it owns.

#include <cstdint>
#include <span>
#include <utility>

// A key and a value, sorted by the key (scanline crossings and similar lists).
struct KeyValue
{
  float mKey;
  int32_t mValue;
};

// A child octant of a tree node and the distance at which a ray enters it.
struct ChildHit
{
  int32_t mOctant;
  float mDistance;
};

// Sorts records[first..last] ascending by keyOf(record). An empty range (first >= last)
// changes nothing. The indices must lie inside the span.
template <class Record, class KeyOf>
void KeyQuickSort(std::span<Record> records, int first, int last, KeyOf keyOf)
{
  int lo = first;
  int hi = last;
  while (lo < hi)
  {
    float pivot = keyOf(records[lo]);
    int i = lo - 1;
    int j = hi;
    // j never passes lo: a key at lo is always <= the pivot unless the pivot is not a
    // number, which the first test catches.
    for (;;)
    {
      if (j == lo)
        break;
      if (keyOf(records[j]) <= pivot)
      {
        do
          ++i;
        while (keyOf(records[i]) < pivot);
        if (i >= j)
          break;
        std::swap(records[i], records[j]);
      }
      --j;
    }
    // The two ranges are sorted independently, so which one is handled first does not change
    // the result; recursing into the smaller keeps the stack depth logarithmic.
    if (j - lo < hi - j)
    {
      KeyQuickSort(records, lo, j, keyOf);
      lo = j + 1;
    }
    else
    {
      KeyQuickSort(records, j + 1, hi, keyOf);
      hi = j;
    }
  }
}

inline void SortByFirstKey(std::span<KeyValue> records, int first, int last)
{
  KeyQuickSort(records, first, last, [](const KeyValue& r) { return r.mKey; });
}

inline void SortChildHits(std::span<ChildHit> records, int first, int last)
{
  KeyQuickSort(records, first, last, [](const ChildHit& r) { return r.mDistance; });
}

// Ray hits, by how far along the ray each lies: any record with a float mFraction.
template <class Hit>
void SortRayHits(std::span<Hit> hits, int first, int last)
{
  KeyQuickSort(hits, first, last, [](const Hit& hit) { return hit.mFraction; });
}
