#pragma once
// The terrain layers of the render chunks below one level-3 render-octree branch, concatenated
// into one static vertex and index buffer per layer, so a whole branch draws with one or a few
// draw calls a layer. The branch fills the chunk list and builds again whenever a chunk below it
// got a new mesh; a chunk that is gone is a null entry, skipped when drawing. Main thread.

#include "Client/Render/ChunkMeshSource.h"
#include "Client/Render/Frustum.h"
#include "Client/Render/StaticMeshBuffers.h"
#include "Shared/Foundation/Fpt3.h"

#include <array>
#include <cstdint>
#include <vector>

// A run of consecutive indices of a buffer and the box that its vertices lie in.
struct IndexRun
{
  Fpt3 mLow;
  Fpt3 mHigh;
  uint32_t mFirstIndex = 0;
  uint32_t mIndexCount = 0;
};

class MergedChunkMesh
{
public:
  static constexpr std::array<uint32_t, eChunkLayerCount> kLayerStrides{20, 28, 24};

  // Merges every chunk's layers into new buffers (releasing the old) and marks the grass out of
  // date. Always 0: a layer whose buffers cannot be made draws nothing.
  int Build();
  // Draws one layer of the chunks whose box meets the frustum's `planes`, with the shader,
  // constants and states the caller bound: the triangles of the others would make no pixel there,
  // and a software renderer shades every vertex it is given, seen or not. A pass that must draw
  // all it shows takes the sides alone: its frustum may have a far distance of its own, and under
  // depth clamping (the shadow casters) what lies before the near plane or past the far one still
  // draws.
  void DrawLayer(ChunkLayer layer, const Frustum& frustum, FrustumPlanes planes) const;
  // Releases the three layers' buffers and the grass buffers.
  void ReleaseBuffers();

  const MeshBufferPair& LayerBuffers(ChunkLayer layer) const { return mLayers[layer].mBuffers; }
  // Whether the layer's buffers hold triangles (of chunks that may have gone since the build)
  // whose box meets the frustum.
  bool LayerInView(ChunkLayer layer, const Frustum& frustum) const;

  // One layer of the chunks concatenated, each chunk's indices raised by the vertices before it;
  // a null chunk adds nothing.
  static void MergeLayer(const std::vector<const ChunkMeshSource*>& chunks, ChunkLayer layer,
                         std::vector<uint8_t>& vertices, std::vector<uint32_t>& indices);

  std::vector<const ChunkMeshSource*> mChunks;
  // The chunk's grass, made and drawn by the grass renderer from 32-byte vertices; it
  // regenerates the grass of a mesh whose flag is clear and then sets it.
  MeshBufferPair mGrass;
  // The grass indices in runs of neighbouring tufts, in their order, so a frame can leave out the
  // runs it cannot see.
  std::vector<IndexRun> mGrassRuns;
  bool mGrassCurrent = true;

private:
  struct Layer
  {
    std::vector<IndexRun> mChunkRuns; // per chunk, as of the last build
    MeshBufferPair mBuffers;
    // The box of the vertices' positions.
    Fpt3 mLow;
    Fpt3 mHigh;
  };

  void BuildLayer(ChunkLayer layer);

  std::array<Layer, eChunkLayerCount> mLayers;
};
