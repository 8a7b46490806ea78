// The edit modes' settings by their numbers and console lines: the terrain grid, the edit size
// and distance limits, the cube sizes, the building material's wrap, the placement's turns, and
// which toggles tell the server. Then their picks along a camera's view over placed cubes: the
// ray cells the terrain edit mode never takes, its sphere and fixed distances, and the building
// mode's stretch, clamped to its reach.
#include "Client/Engine/Window.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/BuildingMode.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/ObjectPlacement.h"
#include "Client/Player/TerrainEditMode.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/World/CubeOctTree.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Support/TestConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Both edit modes are built on one player, one input manager and one buffer pool, so a test can
// press an action by name and read the effect from three places: the mode's own getters, the last
// console line, and the bytes the player would have sent to the server.
class EditModeSettingsTest : public testing::Test
{
protected:
  EditModeSettingsTest()
  {
    gConsole = &mConsole;
    mWindow.mFocused = true;
    mInput.Initialize(mWindow, 1280, 720, mSettings);
    mPlayer.mSend = Callback<void(PacketData)>::Bind<&EditModeSettingsTest::Sent>(this);
    mTerrain.Initialize();
    mBuilding.Initialize();
    // Each mode gets a callback to the other's Disable, wired here by hand. Without this pair,
    // switching on one mode would leave the other active, and both would answer the shared actions
    // such as "Decrease Edit Size".
    mTerrain.mDisableBuilding = Callback<void()>::Bind<&BuildingMode::Disable>(&mBuilding);
    mBuilding.mDisableTerrainEdit = Callback<void()>::Bind<&TerrainEditMode::Disable>(&mTerrain);
  }
  ~EditModeSettingsTest() override { gConsole = nullptr; }

  // Stands in for the connection: it copies the message's bytes into mSent, so a test can compare
  // them after the call that sent them has returned.
  void Sent(PacketData message) { mSent.emplace_back(message.mData.begin(), message.mData.end()); }
  std::string LastLine() const { return mConsole.History().empty() ? "" : mConsole.History().back(); }
  // Triggers the action directly, so no key binding or window event is involved.
  void Press(const char* action) { mInput.GetAction(action).Trigger(eInputPress); }

  void AddStack(ObjectType type, uint32_t id, float count, uint32_t invID)
  {
    InventoryObject item(type);
    item.mTypeID.mID = id;
    item.mInvID = invID;
    item.mCount = count;
    mPlayer.mInventory.ReceiveItem(item);
  }

  TestConsole mConsole;
  Window mWindow;
  SettingsFile mSettings;
  InputManager mInput;
  VertexBufferPool mPool;
  LocalPlayer mPlayer;
  // The modes are constructed with references to the player, input manager and pool, so they must
  // stay declared after those three; they are then also destroyed before them.
  TerrainEditMode mTerrain{mPlayer, mInput, mPool};
  BuildingMode mBuilding{mPlayer, mInput, mPool};
  std::vector<std::vector<uint8_t>> mSent;
};

// The size is half the box's width, so size 3 makes cells 6 wide: 0 to 5 centres on 3, 6 to 11 on
// 9. Cells are found by rounding down, not towards zero, which is why -1 belongs to the cell from
// -6 to -1 and gives -3.
TEST_F(EditModeSettingsTest, TheTerrainGridCentresEachCellOfTheBoxesWidth)
{
  struct Case
  {
    int32_t mValue;
    float mSize;
    int32_t mSnapped;
  };
  for (const Case& c : {Case{7, 3.0f, 9}, Case{-1, 3.0f, -3}, Case{6, 3.0f, 9}, Case{5, 3.0f, 3}, Case{0, 1.0f, 1},
                        Case{-1, 1.0f, -1}, Case{-2, 1.0f, -1}, Case{13, 2.0f, 14}})
  {
    const Ipt3 snapped = TerrainEditMode::SnapToGrid(Ipt3(c.mValue, c.mValue, c.mValue), c.mSize);
    EXPECT_EQ(snapped, Ipt3(c.mSnapped, c.mSnapped, c.mSnapped)) << c.mValue << " at size " << c.mSize;
  }
  // The building grid takes the full cube edge instead of half the width: at edge 1, -0.1 lies in
  // the cell from -1 to 0 with its centre at -0.5, and 4.0 on a border goes to the upper cell,
  // 4.5.
  EXPECT_EQ(BuildingMode::SnapToGrid(Fpt3(3.5f, -0.1f, 4.0f), 1.0f), Fpt3(3.5f, -0.5f, 4.5f));
}

