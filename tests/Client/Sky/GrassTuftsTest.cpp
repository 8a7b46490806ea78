/*
 * Checks how grass tufts are made from terrain triangles, from the random numbers up to the index
 * runs. A triangle's first corner gives a seed, the seed gives a point and a new random state, and
 * a tuft of three blades is appended there if the ground faces up enough. TestChunk stands in for
 * a render chunk, so Generate can be run on hand-made triangles. Runs then takes the vertices
 * Generate produced and cuts them into boxed index ranges, relying on the tufts' fixed size and
 * order.
 */
#include "Client/Sky/GrassTufts.h"

#include "Client/Mesher/TerrainVertex.h"
#include "Shared/Foundation/HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// A render chunk's two terrain layers, filled with lone triangles.
class TestChunk : public ChunkMeshSource
{
public:
  // The returned pointers look straight into the vectors, so adding triangles afterwards may leave
  // them dangling. Fill the chunk before generating from it.
  ChunkLayerData Layer(ChunkLayer layer) const override
  {
    if (layer == eChunkLayer0)
      return {mFlat.data(), uint32_t(mFlat.size()), mFlatIndices.data(), uint32_t(mFlatIndices.size())};
    if (layer == eChunkLayer1)
      return {mBlended.data(), uint32_t(mBlended.size()), mBlendedIndices.data(), uint32_t(mBlendedIndices.size())};
    return {};
  }

  // A triangle of two-unit legs at the corner whose normals have that height.
  void AddFlat(Fpt3 corner, uint16_t material, float normalHeight)
  {
    const uint32_t first = uint32_t(mFlat.size());
    for (Fpt3 offset : {Fpt3(0, 0, 0), Fpt3(2, 0, 0), Fpt3(0, 2, 0)})
    {
      TerrainVertex vertex{corner + offset, material, {}};
      Normal(normalHeight).ToHalf3(vertex.mNormal);
      mFlat.push_back(vertex);
    }
    mFlatIndices.insert(mFlatIndices.end(), {first, first + 1, first + 2});
  }
  void AddBlended(Fpt3 corner, const uint8_t (&materials)[3], float normalHeight)
  {
    const uint32_t first = uint32_t(mBlended.size());
    for (Fpt3 offset : {Fpt3(0, 0, 0), Fpt3(2, 0, 0), Fpt3(0, 2, 0)})
    {
      TerrainBlendVertex vertex{corner + offset, {}, {materials[0], materials[1], materials[2], 0}, {255, 0, 0, 0}};
      Normal(normalHeight).ToHalf4(vertex.mNormal);
      mBlended.push_back(vertex);
    }
    mBlendedIndices.insert(mBlendedIndices.end(), {first, first + 1, first + 2});
  }

  std::vector<TerrainVertex> mFlat;
  std::vector<uint32_t> mFlatIndices;
  std::vector<TerrainBlendVertex> mBlended;
  std::vector<uint32_t> mBlendedIndices;

private:
  // Builds a unit vector leaning towards x: a height of 0.9 gives x = sqrt(0.19), about 0.436. The
  // height must lie between -1 and 1, or the root is NaN.
  static Fpt3 Normal(float height) { return Fpt3(std::sqrt(1.0f - height * height), 0.0f, height); }
};

constexpr uint16_t kGrass = 8;
constexpr uint16_t kStone = 5;
// An id of -1 means that the material does not exist, so no triangle may match it.
const GrassTufts::Materials kGrassOnly{kGrass, -1};

// Counts tufts by their fixed size, and checks that size on the way: three blades of four vertices
// and six indices make 12 vertices and 18 indices.
size_t TuftCount(const std::vector<const ChunkMeshSource*>& chunks, GrassTufts::Materials materials)
{
  std::vector<GrassVertex> vertices;
  std::vector<uint32_t> indices;
  GrassTufts::Generate(chunks, materials, vertices, indices);
  EXPECT_EQ(vertices.size() % 12, 0u);
  EXPECT_EQ(indices.size(), vertices.size() / 12 * 18);
  return vertices.size() / 12;
}

float Length(Fpt3 v)
{
  return std::sqrt(v.mX * v.mX + v.mY * v.mY + v.mZ * v.mZ);
}
} // namespace

TEST(GrassTuftsTest, TheRandomStepWrapsInThirtyTwoBits)
{
  // The results depend on unsigned arithmetic wrapping at 2^32; signed overflow would be
  // undefined. Setting just the top bit of a zero state adds exactly 2^31 to the result: 13763051
  // becomes 2161246699.
  const struct
  {
    uint32_t mState, mNext;
  } cases[] = {{0u, 13763051u}, {1u, 4249225795u}, {12345u, 2817412115u}, {0xFFFFFFFFu, 892172691u},
               {0x80000000u, 2161246699u}};
  for (const auto& c : cases)
    EXPECT_EQ(GrassTufts::Step(c.mState), c.mNext) << c.mState;
  EXPECT_FLOAT_EQ(GrassTufts::Fraction(0x80000000u), 0.5f);
}

