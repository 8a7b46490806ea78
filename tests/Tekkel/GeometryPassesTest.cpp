/*
 * Checks the passes that rework a model's vertices in place after reading: tangents and welding,
 * static transforms, bounds and the order of bone weights. The geometry cases start from one
 * unwelded quad, change the fields a single rule depends on, run the pass and compare what it left
 * in the model. The welder is also driven directly with thousands of pseudo-random vertices and
 * must return the same index as a plain backward scan. The bounds case first runs the two
 * animation passes, because the box of an animation is taken from posed vertices.
 */
#include "Tekkel/Convert/GeometryPasses.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "Tekkel/Convert/AnimationPasses.h"
#include "Tekkel/Convert/VertexWelder.h"

namespace
{
ModelVertex Vertex(Fpt3 position, float u, float v, Fpt3 normal = {0, 0, 1})
{
  ModelVertex vertex;
  vertex.mPosition = position;
  vertex.mNormal = normal;
  vertex.mU = u;
  vertex.mV = v;
  return vertex;
}

// A unit quad of two triangles, each with its own three corners, as the reader leaves them.
ModelData Quad()
{
  ModelData data;
  const ModelVertex a = Vertex({0, 0, 0}, 0, 0);
  const ModelVertex b = Vertex({1, 0, 0}, 1, 0);
  const ModelVertex c = Vertex({1, 1, 0}, 1, 1);
  const ModelVertex d = Vertex({0, 1, 0}, 0, 1);
  data.mVertices = {a, b, c, a, c, d};
  // The weight lists run parallel to the vertices, so six corners need six lists even while they
  // are empty.
  data.mVertexWeights.resize(6);
  data.mParts.emplace_back().mIndices = {0, 1, 2, 3, 4, 5};
  return data;
}

void ExpectNear(Fpt3 a, Fpt3 b)
{
  EXPECT_NEAR(a.mX, b.mX, 1e-5f);
  EXPECT_NEAR(a.mY, b.mY, 1e-5f);
  EXPECT_NEAR(a.mZ, b.mZ, 1e-5f);
}

// The weld as a scan of every kept vertex from the newest back: what the welder must match.
int32_t ScanForMatch(const ModelVertex& vertex, const std::vector<ModelVertex>& kept)
{
  // The decrement sits in the condition, so the body sees size - 1 down to 0. An empty list ends
  // at once and the unsigned index is not used after it wraps.
  for (size_t i = kept.size(); i-- > 0;)
    if (VertexWelder::Matches(vertex, kept[i]))
      return int32_t(i);
  return -1;
}
} // namespace

