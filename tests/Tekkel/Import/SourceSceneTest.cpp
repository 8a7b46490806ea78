/*
 * Checks where nodes end up over time: first a single track evaluated between and outside its
 * keys, then whole chains of parents with and without an animation. The axis conversion has to act
 * outermost, after the root's own transform.
 */
#include "Tekkel/Import/SourceScene.h"

#include <cmath>

#include <gtest/gtest.h>

namespace
{
void ExpectNear(Fpt3 a, Fpt3 b)
{
  EXPECT_NEAR(a.mX, b.mX, 1e-5f);
  EXPECT_NEAR(a.mY, b.mY, 1e-5f);
  EXPECT_NEAR(a.mZ, b.mZ, 1e-5f);
}

// Moves from (0, 0, 0) to (2, 0, 0) and turns a quarter about z between 1 s and 2 s.
SourceTrack MovingTrack()
{
  // A quaternion holds the cosine and sine of half the angle. For a quarter turn that is 45
  // degrees, where both equal sqrt(0.5); w comes first and z last.
  const float half = std::sqrt(0.5f);
  SourceTrack track;
  track.mPositions = {{1.0, {0, 0, 0}}, {2.0, {2, 0, 0}}};
  track.mRotations = {{1.0, Quaternion()}, {2.0, Quaternion(half, 0, 0, half)}};
  track.mScales = {{0.0, {1, 1, 1}}};
  return track;
}
} // namespace

TEST(SourceSceneTest, TracksInterpolateBetweenKeysAndHoldOutside)
{
  const SourceTrack track = MovingTrack();
  struct Case
  {
    double seconds;
    Fpt3 position;
    Fpt3 right; // where x points
  };
  const float diagonal = std::sqrt(0.5f);
  // Before the first key and after the last the nearest key holds. At 1.5 s, halfway, x is 1 and
  // the turn is 45 degrees.
  const Case cases[] = {
    {0.0, {0, 0, 0}, {1, 0, 0}},
    {1.5, {1, 0, 0}, {diagonal, diagonal, 0}},
    {2.0, {2, 0, 0}, {0, 1, 0}},
    {5.0, {2, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases)
  {
    Matrix m = track.Evaluate(c.seconds);
    ExpectNear(m.mPos, c.position);
    ExpectNear(m.mRight, c.right);
  }
}

TEST(SourceSceneTest, GlobalTransformsChainParentsAndPutTheAxesAboveTheRoot)
{
  SourceScene scene;
  scene.mNodes.resize(3);
  scene.mNodes[1].mParent = 0;
  scene.mNodes[1].mTransform.mPos = Fpt3(0, 1, 0);
  scene.mNodes[2].mParent = 1;
  scene.mNodes[2].mTransform.mPos = Fpt3(0, 0, 3);
  scene.mAxisConversion.mPos = Fpt3(10, 0, 0);
  SourceAnimation& animation = scene.mAnimations.emplace_back();
  // Node 1 alone is animated; nodes 0 and 2 keep their own transforms.
  animation.mTrackOfNode = {-1, 0, -1};
  animation.mTracks.push_back(MovingTrack());

  std::vector<Matrix> global;
  scene.GlobalTransforms(nullptr, 0.0, global);
  // The offsets simply add up while nothing turns: (0, 0, 3) + (0, 1, 0) + (10, 0, 0).
  EXPECT_EQ(global[2].mPos, Fpt3(10, 1, 3));
  // The track replaces node 1's transform instead of adding to it, so its y offset of 1 is gone at
  // 2 s.
  scene.GlobalTransforms(&animation, 2.0, global);
  // Node 1 now sits at (2, 0, 0) turned a quarter, which carries its child's z offset along.
  ExpectNear(global[1].mPos, Fpt3(12, 0, 0));
  ExpectNear(global[2].mPos, Fpt3(12, 0, 3));
}
