#pragma once
// The conversion passes that work on a job's geometry, in the order the converter runs them
// (with the animation passes and the alpha split between them): the winding swap, the model
// transform (mirror in x, scale, rotation, offsets), the bake of part transforms into static
// models, the tangent frames with the vertex weld, the bounds, and the weight order. Each
// changes the job's ModelData in place. The tool runs on one thread.

#include <vector>

#include "Shared/Model/Model.h"
#include "Tekkel/Convert/ModelData.h"

namespace GeometryPasses
{
// Every triangle (i0, i1, i2) becomes (i1, i0, i2).
void SwapWinding(ModelData& data);
// Every part matrix and every key's part matrices become matrix x mRotation x S, then
// mOffsetFinal is added to their position row; S mirrors x and applies mScale and mOffset.
void ApplyModelTransform(ModelData& data);
// Static models only: every part's matrix is applied to its vertices and becomes the identity.
void BakePartTransforms(ModelData& data);
// Tangent frames per triangle, then the weld of equal vertices across all parts (the tangent
// frames of welded vertices are averaged), with the console line of the vertex counts.
void BuildTangentsAndWeld(ModelData& data);
// The model's bounds, and every animation's bounds from the pose of its last key.
void ComputeBounds(ModelData& data);
// Every vertex's weights, largest first; equal weights keep their order, weights that are not
// numbers go last.
void SortVertexWeights(ModelData& data);

// Bounds from points: with accumulate false the box starts at the first point (all zero for
// none) and the origin radius at 0, else both grow from the stored values.
void AddPoints(ModelBounds& bounds, const std::vector<Fpt3>& points, bool accumulate);
// The radius about the centre grows to reach every point.
void AddSphere(ModelBounds& bounds, const std::vector<Fpt3>& points);
} // namespace GeometryPasses
