/*
 * Turns terrain triangles into grass blades on the CPU, keeping no state between calls. Generate
 * walks the chunks twice, first to count candidate triangles and then to grow them: a seed from
 * the first corner goes through PlaceTuft, which picks a point and tests the slope, and on success
 * AddTuft appends the blades. One chain of random states runs from the seed to the blade angle, so
 * equal meshes and materials give equal tufts. Runs depends on the fixed vertex and index counts
 * per tuft and on both arrays keeping the order of appending.
 */
#include "Client/Sky/GrassTufts.h"

#include "Client/Mesher/TerrainVertex.h"
#include "Shared/Foundation/HalfFloat.h"

#include <algorithm>
#include <cmath>

namespace
{
// A step's state times this lies in 0 to 2 pi / 3: the first blade's angle.
constexpr float kAngleScale = 4.876394e-10f;
// A third of a turn between the blades, as a rotation of the blade's direction.
const float kTurnCos = float(std::cos(double(2.0943952f)));
const float kTurnSin = float(std::sin(double(2.0943952f)));
constexpr float kTwoToMinus32 = 1.0f / 4294967296.0f;

// The triangles of a layer whose corners all lie inside it, by their first index.
template <class Visit>
void ForEachTriangle(const ChunkLayerData& layer, Visit&& visit)
{
  // Callers cast the vertex pointer before this test, which does no harm for null because the
  // visitor then never runs.
  if (!layer.mVertices || !layer.mIndices)
    return;
  // Testing i + 2 drops an incomplete last triangle: with 7 indices only those starting at 0 and 3
  // are visited.
  for (uint32_t i = 0; i + 2 < layer.mIndexCount; i += 3)
  {
    const uint32_t* corners = layer.mIndices + i;
    if (corners[0] < layer.mVertexCount && corners[1] < layer.mVertexCount && corners[2] < layer.mVertexCount)
      visit(corners);
  }
}

// The tuft of one triangle of either layer, when it grows one.
template <class Vertex>
void GrowOn(const Vertex* vertices, const uint32_t* corners, uint32_t seed, std::vector<GrassVertex>& tuftVertices,
            std::vector<uint32_t>& tuftIndices)
{
  Fpt3 positions[3];
  float heights[3];
  for (int k = 0; k < 3; ++k)
  {
    positions[k] = vertices[corners[k]].mPosition;
    heights[k] = HalfToFloat(vertices[corners[k]].mNormal[2]);
  }
  Fpt3 point;
  uint32_t state = 0;
  // The state left by the placing carries on into the tuft, so one seed settles point, tilt and
  // angle alike.
  if (GrassTufts::PlaceTuft(positions, heights, seed, point, state))
    GrassTufts::AddTuft(point, tuftVertices, tuftIndices, state);
}
} // namespace

uint32_t GrassTufts::Step(uint32_t state)
{
  // The added constant keeps zero from being a dead end: state 0 steps to 13763051.
  state ^= state << 13;
  return state * (state * state * 15731u + 789221u) + 13763051u;
}

float GrassTufts::Fraction(uint32_t state)
{
  // The result can be exactly 1, because float(state) rounds the largest states up to 2^32.
  return float(state) * kTwoToMinus32;
}

uint32_t GrassTufts::SingleMaterialSeed(Fpt3 corner)
{
  const uint32_t z = uint32_t(TruncateCoordinate(13.0f * corner.mZ));
  const uint32_t x = uint32_t(TruncateCoordinate(-10.0f * corner.mX));
  const uint32_t y = uint32_t(TruncateCoordinate(-15.0f * corner.mY));
  return z * 67867967u - x * 275604541u - y * 920419813u;
}

uint32_t GrassTufts::BlendedSeed(Fpt3 corner)
{
  // Only x counts: blended triangles whose first corners share an x get the same weights, tilt and
  // angle, whatever their y and z.
  return uint32_t(TruncateCoordinate(10.0f * corner.mX));
}

