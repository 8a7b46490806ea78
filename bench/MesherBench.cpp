// The terrain mesher against a plain marching-cubes loop over the same 48-cubed blocks of rolling
// ground: the surface steps (points, materials, relaxation, normals, triangles) should keep at
// least half the blocks per second of the plain loop. Whole-block meshing adds the water layer.

#include "Client/Mesher/BufferPool.h"
#include "Client/Mesher/CubeEdgeTable.h"
#include "Client/Mesher/SurfaceMesher.h"
#include "Client/Mesher/TerrainMesher.h"
#include "Client/Mesher/TerrainTriangles.h"
#include "tests/Support/TerrainBlocks.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace
{
// Three benchmarks each take one block per iteration from a shared set, stepping through it with a
// counter modulo kBlocks, so items per second reads as blocks per second. The plain loop turns a
// cell's eight corners into an eight-bit configuration and looks up ready-made triangles in a
// table that is worked out from the cube's geometry. The other two run the mesher, once step by
// step and once through its single entry point, with buffers drawn from a pool that outlives the
// iterations.
constexpr int kBlocks = 8;
const Fpt3 kOrigin(-24.0f, -24.0f, -24.0f);

const std::vector<TerrainBlockBytes>& Blocks()
{
  // Built on the first call from seeds 0 to 7 and never changed afterwards, so the data pointers
  // handed to the benchmarks stay valid.
  static const std::vector<TerrainBlockBytes> blocks = [] {
    std::vector<TerrainBlockBytes> made;
    for (int seed = 0; seed < kBlocks; ++seed)
      made.push_back(RollingGroundBlock(seed));
    return made;
  }();
  return blocks;
}

// Marching-cubes triangles per corner configuration (corner k at (k & 1, k >> 1 & 1, k >> 2 & 1)),
// made from the crossed edges: each face joins its crossed edges in pairs, the pairs chain into
// loops around the cell, and each loop is cut into a fan.
struct MarchingCubesTable
{
  static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                        {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                       {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};

  // Edge numbers, three to a triangle. A cell has 12 edges, so even one loop through all of them
  // gives 10 triangles, or 30 entries, which fits in 36. mCounts holds the entries used, not
  // triangles: configuration 1 has only corner 0 solid, crosses edges 0, 4 and 8, and counts 3.
  std::array<std::array<int8_t, 36>, 256> mTriangles{};
  std::array<int, 256> mCounts{};
  std::array<std::array<Fpt3, 12>, 1> mMidpoints{};

  // Gives -1 for two corners that share no edge. Build never meets that case, because kFaces lists
  // each face's corners in order around it, and neighbours in that order always share an edge.
  static int EdgeOf(int a, int b)
  {
    for (int e = 0; e < 12; ++e)
      if ((kEdges[e][0] == a && kEdges[e][1] == b) || (kEdges[e][0] == b && kEdges[e][1] == a))
        return e;
    return -1;
  }

  MarchingCubesTable()
  {
    for (int e = 0; e < 12; ++e)
    {
      int a = kEdges[e][0], b = kEdges[e][1];
      // The sum of both corners, halved: edge 7 joins (1, 0, 1) and (1, 1, 1), so its midpoint is
      // (1, 0.5, 1).
      mMidpoints[0][e] = Fpt3(float((a & 1) + (b & 1)), float((a >> 1 & 1) + (b >> 1 & 1)),
                              float((a >> 2 & 1) + (b >> 2 & 1))) * 0.5f;
    }
    for (int configuration = 0; configuration < 256; ++configuration)
      Build(configuration);
  }

  void Build(int configuration)
  {
    auto solid = [&](int corner) { return (configuration >> corner) & 1; };
    std::array<std::vector<int>, 12> links;
    for (const auto& face : kFaces)
    {
      int crossed[4], count = 0;
      for (int i = 0; i < 4; ++i)
        if (solid(face[i]) != solid(face[(i + 1) % 4]))
          crossed[count++] = EdgeOf(face[i], face[(i + 1) % 4]);
      // Four crossings mean that solid and empty corners alternate, so the pairs could be joined
      // in two ways. Rotating the list when the first corner is empty makes each pair cut off an
      // empty corner whichever corner comes first. The two cells that share a face therefore pair
      // its edges alike, and their surfaces meet without a gap.
      if (count == 4 && !solid(face[0]))
      {
        int first = crossed[0];
        for (int i = 0; i < 3; ++i)
          crossed[i] = crossed[i + 1];
        crossed[3] = first;
      }
      // The count is 0, 2 or 4, since a walk around a face changes between solid and empty an even
      // number of times. No crossing is left without a partner.
      for (int i = 0; i + 1 < count; i += 2)
      {
        links[crossed[i]].push_back(crossed[i + 1]);
        links[crossed[i + 1]].push_back(crossed[i]);
      }
    }
    std::array<bool, 12> used{};
    int written = 0;
    for (int start = 0; start < 12; ++start)
    {
      if (used[start] || links[start].empty())
        continue;
      std::vector<int> loop{start};
      used[start] = true;
      for (int at = start;;)
      {
        // A crossed edge lies on two faces and so has two links. The walk takes whichever is still
        // unused and ends when both are, which closes the loop. Configuration 1 gives the loop 0,
        // 8, 4.
        int next = !used[links[at][0]] ? links[at][0] : links[at].size() > 1 && !used[links[at][1]] ? links[at][1] : -1;
        if (next < 0)
          break;
        used[next] = true;
        loop.push_back(next);
        at = next;
      }
      for (size_t i = 1; i + 1 < loop.size(); ++i)
      {
        mTriangles[configuration][written++] = int8_t(loop[0]);
        mTriangles[configuration][written++] = int8_t(loop[i]);
        mTriangles[configuration][written++] = int8_t(loop[i + 1]);
      }
    }
    mCounts[configuration] = written;
  }
};

// The plain loop: eight corner reads per cell, one table look-up, three unshared vertices per
// triangle at the crossed edges' midpoints.
void MarchPlainCubes(const uint8_t* block, const MarchingCubesTable& table, std::vector<Fpt3>& vertices)
{
  vertices.clear();
  using namespace TerrainBlock;
  // Each cell reads the corners at x - 1 and x, so the loop covers corners 2 to 46 on each axis.
  for (int32_t z = 3; z <= 46; ++z)
    for (int32_t y = 3; y <= 46; ++y)
      for (int32_t x = 3; x <= 46; ++x)
      {
        int configuration = 0;
        // Bit k must follow the corner numbering of the table, or the look-up returns another
        // shape's triangles.
        for (int k = 0; k < 8; ++k)
          configuration |= int(IsSolid(block[Index(x - 1 + (k & 1), y - 1 + (k >> 1 & 1), z - 1 + (k >> 2))])) << k;
        int count = table.mCounts[configuration];
        Fpt3 corner = Fpt3(float(x - 1), float(y - 1), float(z - 1)) + kOrigin;
        // Shifted by the origin first and doubled afterwards: a cell at x = 3 has its low corner
        // at 2, which becomes -22 and then -44.
        for (int i = 0; i < count; ++i)
          vertices.push_back((corner + table.mMidpoints[0][size_t(table.mTriangles[configuration][size_t(i)])]) * 2.0f);
      }
}

void BM_PlainMarchingCubes(benchmark::State& state)
{
  static const MarchingCubesTable table;
  std::vector<Fpt3> vertices;
  // Room for 262,144 vertices is set aside before timing. Clearing the vector keeps that capacity
  // for the next block.
  vertices.reserve(1 << 18);
  size_t next = 0;
  for (auto _ : state)
  {
    MarchPlainCubes(Blocks()[next++ % kBlocks].data(), table, vertices);
    benchmark::DoNotOptimize(vertices.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainMarchingCubes)->Unit(benchmark::kMicrosecond);

void BM_MesherSurfaceSteps(benchmark::State& state)
{
  BuildCubeEdgeTable();
  BufferPool pool;
  size_t next = 0;
  for (auto _ : state)
  {
    const uint8_t* block = Blocks()[next++ % kBlocks].data();
    PoolBuffer<SurfacePoint> points(pool);
    PoolBuffer<int32_t> indexMap(pool);
    TerrainLayerBuffers layers(pool);
    GenerateSurfacePoints(block, points, indexMap, kOrigin);
    ChooseSurfaceMaterials(block, points);
    for (int pass = 0; pass < kClampedRelaxPasses; ++pass)
    {
      RelaxSurfacePoints(points);
      ClampSurfacePoints(points, kOrigin);
    }
    // One last relaxation runs without a clamp after it. The normals follow, so that they are
    // computed from points that have had their final pass.
    RelaxSurfacePoints(points);
    ComputeSurfaceNormals(points);
    if (!BuildTerrainTriangles(points, layers))
      state.SkipWithError("block overflowed");
    benchmark::DoNotOptimize(layers.mLayer0Vertices.Data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MesherSurfaceSteps)->Unit(benchmark::kMicrosecond);

void BM_MeshWholeBlock(benchmark::State& state)
{
  BufferPool pool;
  size_t next = 0;
  for (auto _ : state)
  {
    TerrainMesh mesh(pool);
    if (!MeshTerrainBlock(Blocks()[next++ % kBlocks].data(), kOrigin, mesh))
      state.SkipWithError("block overflowed");
    benchmark::DoNotOptimize(mesh.mLayers.mLayer0Vertices.Data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeshWholeBlock)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
