#pragma once
// Fuzz target: typed value lists (the free-form data of models and accounts). Each input is one
// list read into a container that already holds an entry. A refused list must leave the
// container as it was; an accepted one, written out, must read back to the same bytes again.

#include "fuzz/FuzzHarness.h"

class TypedValueListHarness
{
public:
  static std::vector<FuzzInput> Samples();
  FuzzResult Feed(const uint8_t* data, size_t size);
};
