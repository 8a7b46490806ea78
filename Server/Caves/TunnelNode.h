#pragma once
// The cave nodes of a new world's cave pass: entrances at the ground surface and nodes deep
// underground, each with the links still to dig from it. Cell coordinates.

#include "Shared/Foundation/Fpt3.h"

#include <cstdint>
#include <vector>

struct TunnelLink
{
  uint32_t mNode = 0; // index of the other node
  float mWeight = 0.0f; // dx² + dy² + (2 dz)²: vertical distance counts double
};

struct TunnelNode
{
  bool mSurface = false;
  Fpt3 mPosition;
  std::vector<TunnelLink> mLinks;
};
