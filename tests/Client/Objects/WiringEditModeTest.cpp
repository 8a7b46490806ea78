// The wiring edit mode as a player drives it with the default keys over the combat tests' world:
// turning it on and off, picking free cells, powered objects and wire points, laying wires
// (WireConnectPacket), dropping and cutting them (WireRemovePacket), and its refusals.
#include "ClientCombatWorld.h"

#include "Client/Engine/Window.h"
#include "Client/Input/InputManager.h"
#include "Client/Objects/WiringEditMode.h"
#include "Client/Render/VertexBufferPool.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Protocol/ClientMessageTable.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Support/TestConsole.h"

#include <algorithm>

namespace
{
constexpr int kMiddleButton = 4;
constexpr int kControl = 17;
constexpr int kEscape = 27;
constexpr int kWiringKey = 'V';

// Straight down onto the ground (solid below z = 0) west of the pond; the free cell above the
// ground under (x, y) has its centre at z = 0.5.
Fpt3 Above(float x, float y)
{
  return Fpt3(x, y, 10.0f);
}
const Fpt3 kDown(0, 0, -1);

class WiringEditModeTest : public ClientCombatTest
{
protected:
  void SetUp() override
  {
    ClientCombatTest::SetUp();
    gConsole = &mConsole;
    mWindow.mFocused = true;
    mInput.Initialize(mWindow, 1280, 720, mSettings);
    mInput.AddBinding("Exit Menu", "VK_ESCAPE");
    mInput.AddBinding("Wiring Mode", "V");
    mInput.AddBinding("Object Rotate", "VK_CONTROL+VK_MBUTTON");
    mInput.AddBinding("Object Place", "VK_MBUTTON");
    mMode.mSend = Callback<void(PacketData)>::Bind<&WiringEditModeTest::Sent>(this);
    mMode.Initialize();
    AddPoweredType("dynamo");
    mView.mFloraRange = 200.0f;
    mView.mMapRange = 500.0f;
  }

  void TearDown() override
  {
    gConsole = nullptr;
    ClientCombatTest::TearDown();
  }

  void AddPoweredType(const std::string& name)
  {
    auto* type = new ObjectData();
    type->mName = name;
    type->mEditorName = name;
    type->mModelName = "Models\\box.tkel";
    type->mPowerSource = true;
    mObjects->AddObjectData(type);
  }

  void Tap(int key)
  {
    mInput.KeyDown(key);
    mInput.KeyUp(key);
  }
  void PressPlace() { Tap(kMiddleButton); }
  void PressRotate()
  {
    mInput.KeyDown(kControl);
    Tap(kMiddleButton);
    mInput.KeyUp(kControl);
  }

  // One frame of the wiring with the camera there.
  void Look(Fpt3 camera, Fpt3 direction)
  {
    mView.mCamera = camera;
    mView.mDirection = direction;
    mMode.CalcWires(mView);
  }

  void AddWire(int32_t id, std::vector<Fpt3> points, int32_t startObject = 0, int32_t endObject = 0)
  {
    ObjectMessages::WirePacket wire;
    wire.mID = id;
    wire.mPoints = std::move(points);
    wire.mStartObject = startObject;
    wire.mEndObject = endObject;
    mWires.ReceiveWire(wire);
  }

  // The messages sent, each checked as the server's table checks it.
  template <class Message>
  std::vector<Message> SentAs(uint8_t id, uint8_t sub) const
  {
    std::vector<Message> found;
    for (const PacketData& sent : mSent)
    {
      PacketData check = sent;
      check.mPosition = 0;
      EXPECT_NE(CheckClientMessage(check), nullptr);
      if (sent.mData.size() < 2 || sent.mData[0] != id || sent.mData[1] != sub)
        continue;
      PacketData reader = sent;
      reader.mPosition = 2;
      EXPECT_EQ(Decode(reader, found.emplace_back()), 0);
    }
    return found;
  }
  std::vector<WireConnectPacket> Connections() const { return SentAs<WireConnectPacket>(eMining, eWireConnect); }
  std::vector<WireRemovePacket> Removals() const { return SentAs<WireRemovePacket>(eMining, eWireRemove); }

  bool Printed(const std::string& line) const
  {
    return std::find(mConsole.History().begin(), mConsole.History().end(), line) != mConsole.History().end();
  }