TEST(GrassTuftsTest, SeedsComeFromTheFirstCornerAndWrapInThirtyTwoBits)
{
  // The blended seed is ten times x, cut towards zero and wrapped: -7.25 gives -72.5, then -72,
  // which is 4294967224 unsigned. The corner's y and z leave it unchanged, while the
  // single-material seed is a different function. Changing either one would move the tufts on
  // existing terrain.
  const struct
  {
    Fpt3 mCorner;
    uint32_t mSingle, mBlended;
  } cases[] = {{Fpt3(0, 0, 0), 0u, 0u},
               {Fpt3(1.5f, -2.25f, 3.0f), 2176868775u, 15u},
               {Fpt3(-1000.5f, 2000.25f, -300.75f), 3948564131u, 4294957291u},
               {Fpt3(16000, -16000, 500), 1355301148u, 160000u},
               {Fpt3(-7.25f, 0, 0), 1631309528u, 4294967224u}};
  for (const auto& c : cases)
  {
    EXPECT_EQ(GrassTufts::SingleMaterialSeed(c.mCorner), c.mSingle) << c.mCorner.mX;
    EXPECT_EQ(GrassTufts::BlendedSeed(c.mCorner), c.mBlended) << c.mCorner.mX;
  }
}

TEST(GrassTuftsTest, ATuftGrowsWhereTheNormalRisesToAtLeastNineTenths)
{
  const Fpt3 corners[3] = {Fpt3(10, 20, 5), Fpt3(12, 20, 5), Fpt3(10, 22, 6)};
  // The three heights of a case are equal, so the interpolated height is the same wherever the
  // random point falls. That lets one expectation hold for all seeds, and 0.9 itself must still
  // count as enough.
  const struct
  {
    float mHeights[3];
    bool mGrows;
  } cases[] = {{{0.9f, 0.9f, 0.9f}, true},  {{1.0f, 1.0f, 1.0f}, true},  {{0.8999f, 0.8999f, 0.8999f}, false},
               {{0.5f, 0.5f, 0.5f}, false}, {{0.0f, 0.0f, 0.0f}, false}, {{-1.0f, -1.0f, -1.0f}, false}};
  for (uint32_t seed : {0u, 7u, 0xDEADBEEFu, 0xFFFFFFFFu})
    for (const auto& c : cases)
    {
      Fpt3 point;
      uint32_t state = 0;
      EXPECT_EQ(GrassTufts::PlaceTuft(corners, c.mHeights, seed, point, state), c.mGrows)
        << c.mHeights[0] << " seed " << seed;
      // The point lies inside the triangle.
      EXPECT_GE(point.mX, 10.0f);
      EXPECT_GE(point.mY, 20.0f);
      EXPECT_LE(point.mX + point.mY, 32.0f + 1e-4f);
      // Three random steps are used up even when no tuft grows, and the point is set then too, as
      // the checks above run for both outcomes.
      EXPECT_EQ(state, GrassTufts::Step(GrassTufts::Step(GrassTufts::Step(seed))));
    }
}

