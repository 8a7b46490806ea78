/*
 * Works on a job's ModelData in place, from triangle winding to bounds and weight order. The
 * passes before the weld count on each triangle corner having its own vertex, as the bake moves a
 * vertex once per index and the tangents are written per corner. The weld then rewrites indices,
 * vertices and weights together. Bounds read part matrices and skin matrices, so they come after
 * the transforms, and the box centre is found before the sphere around it.
 */
#include "Tekkel/Convert/GeometryPasses.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Tekkel/Convert/ConvertLog.h"
#include "Tekkel/Convert/VertexWelder.h"

namespace
{
float Root(float value)
{
  return float(std::sqrt(double(value)));
}

// The model transform S: x mirrored, then scaled, then moved by mOffset (x mirrored too).
Matrix ModelTransform(const ModelData& data)
{
  // Vectors are rows, so a point is scaled by the three axes and then moved by mPos, which leaves
  // the offset itself unscaled: with scale 2 and an offset x of 1, a point at x 3 lands at -6 - 1
  // = -7.
  Matrix s;
  s.mRight = Fpt3(-data.mScale.mX, 0, 0);
  s.mUp = Fpt3(0, data.mScale.mY, 0);
  s.mForward = Fpt3(0, 0, data.mScale.mZ);
  s.mPos = Fpt3(-data.mOffset.mX, data.mOffset.mY, data.mOffset.mZ);
  return s;
}

// This triangle's tangent and bitangent, before they are fitted to each corner's normal.
void TriangleTangents(const ModelVertex& v0, const ModelVertex& v1, const ModelVertex& v2, Fpt3& tangent,
                      Fpt3& bitangent)
{
  Fpt3 e1 = v1.mPosition - v0.mPosition;
  Fpt3 e2 = v2.mPosition - v0.mPosition;
  float s1 = v1.mU - v0.mU;
  float t1 = v1.mV - v0.mV;
  float s2 = v2.mU - v0.mU;
  float t2 = v2.mV - v0.mV;
  // Twice the signed area of the triangle in texture space. Without such area the directions are
  // undefined; r = 0 then gives zero vectors instead of a division by zero.
  float d = s1 * t2 - s2 * t1;
  float r = d == 0.0f ? 0.0f : 1.0f / d;
  tangent = (e1 * t2 - e2 * t1) * r;
  bitangent = (e2 * s1 - e1 * s2) * r;
}

void BuildTangents(ModelData& data)
{
  for (const Tekkel::ModelPart& part : data.mParts)
    for (size_t i = 0; i + 2 < part.mIndices.size(); i += 3)
    {
      ModelVertex* corners[3] = {&data.mVertices[part.mIndices[i]], &data.mVertices[part.mIndices[i + 1]],
                                 &data.mVertices[part.mIndices[i + 2]]};
      Fpt3 t;
      Fpt3 b;
      TriangleTangents(*corners[0], *corners[1], *corners[2], t, b);
      for (ModelVertex* vertex : corners)
      {
        Fpt3 n = vertex->mNormal;
        // Takes the part along the normal out of the tangent, which needs a normal of unit length:
        // n (0,0,1) and t (1,0,1) leave (1,0,0).
        vertex->mTangent = t - n * n.Dot(t);
        vertex->mTangent.Normalize();
        vertex->mBitangent = b;
        vertex->mBitangent.Normalize();
        // A negative value means a left-handed frame, as with mirrored texture coordinates;
        // turning the tangent round brings n x t back to the bitangent's side.
        if (n.CrossProduct(vertex->mTangent).Dot(vertex->mBitangent) < 0.0f)
          vertex->mTangent = -vertex->mTangent;
      }
    }
}

void Weld(ModelData& data)
{
  const size_t before = data.mVertices.size();
  std::vector<ModelVertex> kept;
  std::vector<std::vector<BoneWeight>> keptWeights;
  kept.reserve(before);
  keptWeights.reserve(before);
  VertexWelder welder(before);
  for (Tekkel::ModelPart& part : data.mParts)
    for (uint32_t& index : part.mIndices)
    {
      // The index is still a position in the old array here and becomes one in kept below. Six
      // corners A B C A C D, where the welder matches the repeats, become indices 0 1 2 0 2 3 with
      // four kept vertices.
      const ModelVertex& vertex = data.mVertices[index];
      int32_t match = welder.FindMatch(vertex, kept);
      if (match >= 0)
      {
        // Only sums are formed here; normalizing them after the loop gives the average direction.
        // The merged vertex's weights are dropped, those of the first one stay.
        kept[size_t(match)].mTangent += vertex.mTangent;
        kept[size_t(match)].mBitangent += vertex.mBitangent;
        index = uint32_t(match);
        continue;
      }
      uint32_t added = uint32_t(kept.size());
      kept.push_back(vertex);
      keptWeights.push_back(std::move(data.mVertexWeights[index]));
      welder.Add(vertex, int32_t(added));
      index = added;
    }
  data.mVertices = std::move(kept);
  data.mVertexWeights = std::move(keptWeights);
  ConvertLog::Console("Starting vertex count: " + std::to_string(before) +
                      " ending vertex count: " + std::to_string(data.mVertices.size()) + "\n");
  for (ModelVertex& vertex : data.mVertices)
  {
    vertex.mTangent.Normalize();
    vertex.mBitangent.Normalize();
  }
}

// Per part, the vertices its triangles use, each once, in the order they are first used.
std::vector<std::vector<uint32_t>> VerticesOfParts(const ModelData& data)
{
  std::vector<std::vector<uint32_t>> parts;
  parts.reserve(data.mParts.size());
  // Stamps a vertex with the last part that listed it, so nothing is cleared between parts and a
  // vertex shared by two parts appears in both lists. Indices 0 1 2 2 1 3 give 0 1 2 3.
  std::vector<int32_t> lastPart(data.mVertices.size(), -1);
  for (const Tekkel::ModelPart& part : data.mParts)
  {
    const int32_t p = int32_t(parts.size());
    std::vector<uint32_t>& used = parts.emplace_back();
    for (uint32_t v : part.mIndices)
      if (lastPart[v] != p)
      {
        lastPart[v] = p;
        used.push_back(v);
      }
  }
  return parts;
}

// Every part's vertices placed by the part's matrix, or by the key's matrix of that part.
void PlaceParts(const ModelData& data, const std::vector<std::vector<uint32_t>>& partVertices,
                const std::vector<Fpt3>& positions, const std::vector<Matrix>* keyMatrices, std::vector<Fpt3>& out)
{
  out.clear();
  for (size_t p = 0; p < data.mParts.size(); ++p)
  {
    const Matrix& m = keyMatrices && p < keyMatrices->size() ? (*keyMatrices)[p] : data.mParts[p].mMatrix;
    for (uint32_t v : partVertices[p])
      out.push_back(TransformPoint(positions[v], m));
  }
}

// The positions of one key: every weighted vertex moved by its bones' skin matrices.
void PoseVertices(const ModelData& data, const Tekkel::AnimationKey& key, std::vector<Fpt3>& out)
{
  out.resize(data.mVertices.size());
  for (size_t v = 0; v < data.mVertices.size(); ++v)
  {
    const Fpt3 position = data.mVertices[v].mPosition;
    Fpt3 sum;
    float total = 0.0f;
    if (v < data.mVertexWeights.size())
      for (const BoneWeight& weight : data.mVertexWeights[v])
      {
        // Weights of bones the key doesn't have count neither in the sum nor in the total, so the
        // division below still gives a full position: if 0.5 and 0.25 remain, the sum is scaled by
        // 1 / 0.75.
        if (weight.mBone < 0 || size_t(weight.mBone) >= key.mBones.size())
          continue;
        sum += TransformPoint(position, key.mBones[size_t(weight.mBone)].mSkinMatrix) * weight.mWeight;
        total += weight.mWeight;
      }
    out[v] = total > 0.0f ? sum * (1.0f / total) : position;
  }
}

// The bounds of the last key's pose, grown from the animation's zero bounds (so they hold the
// origin too), as the game has always taken them.
void ComputeAnimationBounds(const ModelData& data, const std::vector<std::vector<uint32_t>>& partVertices,
                            Tekkel::ModelAnimation& animation)
{
  if (animation.mKeys.empty())
    return;
  const Tekkel::AnimationKey& last = animation.mKeys.back();
  std::vector<Fpt3> posed;
  std::vector<Fpt3> points;
  PoseVertices(data, last, posed);
  PlaceParts(data, partVertices, posed, last.mPartMatrices.empty() ? nullptr : &last.mPartMatrices, points);
  GeometryPasses::AddPoints(animation.mBounds, points, true);
  GeometryPasses::AddSphere(animation.mBounds, points);
}
} // namespace