bool GrassTufts::PlaceTuft(const Fpt3 corners[3], const float normalHeights[3], uint32_t seed, Fpt3& point,
                           uint32_t& tuftState)
{
  const uint32_t m = Step(seed);
  const uint32_t u = Step(m);
  const uint32_t v = Step(u);
  const float sum = Fraction(u) + Fraction(v) + Fraction(m);
  // Three zero states would leave no weight: the point then falls in the middle.
  float second = 1.0f / 3.0f, third = 1.0f / 3.0f;
  if (sum > 0.0f)
  {
    const float k = 1.0f / sum;
    // Dividing by the sum makes the three weights add up to 1, which keeps the point within the
    // triangle: u 0.6, v 0.3 and m 0.6 give 0.4 and 0.4 here and leave 0.2 for the first corner.
    second = Fraction(u) * k;
    third = Fraction(m) * k;
  }
  // The first corner's weight (v' / sum) is what the other two leave. Summed from the first
  // corner, equal corners give exactly their value: a triangle facing up at exactly the least
  // height grows its tuft.
  point = corners[0] + (corners[1] - corners[0]) * second + (corners[2] - corners[0]) * third;
  // With those weights, heights 1.0, 0.8 and 0.9 give 0.88, which is under 0.9, so nothing grows.
  const float height =
    normalHeights[0] + (normalHeights[1] - normalHeights[0]) * second + (normalHeights[2] - normalHeights[0]) * third;
  tuftState = v;
  return height >= kLeastNormalHeight;
}

void GrassTufts::AddTuft(Fpt3 point, std::vector<GrassVertex>& vertices, std::vector<uint32_t>& indices,
                         uint32_t state)
{
  const uint32_t base = uint32_t(vertices.size());
  const uint32_t a = Step(state);
  const uint32_t c = Step(a);
  const uint32_t e = Step(c);
  // Both sideways parts stay between -0.2 and 0.2, so the normal shared by the three blades leans
  // at most about 16 degrees from straight up.
  Fpt3 normal(0.2f - 0.4f * Fraction(e), 0.2f - 0.4f * Fraction(c), 1.0f);
  normal.Normalize();
  const float angle = float(a) * kAngleScale;
  // The blade's direction (sin b, cos b), turned a third of a turn for each next blade.
  float sine = std::sin(angle), cosine = std::cos(angle);
  for (int blade = 0; blade < kBladesPerTuft; ++blade)
  {
    // 2 times 1.5 is the 3 units of kBladeReach, so the two must change together.
    const Fpt3 tip = point + Fpt3(2.0f * sine, 2.0f * cosine, 0.0f) * 1.5f;
    // Two positions are each stored twice, with V 1 and then V 0, so the quad has no area until
    // the vertex shader lifts one edge.
    vertices.push_back({point, normal, 0.0f, 1.0f});
    vertices.push_back({tip, normal, 1.0f, 1.0f});
    vertices.push_back({point, normal, 0.0f, 0.0f});
    vertices.push_back({tip, normal, 1.0f, 0.0f});
    const uint32_t q = base + uint32_t(blade * kVerticesPerBlade);
    // The triangles share the edge from q + 1 to q + 2 and wind the same way.
    indices.insert(indices.end(), {q, q + 1, q + 2, q + 3, q + 2, q + 1});
    // The new sine waits in a temporary because the cosine's formula still needs the old one.
    const float turned = sine * kTurnCos + cosine * kTurnSin;
    cosine = cosine * kTurnCos - sine * kTurnSin;
    sine = turned;
  }
}

