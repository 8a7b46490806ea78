// Which objects the manager picks for drawing: the ranges, the frustum and the octree walk.

#include "ClientObjectWorld.h"

namespace
{
// View builds the camera and ranges for Render, and Selected turns the manager's visible list into
// plain numbers that a test can compare.
class ObjectDrawSelectionTest : public ClientObjectTest
{
protected:
  // A camera at the origin looking along +x, z up.
  ObjectView View(float mapRange, float floraRange, float viewingRange)
  {
    // The axes describe the camera in the world; the view matrix is the inverse of that. The far
    // plane at 3000 lies well beyond the objects, so it is the ranges that cut them off.
    Matrix camera;
    camera.mRight = Fpt3(0, 1, 0);
    camera.mUp = Fpt3(0, 0, 1);
    camera.mForward = Fpt3(1, 0, 0);
    ObjectView view;
    view.mView = Matrix::InvertRigid(camera);
    view.mProjection = Matrix::Perspective(1.2f, 1.0f, 0.5f, 3000.0f);
    view.mMapRange = mapRange;
    view.mFloraRange = floraRange;
    view.mViewingRange = viewingRange;
    return view;
  }

  // Objects on the x axis are told apart by x alone. Sorting makes the result independent of the
  // order in which the octree is walked.
  std::vector<float> Selected()
  {
    std::vector<float> distances;
    for (Object* object : mObjects->Visible())
      distances.push_back(object->Position().mX);
    std::sort(distances.begin(), distances.end());
    return distances;
  }
};

struct RangeCase
{
  const char* mName;
  float mMap, mFlora, mViewing;
  // The x positions expected in the selection, in ascending order as Selected returns them.
  std::vector<float> mSelected;
};

class ObjectDrawRangeTest : public ObjectDrawSelectionTest, public testing::WithParamInterface<RangeCase>
{
};

// The objects at x = -100 and at (50, 300, 0) are in no expected list: even with the widest ranges
// the frustum must reject them. In FloraLimits the smaller flora range of 120 keeps 100 and drops
// 130.
TEST_P(ObjectDrawRangeTest, ObjectsAreDrawnWithinTheRangesInFront)
{
  for (float x : {-100.0f, 10.0f, 100.0f, 130.0f, 140.0f, 250.0f})
    ASSERT_NE(Place("plain", Fpt3(x, 0, 0)), nullptr);
  ASSERT_NE(Place("plain", Fpt3(50, 300, 0)), nullptr); // beside the view
  const RangeCase& c = GetParam();
  mObjects->Render(View(c.mMap, c.mFlora, c.mViewing));
  EXPECT_EQ(Selected(), c.mSelected);
}

// Map range 50 is below min(400, 300) x 0.5 = 150: nothing. Map range 200 draws up to 136.
INSTANTIATE_TEST_SUITE_P(Ranges, ObjectDrawRangeTest,
                         testing::Values(RangeCase{"MapRangeTooShort", 50, 300, 400, {}},
                                         RangeCase{"MapRange200", 200, 300, 400, {10, 100, 130}},
                                         RangeCase{"FloraLimits", 400, 120, 200, {10, 100}},
                                         RangeCase{"Wide", 400, 1000, 400, {10, 100, 130, 140, 250}}),
                         [](const testing::TestParamInfo<RangeCase>& info) { return info.param.mName; });

TEST_F(ObjectDrawSelectionTest, ErasedObjectLeavesTheSelection)
{
  PacketData body;
  ObjectMessages::CreateRecord record;
  record.mID = 3;
  record.mRotation = Quaternion(1, 0, 0, 0);
  record.mPosition = Fpt3(20, 0, 0);
  ObjectMessages::WriteCreateRecord(body, record, nullptr);
  PacketData message = ObjectMessages::ObjectsMessage(ObjectMessages::eObjectsAdded, 1, body, 6);
  message.mPosition = 1;
  mObjects->ReceiveObjectPacket(message);
  mObjects->Render(View(200, 300, 400));
  ASSERT_EQ(mObjects->Visible().size(), 1u);
  // No Render runs between the erasure and the check, so erasing itself must take the object out
  // of the list, which would otherwise keep a pointer to it.
  mObjects->EraseObject(3);
  EXPECT_TRUE(mObjects->Visible().empty());
}
} // namespace
