// Message 11 as the server's writers build it: objects added (with a container's contents),
// updated and removed, state changes, wires and floating texts, and the damaged messages a
// server could send.

#include "ClientObjectWorld.h"

#include "Client/Objects/PlacedCubeRay.h"
#include "Client/Objects/WiringManager.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Windows/FloatingText.h"
#include "Client/World/CubeOctTree.h"

#include "Shared/Content/ObjectArray.h"
#include "Shared/Protocol/UserMessages.h"

#include <scriptarray.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using namespace ObjectMessages;

// Ordered comparisons with NaN are false, so a check that only looks for values below a minimum or
// above a maximum lets it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The quaternion's first component is the real part, so (1, 0, 0, 0) means no rotation.
CreateRecord Create(int32_t type, int32_t id, Fpt3 position, bool moving = false)
{
  CreateRecord record;
  record.mType = type;
  record.mID = id;
  record.mRotation = Quaternion(1, 0, 0, 0);
  record.mPosition = position;
  record.mMoving = moving;
  return record;
}

// 11/0 announcing `count` records, holding these.
template <class... Records>
PacketData AddMessage(uint32_t count, const Records&... records)
{
  // The fold writes the records in argument order. The count is passed separately so that a test
  // can announce more records than the body holds.
  PacketData body;
  (WriteCreateRecord(body, records, nullptr), ...);
  return ObjectsMessage(eObjectsAdded, count, body, 6);
}

// The speed keeps the record's default; tests that need motion set mSpeed on the result.
UpdateRecord Update(int32_t id, Fpt3 position, uint32_t state = 0, bool moving = false)
{
  UpdateRecord record;
  record.mID = id;
  record.mRotation = Quaternion(1, 0, 0, 0);
  record.mPosition = position;
  record.mState = state;
  record.mMoving = moving;
  return record;
}

// Tests build messages with the shared writers and pass them through Receive, then look at the
// manager's objects, the motion list, the log and mLastBad. Add and Apply wrap Receive for
// well-formed additions and updates, with a count that matches the records.
class ObjectMessageTest : public ClientObjectTest
{
protected:
  // Hands a whole message to the manager as the connection does, after the id byte.
  void Receive(PacketData message)
  {
    message.mPosition = 1;
    mObjects->ReceiveObjectPacket(message);
    // The manager reads from this same message, so its bad flag shows afterwards whether reading
    // failed.
    mLastBad = message.IsBad();
  }

  template <class... Records>
  void Add(const Records&... records)
  {
    Receive(AddMessage(sizeof...(records), records...));
  }

  void Apply(const std::vector<UpdateRecord>& records)
  {
    PacketData body;
    for (const UpdateRecord& record : records)
      WriteUpdateRecord(body, record);
    Receive(ObjectsMessage(eObjectsUpdated, static_cast<uint32_t>(records.size()), body, 6));
  }

  // Records carry the type as a signed number, while the manager hands out unsigned ones.
  int32_t TypeIndex(const std::string& name) const { return static_cast<int32_t>(Type(name)); }

  // Each Receive overwrites this, so it has to be checked before the next message is sent.
  bool mLastBad = false;
};

TEST_F(ObjectMessageTest, AddedObjectsArePlacedAndFiledWithTheirPlacementAndMotion)
{
  CreateRecord crate = Create(TypeIndex("chest"), 7, Fpt3(10, 20, 30), true);
  crate.mScale = 2.0f;
  crate.mState = 4;
  // Cosine and sine of 45 degrees, which makes a rotation of 90 degrees: the object's right axis
  // then points along +y.
  crate.mRotation = Quaternion(0.70710677f, 0, 0, 0.70710677f);
  Add(crate);
  Add(Create(TypeIndex("plain"), 8, Fpt3(-5, 0, 0)));
  ASSERT_FALSE(mLastBad);

  auto* container = dynamic_cast<ContainerObject*>(mObjects->FindObject(7));
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->Position(), Fpt3(10, 20, 30));
  EXPECT_EQ(container->mScale, 2.0f);
  EXPECT_EQ(container->mState, 4u);
  // The model's radius grows with the scale: 2 x 0.5 = 1.
  EXPECT_FLOAT_EQ(container->mRadius, 2.0f * kModelRadius);
  EXPECT_NEAR(container->mModelView.mRight.mY, 1.0f, 1e-6f); // a quarter turn about z
  EXPECT_TRUE(container->mMotionEnabled);
  EXPECT_EQ(mObjects->MotionList(), (std::vector<Object*>{container}));
  // A branch means the object has been filed in the octree and not just listed by id.
  EXPECT_NE(container->mBranch, nullptr);
  ASSERT_NE(mObjects->FindObject(8), nullptr);
  EXPECT_FALSE(mObjects->FindObject(8)->mMotionEnabled);
}

