#pragma once
// Fuzz target: ".tkel" model files, as the client and the server load them from a server's
// shared content. Each input is a whole file, read with collision shapes built; an accepted
// model is then hit by rays through each of its parts and asked for its bones and animations,
// so every index it kept is used.

#include "fuzz/FuzzHarness.h"

class ModelFileHarness
{
public:
  static std::vector<FuzzInput> Samples();
  FuzzResult Feed(const uint8_t* data, size_t size);
};