TEST_F(EditModeSettingsTest, TheEditSizeStepsWithinItsLimitsAndPrintsTheWidth)
{
  // The size starts at 3 and the console prints twice that, so the first step down to 2 reads
  // "Edit size: 4".
  mTerrain.Enable();
  Press("Decrease Edit Size");
  EXPECT_EQ(LastLine(), "Edit size: 4");
  Press("Decrease Edit Size");
  Press("Decrease Edit Size");
  EXPECT_EQ(mTerrain.EditSize(), 1.0f);
  EXPECT_EQ(LastLine(), "Edit size: 2") << "the smallest stays, and says so";
  for (int i = 0; i < 70; ++i)
    Press("Increase Edit Size");
  EXPECT_EQ(mTerrain.EditSize(), 64.0f);
  // 61 whole steps down from the upper limit of 64 land on 3, a known size for the sphere steps
  // below.
  for (int i = 0; i < 61; ++i)
    Press("Decrease Edit Size");
  ASSERT_EQ(mTerrain.EditSize(), 3.0f);
  Press("Change Edit Type");
  EXPECT_EQ(LastLine(), "Sphere Editing mode");
  // The sphere steps by 0.2 where the box steps by 1: 3 becomes 3.2, printed as 6.4, then 3.4,
  // printed as 6.8.
  Press("Increase Edit Size");
  EXPECT_EQ(LastLine(), "Edit size: 6.4");
  Press("Increase Edit Size");
  EXPECT_EQ(LastLine(), "Edit size: 6.8");
}

// A box of size n shows n by n faces on each of its six sides, and each face takes six indices:
// size 3 gives 54 faces and 324 indices. The smallest sphere has the same six faces as the
// smallest box.
TEST_F(EditModeSettingsTest, ThePreviewHasTheOuterFacesOfTheShapeOnly)
{
  struct Case
  {
    bool mSphere;
    float mSize;
    uint64_t mFaces;
  };
  // The box of 64 spans many preview leaves: the faces between them are left out.
  for (const Case& c : {Case{false, 1.0f, 6}, Case{false, 3.0f, 6 * 9}, Case{false, 64.0f, 6 * 64 * 64},
                        Case{true, 1.0f, 6}})
  {
    TerrainEditMode mode(mPlayer, mInput, mPool);
    if (c.mSphere)
      mode.ChangeEditType();
    // A new mode starts at size 3, so the loops walk from there with the mode's own steps: down
    // for size 1, 61 steps up for size 64.
    while (mode.EditSize() > c.mSize)
      mode.DecreaseEditSize();
    while (mode.EditSize() < c.mSize)
      mode.IncreaseEditSize();
    mode.Update();
    EXPECT_EQ(mode.PreviewIndexCount(), c.mFaces * 6) << (c.mSphere ? "sphere " : "box ") << c.mSize;
  }
}

TEST_F(EditModeSettingsTest, TheEditDistanceStaysWithinFifteenAndTheSquareHasNone)
{
  mTerrain.Enable();
  Press("Increase Edit Distance");
  EXPECT_EQ(mTerrain.EditDistance(), 0) << "the standard square has no distance";
  Press("Change Edit Collision Type");
  EXPECT_EQ(LastLine(), "Fixed collision mode");
  for (int i = 0; i < 20; ++i)
    Press("Increase Edit Distance");
  EXPECT_EQ(mTerrain.EditDistance(), 15);
  EXPECT_EQ(LastLine(), "Edit distance: 15");
  // 30 presses lead from 15 to -15; the other ten must change nothing.
  for (int i = 0; i < 40; ++i)
    Press("Decrease Edit Distance");
  EXPECT_EQ(mTerrain.EditDistance(), -15);
  // The next collision type counts from its own start: one press gives 1, not the -14 that a
  // carried-over fixed distance would give.
  Press("Change Edit Collision Type");
  Press("Increase Edit Distance");
  EXPECT_EQ(LastLine(), "X intersection at : 1");
}