TEST_F(ObjectMessageTest, TransparentContainerCarriesItsItemsInTheRecord)
{
  ObjectArray items;
  items.AddWorldObject(Type("plain"), 3);
  uint32_t count = items.GetObjectCount();
  ASSERT_GT(count, 0u);
  PacketData body;
  WriteCreateRecord(body, Create(TypeIndex("crate"), 21, Fpt3(0, 0, 0)), &items);
  // A plain object follows the crate, so the test fails if the reader takes too many or too few
  // bytes for the crate's items.
  WriteCreateRecord(body, Create(TypeIndex("plain"), 22, Fpt3(1, 0, 0)), nullptr);
  Receive(ObjectsMessage(eObjectsAdded, 2, body, 6));
  ASSERT_FALSE(mLastBad);
  auto* crate = dynamic_cast<ContainerObject*>(mObjects->FindObject(21));
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->mContents.GetObjectCount(), count);
  EXPECT_NE(mObjects->FindObject(22), nullptr);
}

TEST_F(ObjectMessageTest, SecondAdditionOfAnIdIsDiscarded)
{
  // The second record differs in type, place and motion, so any part of it that got through would
  // show: the object would move to (9, 9, 9) or enter the motion list.
  Add(Create(TypeIndex("plain"), 5, Fpt3(1, 1, 1)), Create(TypeIndex("chest"), 5, Fpt3(9, 9, 9), true));
  EXPECT_EQ(mObjects->GetObjectCount(), 1u);
  EXPECT_EQ(mObjects->FindObject(5)->Position(), Fpt3(1, 1, 1));
  EXPECT_TRUE(mObjects->MotionList().empty());
  EXPECT_TRUE(Logged("Double object addition detected 5"));
}

// Updates are applied one by one and not undone: object 1 has moved when the unknown id 2 is met,
// and object 3 keeps its place although its own update is valid. The message does not count as
// bad.
TEST_F(ObjectMessageTest, UpdateStopsAtTheFirstUnknownObject)
{
  Add(Create(TypeIndex("plain"), 1, Fpt3(0, 0, 0)), Create(TypeIndex("plain"), 3, Fpt3(0, 0, 0)));
  Apply({Update(1, Fpt3(5, 0, 0), 0, true), Update(2, Fpt3(6, 0, 0)), Update(3, Fpt3(7, 0, 0))});
  EXPECT_EQ(mObjects->FindObject(1)->Position(), Fpt3(5, 0, 0));
  EXPECT_TRUE(mObjects->FindObject(1)->mMotionEnabled);
  EXPECT_EQ(mObjects->FindObject(3)->Position(), Fpt3(0, 0, 0));
  EXPECT_FALSE(mLastBad);
}

TEST_F(ObjectMessageTest, MovingFlagClearedLeavesTheMotionListAtTheNextFrame)
{
  Add(Create(TypeIndex("plain"), 1, Fpt3(0, 0, 0), true));
  Apply({Update(1, Fpt3(0, 0, 0), 0, false)});
  // Clearing the flag does not unlist the object at once; the next Calc does that.
  EXPECT_EQ(mObjects->MotionList().size(), 1u);
  mObjects->Calc(0.01f);
  EXPECT_TRUE(mObjects->MotionList().empty());
  EXPECT_EQ(mObjects->FindObject(1)->Position(), Fpt3(0, 0, 0));
  // Three changes with no Calc between them: the object is still listed when the flag is set
  // again, so adding it blindly would list it twice.
  Apply({Update(1, Fpt3(0, 0, 0), 0, true)});
  Apply({Update(1, Fpt3(0, 0, 0), 0, false)});
  Apply({Update(1, Fpt3(0, 0, 0), 0, true)});
  EXPECT_EQ(mObjects->MotionList().size(), 1u); // never listed twice
}

