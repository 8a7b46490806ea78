// The cable ribbons of the server's wires: which segments get quads, how joints close the gaps,
// how the texture runs along a cable, which segment the crosshair hovers, and the ranges that
// draw nothing.
#include "Client/Objects/WiringManager.h"
#include "Client/Render/VertexBufferPool.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace
{
Fpt3 Position(const CableVertex& vertex)
{
  return Fpt3(vertex.mX, vertex.mY, vertex.mZ);
}

float Distance(Fpt3 a, Fpt3 b)
{
  return (a - b).Length();
}

class WiringManagerTest : public testing::Test
{
protected:
  WiringManagerTest()
  {
    // South of the wires along +x, looking north.
    mView.mCamera = Fpt3(5, -10, 0);
    mView.mDirection = Fpt3(0, 1, 0);
    mView.mFloraRange = 200.0f;
    mView.mMapRange = 500.0f;
  }

  void Add(int32_t id, std::vector<Fpt3> points)
  {
    ObjectMessages::WirePacket wire;
    wire.mID = id;
    wire.mPoints = std::move(points);
    mWiring.ReceiveWire(wire);
  }

  const Wire& WireOf(int32_t id) const { return *mWiring.FindWire(id); }

  VertexBufferPool mPool;
  WiringManager mWiring{mPool};
  WiringManager::View mView;
};

TEST_F(WiringManagerTest, TwoPointsMakeOneQuadAndThreeAJoint)
{
  Add(1, {Fpt3(0, 0, 0), Fpt3(10, 0, 0)});
  Add(2, {Fpt3(0, 0, 5), Fpt3(10, 0, 5), Fpt3(10, 10, 5)});
  mWiring.Calc(mView, false);
  ASSERT_EQ(WireOf(1).mSegments.size(), 1u);
  EXPECT_EQ(WireOf(1).mSegments[0].mVertexCount, 4u);
  ASSERT_EQ(WireOf(2).mSegments.size(), 2u);
  EXPECT_EQ(WireOf(2).mSegments[0].mVertexCount, 8u);
  EXPECT_EQ(WireOf(2).mSegments[1].mVertexCount, 4u);
  EXPECT_EQ(mWiring.Batch().QuadCount(), 4u) << "every quad in the one batch";
  EXPECT_FALSE(mWiring.Hover().mHovered);
}

// The ribbon is 0.2 wide across the line of sight, white, and its texture repeats every 4 units:
// an 8-unit cable runs v from -2 to 0.
TEST_F(WiringManagerTest, ACableFacesTheCameraAndRepeatsItsTextureEveryFourUnits)
{
  CableVertex quad[4];
  const Fpt3 a(0, 0, 0), b(8, 0, 0);
  WiringManager::AddCableSegment(quad, a, b, Fpt3(4, -10, 0));
  EXPECT_FLOAT_EQ(quad[0].mV, -2.0f);
  EXPECT_FLOAT_EQ(quad[1].mV, 0.0f);
  EXPECT_FLOAT_EQ(quad[2].mV, -2.0f);
  EXPECT_FLOAT_EQ(quad[3].mV, 0.0f);
  EXPECT_EQ(quad[0].mU, 0.0f);
  EXPECT_EQ(quad[3].mU, 1.0f);
  for (const CableVertex& vertex : quad)
  {
    EXPECT_EQ(vertex.mColour, WiringManager::kWhite);
    EXPECT_NEAR(vertex.mY, 0.0f, 1e-6f) << "the ribbon lies across the line of sight";
  }
  EXPECT_NEAR(Distance(Position(quad[0]), Position(quad[2])), 0.2f, 1e-6f);
  EXPECT_NEAR(Distance((Position(quad[0]) + Position(quad[2])) * 0.5f, b), 0.0f, 1e-6f);
  EXPECT_NEAR(Distance((Position(quad[1]) + Position(quad[3])) * 0.5f, a), 0.0f, 1e-6f);

  // A segment of no length stays finite.
  WiringManager::AddCableSegment(quad, a, a, Fpt3(4, -10, 0));
  for (const CableVertex& vertex : quad)
    EXPECT_TRUE(std::isfinite(vertex.mX) && std::isfinite(vertex.mY) && std::isfinite(vertex.mZ) &&
                std::isfinite(vertex.mV));
}

// Inner points leave 0.2 on each side for the joint; the first segment drawn starts at its point,
// the last ends at the wire's end; a segment with both ends out of range has no quad.
TEST_F(WiringManagerTest, SegmentsStopShortOfInnerPointsAndOutOfRangeOnesAreLeftOut)
{
  Add(1, {Fpt3(0, 0, 0), Fpt3(10, 0, 0), Fpt3(20, 0, 0)});
  Add(2, {Fpt3(1000, 0, 0), Fpt3(1010, 0, 0), Fpt3(0, 0, 0)});
  mWiring.Calc(mView, false);
  const Wire& near = WireOf(1);
  auto start = [](const CableSegment& s) { return (Position(s.mVertices[1]) + Position(s.mVertices[3])) * 0.5f; };
  auto end = [](const CableSegment& s) { return (Position(s.mVertices[0]) + Position(s.mVertices[2])) * 0.5f; };
  EXPECT_NEAR(Distance(start(near.mSegments[0]), Fpt3(0, 0, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(Distance(end(near.mSegments[1]), Fpt3(20, 0, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(start(near.mSegments[1]).mX, 10.2f, 0.01f);
  EXPECT_NEAR(end(near.mSegments[0]).mX, 9.8f, 0.01f);

  const Wire& far = WireOf(2);
  EXPECT_FALSE(far.mSegments[0].IsVisible());
  ASSERT_EQ(far.mSegments[1].mVertexCount, 4u) << "one end in range draws it";
  EXPECT_NEAR(Distance(start(far.mSegments[1]), Fpt3(1010, 0, 0)), 0.0f, 0.01f) << "the first drawn starts at its point";
}

// The joint quad joins a segment's end to the next one's start, and its corners are the
// segments' own: pulling the inner side tight moves both.
TEST_F(WiringManagerTest, AJointSharesItsCornersWithBothSegments)
{
  mView.mCamera = Fpt3(5, 5, 100);
  mView.mDirection = Fpt3(0, 0, -1);
  for (Fpt3 bend : {Fpt3(10, 0, 0), Fpt3(20, 0, 0), Fpt3(10, 10, 0), Fpt3(0, 10, 0)})
  {
    Add(1, {Fpt3(0, 0, 0), Fpt3(10, 0, 0), bend + Fpt3(10, 0, 0)});
    mWiring.Calc(mView, false);
    const CableSegment& first = WireOf(1).mSegments[0];
    const CableSegment& second = WireOf(1).mSegments[1];
    ASSERT_EQ(first.mVertexCount, 8u);
    EXPECT_EQ(Position(first.mVertices[4]), Position(second.mVertices[1]));
    EXPECT_EQ(Position(first.mVertices[5]), Position(first.mVertices[0]));
    EXPECT_EQ(Position(first.mVertices[6]), Position(second.mVertices[3]));
    EXPECT_EQ(Position(first.mVertices[7]), Position(first.mVertices[2]));
    EXPECT_FLOAT_EQ(first.mVertices[4].mV, -0.1f);
    EXPECT_FLOAT_EQ(first.mVertices[7].mU, 1.0f);
    for (const CableVertex& vertex : first.mVertices)
      EXPECT_TRUE(std::isfinite(vertex.mX) && std::isfinite(vertex.mY) && std::isfinite(vertex.mZ));
  }
  // Straight on, the gap is closed as it is: nothing moves.
  Add(1, {Fpt3(0, 0, 0), Fpt3(10, 0, 0), Fpt3(20, 0, 0)});
  mWiring.Calc(mView, false);
  const CableSegment& straight = WireOf(1).mSegments[0];
  EXPECT_NEAR(straight.mVertices[0].mX, 9.8f, 1e-3f);
  EXPECT_NEAR(straight.mVertices[2].mX, 9.8f, 1e-3f);
  EXPECT_NEAR(WireOf(1).mSegments[1].mVertices[1].mX, 10.2f, 1e-3f);
}

TEST_F(WiringManagerTest, BelowARangeOf150NothingIsDrawnOrHovered)
{
  Add(1, {Fpt3(0, 0, 0), Fpt3(10, 0, 0)});
  mWiring.Calc(mView, true);
  ASSERT_TRUE(mWiring.Hover().mHovered);
  struct Case
  {
    float mFlora;
    float mMap;
  };
  for (Case each : {Case{140.0f, 500.0f}, Case{500.0f, 153.0f}, Case{0.0f, 0.0f}})
  {
    mView.mFloraRange = each.mFlora;
    mView.mMapRange = each.mMap;
    mWiring.Calc(mView, true);
    EXPECT_EQ(mWiring.Batch().QuadCount(), 0u) << each.mFlora << " " << each.mMap;
    EXPECT_FALSE(mWiring.Hover().mHovered) << each.mFlora << " " << each.mMap;
  }
}

// The nearest segment under the crosshair is hovered and turns red. On a two-point wire the hit's
// nearer end names the point, on longer wires the segment's index does.
TEST_F(WiringManagerTest, TheNearestSegmentUnderTheCrosshairIsHovered)
{
  Add(1, {Fpt3(0, 5, 0), Fpt3(10, 5, 0)});
  Add(2, {Fpt3(0, 0, 0), Fpt3(10, 0, 0)});
  Add(3, {Fpt3(-20, 0, 0), Fpt3(-10, 0, 0), Fpt3(-10, 10, 0), Fpt3(-10, 20, 0)});
  mWiring.Calc(mView, true);
  const WiringHover& hover = mWiring.Hover();
  ASSERT_TRUE(hover.mHovered);
  EXPECT_EQ(hover.mWire, &WireOf(2));
  EXPECT_EQ(hover.mSegment, 0u);
  EXPECT_FALSE(hover.mSecondEnd) << "the hit lies halfway: not nearer the second point";
  for (uint32_t v = 0; v < 4; ++v)
  {
    EXPECT_EQ(WireOf(2).mSegments[0].mVertices[v].mColour, WiringManager::kHoverColour);
    EXPECT_EQ(WireOf(1).mSegments[0].mVertices[v].mColour, WiringManager::kWhite);
  }

  mView.mCamera = Fpt3(8, -10, 0);
  mWiring.Calc(mView, true);
  EXPECT_TRUE(hover.mSecondEnd);

  // The four-point wire's second segment, seen from the west.
  mView.mCamera = Fpt3(-30, 5, 0);
  mView.mDirection = Fpt3(1, 0, 0);
  mWiring.Calc(mView, true);
  ASSERT_TRUE(hover.mHovered);
  EXPECT_EQ(hover.mWire, &WireOf(3));
  EXPECT_EQ(hover.mSegment, 1u);
  EXPECT_TRUE(hover.mSecondEnd);

  // Not asked for, or looking past every wire: nothing is hovered.
  mWiring.Calc(mView, false);
  EXPECT_FALSE(hover.mHovered);
  mView.mDirection = Fpt3(-1, 0, 0);
  mWiring.Calc(mView, true);
  EXPECT_FALSE(hover.mHovered);
}

TEST_F(WiringManagerTest, RemovingTheHoveredWireEndsTheHover)
{
  Add(2, {Fpt3(0, 0, 0), Fpt3(10, 0, 0)});
  Add(3, {Fpt3(0, 50, 0), Fpt3(10, 50, 0)});
  mWiring.Calc(mView, true);
  ASSERT_TRUE(mWiring.Hover().mHovered);
  mWiring.ReceiveWireRemoved(3);
  EXPECT_TRUE(mWiring.Hover().mHovered);
  mWiring.ReceiveWireRemoved(2);
  EXPECT_FALSE(mWiring.Hover().mHovered);
  EXPECT_EQ(mWiring.FindWire(2), nullptr);
}

// Wires of no segments or of one point draw nothing and break nothing.
TEST_F(WiringManagerTest, WiresWithoutSegmentsDrawNothing)
{
  Add(1, {});
  Add(2, {Fpt3(1, 1, 1)});
  Add(3, {Fpt3(1, 1, 1), Fpt3(1, 1, 1), Fpt3(1, 1, 1)});
  mWiring.Calc(mView, true);
  EXPECT_TRUE(WireOf(1).mSegments.empty());
  EXPECT_TRUE(WireOf(2).mSegments.empty());
  EXPECT_EQ(WireOf(3).mSegments.size(), 2u);
  for (const CableSegment& segment : WireOf(3).mSegments)
    for (uint32_t v = 0; v < segment.mVertexCount; ++v)
      EXPECT_TRUE(std::isfinite(segment.mVertices[v].mX) && std::isfinite(segment.mVertices[v].mZ));
}
} // namespace