TEST(GeometryPassesTest, QuadWeldsFromSixToFourWithSharedTangentsAveraged)
{
  ModelData data = Quad();
  testing::internal::CaptureStdout();
  GeometryPasses::BuildTangentsAndWeld(data);
  // Corners a and c occur twice with identical fields, so two of the six vertices go.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Starting vertex count: 6 ending vertex count: 4\n");
  ASSERT_EQ(data.mVertices.size(), 4u);
  // Corners 3 and 4 repeat a and c and now point at vertices 0 and 2. Corner 5 is d, the fourth
  // distinct vertex, so it becomes 3.
  EXPECT_EQ(data.mParts[0].mIndices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  for (const ModelVertex& vertex : data.mVertices)
  {
    // On this quad u grows along x and v along y, which makes those axes the tangent and bitangent
    // of both triangles. Averaging them at the shared corners changes nothing.
    ExpectNear(vertex.mTangent, {1, 0, 0});
    ExpectNear(vertex.mBitangent, {0, 1, 0});
  }
}

TEST(GeometryPassesTest, HardEdgesAndDegenerateTextureCoordinatesStaySeparate)
{
  ModelData data = Quad();
  // The second triangle bends up: its corners on the diagonal get another normal.
  for (size_t i : {3u, 4u, 5u})
    data.mVertices[i].mNormal = Fpt3(0, -1, 0);
  // The first triangle's texture coordinates collapse into one point.
  for (size_t i : {0u, 1u, 2u})
    data.mVertices[i].mU = data.mVertices[i].mV = 0.5f;
  testing::internal::CaptureStdout();
  GeometryPasses::BuildTangentsAndWeld(data);
  testing::internal::GetCapturedStdout();
  // The corners on the diagonal still share positions, but their normals and texture coordinates
  // now differ, so no pair may merge.
  ASSERT_EQ(data.mVertices.size(), 6u);
  for (size_t i : {0u, 1u, 2u})
  {
    // A triangle without texture area gives no direction to solve for. The pass must leave zero
    // vectors here, not the NaN a division by zero would bring.
    EXPECT_EQ(data.mVertices[i].mTangent, Fpt3());
    EXPECT_EQ(data.mVertices[i].mBitangent, Fpt3());
  }
}

TEST(GeometryPassesTest, WelderFindsWhatAScanFromTheNewestBackFinds)
{
  // The fixed seed repeats the same number sequence on every run.
  std::mt19937 random(7);
  // Few distinct values, so matches, near misses and cell borders (multiples of 1/64) are common.
  const float steps[] = {0.0f, 0.0015f, 0.003f, 0.0045f, 1.0f / 64, 1.0f / 64 - 0.001f, 0.5f, -0.5f};
  auto pick = [&] { return steps[random() % 8]; };
  std::vector<ModelVertex> kept;
  VertexWelder welder;
  for (int i = 0; i < 4000; ++i)
  {
    ModelVertex vertex = Vertex({pick(), pick(), pick()}, pick(), pick(), {0, 0, pick()});
    if (i % 97 == 0)
      vertex.mPosition.mY = NAN;
    // 3e38 is a finite float, but times 64 it overflows, so a cell number worked out from it fits
    // no integer. Vertex 0 gets both this and the NaN, since 0 divides evenly by 97 and 89.
    if (i % 89 == 0)
      vertex.mPosition.mX = 3e38f;
    int32_t expected = ScanForMatch(vertex, kept);
    // The index itself is compared: a different vertex that also matches would still be a failure,
    // because later triangles would then point elsewhere.
    ASSERT_EQ(welder.FindMatch(vertex, kept), expected) << i;
    if (expected < 0)
    {
      // The size before push_back is the index the vertex is about to get, so Add has to come
      // first.
      welder.Add(vertex, int32_t(kept.size()));
      kept.push_back(vertex);
    }
  }
  // Guards the test itself: if nearly everything matched, the welder would have had little to
  // search.
  EXPECT_GT(kept.size(), 100u);
}

TEST(GeometryPassesTest, StaticPartsAreMirroredScaledMovedAndBaked)
{
  ModelData data = Quad();
  data.mScale = Fpt3(2, 3, 4);
  data.mOffset = Fpt3(1, 1, 1);
  data.mOffsetFinal = Fpt3(0, 0, 10);
  data.RotateZ(90);
  data.mParts[0].mMatrix.mPos = Fpt3(5, 0, 0);
  GeometryPasses::ApplyModelTransform(data);
  GeometryPasses::BakePartTransforms(data);
  // Baking moves the part's matrix into the vertices and resets it to identity, so the same offset
  // is not applied a second time.
  EXPECT_EQ(data.mParts[0].mMatrix, Matrix());
  // (1, 1, 0): moved to (6, 1, 0), turned to (-1, 6, 0), mirrored and scaled to (2, 18, 0),
  // offset to (1, 19, 1), then 10 up.
  ExpectNear(data.mVertices[2].mPosition, {1, 19, 11});
  // The scale stretches z by 4, yet the normal must come out with length one.
  ExpectNear(data.mVertices[2].mNormal, {0, 0, 1});

  // With animations present the bake must leave the vertices alone, even though the part has an
  // offset again.
  data.mHasAnimations = true;
  data.mParts[0].mMatrix.mPos = Fpt3(5, 0, 0);
  Fpt3 before = data.mVertices[2].mPosition;
  GeometryPasses::BakePartTransforms(data);
  EXPECT_EQ(data.mVertices[2].mPosition, before);
}

TEST(GeometryPassesTest, AnimationBoundsHoldTheLastPoseAndTheOrigin)
{
  ModelData data = Quad();
  data.mHasAnimations = true;
  data.mBones.emplace_back().mName = "Lift";
  for (auto& weights : data.mVertexWeights)
    weights = {{0, 1.0f}};
  Tekkel::ModelAnimation& rise = data.mAnimations.emplace_back();
  rise.mBoneMatrices.resize(1);
  // The heights fall from 5 to 2, so a box over the whole movement would reach 5. The expected top
  // of 2 comes from the last key alone.
  for (float height : {5.0f, 3.0f, 2.0f})
  {
    Tekkel::AnimationKey& key = rise.mKeys.emplace_back();
    key.mBones.resize(1);
    key.mBones[0].mTransform.mPos = Fpt3(0, 0, height);
  }
  AnimationPasses::ComputeBoneOffsets(data);
  AnimationPasses::ComputeSkinMatrices(data);
  GeometryPasses::ComputeBounds(data);
  // The model's own box is taken from the unposed quad, so it stays flat at z = 0.
  ExpectNear(data.mBounds.mMax, {1, 1, 0});
  // The quad posed 2 up; the box also reaches down to the origin, where it starts.
  ExpectNear(rise.mBounds.mMin, {0, 0, 0});
  ExpectNear(rise.mBounds.mMax, {1, 1, 2});
  ExpectNear(rise.mBounds.mCentre, {0.5f, 0.5f, 1});
  // Measured from the box centre to a corner: half sizes 0.5, 0.5 and 1 give sqrt(1.5), about
  // 1.22.
  EXPECT_NEAR(rise.mBounds.mCentreRadius, std::sqrt(0.5f * 0.5f * 2 + 1.0f), 1e-5f);
  // Measured from the origin to the farthest corner (1, 1, 2): sqrt(1 + 1 + 4).
  EXPECT_NEAR(rise.mBounds.mRadius, std::sqrt(6.0f), 1e-5f);
}

TEST(GeometryPassesTest, WeightsSortLargestFirstKeepingTiesInOrderAndNonNumbersLast)
{
  ModelData data;
  // Bone 2 leads with 0.5, bones 0 and 3 tie at 0.25 and keep their order, and bone 1 goes last.
  // NaN compares false with everything, so a bare greater-than would not give the consistent order
  // that standard sorts require.
  data.mVertexWeights = {{{0, 0.25f}, {1, NAN}, {2, 0.5f}, {3, 0.25f}}};
  GeometryPasses::SortVertexWeights(data);
  const auto& weights = data.mVertexWeights[0];
  EXPECT_EQ(weights[0].mBone, 2);
  EXPECT_EQ(weights[1].mBone, 0);
  EXPECT_EQ(weights[2].mBone, 3);
  EXPECT_EQ(weights[3].mBone, 1);
}