TEST_F(ObjectMessageTest, StateChangeCallsTheScriptOnceWhileTheOldStateIsStillSet)
{
  // The script object keeps its own world object and records the state that object still has
  // beside the new one, so the order of call and assignment can be read from the text.
  ASSERT_NE(BuildText("mod", R"(
    array<string> gCalls;
    class Door
    {
      Object@ mMe;
      void Initilize(ObjectRef@ self) { @mMe = self.GetObject(); }
      void StateChange(uint state) { gCalls.insertLast(mMe.mState + ">" + state); }
    })"),
            nullptr)
      << LogText();
  auto* type = new ObjectData();
  type->mEditorName = "door";
  type->mModelName = "Models\\box.tkel";
  type->SetObjectClass("mod", "Door");
  mObjects->AddObjectData(type);
  Add(Create(TypeIndex("door"), 9, Fpt3(0, 0, 0)));
  // Only the second of these updates changes the state: 0 to 0 and 2 to 2 must not call the
  // script.
  Apply({Update(9, Fpt3(0, 0, 0), 0)});
  Apply({Update(9, Fpt3(0, 0, 0), 2)});
  Apply({Update(9, Fpt3(0, 0, 0), 2)});
  AngelScript::asIScriptModule* module = mScripts.Engine()->GetModule("mod");
  // For a global array the engine returns the address of the array object itself, so it can be
  // cast directly.
  auto* calls = static_cast<AngelScript::CScriptArray*>(
      module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("gCalls")));
  ASSERT_EQ(calls->GetSize(), 1u);
  EXPECT_EQ(*static_cast<std::string*>(calls->At(0)), "0>2");
  EXPECT_EQ(mObjects->FindObject(9)->mState, 2u);
}

TEST_F(ObjectMessageTest, RemovedObjectsAreErasedAndUnknownIdsLogged)
{
  // Object 1 is moving, so erasing it must also clear the motion list, which would otherwise keep
  // a pointer to a deleted object.
  Add(Create(TypeIndex("plain"), 1, Fpt3(0, 0, 0), true), Create(TypeIndex("plain"), 2, Fpt3(3, 0, 0)));
  Receive(ObjectsRemoved({1, 77}));
  EXPECT_EQ(mObjects->FindObject(1), nullptr);
  EXPECT_NE(mObjects->FindObject(2), nullptr);
  EXPECT_TRUE(mObjects->MotionList().empty());
  // Of the two objects only number 2 is still filed in the octree's root.
  EXPECT_EQ(mObjects->Root().mObjects.size(), 1u);
  EXPECT_TRUE(Logged("Error: Could not find object to erase 77"));
}

