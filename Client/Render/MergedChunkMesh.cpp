/*
 * Concatenates the same layer of many chunks into one vertex and one index buffer, then draws the
 * parts whose boxes meet the frustum. Build refills the layers from mChunks: BuildLayer records a
 * run per chunk and MergeLayer lays down the data. DrawLayer later pairs mChunks[i] with
 * mChunkRuns[i], so between builds a chunk that goes away must be nulled in place, not erased.
 */
#include "Client/Render/MergedChunkMesh.h"

#include "Client/Render/Frustum.h"
#include "Client/Render/RenderDevice.h"
#include "Platform/Gfx/GfxDevice.h"

#include <algorithm>
#include <cstring>

namespace
{
// The box from low to high grown to hold the point.
void GrowBox(Fpt3& low, Fpt3& high, Fpt3 p)
{
  low = Fpt3(std::min(low.mX, p.mX), std::min(low.mY, p.mY), std::min(low.mZ, p.mZ));
  high = Fpt3(std::max(high.mX, p.mX), std::max(high.mY, p.mY), std::max(high.mZ, p.mZ));
}

// The box of the positions (three floats) that start `count` vertices; at least one vertex.
void PositionBox(const uint8_t* vertices, size_t count, uint32_t stride, Fpt3& low, Fpt3& high)
{
  auto position = [&](size_t vertex) {
    float xyz[3];
    // Copied bytewise, since a raw byte pointer promises no float alignment.
    std::memcpy(xyz, vertices + vertex * stride, sizeof(xyz));
    return Fpt3(xyz[0], xyz[1], xyz[2]);
  };
  low = high = position(0);
  for (size_t vertex = 1; vertex < count; ++vertex)
    GrowBox(low, high, position(vertex));
}

// The run of a chunk's indices, which start at firstIndex in the merged buffer.
IndexRun ChunkRun(const ChunkLayerData& data, uint32_t stride, uint32_t firstIndex)
{
  IndexRun run;
  run.mFirstIndex = firstIndex;
  run.mIndexCount = data.mIndexCount;
  if (data.mVertexCount > 0)
    PositionBox(static_cast<const uint8_t*>(data.mVertices), data.mVertexCount, stride, run.mLow, run.mHigh);
  return run;
}
} // namespace

int MergedChunkMesh::Build()
{
  for (int layer = 0; layer < eChunkLayerCount; ++layer)
    BuildLayer(ChunkLayer(layer));
  mGrassCurrent = false;
  return 0;
}

void MergedChunkMesh::BuildLayer(ChunkLayer layer)
{
  Layer& merged = mLayers[layer];
  merged.mBuffers.Release();
  merged.mChunkRuns.clear();
  uint64_t vertexTotal = 0;
  uint32_t indexTotal = 0;
  for (const ChunkMeshSource* chunk : mChunks)
  {
    // A null chunk still gets an empty run, which keeps mChunkRuns in step with mChunks.
    ChunkLayerData data = chunk ? chunk->Layer(layer) : ChunkLayerData{};
    const IndexRun& run = merged.mChunkRuns.emplace_back(ChunkRun(data, kLayerStrides[layer], indexTotal));
    // The layer's box holds the boxes of the chunks with vertices.
    if (data.mVertexCount > 0)
    {
      // The first chunk with vertices seeds the box; growing from the old values would keep the
      // extent of an earlier build.
      if (vertexTotal == 0)
        merged.mLow = merged.mHigh = run.mLow;
      GrowBox(merged.mLow, merged.mHigh, run.mLow);
      GrowBox(merged.mLow, merged.mHigh, run.mHigh);
    }
    vertexTotal += data.mVertexCount;
    indexTotal += data.mIndexCount;
  }
  if (vertexTotal == 0)
    return;
  std::vector<uint8_t> vertices;
  std::vector<uint32_t> indices;
  // Walks mChunks in the same order as the loop above, so the first indices recorded there match
  // the merged buffer.
  MergeLayer(mChunks, layer, vertices, indices);
  merged.mBuffers.Create(vertices.data(), vertexTotal, kLayerStrides[layer], indices);
}

bool MergedChunkMesh::LayerInView(ChunkLayer layer, const Frustum& frustum) const
{
  const Layer& merged = mLayers[layer];
  // The buffer test comes first because a layer without vertices keeps its default box or that of
  // an earlier build.
  return merged.mBuffers.mVertexBuffer && merged.mBuffers.mIndexCount >= 3 && frustum.CheckBox(merged.mLow, merged.mHigh);
}

void MergedChunkMesh::MergeLayer(const std::vector<const ChunkMeshSource*>& chunks, ChunkLayer layer,
                                 std::vector<uint8_t>& vertices, std::vector<uint32_t>& indices)
{
  uint32_t stride = kLayerStrides[layer];
  for (const ChunkMeshSource* chunk : chunks)
  {
    if (chunk == nullptr)
      continue;
    ChunkLayerData data = chunk->Layer(layer);
    // Taken before this chunk's vertices are appended: after 80 bytes at stride 20 it is 4, and
    // the chunk's index 2 becomes 6.
    uint32_t first = uint32_t(vertices.size() / stride);
    auto* bytes = static_cast<const uint8_t*>(data.mVertices);
    vertices.insert(vertices.end(), bytes, bytes + size_t(data.mVertexCount) * stride);
    for (uint32_t i = 0; i < data.mIndexCount; ++i)
      indices.push_back(data.mIndices[i] + first);
  }
}

void MergedChunkMesh::DrawLayer(ChunkLayer layer, const Frustum& frustum, FrustumPlanes planes) const
{
  const Layer& merged = mLayers[layer];
  if (!merged.mBuffers.mVertexBuffer)
    return;
  merged.mBuffers.Bind(kLayerStrides[layer]);
  // Runs of chunks that are still there and in view draw together; any other chunk with
  // triangles splits the run.
  uint32_t start = 0;
  uint32_t run = 0;
  for (size_t i = 0; i < mChunks.size() && i < merged.mChunkRuns.size(); ++i)
  {
    const IndexRun& chunk = merged.mChunkRuns[i];
    // An empty chunk takes no room in the index buffer, so the runs on either side of it still
    // touch.
    if (chunk.mIndexCount == 0)
      continue;
    if (mChunks[i] != nullptr && frustum.CheckBox(chunk.mLow, chunk.mHigh, planes))
    {
      if (run == 0)
        start = chunk.mFirstIndex;
      run += chunk.mIndexCount;
      continue;
    }
    // With 30, 60, 12 and 24 indices and only the third chunk out of view, this draws 90 from 0,
    // and the call after the loop draws 24 from 102.
    gDevice->DrawIndexed(run, start, 0);
    run = 0;
  }
  gDevice->DrawIndexed(run, start, 0);
}

void MergedChunkMesh::ReleaseBuffers()
{
  for (Layer& layer : mLayers)
    layer.mBuffers.Release();
  mGrass.Release();
  mGrassRuns.clear();
}
