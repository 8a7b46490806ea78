#pragma once
// Fuzz target: DDS textures (the client's textures, the world map's sources, the model tool's
// inputs). Each input is a whole file; an accepted image must hold, for every face and mip
// level, exactly the bytes its format and size call for.

#include "fuzz/FuzzHarness.h"

class DDSImageHarness
{
public:
  static std::vector<FuzzInput> Samples();
  FuzzResult Feed(const uint8_t* data, size_t size);
};