TEST_F(EditModeSettingsTest, CubeSizesHalveAndDoubleBetweenAnEighthAndEight)
{
  Press("Building Edit Mode");
  ASSERT_TRUE(mBuilding.IsActive());
  // The cube size starts at 4, so the first press gives 2; the repeated 0.125 is the press that
  // meets the lower limit.
  for (float expected : {2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.125f})
  {
    Press("Decrease Edit Size");
    EXPECT_EQ(mBuilding.CubeSize(), expected);
  }
  // Only the start of the line is compared, because 0.125 lies halfway between two values of two
  // decimals and may print as 0.12 or 0.13.
  EXPECT_EQ(LastLine().rfind("Edit size: 0.1", 0), 0u);
  // Five doublings take 0.125 to 4; of the two presses after them, the first reaches 8 and the
  // second must stay there.
  for (int i = 0; i < 5; ++i)
    Press("Increase Edit Size");
  EXPECT_EQ(mBuilding.CubeSize(), 4.0f);
  EXPECT_EQ(LastLine(), "Edit size: 4.00");
  Press("Increase Edit Size");
  Press("Increase Edit Size");
  EXPECT_EQ(mBuilding.CubeSize(), 8.0f);
}

// The chosen material is kept as a type ID, with -1 for none. None is one more stop in the ring,
// between the last stack and the first, in both directions. Item 6 is carried but is no material,
// so the steps pass over it.
TEST_F(EditModeSettingsTest, TheMaterialStepsThroughTheCarriedStacksAndWrapsThroughNone)
{
  EXPECT_EQ(TerrainEditMode::StepBuildMaterial(mPlayer.mInventory, true), "Material: None");
  AddStack(eMaterial, 5, 2.5f, 1);
  AddStack(eUsableItem, 6, 1.0f, 2);
  AddStack(eMaterial, 7, 10.0f, 3);
  Inventory& inventory = mPlayer.mInventory;
  std::vector<int32_t> chosen;
  for (int i = 0; i < 4; ++i)
  {
    TerrainEditMode::StepBuildMaterial(inventory, true);
    chosen.push_back(inventory.mBuildMaterial);
  }
  EXPECT_EQ(chosen, (std::vector<int32_t>{5, 7, -1, 5}));
  EXPECT_EQ(TerrainEditMode::StepBuildMaterial(inventory, false), "Material: None");
  EXPECT_EQ(TerrainEditMode::StepBuildMaterial(inventory, false), "Material: 7:10.0");
  inventory.mBuildMaterial = 9; // no longer carried
  // A choice that matches no carried stack steps to none, not to a neighbouring stack.
  EXPECT_EQ(TerrainEditMode::StepBuildMaterial(inventory, true), "Material: None");
}

TEST_F(EditModeSettingsTest, OnlyTheTerrainToggleTellsTheServer)
{
  Press("Edit Mode");
  ASSERT_TRUE(mTerrain.IsActive());
  ASSERT_EQ(mSent.size(), 1u);
  EXPECT_EQ(mSent[0], (std::vector<uint8_t>{ePlayerInfo, eEditMode, 1}));
  Press("Building Edit Mode");
  EXPECT_TRUE(mBuilding.IsActive());
  EXPECT_FALSE(mTerrain.IsActive());
  Press("Building Edit Mode");
  EXPECT_FALSE(mBuilding.IsActive());
  // The building mode went on, which switched the terrain mode off, and then went off again; the
  // count still stands at the one message from the first toggle.
  EXPECT_EQ(mSent.size(), 1u) << "the building mode and the disable it causes send nothing";
  Press("Edit Mode");
  Press("Edit Mode");
  ASSERT_EQ(mSent.size(), 3u);
  // Message 1 is the second switching on, so the switching off is message 2, with 0 as its last
  // byte.
  EXPECT_EQ(mSent[2], (std::vector<uint8_t>{ePlayerInfo, eEditMode, 0}));
}

// The angle itself has to wrap: after eight turns it must read about 0 again, not the value of a
// full turn.
TEST_F(EditModeSettingsTest, EightTurnsOfAPlacementComeBackToTheStart)
{
  ObjectPlacement placement(mInput);
  placement.Start();
  for (int i = 0; i < 8; ++i)
    Press("Object Rotate");
  EXPECT_NEAR(placement.Rotation(), 0.0f, 1e-5f);
  Press("Object Place");
  EXPECT_TRUE(placement.IsActive()) << "without a place nothing is put down";
  Press("Exit Menu");
  EXPECT_FALSE(placement.IsActive());
}

