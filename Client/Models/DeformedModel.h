#pragma once
// A render model drawn posed by a Deformer (avatars, NPCs, the avatar preview): each mesh under
// its key frame's mesh matrix (the mesh's own matrix without an animation) times the world
// matrix, skinned by the deformer's bones when the model has animations; optionally only the
// triangles of a subset of bones, optionally lit by one explicit light instead of the world's.
// Main thread.

#include "Shared/Foundation/Matrix.h"

#include <cstddef>

class Deformer;
class RenderModel;
class SkinnedMeshSubset;
struct LightGlobals;

namespace DeformedModel
{
// The matrix mesh `index` is drawn with before the world matrix: the key frame's, or the mesh's
// own when no animation plays or the key frame holds too few mesh matrices.
Matrix MeshMatrix(const RenderModel& model, Deformer& deformer, size_t index);
void Render(const RenderModel& model, Deformer& deformer, const Matrix& projection, const Matrix& view,
            const Matrix& world, int pass, const SkinnedMeshSubset* subset, const LightGlobals* explicitLight);
// Every mesh, whatever its kind, into the shadow cascade being rendered; the kinds that cut out
// read their diffuse texture.
void RenderShadow(const RenderModel& model, Deformer& deformer, const Matrix& lightProjection, const Matrix& lightView,
                  const Matrix& world);
} // namespace DeformedModel
