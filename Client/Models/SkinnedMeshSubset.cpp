#include "Client/Models/SkinnedMeshSubset.h"

void SkinnedMeshSubset::Build()
{
  mRanges.clear();
  size_t total = 0;
  for (const std::vector<uint32_t>& list : mTriangles)
    total += list.size();
  std::vector<uint32_t> indices;
  indices.reserve(total);
  for (const std::vector<uint32_t>& list : mTriangles)
  {
    mRanges.push_back({uint32_t(list.size()), uint32_t(indices.size())});
    indices.insert(indices.end(), list.begin(), list.end());
  }
  mBuffers.Create(nullptr, 0, 0, indices);
}