  TestConsole mConsole;
  SettingsFile mSettings;
  Window mWindow;
  InputManager mInput;
  VertexBufferPool mPool;
  WiringManager mWires{mPool};
  WiringEditMode mMode{mInput, mWires, mPool};
  WiringManager::View mView;
};

TEST_F(WiringEditModeTest, TheWiringKeyTurnsTheModeOnAndOffButNotWhileDead)
{
  PressPlace();
  EXPECT_FALSE(mMode.IsActive()) << "the editing actions wait for the mode";
  Tap(kWiringKey);
  EXPECT_TRUE(mMode.IsActive());
  EXPECT_TRUE(Printed("Wiring edit mode enabled"));
  Tap(kWiringKey);
  EXPECT_FALSE(mMode.IsActive());
  EXPECT_TRUE(Printed("Wiring edit mode disabled"));

  mPlayer.SetAlive(false);
  Tap(kWiringKey);
  EXPECT_FALSE(mMode.IsActive());
  mPlayer.SetAlive(true);
  Tap(kWiringKey);
  EXPECT_TRUE(mMode.IsActive());
  Tap(kEscape);
  EXPECT_FALSE(mMode.IsActive()) << "Exit Menu leaves the mode";
}

TEST_F(WiringEditModeTest, FreeCellToFreeCellSendsOneConnectionAndGoesOnFromTheNewPoint)
{
  Tap(kWiringKey);
  Look(Above(-10.5f, -10.5f), kDown);
  ASSERT_EQ(mMode.Current().mKind, WiringPick::eFreeCell);
  EXPECT_EQ(mMode.Current().mPoint, Fpt3(-9.5f, -9.5f, 0.5f));
  PressPlace();
  EXPECT_TRUE(mMode.HasSource());
  EXPECT_TRUE(mSent.empty());

  Look(Above(-14.5f, -10.5f), kDown);
  EXPECT_EQ(mMode.MarkerVertices().size(), 48u) << "a box at the start and one at the pick";
  EXPECT_EQ(mMode.Preview().QuadCount(), 1u);
  PressPlace();
  std::vector<WireConnectPacket> sent = Connections();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].mStart, Fpt3(-9.5f, -9.5f, 0.5f));
  EXPECT_EQ(sent[0].mStartObject, 0);
  EXPECT_EQ(sent[0].mEnd, Fpt3(-13.5f, -9.5f, 0.5f));
  EXPECT_EQ(sent[0].mEndObject, 0);
  ASSERT_TRUE(mMode.HasSource());
  EXPECT_EQ(mMode.Source().mPoint, Fpt3(-13.5f, -9.5f, 0.5f));
}

TEST_F(WiringEditModeTest, TheSamePointTwiceDropsTheStartWithoutSending)
{
  Tap(kWiringKey);
  Look(Above(-10.5f, -10.5f), kDown);
  PressPlace();
  PressPlace();
  EXPECT_FALSE(mMode.HasSource());
  EXPECT_TRUE(mSent.empty());
}

TEST_F(WiringEditModeTest, AFreeCellToAPoweredObjectSendsItsIdAndEndsTheWire)
{
  Object* dynamo = Place("dynamo", Fpt3(-20, -20, 2));
  Object* crate = Place("plain", Fpt3(-25, -20, 2));
  ASSERT_NE(dynamo, nullptr);
  ASSERT_NE(crate, nullptr);
  dynamo->mID = 31;
  Tap(kWiringKey);
  Look(Above(-10.5f, -10.5f), kDown);
  PressPlace();
  Look(Above(-19.75f, -19.75f), kDown);
  ASSERT_EQ(mMode.Current().mKind, WiringPick::ePoweredObject);
  EXPECT_EQ(mMode.MarkerVertices().size(), 24u) << "an object pick has no marker of its own";
  PressPlace();
  std::vector<WireConnectPacket> sent = Connections();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].mEndObject, 31);
  EXPECT_NEAR(sent[0].mEnd.mZ, 2.0f, 1e-4f);
  EXPECT_FALSE(mMode.HasSource());

  // An object that carries no power is no pick: the ray stops at it.
  Look(Above(-24.75f, -19.75f), kDown);
  EXPECT_FALSE(mMode.Current().IsSet());
  PressPlace();
  EXPECT_TRUE(Printed("Invalid Destination point"));
  EXPECT_FALSE(mMode.HasSource());
}

// Laying onto a free end of a wire ends the wire being laid; onto a cube, the pick is the last
// free cell in front of it.
TEST_F(WiringEditModeTest, AFreeWireEndEndsTheWireAndCubesAreStoppedInFront)
{
  AddWire(5, {Fpt3(-13.5f, -9.5f, 0.5f), Fpt3(-13.5f, -19.5f, 0.5f)});
  Tap(kWiringKey);
  Look(Above(-10.5f, -10.5f), kDown);
  PressPlace();
  Look(Above(-14.5f, -10.5f), kDown);
  PressPlace();
  ASSERT_EQ(Connections().size(), 1u);
  EXPECT_FALSE(mMode.HasSource());

  // The cube fills x from -30 to -28, y from -4 to -2 and z from 0 to 2.
  ASSERT_EQ(mCubes.AddCube(Fpt3(-28.5f, -3.5f, 0.5f), 2.0f, 9), 0);
  Look(Fpt3(-20.5f, -3.5f, 0.5f), Fpt3(-1, 0, 0));
  ASSERT_EQ(mMode.Current().mKind, WiringPick::eFreeCell);
  EXPECT_EQ(mMode.Current().mPoint, Fpt3(-26.5f, -2.5f, 0.5f));
}