// The wires go to the wiring and the floating texts to the HUD as the program installs them: 11/4
// lists or replaces a wire, 11/5 removes it, 11/3 floats a text; a hostile wire changes nothing.
TEST_F(ObjectMessageTest, WiresReachTheWiringAndFloatingTextsTheirReceiver)
{
  // The pool is local to this test: the global is set before the wiring is used and cleared again
  // at the end, before the pool goes out of scope.
  VertexBufferPool pool;
  gVertexBufferPool = &pool;
  WiringManager wiring(pool);
  wiring.ListenTo(*mObjects);
  FloatingText floating;
  floating.ListenTo(*mObjects);
  WirePacket wire;
  wire.mID = 4;
  wire.mPoints = {Fpt3(0, 0, 0), Fpt3(1, 2, 3)};
  wire.mStartObject = 8;
  Receive(WireAdded(wire));
  ASSERT_NE(wiring.FindWire(4), nullptr);
  EXPECT_EQ(wiring.FindWire(4)->mPoints, wire.mPoints);
  EXPECT_EQ(wiring.FindWire(4)->mStartObject, 8);
  // The same id with a third point and an end object: the wire must be changed in place and not
  // listed a second time.
  wire.mPoints.push_back(Fpt3(5, 5, 5));
  wire.mEndObject = 9;
  Receive(WireAdded(wire));
  ASSERT_EQ(wiring.Wires().size(), 1u) << "a listed wire is replaced";
  EXPECT_EQ(wiring.FindWire(4)->mPoints.size(), 3u);
  EXPECT_EQ(wiring.FindWire(4)->mEndObject, 9);
  Receive(UserMessages::FloatingText("+3 Iron", Fpt3(1, 2, 3), Fpt3(0, 0, 1)));
  EXPECT_EQ(floating.Labels().size(), 1u) << "the text floats over its object";
  for (const FloatingLabel& label : floating.Labels())
  {
    EXPECT_EQ(label.mText, "+3 Iron");
    EXPECT_EQ(label.mPosition, Fpt3(1, 2, 3));
  }

  // One point above the limit, so this fails if the limit is off by one.
  WirePacket huge;
  huge.mID = 5;
  huge.mPoints.assign(kMostWirePoints + 1, Fpt3(0, 0, 0));
  Receive(WireAdded(huge));
  EXPECT_TRUE(mLastBad);
  // Only one coordinate of the second point is NaN, so every point has to be checked and not just
  // the first. The new id 6 would show up as a second wire if it were accepted.
  WirePacket broken = wire;
  broken.mID = 6;
  broken.mPoints[1].mY = kNaN;
  Receive(WireAdded(broken));
  EXPECT_TRUE(mLastBad);
  EXPECT_EQ(wiring.Wires().size(), 1u);

  Receive(WireRemoved(77));
  EXPECT_EQ(wiring.Wires().size(), 1u) << "an unknown wire is ignored";
  Receive(WireRemoved(4));
  EXPECT_TRUE(wiring.Wires().empty());
  gVertexBufferPool = nullptr;
}

// Damaged or hostile 11/0 messages: what is applied, what is refused.
struct BadAddCase
{
  const char* mName;
  // A function and not a finished message, because the parameters are created before SetUp has
  // registered the types and the type number is only known inside the test.
  std::function<PacketData(int32_t plainType)> mMessage;
  uint32_t mPlaced; // objects placed from the message
  bool mBad;        // the reader refused the rest
};

class ObjectBadAddTest : public ObjectMessageTest, public testing::WithParamInterface<BadAddCase>
{
};

TEST_P(ObjectBadAddTest, DamagedRecordsAreSkippedOrTheRestDropped)
{
  const BadAddCase& c = GetParam();
  Receive(c.mMessage(TypeIndex("plain")));
  EXPECT_EQ(mObjects->GetObjectCount(), c.mPlaced);
  EXPECT_EQ(mLastBad, c.mBad);
  // A far position must not make the octree grow: the root keeps its size whatever the message
  // held.
  EXPECT_EQ(mObjects->Root().mHalfSize, ObjectLooseOcttreeBranch::kRootHalfSize);
}


