#pragma once
// The triangles of an animated model that belong to chosen bones (an avatar's lower or upper
// body): one triangle list per mesh, filled by whoever chose the bones, built into one index
// buffer whose values still address the model's vertex buffer, and one range per mesh. Main
// thread.

#include "Client/Render/StaticMeshBuffers.h"

#include <cstdint>
#include <vector>

class SkinnedMeshSubset
{
public:
  struct Range
  {
    uint32_t mCount = 0;
    uint32_t mFirst = 0;
  };

  // Turns the triangle lists into the ranges and the index buffer (again after a refill).
  void Build();

  std::vector<std::vector<uint32_t>> mTriangles; // per mesh, three vertex indices a triangle
  std::vector<Range> mRanges;
  MeshBufferPair mBuffers;
};
