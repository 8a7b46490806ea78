/*
 * Builds the water surface by moving a square of four neighbouring columns over the region, layer
 * by layer. Each square finds the water at its corners, turns the wet ones into a four-bit case
 * and emits that case's triangles from a table. Corner vertices are shared between squares through
 * a cache keyed by water voxel, while edge vertices belong to one square.
 */
#include "Client/Mesher/WaterMesher.h"

#include "Client/Mesher/SurfaceMesher.h"

using namespace TerrainBlock;

namespace
{
// 32 squares per axis; the last one's far corners reach block index 40, the border shared with the
// next region.
constexpr int32_t kRegionCells = kOwnLast - kOwnFirst;
const Fpt3 kUp(0.0f, 0.0f, 1.0f);

// Corner columns of a square, counter-clockwise seen from above.
constexpr int32_t kCornerX[4] = {0, 1, 1, 0};
constexpr int32_t kCornerY[4] = {0, 0, 1, 1};

// Triangle corners: 0 to 3 the corner vertices, 4 to 7 the edge vertices m01, m12, m23, m30.
enum : uint8_t
{
  V0, V1, V2, V3, M01, M12, M23, M30, None
};

struct WaterCase
{
  // The edge vertices in creation order, each with the corner whose height it takes.
  uint8_t mEdges[2];
  uint8_t mEdgeHeightFrom[2];
  uint8_t mTriangles[3][3];
  uint8_t mTriangleCount;
};

// Indexed by the wet corners, bit k for corner k. Case 1, only corner 0 wet, cuts off one triangle
// V0, M01, M30; cases 5 and 10, wet at two opposite corners only, draw nothing. Triangles run
// counter-clockwise seen from above, name only wet corners and the edge vertices listed in their
// row, and each edge vertex takes its height from the wet end of its edge.
constexpr WaterCase kCases[16] = {
  {{None, None}, {0, 0}, {}, 0},
  {{M01, M30}, {0, 0}, {{V0, M01, M30}}, 1},
  {{M01, M12}, {1, 1}, {{V1, M12, M01}}, 1},
  {{M30, M12}, {0, 1}, {{V0, V1, M30}, {M30, V1, M12}}, 2},
  {{M23, M12}, {2, 2}, {{V2, M23, M12}}, 1},
  {{None, None}, {0, 0}, {}, 0},
  {{M01, M23}, {1, 2}, {{V1, V2, M01}, {V2, M23, M01}}, 2},
  {{M23, M30}, {2, 0}, {{M23, V1, V2}, {M23, V0, V1}, {V0, M23, M30}}, 3},
  {{M23, M30}, {3, 3}, {{V3, M30, M23}}, 1},
  {{M01, M23}, {0, 3}, {{V0, M01, V3}, {V3, M01, M23}}, 2},
  {{None, None}, {0, 0}, {}, 0},
  {{M23, M12}, {3, 1}, {{M23, V0, M12}, {M12, V0, V1}, {V0, M23, V3}}, 3},
  {{M30, M12}, {3, 2}, {{V3, M30, V2}, {M30, M12, V2}}, 2},
  {{M12, M01}, {2, 0}, {{V3, M12, V2}, {V3, M01, M12}, {M01, V3, V0}}, 3},
  {{M01, M30}, {1, 3}, {{V2, M01, V1}, {V2, M30, M01}, {M30, V2, V3}}, 3},
  {{None, None}, {0, 0}, {{V0, V1, V3}, {V3, V1, V2}}, 2},
};

// Midpoints of the square's edges in columns from the square's corner 0 column centre.
constexpr float kEdgeX[4] = {0.5f, 1.0f, 0.5f, 0.0f};
constexpr float kEdgeY[4] = {0.0f, 0.5f, 1.0f, 0.5f};

struct WetCorner
{
  bool mWet = false;
  int32_t mDepth = 0;
  int32_t mVoxel = 0; // block index of the water voxel
  float mHeight = 0.0f;
};

class WaterWriter
{
public:
  WaterWriter(const uint8_t* block, PoolBuffer<MeshVertex>& vertices, PoolBuffer<uint32_t>& indices,
              int32_t* cache, Fpt3 origin)
    : mBlock(block), mVertices(vertices), mIndices(indices), mCache(cache), mOrigin(origin)
  {
  }