// Two outcomes are told apart. A message that cannot be read on, through a wrong count, damaged
// data or an unknown type, is marked bad and the rest is dropped. A readable record with an
// impossible placement is only skipped, and the message stays good. With a count above the
// records, not even the valid first record is placed.
INSTANTIATE_TEST_SUITE_P(
    Messages, ObjectBadAddTest,
    testing::Values(
        BadAddCase{"CountAboveTheRecords",
                   [](int32_t plain) { return AddMessage(2, Create(plain, 1, Fpt3(0, 0, 0))); }, 0, true},
        BadAddCase{"HugeCount",
                   [](int32_t plain) { return AddMessage(0xFFFFFFFF, Create(plain, 1, Fpt3(0, 0, 0))); }, 0,
                   true},
        BadAddCase{"CutShort",
                   [](int32_t plain) {
                     PacketData message = AddMessage(1, Create(plain, 1, Fpt3(0, 0, 0)));
                     // Cuts the end off the packed body while the header still announces one
                     // record.
                     message.mData.resize(message.mData.size() - 3);
                     return message;
                   },
                   0, true},
        BadAddCase{"UnknownTypeEndsTheMessage",
                   [](int32_t plain) {
                     // Type 99 is beyond the eight types from SetUp. Record 1 is already placed
                     // when it is met, and the valid record 3 is never reached, so one object
                     // remains.
                     return AddMessage(3, Create(plain, 1, Fpt3(0, 0, 0)), Create(99, 2, Fpt3(0, 0, 0)),
                                        Create(plain, 3, Fpt3(0, 0, 0)));
                   },
                   1, true},
        BadAddCase{"NegativeType", [](int32_t) { return AddMessage(1, Create(-1, 2, Fpt3(0, 0, 0))); }, 0,
                   true},
        BadAddCase{"NaNPositionSkipped",
                   [](int32_t plain) {
                     // The bad record comes first, so the one placed object shows that reading
                     // went on after it.
                     return AddMessage(2, Create(plain, 1, Fpt3(kNaN, 0, 0)), Create(plain, 2, Fpt3(0, 0, 0)));
                   },
                   1, false},
        BadAddCase{"InfinitePositionSkipped",
                   [](int32_t plain) {
                     return AddMessage(1, Create(plain, 1, Fpt3(0, 0, std::numeric_limits<float>::infinity())));
                   },
                   0, false},
        BadAddCase{"FarOutsideTheWorldSkipped",
                   [](int32_t plain) { return AddMessage(1, Create(plain, 1, Fpt3(1e9f, 0, 0))); }, 0, false},
        BadAddCase{"NaNRotationSkipped",
                   [](int32_t plain) {
                     CreateRecord record = Create(plain, 1, Fpt3(0, 0, 0));
                     // One NaN component is enough to refuse the whole rotation.
                     record.mRotation.mX = kNaN;
                     return AddMessage(1, record);
                   },
                   0, false},
        BadAddCase{"ZeroScaleSkipped",
                   [](int32_t plain) {
                     CreateRecord record = Create(plain, 1, Fpt3(0, 0, 0));
                     record.mScale = 0.0f;
                     return AddMessage(1, record);
                   },
                   0, false},
        BadAddCase{"NotCompressed",
                   [](int32_t) {
                     // The start of the message is well formed with a count of 1, but the bytes
                     // after it are not packed data.
                     PacketData message;
                     message.AddByte(kObjectMessage);
                     message.AddByte(eObjectsAdded);
                     message.AddUInt(1);
                     message.AddUInt(0xDEADBEEF);
                     return message;
                   },
                   0, true}),
    [](const testing::TestParamInfo<BadAddCase>& info) { return info.param.mName; });

TEST_F(ObjectMessageTest, UpdatesWithNonFiniteFieldsAreSkippedAndTheRestApplied)
{
  Add(Create(TypeIndex("plain"), 1, Fpt3(0, 0, 0)), Create(TypeIndex("plain"), 2, Fpt3(0, 0, 0)));
  UpdateRecord fast = Update(1, Fpt3(1, 0, 0));
  // The position in this record is valid, yet object 1 stays at the origin: a bad speed rejects
  // the whole update. Unlike an unknown id, it does not stop the updates after it.
  fast.mSpeed = Fpt3(0, 0, std::numeric_limits<float>::infinity());
  Apply({fast, Update(2, Fpt3(2, 0, 0))});
  EXPECT_EQ(mObjects->FindObject(1)->Position(), Fpt3(0, 0, 0));
  EXPECT_EQ(mObjects->FindObject(2)->Position(), Fpt3(2, 0, 0));
  EXPECT_TRUE(Logged("Warning: Skipped the update of object 1: its placement or speed is out of range"));
}