void GrassTufts::Generate(const std::vector<const ChunkMeshSource*>& chunks, Materials materials,
                          std::vector<GrassVertex>& vertices, std::vector<uint32_t>& indices)
{
  // Room for a tuft on every grass triangle, so the arrays never move while they fill.
  size_t candidates = 0;
  for (const ChunkMeshSource* chunk : chunks)
    if (chunk)
      candidates += CountGrassTriangles(chunk->Layer(eChunkLayer0), chunk->Layer(eChunkLayer1), materials);
  vertices.reserve(vertices.size() + candidates * kBladesPerTuft * kVerticesPerBlade);
  indices.reserve(indices.size() + candidates * kBladesPerTuft * kIndicesPerBlade);
  for (const ChunkMeshSource* chunk : chunks)
  {
    if (!chunk)
      continue;
    GenerateSingleMaterial(chunk->Layer(eChunkLayer0), materials, vertices, indices);
    GenerateBlended(chunk->Layer(eChunkLayer1), materials, vertices, indices);
  }
}

size_t GrassTufts::CountGrassTriangles(const ChunkLayerData& single, const ChunkLayerData& blended,
                                       Materials materials)
{
  size_t count = 0;
  const auto* terrain = static_cast<const TerrainVertex*>(single.mVertices);
  // The test matches the one in the generators, so the count is never below the number of tufts
  // grown; the slope test can only lower that number.
  ForEachTriangle(single, [&](const uint32_t* corners) { count += materials.Holds(terrain[corners[0]].mMaterial); });
  const auto* mixed = static_cast<const TerrainBlendVertex*>(blended.mVertices);
  ForEachTriangle(blended, [&](const uint32_t* corners) { count += materials.Holds(mixed[corners[0]].mMaterials[0]); });
  return count;
}

void GrassTufts::GenerateSingleMaterial(const ChunkLayerData& layer, Materials materials,
                                        std::vector<GrassVertex>& vertices, std::vector<uint32_t>& indices)
{
  const auto* terrain = static_cast<const TerrainVertex*>(layer.mVertices);
  ForEachTriangle(layer, [&](const uint32_t* corners) {
    const TerrainVertex& first = terrain[corners[0]];
    if (materials.Holds(first.mMaterial))
      GrowOn(terrain, corners, SingleMaterialSeed(first.mPosition), vertices, indices);
  });
}

void GrassTufts::GenerateBlended(const ChunkLayerData& layer, Materials materials, std::vector<GrassVertex>& vertices,
                                 std::vector<uint32_t>& indices)
{
  const auto* blended = static_cast<const TerrainBlendVertex*>(layer.mVertices);
  ForEachTriangle(layer, [&](const uint32_t* corners) {
    const TerrainBlendVertex& first = blended[corners[0]];
    if (materials.Holds(first.mMaterials[0]))
      GrowOn(blended, corners, BlendedSeed(first.mPosition), vertices, indices);
  });
}

void GrassTufts::Runs(const std::vector<GrassVertex>& vertices, std::vector<IndexRun>& runs)
{
  runs.clear();
  // Whole tufts only. 130 tufts make runs of 64, 64 and 2, the last with first index 128 * 18 =
  // 2304 and 36 indices.
  const size_t tufts = vertices.size() / kVerticesPerTuft;
  for (size_t first = 0; first < tufts; first += kTuftsPerRun)
  {
    const size_t end = std::min(tufts, first + kTuftsPerRun);
    IndexRun run;
    // Starting from a real vertex keeps the box from stretching to the origin.
    run.mLow = run.mHigh = vertices[first * kVerticesPerTuft].mPosition;
    for (size_t v = first * kVerticesPerTuft; v < end * kVerticesPerTuft; ++v)
    {
      const Fpt3 p = vertices[v].mPosition;
      run.mLow = Fpt3(std::min(run.mLow.mX, p.mX), std::min(run.mLow.mY, p.mY), std::min(run.mLow.mZ, p.mZ));
      run.mHigh = Fpt3(std::max(run.mHigh.mX, p.mX), std::max(run.mHigh.mY, p.mY), std::max(run.mHigh.mZ, p.mZ));
    }
    run.mFirstIndex = uint32_t(first * kIndicesPerTuft);
    run.mIndexCount = uint32_t((end - first) * kIndicesPerTuft);
    runs.push_back(run);
  }
}