TEST(GrassTuftsTest, ATuftIsThreeFlatBladesAThirdOfATurnApart)
{
  // Starting with vectors that already hold something shows that a tuft is appended and that its
  // indices count from the vertices before it: the first blade starts at vertex 5, not 0.
  std::vector<GrassVertex> vertices(5);
  std::vector<uint32_t> indices(7);
  const Fpt3 point(4, -3, 12);
  GrassTufts::AddTuft(point, vertices, indices, 0x12345678u);
  ASSERT_EQ(vertices.size(), 5u + 12u);
  ASSERT_EQ(indices.size(), 7u + 18u);
  float angles[3];
  for (int blade = 0; blade < 3; ++blade)
  {
    const GrassVertex* v = &vertices[5 + 4 * blade];
    const float texture[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int k = 0; k < 4; ++k)
    {
      EXPECT_EQ(v[k].mU, texture[k][0]);
      EXPECT_EQ(v[k].mV, texture[k][1]);
      EXPECT_FLOAT_EQ(v[k].mPosition.mZ, point.mZ) << "blades lie flat";
      EXPECT_FLOAT_EQ(Length(v[k].mNormal), 1.0f);
      EXPECT_GT(v[k].mNormal.mZ, 0.95f);
      EXPECT_EQ(std::memcmp(&v[k].mNormal, &vertices[5].mNormal, sizeof(Fpt3)), 0) << "one normal a tuft";
    }
    // Vertices 0 and 2 share the root, and 1 and 3 share the far end, so a blade has no area at
    // this stage. The texture's v coordinate is what tells its two long edges apart.
    EXPECT_EQ(std::memcmp(&v[0].mPosition, &point, sizeof(Fpt3)), 0);
    EXPECT_EQ(std::memcmp(&v[2].mPosition, &point, sizeof(Fpt3)), 0);
    EXPECT_EQ(std::memcmp(&v[1].mPosition, &v[3].mPosition, sizeof(Fpt3)), 0);
    const Fpt3 reach = v[1].mPosition - point;
    EXPECT_NEAR(Length(reach), 3.0f, 1e-5f);
    angles[blade] = std::atan2(reach.mX, reach.mY);
    const uint32_t q = 5u + 4u * uint32_t(blade);
    const uint32_t expected[6] = {q, q + 1, q + 2, q + 3, q + 2, q + 1};
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(indices[7 + 6 * blade + k], expected[k]);
  }
  const float third = 2.0943952f;
  // The remainder folds whole turns away, since atan2 jumps at half a turn. Blades at 100 and 220
  // degrees read as 100 and -140; the difference of -240 less 120 is -360, which folds to 0.
  for (int blade = 1; blade < 3; ++blade)
    EXPECT_NEAR(std::remainder(angles[blade] - angles[blade - 1] - third, 6.2831853f), 0.0f, 1e-4f);
  // The first blade's angle lies in the first third of a turn.
  const float first = angles[0] < 0.0f ? angles[0] + 6.2831853f : angles[0];
  EXPECT_LT(first, third + 1e-4f);
}

TEST(GrassTuftsTest, GrassGrowsOnlyOnTheGrassMaterialsFacingUp)
{
  const uint8_t grassFirst[3] = {kGrass, kStone, kStone};
  const uint8_t grassSecond[3] = {kStone, kGrass, kGrass};
  // The normals are stored as halves, so 0.8999 is kept as about 0.89990 and fails, while 0.9004
  // becomes about 0.90039 and passes. In a blended triangle the first material alone decides. The
  // id 256 + 8 would shrink to 8 if it were cut to a byte and then match grass by mistake, so it
  // has to be compared at full width.
  const struct
  {
    const char* mName;
    bool mBlended;
    uint16_t mMaterial;
    const uint8_t* mBlend;
    float mNormalHeight;
    GrassTufts::Materials mMaterials;
    size_t mTufts;
  } cases[] = {
    {"grass facing up", false, kGrass, nullptr, 1.0f, kGrassOnly, 1},
    {"stone facing up", false, kStone, nullptr, 1.0f, kGrassOnly, 0},
    {"grass on a slope", false, kGrass, nullptr, 0.7f, kGrassOnly, 0},
    // 0.9 has no binary16: the nearest halves lie just below and just above it.
    {"grass at the half below 0.9", false, kGrass, nullptr, 0.8999f, kGrassOnly, 0},
    {"grass at the half above 0.9", false, kGrass, nullptr, 0.9004f, kGrassOnly, 1},
    {"sparse grass", false, 12, nullptr, 1.0f, {kGrass, 12}, 1},
    {"no grass material at all", false, kGrass, nullptr, 1.0f, {-1, -1}, 0},
    {"only sparse grass defined", false, kGrass, nullptr, 1.0f, {-1, kStone}, 0},
    {"blended, grass first", true, 0, grassFirst, 1.0f, kGrassOnly, 1},
    {"blended, grass not first", true, 0, grassSecond, 1.0f, kGrassOnly, 0},
    {"blended, an id beyond a byte", true, 0, grassFirst, 1.0f, {256 + kGrass, -1}, 0},
  };
  for (const auto& c : cases)
  {
    TestChunk chunk;
    // The table holds a plain pointer, which is null for the flat cases, so it may be turned back
    // into an array of three in this branch only.
    if (c.mBlended)
      chunk.AddBlended(Fpt3(6, 8, 2), *reinterpret_cast<const uint8_t(*)[3]>(c.mBlend), c.mNormalHeight);
    else
      chunk.AddFlat(Fpt3(6, 8, 2), c.mMaterial, c.mNormalHeight);
    EXPECT_EQ(TuftCount({&chunk}, c.mMaterials), c.mTufts) << c.mName;
  }
}

