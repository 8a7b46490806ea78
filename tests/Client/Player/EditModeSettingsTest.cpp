// The edit modes' settings by their numbers and console lines: the terrain grid, the edit size
// and distance limits, the cube sizes, the building material's wrap, the placement's turns, and
// which toggles tell the server.
#include "Client/Engine/Window.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/BuildingMode.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/ObjectPlacement.h"
#include "Client/Player/TerrainEditMode.h"
#include "Client/Render/VertexBufferPool.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Support/TestConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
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
    mTerrain.mDisableBuilding = Callback<void()>::Bind<&BuildingMode::Disable>(&mBuilding);
    mBuilding.mDisableTerrainEdit = Callback<void()>::Bind<&TerrainEditMode::Disable>(&mTerrain);
  }
  ~EditModeSettingsTest() override { gConsole = nullptr; }

  void Sent(PacketData message) { mSent.emplace_back(message.mData.begin(), message.mData.end()); }
  std::string LastLine() const { return mConsole.History().empty() ? "" : mConsole.History().back(); }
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
  TerrainEditMode mTerrain{mPlayer, mInput, mPool};
  BuildingMode mBuilding{mPlayer, mInput, mPool};
  std::vector<std::vector<uint8_t>> mSent;
};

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
  EXPECT_EQ(BuildingMode::SnapToGrid(Fpt3(3.5f, -0.1f, 4.0f), 1.0f), Fpt3(3.5f, -0.5f, 4.5f));
}

TEST_F(EditModeSettingsTest, TheEditSizeStepsWithinItsLimitsAndPrintsTheWidth)
{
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
  for (int i = 0; i < 61; ++i)
    Press("Decrease Edit Size");
  ASSERT_EQ(mTerrain.EditSize(), 3.0f);
  Press("Change Edit Type");
  EXPECT_EQ(LastLine(), "Sphere Editing mode");
  Press("Increase Edit Size");
  EXPECT_EQ(LastLine(), "Edit size: 6.4");
  Press("Increase Edit Size");
  EXPECT_EQ(LastLine(), "Edit size: 6.8");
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
  for (int i = 0; i < 40; ++i)
    Press("Decrease Edit Distance");
  EXPECT_EQ(mTerrain.EditDistance(), -15);
  Press("Change Edit Collision Type");
  Press("Increase Edit Distance");
  EXPECT_EQ(LastLine(), "X intersection at : 1");
}

TEST_F(EditModeSettingsTest, CubeSizesHalveAndDoubleBetweenAnEighthAndEight)
{
  Press("Building Edit Mode");
  ASSERT_TRUE(mBuilding.IsActive());
  for (float expected : {2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.125f})
  {
    Press("Decrease Edit Size");
    EXPECT_EQ(mBuilding.CubeSize(), expected);
  }
  EXPECT_EQ(LastLine().rfind("Edit size: 0.1", 0), 0u);
  for (int i = 0; i < 5; ++i)
    Press("Increase Edit Size");
  EXPECT_EQ(mBuilding.CubeSize(), 4.0f);
  EXPECT_EQ(LastLine(), "Edit size: 4.00");
  Press("Increase Edit Size");
  Press("Increase Edit Size");
  EXPECT_EQ(mBuilding.CubeSize(), 8.0f);
}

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
  EXPECT_EQ(mSent.size(), 1u) << "the building mode and the disable it causes send nothing";
  Press("Edit Mode");
  Press("Edit Mode");
  ASSERT_EQ(mSent.size(), 3u);
  EXPECT_EQ(mSent[2], (std::vector<uint8_t>{ePlayerInfo, eEditMode, 0}));
}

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
} // namespace
