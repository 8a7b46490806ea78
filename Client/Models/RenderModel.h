#pragma once
// A model on the GPU: one vertex buffer (the file's 56-byte vertices, or the 88-byte skinned
// ones for a model drawn with a Deformer), one 32-bit index buffer with every mesh's indices, and
// one RenderMesh per mesh in the model's order. Draws a static model in pass 0 (opaque) or 1
// (transparent). Owned by its creator (the model render cache, an instanced model, the sky, an
// avatar); the model it draws is not owned and outlives it. Main thread.

#include "Client/Models/RenderMesh.h"
#include "Client/Render/StaticMeshBuffers.h"
#include "Shared/Model/Model.h"
#include "Shared/Foundation/Matrix.h"

#include <cstdint>
#include <vector>


class RenderModel
{
public:
  // Builds the meshes and the buffers; again on the same record, replaces them. A mesh kind
  // outside the table (model files come from servers) draws as eModel, logged once per model.
  void Create(const Model& model, bool skinnedRequest);
  void Release();
  // Every mesh the pass draws, under the world matrix, with the camera's view and projection.
  void Render(const Matrix& world, int pass) const;
  // Binds the vertex buffer at the stride the model is drawn with and the index buffer.
  void BindBuffers() const;
  // Binds the environment and irradiance cubes (pixel slots 5 and 6) with sampler 0 in slot 3.
  static void BindEnvironment();

  const Model* GetModel() const { return mModel; }
  bool IsSkinned() const { return mSkinned; }
  // Model files hold 56-byte vertices with tangents, so the tangent permutations draw them.
  static constexpr bool HasTangents() { return true; }
  uint32_t Stride() const { return mSkinned ? uint32_t(sizeof(SkinnedVertex)) : uint32_t(sizeof(ModelVertex)); }

  MeshBufferPair mBuffers;
  std::vector<RenderMesh> mMeshes;

private:
  void CreateMesh(size_t index, uint32_t firstIndex, std::vector<uint32_t>& indices);

  const Model* mModel = nullptr;
  bool mSkinned = false;
};
