/*
 * Collects the triangles that follow chosen bones and packs them into one index buffer with a
 * range per mesh. AddBone can run several times, each call appending to the per-mesh lists, and
 * Build then joins the lists.
 */
#include "Client/Models/SkinnedMeshSubset.h"

#include "Client/Render/RenderDevice.h"
#include "Shared/Model/Model.h"

void SkinnedMeshSubset::AddBone(int32_t bone, bool withDescendants, const Model& model)
{
  if (model.mBoneWeights.empty() || bone < 0 || size_t(bone) >= model.mBones.size())
    return;
  // A list count that differs from the model's part count means a first use or another model, so
  // the lists start afresh.
  if (mTriangles.size() != model.mParts.size())
    mTriangles.assign(model.mParts.size(), {});
  for (size_t part = 0; part < model.mParts.size(); ++part)
  {
    const std::vector<uint32_t>& indices = model.mParts[part].mIndices;
    // Incomplete triangles at the end are skipped: 7 indices give triangles at 0 and 3 only.
    for (size_t first = 0; first + 2 < indices.size(); first += 3)
    {
      bool bound = false;
      for (size_t corner = first; corner < first + 3 && !bound; ++corner)
      {
        uint32_t vertex = indices[corner];
        bound = vertex < model.mBoneWeights.size() && !model.mBoneWeights[vertex].empty() &&
                model.mBoneWeights[vertex][0].mBone == bone;
      }
      if (bound)
        mTriangles[part].insert(mTriangles[part].end(), indices.begin() + long(first), indices.begin() + long(first) + 3);
    }
  }
  if (!withDescendants)
    return;
  // The search starts after the bone itself, so the recursion only moves to higher indices and
  // must end.
  for (size_t child = size_t(bone) + 1; child < model.mBones.size(); ++child)
    if (model.mBones[child].mParent == bone)
      AddBone(int32_t(child), true, model);
}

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
    // An empty list still gets a range of count 0, which keeps range and mesh numbers equal.
    mRanges.push_back({uint32_t(list.size()), uint32_t(indices.size())});
    indices.insert(indices.end(), list.begin(), list.end());
  }
  if (gDevice != nullptr)
    mBuffers.Create(nullptr, 0, 0, indices);
}