TEST_F(ObjectMessageTest, FreelyFallingObjectAsksForAnUpdateOncePerSecond)
{
  Add(Create(TypeIndex("plain"), 0x01020304, Fpt3(0, 0, 100), true));
  // 305 steps of 0.01 make 3.05 seconds, enough for three requests, with a margin against rounding
  // in the summed time.
  for (int frame = 0; frame < 305; ++frame)
    mObjects->Calc(0.01f);
  ASSERT_EQ(mSent.size(), 3u);
  for (const PacketData& message : mSent)
    EXPECT_EQ(std::vector<uint8_t>(message.mData.begin(), message.mData.end()),
              (std::vector<uint8_t>{0x11, 0x00, 0x04, 0x03, 0x02, 0x01}));
  Object* object = mObjects->FindObject(0x01020304);
  // With a gravity of 40, three seconds of falling cover 0.5 x 40 x 9 = 180 units, so the object
  // must be below -80. No ground was made to stop it.
  EXPECT_LT(object->Position().mZ, 100.0f - 0.5f * 40.0f * 9.0f);
}

TEST_F(ObjectMessageTest, ServerUpdateRestartsTheWatchForFreeMotion)
{
  // The two runs of 0.9 seconds together exceed one second, so a request would be sent if the
  // update between them did not restart the count.
  Add(Create(TypeIndex("plain"), 1, Fpt3(0, 0, 100), true));
  for (int frame = 0; frame < 90; ++frame)
    mObjects->Calc(0.01f);
  Apply({Update(1, Fpt3(0, 0, 100), 0, true)});
  for (int frame = 0; frame < 90; ++frame)
    mObjects->Calc(0.01f);
  EXPECT_TRUE(mSent.empty());
}

// The watch started while it fell runs on after it lands: one request, then quiet.
TEST_F(ObjectMessageTest, FallingObjectRestsOnTheTerrainAndAsksOnce)
{
  MakeGround();
  // Falling 10 units at a gravity of 40 takes about 0.71 seconds, so the object lands before the
  // first request is due. The remaining time up to 3 seconds would bring two more if the watch did
  // not end.
  Add(Create(TypeIndex("plain"), 1, Fpt3(3, 3, 10), true));
  for (int frame = 0; frame < 300; ++frame)
    mObjects->Calc(0.01f);
  Object* object = mObjects->FindObject(1);
  EXPECT_EQ(object->Position().mZ, 0.0f);
  EXPECT_EQ(object->mSpeed, Fpt3(0, 0, 0));
  EXPECT_EQ(object->Position().mX, 3.0f);
  EXPECT_EQ(mSent.size(), 1u);
}

TEST_F(ObjectMessageTest, ObjectMovingOntoACubeStopsWhereItIs)
{
  // A placed cube of edge 4 whose west face (x = 0) lies a quarter unit ahead of the object, as
  // the program answers the manager's cube test.
  CubeOctTree cubes;
  // The cube is given by its centre and edge: 2 - 4 / 2 puts its west face at x = 0.
  ASSERT_EQ(cubes.AddCube(Fpt3(2, 2, 10), 4.0f, 9), 0);
  mObjects->mCubeRay = PlacedCubeRay(cubes);
  CreateRecord record = Create(TypeIndex("plain"), 1, Fpt3(-0.25f, 2, 10), true);
  Add(record);
  UpdateRecord moving = Update(1, Fpt3(-0.25f, 2, 10), 0, true);
  // At 10 units a second the step of 0.1 covers 1 unit in x, which would carry the object from
  // -0.25 to 0.75, well inside the cube.
  moving.mSpeed = Fpt3(10, 0, 0);
  Apply({moving});
  mObjects->Calc(0.1f);
  Object* object = mObjects->FindObject(1);
  EXPECT_EQ(object->mSpeed, Fpt3(0, 0, 0));
  EXPECT_EQ(object->Position().mX, -0.25f);
  EXPECT_EQ(object->Position().mY, 2.0f);
  // The step (1, 0, -0.4) meets the face after 0.25 along x: the step's z times that distance.
  EXPECT_NEAR(object->Position().mZ, 10.0f - 0.4f * 0.25f * std::sqrt(1.16f), 1e-5f);

  // Without the cube the object moves on.
  cubes.RemoveCube(Fpt3(2, 2, 10), 4.0f);
  // The collision cleared the speed and lowered the object, so the same update is sent again to
  // restore the starting place and speed.
  Apply({moving});
  mObjects->Calc(0.1f);
  EXPECT_NEAR(object->Position().mX, 0.75f, 1e-5f);
}
} // namespace