// The modes over a world of placed cubes (no terrain), seen by the renderer's camera.
class EditModePickTest : public EditModeSettingsTest
{
protected:
  EditModePickTest()
  {
    gGraphics = &mGraphics;
    gCubeOctTree = &mCubes;
  }
  // The globals are cleared while the graphics and the cube tree still exist, since both members
  // are destroyed right after this body, before the base class's modes.
  ~EditModePickTest() override
  {
    gCubeOctTree = nullptr;
    gGraphics = nullptr;
  }

  void Look(Fpt3 eye, Fpt3 forward)
  {
    mGraphics.mCamera.mPos = eye;
    mGraphics.mCamera.mForward = forward;
  }

  // From the middle of the unit cell at the origin along +x: ray cell i is the cell (i, 0, 0).
  void LookAlongX() { Look(Fpt3(0.5f, 0.5f, 0.5f), Fpt3(1.0f, 0.0f, 0.0f)); }

  // A placed cube of edge 1 filling ray cell i of LookAlongX.
  void FillRayCell(int32_t i) { ASSERT_EQ(mCubes.AddCube(Fpt3(float(i) + 0.5f, 0.5f, 0.5f), 1.0f, 5), 0); }

  Graphics mGraphics;
  CubeOctTree mCubes;
};

// The sphere's distance counts from the cell before the hit: a hit at 30 moved by 15 gives 29 + 15
// = 44, and a hit at 12 moved by -5 gives 11 - 5 = 6. A result behind the eye (4 - 15 = -11) or
// too far out (39 + 15 = 54) leaves no pick.
TEST_F(EditModePickTest, TheStandardPickSkipsTheFirstFiveRayCellsAndTheDistancesMoveTheSphere)
{
  struct Case
  {
    const char* mWhat;
    std::vector<int32_t> mFilled; // ray cells
    bool mSphere;
    int32_t mDistance;
    bool mPicked;
    Ipt3 mTarget;
  };
  const Case cases[] = {
    {"a cube among the first five cells", {0, 2, 4}, false, 0, false, {}},
    {"the first cube from the sixth cell on", {4, 5, 9}, false, 0, true, TerrainEditMode::SnapToGrid({5, 0, 0}, 3.0f)},
    {"nothing from the sixth cell on", {}, false, 0, false, {}},
    {"a sphere 15 cells before a hit at cell 5", {5}, true, -15, false, {}},
    {"a sphere 15 cells past a hit at cell 40", {40}, true, 15, false, {}},
    {"a sphere 15 cells past a hit at cell 30", {30}, true, 15, true, {44, 0, 0}},
    {"a sphere 5 cells before a hit at cell 12", {12}, true, -5, true, {6, 0, 0}},
  };
  for (const Case& c : cases)
  {
    mCubes.Clear();
    for (int32_t i : c.mFilled)
      FillRayCell(i);
    TerrainEditMode mode(mPlayer, mInput, mPool);
    // The shape has to change before the distance steps, because the standard square ignores them.
    if (c.mSphere)
      mode.ChangeEditType();
    for (int32_t step = 0; step < std::abs(c.mDistance); ++step)
      c.mDistance > 0 ? mode.IncreaseEditDistance() : mode.DecreaseEditDistance();
    ASSERT_EQ(mode.EditDistance(), c.mDistance) << c.mWhat;
    LookAlongX();
    mode.Update();
    EXPECT_EQ(mode.PickValid(), c.mPicked) << c.mWhat;
    if (c.mPicked)
    {
      EXPECT_EQ(mode.Target(), c.mTarget) << c.mWhat;
    }
  }
}

