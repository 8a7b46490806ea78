/*
 * Derives every choice, from the number of edits to their places and values, from one linear
 * congruential state, so the order of the Next calls is part of what a seed reproduces.
 */
#include "fuzz/SeededMutator.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// Counts and sizes at their edges: where length checks go wrong.
constexpr int32_t kBoundaries[] = {0, 1, -1, 2, 0x7FFFFFFF, int32_t(0x80000000), 0xFFFF, 0x10000, 4096, 0x1000000};
} // namespace

uint32_t SeededMutator::Next()
{
  mState = mState * 1103515245u + 12345u;
  // The low bits of such a generator repeat quickly, bit 0 simply alternating, so they are dropped
  // before callers take remainders.
  return mState >> 8;
}

void SeededMutator::Mutate(FuzzInput& input, size_t keep)
{
  for (uint32_t edits = 1 + Next() % 4; edits > 0; --edits)
  {
    if (input.size() <= keep)
    {
      input.push_back(uint8_t(Next()));
      continue;
    }
    // The check above keeps this divisor from being zero.
    size_t at = keep + Next() % (input.size() - keep);
    switch (Next() % 4)
    {
    case 0:
      input[at] = uint8_t(Next());
      break;
    case 1:
      input.insert(input.begin() + ptrdiff_t(at), uint8_t(Next()));
      break;
    case 2:
      input.resize(at);
      break;
    default:
    {
      int32_t value = kBoundaries[Next() % std::size(kBoundaries)];
      // Near the end only the bytes that fit are overwritten; the input never grows here.
      size_t room = std::min<size_t>(sizeof(value), input.size() - at);
      std::memcpy(input.data() + at, &value, room);
    }
    }
  }
}