namespace GeometryPasses
{
void SwapWinding(ModelData& data)
{
  for (Tekkel::ModelPart& part : data.mParts)
    for (size_t i = 0; i + 2 < part.mIndices.size(); i += 3)
      std::swap(part.mIndices[i], part.mIndices[i + 1]);
}

void ApplyModelTransform(ModelData& data)
{
  // The rotation acts before the mirror and scale. mOffsetFinal is added last, so neither of them
  // touches it.
  const Matrix transform = data.mRotation * ModelTransform(data);
  auto apply = [&](Matrix& m) {
    m = m * transform;
    m.mPos += data.mOffsetFinal;
  };
  for (Tekkel::ModelPart& part : data.mParts)
    apply(part.mMatrix);
  for (Tekkel::ModelAnimation& animation : data.mAnimations)
    for (Tekkel::AnimationKey& key : animation.mKeys)
      for (Matrix& m : key.mPartMatrices)
        apply(m);
}

void BakePartTransforms(ModelData& data)
{
  if (data.mHasAnimations)
    return;
  for (Tekkel::ModelPart& part : data.mParts)
  {
    // Goes by index, so a vertex named twice would be moved twice; this has to run before the weld
    // makes corners share vertices.
    for (uint32_t index : part.mIndices)
    {
      ModelVertex& vertex = data.mVertices[index];
      vertex.mPosition = TransformPoint(vertex.mPosition, part.mMatrix);
      vertex.mNormal = vertex.mNormal * part.mMatrix;
      vertex.mNormal.Normalize();
    }
    part.mMatrix = Matrix();
  }
}

void BuildTangentsAndWeld(ModelData& data)
{
  BuildTangents(data);
  Weld(data);
}

void ComputeBounds(ModelData& data)
{
  std::vector<std::vector<uint32_t>> partVertices = VerticesOfParts(data);
  std::vector<Fpt3> points;
  if (!data.mHasAnimations)
  {
    for (const ModelVertex& vertex : data.mVertices)
      points.push_back(vertex.mPosition);
  }
  else
  {
    std::vector<Fpt3> positions;
    for (const ModelVertex& vertex : data.mVertices)
      positions.push_back(vertex.mPosition);
    PlaceParts(data, partVertices, positions, nullptr, points);
  }
  AddPoints(data.mBounds, points, false);
  AddSphere(data.mBounds, points);
  for (Tekkel::ModelAnimation& animation : data.mAnimations)
    ComputeAnimationBounds(data, partVertices, animation);
}

void SortVertexWeights(ModelData& data)
{
  // NaN compares false with everything, which would break the ordering the sort requires. Taken as
  // -INFINITY it goes to the back: 0.2, NaN, 0.5 becomes 0.5, 0.2, NaN.
  auto larger = [](const BoneWeight& a, const BoneWeight& b) {
    float x = std::isnan(a.mWeight) ? -INFINITY : a.mWeight;
    float y = std::isnan(b.mWeight) ? -INFINITY : b.mWeight;
    return x > y;
  };
  for (std::vector<BoneWeight>& weights : data.mVertexWeights)
    std::stable_sort(weights.begin(), weights.end(), larger);
}

void AddPoints(ModelBounds& bounds, const std::vector<Fpt3>& points, bool accumulate)
{
  // Radii are compared as squares and rooted once at the end. Points (1,0,0) and (3,4,0) with
  // accumulate false give centre (2,2,0) and a radius about the origin of 5.
  float radiusSquared = bounds.mRadius * bounds.mRadius;
  if (!accumulate)
  {
    bounds.mMin = bounds.mMax = points.empty() ? Fpt3() : points.front();
    radiusSquared = 0.0f;
  }
  for (Fpt3 p : points)
  {
    bounds.mMin = Fpt3(std::min(bounds.mMin.mX, p.mX), std::min(bounds.mMin.mY, p.mY), std::min(bounds.mMin.mZ, p.mZ));
    bounds.mMax = Fpt3(std::max(bounds.mMax.mX, p.mX), std::max(bounds.mMax.mY, p.mY), std::max(bounds.mMax.mZ, p.mZ));
    radiusSquared = std::max(radiusSquared, p.Scaler());
  }
  bounds.mCentre = (bounds.mMin + bounds.mMax) * 0.5f;
  bounds.mRadius = Root(radiusSquared);
}

void AddSphere(ModelBounds& bounds, const std::vector<Fpt3>& points)
{
  // Needs the centre that AddPoints sets. The stored radius is the starting value, so it can grow
  // but not shrink.
  float radiusSquared = bounds.mCentreRadius * bounds.mCentreRadius;
  for (Fpt3 p : points)
    radiusSquared = std::max(radiusSquared, (p - bounds.mCentre).Scaler());
  bounds.mCentreRadius = Root(radiusSquared);
}
} // namespace GeometryPasses