// The targets are cells 20, 35 and 5. The nearest one, 5, is also the first cell the standard pick
// would consider.
TEST_F(EditModePickTest, TheFixedPickTakesTheCellTwentyStepsOutMovedByTheDistance)
{
  mTerrain.ChangeEditType(); // the sphere: the target is the ray cell itself
  mTerrain.ChangeCollisionType();
  ASSERT_EQ(mTerrain.Collision(), TerrainEditMode::eFixed);
  LookAlongX();
  // The mode is kept between rounds, so the last round walks down 30 steps from 15 to -15.
  for (int32_t distance : {0, 15, -15})
  {
    while (mTerrain.EditDistance() < distance)
      mTerrain.IncreaseEditDistance();
    while (mTerrain.EditDistance() > distance)
      mTerrain.DecreaseEditDistance();
    mTerrain.Update();
    ASSERT_TRUE(mTerrain.PickValid()) << distance;
    EXPECT_EQ(mTerrain.Target(), Ipt3(20 + distance, 0, 0)) << "without anything solid on the way";
    EXPECT_FALSE(mTerrain.FaceShown());
  }
}

// A cube of edge 4 filling the grid cell 0..4 on every axis, its +x face seen from x = 10: the
// stretch starts along +x; then the camera looks along the row from elsewhere.
TEST_F(EditModePickTest, AStretchedRowOfCubesIsClampedToFifteenAtSizeFour)
{
  // The edge matches the building mode's starting cube size, so the cube fills one grid cell
  // exactly: its centre is the remove point, and the cell beyond the seen face, centred on 6, is
  // the place point.
  ASSERT_EQ(mCubes.AddCube(Fpt3(2.0f, 2.0f, 2.0f), 4.0f, 5), 0);
  Press("Building Edit Mode");
  Look(Fpt3(10.0f, 2.5f, 2.5f), Fpt3(-1.0f, 0.0f, 0.0f));
  mBuilding.Update();
  ASSERT_TRUE(mBuilding.FaceShown());
  ASSERT_EQ(mBuilding.RemovePoint(), Fpt3(2.0f, 2.0f, 2.0f));
  ASSERT_EQ(mBuilding.PlacePoint(), Fpt3(6.0f, 2.0f, 2.0f));
  mBuilding.AlternateClick();
  ASSERT_EQ(mBuilding.DragState(), 1);
  struct Case
  {
    float mEyeX;
    float mAlongX;
    // The extension counts cells from the clicked cube. An eye at x 30 stands in cell 7 (28 to
    // 32); the view goes on through 6 to 5, so the extension is 5. From 400 and -400 the third
    // cells are 98 and -98, which clamp to 15 and -15.
    int32_t mExtension;
  };
  // The first grid cell taken is the third the view enters.
  for (const Case& c : {Case{30.0f, -1.0f, 5}, Case{400.0f, -1.0f, 15}, Case{-400.0f, 1.0f, -15}})
  {
    Look(Fpt3(c.mEyeX, 2.5f, 2.5f), Fpt3(c.mAlongX, 0.0f, 0.0f));
    mBuilding.Update();
    EXPECT_EQ(mBuilding.Extension(), Ipt3(c.mExtension, 0, 0)) << "seen from x " << c.mEyeX;
  }
  // The box reaches over the whole row, down to the lowest cube.
  float lowest = 0.0f;
  for (const MeshVertex& vertex : mBuilding.BoxVertices())
    lowest = std::min(lowest, vertex.mPosition.mX);
  // The vertices are relative to the clicked cube's centre: 15 cubes of edge 4 reach 60 down, and
  // the box stands out a little beyond the cube's half edge, 0.501 instead of 0.5 of it.
  EXPECT_FLOAT_EQ(lowest, -0.501f * 4.0f - 60.0f);
  // Removing sends the lowest corner cube and the counts beyond the first.
  mSent.clear();
  mBuilding.RemoveCubes();
  ASSERT_EQ(mSent.size(), 1u);
  // The first two bytes are the message's type and subtype; the packet starts after them.
  PacketData sent(mSent[0].data() + 2, uint32_t(mSent[0].size() - 2));
  CubesPacket removed;
  ASSERT_EQ(Decode(sent, removed, false), 0);
  EXPECT_TRUE(removed.mGrid);
  EXPECT_EQ(removed.mCubeSize, 4.0f);
  EXPECT_EQ(removed.mOrigin, Fpt3(2.0f - 60.0f, 2.0f, 2.0f));
  // A stretch towards -x is sent from its far end with positive counts: the origin is -58 and 15
  // stands for 16 cubes, the last of them the clicked one at 2.
  EXPECT_EQ(removed.mGridSize, Ipt3(15, 0, 0));
  EXPECT_EQ(mBuilding.DragState(), 0);
}
} // namespace
