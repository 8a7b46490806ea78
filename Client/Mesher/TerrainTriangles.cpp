/*
 * Turns surface points into indexed triangles. The loop looks up each inside point's corner
 * configuration in the cube edge table, whose pairs name two face directions, and hands the point
 * and those two neighbours to a writer that picks the layer by material. Points must already carry
 * final positions, materials and normals, because vertices copy them, and the table must have been
 * built.
 */
#include "Client/Mesher/TerrainTriangles.h"

#include "Client/Mesher/CubeEdgeTable.h"

namespace
{
class TriangleWriter
{
public:
  TriangleWriter(const PoolBuffer<SurfacePoint>& points, TerrainLayerBuffers& layers)
    : mPoints(points.Data()), mLayers(layers)
  {
  }

  void Add(int32_t p, int32_t a, int32_t b)
  {
    const int32_t corners[3] = {p, a, b};
    uint32_t vertices[3];
    for (int i = 0; i < 3; ++i)
      vertices[i] = VertexOf(corners[i]);
    const uint32_t material = mPoints[p].mMaterial;
    if (mPoints[a].mMaterial == material && mPoints[b].mMaterial == material)
    {
      for (uint32_t vertex : vertices)
        mLayers.mLayer0Indices.Append(vertex);
      return;
    }
    for (int i = 0; i < 3; ++i)
    {
      // The size before the append is the new vertex's number, so the layer-1 indices simply count
      // up.
      mLayers.mLayer1Indices.Append(uint32_t(mLayers.mLayer1Vertices.Size()));
      mLayers.mLayer1Vertices.Append(BlendVertex(corners, i));
    }
  }

private:
  // The point's layer-0 vertex, made on its first use.
  uint32_t VertexOf(int32_t point)
  {
    int32_t& vertex = mLayers.mPointVertices[size_t(point)];
    if (vertex < 0)
    {
      const SurfacePoint& source = mPoints[point];
      TerrainVertex made;
      made.mPosition = source.mPosition * 2.0f;
      made.mMaterial = uint16_t(source.mMaterial);
      source.mScratch.ToHalf3(made.mNormal);
      vertex = int32_t(mLayers.mLayer0Vertices.Size());
      mLayers.mLayer0Vertices.Append(made);
    }
    return uint32_t(vertex);
  }

  TerrainBlendVertex BlendVertex(const int32_t corners[3], int own) const
  {
    const SurfacePoint& source = mPoints[corners[own]];
    TerrainBlendVertex made;
    made.mPosition = source.mPosition * 2.0f;
    source.mScratch.ToHalf4(made.mNormal);
    for (int i = 0; i < 3; ++i)
    {
      // All three vertices list the same materials in the same slots, so only the weights vary
      // across the triangle: the vertex of corner 1 gets 0, 255, 0, 0.
      made.mMaterials[i] = uint8_t(mPoints[corners[i]].mMaterial);
      made.mWeights[i] = i == own ? 255 : 0;
    }
    made.mMaterials[3] = 0;
    made.mWeights[3] = 0;
    return made;
  }

  // Borrowed from the point buffer, which must not be resized while the writer lives.
  const SurfacePoint* mPoints;
  TerrainLayerBuffers& mLayers;
};
} // namespace

bool BuildTerrainTriangles(const PoolBuffer<SurfacePoint>& points, TerrainLayerBuffers& layers)
{
  if (!layers.mPointVertices.Resize(points.Size()))
    return false;
  layers.mPointVertices.Fill(-1);
  const CubeEdgeEntry* table = CubeEdgeTable();
  const SurfacePoint* all = points.Data();
  TriangleWriter writer(points, layers);
  for (size_t i = 0, count = points.Size(); i < count && !layers.Failed(); ++i)
  {
    const SurfacePoint& point = all[i];
    if (point.IsOutside())
      continue;
    const CubeEdgeEntry& entry = table[point.mCorners];
    for (int p = 0; p < entry.mPairCount; ++p)
    {
      int32_t a = point.mNeighbours[CubeEdgeEntry::From(entry.mPairs[p])];
      int32_t b = point.mNeighbours[CubeEdgeEntry::To(entry.mPairs[p])];
      // The sign tests come first because -1 must not index the array.
      if (a < 0 || b < 0 || all[a].IsOutside() || all[b].IsOutside())
        continue;
      writer.Add(int32_t(i), a, b);
    }
  }
  return !layers.Failed();
}