// A free cell snaps to an attached end of a wire, or to an inner point as a midpoint that keeps
// the cell's place; a midpoint cannot be connected to.
TEST_F(WiringEditModeTest, FreeCellsSnapToWirePointsAndMidpointsRefuseConnections)
{
  AddWire(7, {Fpt3(-9.6f, -9.4f, 0.5f), Fpt3(-30, -9.5f, 0.5f)}, 12, 0);
  AddWire(8, {Fpt3(0, -5, 9), Fpt3(-5.6f, -9.5f, 0.5f), Fpt3(-9, -25, 9)});
  Tap(kWiringKey);
  Look(Above(-10.5f, -10.5f), kDown);
  EXPECT_EQ(mMode.Current().mKind, WiringPick::eWirePoint);
  EXPECT_EQ(mMode.Current().mWireID, 7);
  EXPECT_EQ(mMode.Current().mPointIndex, 0);
  EXPECT_EQ(mMode.Current().mPoint, Fpt3(-9.6f, -9.4f, 0.5f));

  Look(Above(-6.5f, -10.5f), kDown);
  ASSERT_EQ(mMode.Current().mWireID, 8);
  EXPECT_TRUE(mMode.Current().mMidpoint);
  EXPECT_EQ(mMode.Current().mPoint, Fpt3(-5.5f, -9.5f, 0.5f));
  EXPECT_EQ(mMode.MarkerVertices().size(), 24u);
  PressPlace();
  EXPECT_TRUE(Printed("Can not connect to wire midpoint. Use a junction box to attach multiple loads to one wire."));
  EXPECT_FALSE(mMode.HasSource());
}

// The segment under the crosshair names a point: the second segment of a four-point wire names
// point 2, an inner point. "Object Rotate" cuts the hovered segment; with a start chosen it drops
// the start instead, and with neither it leaves the mode.
TEST_F(WiringEditModeTest, HoveredSegmentsArePickedAndCut)
{
  AddWire(9, {Fpt3(-30, 0, 5), Fpt3(-20, 0, 5), Fpt3(-10, 0, 5), Fpt3(0, 0, 5)});
  Tap(kWiringKey);
  Look(Fpt3(-15, -20, 5), Fpt3(0, 1, 0));
  ASSERT_TRUE(mWires.Hover().mHovered);
  EXPECT_EQ(mMode.Current().mKind, WiringPick::eWirePoint);
  EXPECT_EQ(mMode.Current().mPointIndex, 2);
  EXPECT_TRUE(mMode.Current().mMidpoint);
  PressPlace();
  EXPECT_FALSE(mMode.HasSource());

  PressRotate();
  std::vector<WireRemovePacket> removed = Removals();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].mWire, 9);
  EXPECT_EQ(removed[0].mSegment, 1);

  // The first segment names the wire's first point, which a wire may start from.
  Look(Fpt3(-25, -20, 5), Fpt3(0, 1, 0));
  EXPECT_EQ(mMode.Current().mPointIndex, 0);
  PressPlace();
  ASSERT_TRUE(mMode.HasSource());
  Look(Fpt3(-25, -20, 5), Fpt3(0, 1, 0));
  EXPECT_FALSE(mWires.Hover().mHovered) << "no hover while a wire is laid";
  PressRotate();
  EXPECT_FALSE(mMode.HasSource());
  EXPECT_TRUE(mMode.IsActive());
  EXPECT_EQ(Removals().size(), 1u);

  Look(Fpt3(-25, -20, 5), Fpt3(0, -1, 0));
  PressRotate();
  EXPECT_FALSE(mMode.IsActive());
}

// A start whose wire went is dropped silently at the next placing.
TEST_F(WiringEditModeTest, AStartWhoseWireWentIsDropped)
{
  AddWire(9, {Fpt3(-30, 0, 5), Fpt3(-20, 0, 5)});
  Tap(kWiringKey);
  Look(Fpt3(-28, -20, 5), Fpt3(0, 1, 0));
  PressPlace();
  ASSERT_EQ(mMode.Source().mKind, WiringPick::eWirePoint);
  mWires.ReceiveWireRemoved(9);
  Look(Above(-10.5f, -10.5f), kDown);
  PressPlace();
  EXPECT_FALSE(mMode.HasSource());
  EXPECT_TRUE(mSent.empty());
}
} // namespace
