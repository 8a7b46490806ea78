#pragma once
// The triangles of an animated model that belong to chosen bones (an avatar's lower or upper
// body): one triangle list per mesh, filled by whoever chose the bones, built into one index
// buffer whose values still address the model's vertex buffer, and one range per mesh. Main
// thread.

#include "Client/Render/StaticMeshBuffers.h"

#include <cstdint>

class Model;
#include <vector>

class SkinnedMeshSubset
{
public:
  struct Range
  {
    uint32_t mCount = 0;
    uint32_t mFirst = 0;
  };

  // Appends every triangle of the model with a vertex whose first influence is the bone (and,
  // with descendants, any bone below it); nothing for a model without a skin or a bone outside it.
  void AddBone(int32_t bone, bool withDescendants, const Model& model);
  // Turns the triangle lists into the ranges and, with a graphics device, the index buffer (again
  // after a refill).
  void Build();

  std::vector<std::vector<uint32_t>> mTriangles; // per mesh, three vertex indices a triangle
  std::vector<Range> mRanges;
  MeshBufferPair mBuffers;
};