TEST(GrassTuftsTest, TheSameTerrainAlwaysGetsTheSameTufts)
{
  TestChunk a, b, moved;
  for (int i = 0; i < 20; ++i)
  {
    const Fpt3 corner(float(i) * 2.5f, float(i % 4) * 3.0f, 7.0f);
    a.AddFlat(corner, kGrass, 1.0f);
    a.AddBlended(corner + Fpt3(0, 40, 0), {kGrass, kStone, kStone}, 1.0f);
    b.AddFlat(corner, kGrass, 1.0f);
    b.AddBlended(corner + Fpt3(0, 40, 0), {kGrass, kStone, kStone}, 1.0f);
    moved.AddFlat(corner + Fpt3(0.5f, 0, 0), kGrass, 1.0f);
  }
  std::vector<GrassVertex> first, second, third;
  std::vector<uint32_t> firstIndices, secondIndices, thirdIndices;
  // Null chunks must be skipped, whether they come before or after a real one.
  GrassTufts::Generate({&a, nullptr}, kGrassOnly, first, firstIndices);
  GrassTufts::Generate({nullptr, &b}, kGrassOnly, second, secondIndices);
  GrassTufts::Generate({&moved}, kGrassOnly, third, thirdIndices);
  ASSERT_EQ(first.size(), 40u * 12u);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(GrassVertex)), 0);
  EXPECT_EQ(firstIndices, secondIndices);
  ASSERT_EQ(third.size(), 20u * 12u);
  EXPECT_NE(std::memcmp(first.data(), third.data(), third.size() * sizeof(GrassVertex)), 0);
}

TEST(GrassTuftsTest, TrianglesReachingOutsideTheirChunkAreSkipped)
{
  TestChunk chunk;
  chunk.AddFlat(Fpt3(0, 0, 0), kGrass, 1.0f);
  chunk.AddFlat(Fpt3(4, 0, 0), kGrass, 1.0f);
  chunk.mFlatIndices[4] = 99;            // the second triangle's corner lies outside the chunk
  chunk.mFlatIndices.push_back(0);       // a trailing index that makes no triangle
  chunk.mBlendedIndices = {0, 1, 2};     // indices without vertices
  // The chunk has six vertices, so index 99 rules out the second triangle, and the seventh index
  // is left over. The blended layer has no vertices at all. The first triangle remains.
  EXPECT_EQ(TuftCount({&chunk}, kGrassOnly), 1u);
}

TEST(GrassTuftsTest, ThousandsOfGrassTrianglesGetOneTuftEach)
{
  TestChunk chunk;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 50; ++x)
      chunk.AddFlat(Fpt3(float(x) * 2.0f, float(y) * 2.0f, 1.0f), kGrass, 1.0f);
  std::vector<GrassVertex> vertices;
  std::vector<uint32_t> indices;
  GrassTufts::Generate({&chunk}, kGrassOnly, vertices, indices);
  ASSERT_EQ(vertices.size(), 5000u * 12u);
  uint32_t highest = 0;
  for (uint32_t index : indices)
    highest = std::max(highest, index);
  // With 5000 tufts the last vertex is 59999; reaching it shows that the indices keep counting on
  // from tuft to tuft.
  EXPECT_EQ(highest, vertices.size() - 1);
}

TEST(GrassTuftsTest, RunsCutTheTuftsInOrderEachInTheBoxOfItsBlades)
{
  TestChunk chunk;
  for (int x = 0; x < 150; ++x)
    chunk.AddFlat(Fpt3(float(x) * 2.0f, float(x % 7), 1.0f), kGrass, 1.0f);
  std::vector<GrassVertex> vertices;
  std::vector<uint32_t> indices;
  GrassTufts::Generate({&chunk}, kGrassOnly, vertices, indices);
  std::vector<IndexRun> runs;
  GrassTufts::Runs(vertices, runs);
  // 150 tufts: two full runs and one of 22, covering every index once, in order.
  ASSERT_EQ(runs.size(), 3u);
  uint32_t next = 0;
  // A full run is 64 tufts or 1152 indices. The runs must join without gap or overlap, or some
  // tufts would be lost or drawn twice.
  for (const IndexRun& run : runs)
  {
    EXPECT_EQ(run.mFirstIndex, next);
    next += run.mIndexCount;
    for (uint32_t i = run.mFirstIndex; i < run.mFirstIndex + run.mIndexCount; ++i)
    {
      const Fpt3 p = vertices[indices[i]].mPosition;
      EXPECT_TRUE(p.mX >= run.mLow.mX && p.mY >= run.mLow.mY && p.mZ >= run.mLow.mZ) << i;
      EXPECT_TRUE(p.mX <= run.mHigh.mX && p.mY <= run.mHigh.mY && p.mZ <= run.mHigh.mZ) << i;
    }
  }
  EXPECT_EQ(next, indices.size());
  EXPECT_EQ(runs.back().mIndexCount, 22u * GrassTufts::kIndicesPerTuft);
  // The first run holds the first 64 tufts only: the third run's ground lies beyond it.
  EXPECT_LT(runs[0].mHigh.mX, runs[2].mLow.mX);

  // The vector still holds three runs here, so an empty input has to clear the old result as well.
  GrassTufts::Runs({}, runs);
  EXPECT_TRUE(runs.empty());
}
