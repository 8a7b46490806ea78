#pragma once
// Fuzz target: any bytes as one client message through the catalogue's decoders. Its samples,
// a well-formed message of every kind, also feed the user-receive target.

#include "fuzz/FuzzHarness.h"

class ClientMessageHarness
{
public:
  static std::vector<FuzzInput> Samples();
  FuzzResult Feed(const uint8_t* data, size_t size);
};
