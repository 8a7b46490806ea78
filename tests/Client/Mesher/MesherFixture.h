#pragma once
// Runs the whole terrain mesher over a fixture block with a fresh worker pool and reads back its
// layers.

#include "Client/Mesher/BufferPool.h"
#include "Shared/Foundation/HalfFloat.h"
#include "Client/Mesher/TerrainMesher.h"
#include "Support/TerrainBlocks.h"

#include <memory>

struct MeshedBlock
{
  // The block's first cell, in cell units, for every fixture.
  static constexpr float kOrigin = -24.0f;

  explicit MeshedBlock(const TerrainBlockBytes& block)
    : mMesh(std::make_unique<TerrainMesh>(mPool)),
      mMeshed(MeshTerrainBlock(block.data(), Fpt3(kOrigin, kOrigin, kOrigin), *mMesh))
  {
  }

  const TerrainLayerBuffers& Layers() const { return mMesh->mLayers; }
  size_t Layer0Triangles() const { return Layers().mLayer0Indices.Size() / 3; }
  size_t Layer1Triangles() const { return Layers().mLayer1Indices.Size() / 3; }

  BufferPool mPool;
  std::unique_ptr<TerrainMesh> mMesh;
  bool mMeshed;
};