  // The square whose corner 0 column is (x, y) at layer z, region-local.
  void Square(int32_t x, int32_t y, int32_t z)
  {
    WetCorner corners[4];
    bool surfaced = false;
    for (int k = 0; k < 4; ++k)
    {
      int32_t at = Index(x + kCornerX[k] + kOwnFirst, y + kCornerY[k] + kOwnFirst, z + kOwnFirst);
      // Water directly above a corner means the surface lies higher, so the whole square is
      // dropped at this layer.
      if (IsWater(mBlock[at + kSlice]))
        return;
      corners[k] = FindWater(at);
      surfaced |= corners[k].mWet && corners[k].mDepth == 0;
    }
    // One corner must hold water in this very layer; otherwise the layers one and two above a pool
    // would draw its surface again.
    if (!surfaced)
      return;
    int wetCase = 0;
    uint32_t numbers[8];
    for (int k = 0; k < 4; ++k)
      if (corners[k].mWet)
      {
        wetCase |= 1 << k;
        numbers[k] = CornerVertex(x + kCornerX[k], y + kCornerY[k], z, corners[k]);
      }
    const WaterCase& shape = kCases[wetCase];
    for (int e = 0; e < 2; ++e)
      if (shape.mEdges[e] != None)
      {
        int edge = shape.mEdges[e] - M01;
        float height = corners[shape.mEdgeHeightFrom[e]].mHeight - 1.0f;
        numbers[shape.mEdges[e]] = NewVertex(float(x) + 0.5f + kEdgeX[edge], float(y) + 0.5f + kEdgeY[edge],
                                             float(z) + height);
      }
    for (int t = 0; t < shape.mTriangleCount; ++t)
      for (uint8_t corner : shape.mTriangles[t])
        mIndices.Append(numbers[corner]);
  }

private:
  // The first water voxel at the column's layer or one or two below.
  WetCorner FindWater(int32_t at) const
  {
    WetCorner corner;
    for (int32_t depth = 0; depth < 3; ++depth)
    {
      uint8_t voxel = mBlock[at - depth * kSlice];
      if (IsWater(voxel))
      {
        corner.mWet = true;
        corner.mDepth = depth;
        corner.mVoxel = at - depth * kSlice;
        // Height is relative to the square's layer: voxel 4 gives 0.6 at depth 0 and -0.4 at depth
        // 1.
        corner.mHeight = float(voxel) * 0.25f - float(depth) - 0.4f;
        return corner;
      }
    }
    return corner;
  }

  uint32_t CornerVertex(int32_t columnX, int32_t columnY, int32_t z, const WetCorner& corner)
  {
    // Sharing works because the absolute height does not depend on the layer that found the voxel:
    // a voxel 4 in layer 5 gives 5 + 0.6 from layer 5 and 6 - 0.4 from layer 6.
    int32_t& cached = mCache[corner.mVoxel];
    if (cached < 0)
      cached = int32_t(NewVertex(float(columnX) + 0.5f, float(columnY) + 0.5f, float(z) + corner.mHeight));
    return uint32_t(cached);
  }

  uint32_t NewVertex(float x, float y, float z)
  {
    uint32_t number = uint32_t(mVertices.Size());
    mVertices.Append(MeshVertex{(mOrigin + Fpt3(x, y, z)) * 2.0f, kUp});
    return number;
  }

  const uint8_t* mBlock;
  PoolBuffer<MeshVertex>& mVertices;
  PoolBuffer<uint32_t>& mIndices;
  int32_t* mCache;
  Fpt3 mOrigin;
};
} // namespace

bool BuildWaterMesh(const uint8_t* block, PoolBuffer<MeshVertex>& vertices, PoolBuffer<uint32_t>& indices,
                    PoolBuffer<int32_t>& cache, Fpt3 regionOrigin)
{
  if (!cache.Resize(kCells))
    return false;
  cache.Fill(-1);
  WaterWriter writer(block, vertices, indices, cache.Data(), regionOrigin);
  // Overflow is polled once per x slab; the final return also catches one in the last slab.
  for (int32_t x = 0; x < kRegionCells && !vertices.Failed() && !indices.Failed(); ++x)
    for (int32_t y = 0; y < kRegionCells; ++y)
      for (int32_t z = 0; z < kRegionCells; ++z)
        writer.Square(x, y, z);
  return !vertices.Failed() && !indices.Failed();
}
