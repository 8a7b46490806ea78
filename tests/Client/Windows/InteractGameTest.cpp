// The interaction dispatcher and its windows in a single-player game of the real Server, through
// the client's own wiring: the server's window messages (12) reach the connection, which hands them
// to the dispatcher the game start made; the menus, the request window and the container, smelter,
// generator and battery windows show their state and answer with the interaction messages (8).
#include "InteractGame.h"
#include "Support/SinglePlayerHarness.h"

#include "Client/Console/Console.h"
#include "Client/Gui/GUIGlass.h"
#include "Client/Input/InputManager.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Sky/SkyScene.h"
#include "Client/Windows/Interact.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Model/ModelFileBuilder.h"
#include "Shared/Protocol/InteractMessages.h"
#include "Shared/Protocol/PlayerMessages.h"
#include "Shared/Protocol/UserMessages.h"
#include "Support/PictureCompare.h"
#include "Support/TreeRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

namespace InteractGameTests
{

namespace
{
using InteractGame::ConsoleShows;
using InteractGame::Press;

// A furnace of class "smelting" (tech 1, fuel usage 0.5), a generator, a battery, a chest, a
// transparent sack, a berry bush and a rock; coal that burns (value 2, quality 5); recipes of the
// furnace's class (iron: heat 10 needing quality 3), of another class, and beyond its tech level;
// a deer the client knows. A new player carries a rifle, 37.5 stone and 12 coal.
const std::string kKit = R"(
ObjectData@ Kind(string name, ObjectClass kind)
{
  ObjectData@ type = ObjectData();
  type.mName = name;
  type.mEditorName = name;
  type.mModelName = "Models\\box.tkel";
  type.mObjectClass = kind;
  type.mCategory = "Things";
  return type;
}

int InstallScript()
{
  WeaponData rifle;
  rifle.mName = "Rifle";
  rifle.mEditorName = "rifle";
  rifle.mType = "Rifles";
  gWeapons.AddWeapon(rifle);
  ProductData coal;
  coal.mName = "Coal";
  coal.mEditorName = "coal";
  coal.mCategory = "Fuel";
  coal.mFuelValue = 2;
  coal.mFuelQuality = 5;
  gMaterials.AddProduct(coal);
  RecipeData iron;
  iron.mName = "Iron";
  iron.mType = "Smelting";
  iron.mCategory = "Metals";
  iron.mHeat = 10;
  iron.mHeatQuality = 3;
  iron.mMinTech = 1;
  iron.AddInput("Stone", 2);
  iron.AddOutput("Coal", 1);
  gMaterials.AddRecipe(iron);
  RecipeData bronze;
  bronze.mName = "Bronze";
  bronze.mType = "smelting";
  bronze.mCategory = "Metals";
  bronze.mMinTech = 5;
  bronze.AddInput("Stone", 1);
  bronze.AddOutput("Coal", 1);
  gMaterials.AddRecipe(bronze);
  RecipeData bread;
  bread.mName = "Loaf";
  bread.mType = "baking";
  bread.AddInput("Stone", 1);
  bread.AddOutput("Coal", 1);
  gMaterials.AddRecipe(bread);
  ObjectData@ furnace = Kind("Furnace", eFurnace);
  furnace.mSmelterClass = "smelting";
  furnace.mTechLevel = 1;
  furnace.mCapacityFuel = 50;
  furnace.mFuelUsage = 0.5;
  gObjects.AddObjectData(furnace);
  ObjectData@ generator = Kind("Generator", eGenerator);
  generator.mCapacityFuel = 20;
  generator.mFuelUsage = 0.01;
  generator.mIdleFuelUsage = 0.001;
  generator.mPowerMax = 5000;
  gObjects.AddObjectData(generator);
  ObjectData@ battery = Kind("Battery", eBattery);
  battery.mCapacityFuel = 100000;
  battery.mPowerMax = 3000;
  gObjects.AddObjectData(battery);
  gObjects.AddObjectData(Kind("Chest", eContainer));
  ObjectData@ sack = Kind("Sack", eContainer);
  sack.mTransparentContainer = true;
  gObjects.AddObjectData(sack);
  ObjectData@ bush = Kind("Bush", eHarvestable);
  bush.mContextText = "Pick Berries";
  gObjects.AddObjectData(bush);
  gObjects.AddObjectData(Kind("Rock", eNormal));
#if CLIENT
  Faction animals;
  animals.mName = "Animals";
  gNPCs.AddFaction(animals);
  NPCData deer;
  deer.mName = "Deer";
  deer.mEditorName = "deer";
  deer.mModelName = "Models\\box.tkel";
  deer.mFactionName = "animals";
  gNPCs.AddNPC(deer);
#endif
#if SERVER
  gUsers.AddFirstSpawnScript(Kit);
#endif
  return 0;
}

#if SERVER
int Kit(User@ user)
{
  user.AddWeapon("rifle", 1.0, 1);
  user.AddMaterial("Stone", 37.5);
  user.AddProduct("coal", 12);
  return 0;
}
#endif
)";

// A little-endian message built field by field.
class Bytes
{
public:
  Bytes& U8(uint8_t value) { return Add(value); }
  Bytes& I32(int32_t value) { return Add(value); }
  Bytes& U32(uint32_t value) { return Add(value); }
  Bytes& F32(float value) { return Add(value); }
  operator std::vector<uint8_t>() const { return mBytes; }

private:
  template <class Value>
  Bytes& Add(Value value)
  {
    uint8_t raw[sizeof(Value)];
    std::memcpy(raw, &value, sizeof(Value));
    mBytes.insert(mBytes.end(), raw, raw + sizeof(Value));
    return *this;
  }
  std::vector<uint8_t> mBytes;
};

UserMessages::ItemRecord Record(const UniversalObject& item)
{
  PacketData packet;
  item.Write(packet);
  return {packet.mData.begin(), packet.mData.end()};
}

UserMessages::ItemRecord EmptySlot()
{
  InventoryObject empty;
  return Record(empty);
}

class InteractGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    const std::filesystem::path home = mHarness.Home().Path();
    TestWorld::WriteSources(home, TestWorld::MakeSources(128, 128), TestWorld::SettingsText(128, 128, 1024));
    ServerTestWorld::WriteMod(home, "kit", kKit);
    std::filesystem::create_directories(home / "data/shared/models");
    std::ofstream(home / "data/shared/models/box.tkel", std::ios::binary) << ModelFileBytes(SquareContent());
    ASSERT_EQ(mHarness.Initialize(), 0);
    gLogin->StartNewGame("Test World", false, false);
    ASSERT_TRUE(mHarness.RunUntilInGame()) << mHarness.Home().Read("Vostrel.log") << mHarness.Home().Read("Server.log");
    ASSERT_TRUE(mHarness.RunUntil([] { return gLocalPlayer->mInventory.mItems.size() == 2; }))
      << mHarness.Home().Read("Server.log");
    ASSERT_NE(gInteract, nullptr);
    Frames(1);
  }

  void Frames(int count)
  {
    int ran = 0;
    ASSERT_TRUE(mHarness.RunUntil([&] { return ran++ >= count; }));
  }

  // A message from the server, as the connection takes it, then a frame.
  void Receive(PacketData message)
  {
    gConnection->Receive(message);
    Frames(1);
  }

  static int32_t ObjectType(const std::string& name) { return int32_t(gObjects->GetObjectTypeID(name)); }

  // The messages the client sent since the mark that start with the bytes.
  std::vector<std::vector<uint8_t>> SentSince(size_t mark, const std::vector<uint8_t>& start) const
  {
    return InteractGame::SentSince(mHarness, mark, start);
  }
  size_t Mark() const { return mHarness.SentMessages().size(); }


  // The window's rectangle of the frame (GUI units), cut out once the glass has slid fully open and
  // two frames in a row show the rectangle alike, compared with its reference.
  void Screenshot(const std::string& name, GuiVector from, GuiVector to)
  {
    // Behind the glass only the empty space above the player, whatever the spawn point.
    gSkyScene->Release();
    gLocalPlayer->mPitch = std::asin(-1.0f);
    ASSERT_TRUE(mHarness.RunUntil([] { return gGlass->mHeight == GUIGlass::kOpenHeight; }));
    Picture previous, shown;
    ASSERT_TRUE(mHarness.RunUntil([&] {
      previous = std::exchange(shown, Region(from, to));
      return previous.mWidth == shown.mWidth && DifferentShare(previous, shown, 8) < 0.002;
    })) << "the window's picture settles";
    ExpectPictureMatches(shown, name, 24, 0.02);
  }

  static Picture Region(GuiVector from, GuiVector to)
  {
    Picture frame;
    EXPECT_EQ(gDevice->ReadPixels(*gDevice->BackBuffer(), frame.mRgba, frame.mWidth, frame.mHeight), 0);
    const uint32_t left = uint32_t(float(frame.mWidth) * from.mX / 1920.0f);
    const uint32_t top = uint32_t(float(frame.mHeight) * from.mY / 1080.0f);
    Picture region;
    region.mWidth = uint32_t(float(frame.mWidth) * to.mX / 1920.0f) - left;
    region.mHeight = uint32_t(float(frame.mHeight) * to.mY / 1080.0f) - top;
    for (uint32_t y = top; y < top + region.mHeight; ++y)
    {
      const auto row = frame.mRgba.begin() + std::ptrdiff_t((size_t(y) * frame.mWidth + left) * 4);
      region.mRgba.insert(region.mRgba.end(), row, row + std::ptrdiff_t(region.mWidth) * 4);
    }
    return region;
  }

  SinglePlayerHarness mHarness;
};

const std::vector<uint8_t> kCloseMenu = {8, 255};
} // namespace

TEST_F(InteractGameTest, MenusAndRequestsAnswerTheServer)
{
  Interact& interact = *gInteract;
  // A creature menu whose creature may still be butchered but no longer skinned.
  const int32_t deer = int32_t(gNPCs->GetNPCTypeID("deer"));
  size_t mark = Mark();
  Receive(UserMessages::NPCWindow(deer, 1));
  ASSERT_TRUE(interact.MenuOpen());
  EXPECT_EQ(gGlass->FindPanel(Interact::kPanelId), interact.Panel());
  EXPECT_EQ(interact.Title(), "Interact Menu\nDeer");
  EXPECT_EQ(interact.mButcher.mLabel, "Butcher");
  EXPECT_EQ(interact.mRemoveHide.mLabel, "Can't remove hide");
  EXPECT_TRUE(interact.mButcher.mHasFocus);
  Screenshot("InteractCreatureMenu.png", {800.0f, 290.0f}, {1110.0f, 490.0f});
  Press(interact.mButcher);
  Press(interact.mButcher);
  Press(interact.mRemoveHide);
  Frames(1);
  EXPECT_EQ(SentSince(mark, {8, 1}), (std::vector<std::vector<uint8_t>>{{8, 1, 0}})) << "butchered once";
  EXPECT_EQ(interact.mButcher.mLabel, "Can't Butcher");
  EXPECT_TRUE(gGlass->IsOpen());

  // The key while the menu shows closes it: the server hears of it once.
  gInput->GetAction("Interact 2").Trigger(eInputPress);
  EXPECT_FALSE(interact.MenuOpen());
  EXPECT_FALSE(gGlass->IsOpen());
  EXPECT_EQ(SentSince(mark, kCloseMenu).size(), 1u);

  // A harvestable object: its context text and "Take Object", focused; taking it closes the glass.
  mark = Mark();
  Receive(InteractMessages::ObjectWindow(ObjectType("bush")));
  EXPECT_EQ(interact.mHarvest.mLabel, "Pick Berries");
  EXPECT_EQ(interact.mHarvest.Parent(), &interact);
  EXPECT_TRUE(interact.mTakeObject.mHasFocus);
  Receive(InteractMessages::ObjectWindow(ObjectType("rock")));
  EXPECT_EQ(interact.mHarvest.Parent(), nullptr) << "a plain object shows only \"Take Object\"";
  Press(interact.mTakeObject);
  EXPECT_EQ(SentSince(mark, {8}), (std::vector<std::vector<uint8_t>>{{8, 1, 7}, kCloseMenu}));
  EXPECT_FALSE(gGlass->IsOpen());

  // An object type outside the list opens nothing and lets the keys through.
  mark = Mark();
  Receive(InteractMessages::ObjectWindow(9999));
  Receive(UserMessages::NPCWindow(9999, 0));
  EXPECT_FALSE(interact.MenuOpen());
  EXPECT_FALSE(gGlass->IsOpen());
  EXPECT_FALSE(interact.TargetPending());
  Receive(InteractMessages::PlayerMenu(4242));
  EXPECT_FALSE(interact.MenuOpen()) << "no such player";

  // Two trade requests from players the client does not know: the second is answered busy, "No"
  // declines the first.
  mark = Mark();
  Receive(InteractMessages::Request(InteractMessages::eTradeRequest, 77));
  RequestWindow& request = interact.mRequestWindow;
  ASSERT_TRUE(request.IsPending());
  EXPECT_EQ(request.Text(), "Request from Unknown");
  EXPECT_TRUE(request.mNo.mHasFocus);
  EXPECT_EQ(gGlass->FindPanel(RequestWindow::kPanelId), request.Panel());
  Screenshot("InteractRequestWindow.png", {810.0f, 400.0f}, {1160.0f, 550.0f});
  Receive(InteractMessages::Request(InteractMessages::ePartyRequest, 78));
  EXPECT_EQ(SentSince(mark, {8, 1}), (std::vector<std::vector<uint8_t>>{Bytes().U8(8).U8(1).U8(9).I32(78)}));
  EXPECT_EQ(request.Text(), "Request from Unknown");
  Press(request.mNo);
  EXPECT_EQ(SentSince(mark, {8, 1}).back(), std::vector<uint8_t>(Bytes().U8(8).U8(1).U8(4).I32(77).U8(1)));
  EXPECT_FALSE(request.IsPending());
  EXPECT_EQ(gGlass->FindPanel(RequestWindow::kPanelId), nullptr) << "the glass was open when the last request came";

  // The interact key looking at the sky sends nothing.
  mark = Mark();
  gInput->GetAction("Interact 1").Trigger(eInputPress);
  EXPECT_TRUE(SentSince(mark, {8, 0}).empty());
}

TEST_F(InteractGameTest, TheContainerWindowMovesItemsBothWays)
{
  Interact& interact = *gInteract;
  ContainerMenu& container = interact.mContainer;
  size_t mark = Mark();
  Receive(InteractMessages::ObjectWindow(ObjectType("chest")));
  ASSERT_TRUE(container.IsShown());
  EXPECT_EQ(gGlass->FindPanel(ContainerMenu::kPanelId), container.Panel());
  InventoryObject stone;
  stone.mTypeID = gMaterials->GetObjectByName("Stone");
  stone.mInvID = 9001;
  stone.mCount = 37.5f;
  WeaponObject rifle;
  rifle.mTypeID = ObjectID(eWeapon, 0);
  rifle.mInvID = 9002;
  Receive(UserMessages::ContainerContents(ObjectType("chest"), {Record(stone), Record(rifle)}));
  ASSERT_TRUE(container.ContentsReceived());
  Frames(1);
  TreeNode* taken = FindRow(container.mContainerTree.ShownRoot(), "Stone");
  ASSERT_NE(taken, nullptr);
  // The container's rows: bare names, amounts with three decimals.
  EXPECT_EQ(taken->mText, "Stone");
  EXPECT_EQ(taken->mSuffix, " x 37.500");
  // The stored rifle's row, under its type's category (the tree is built anew each frame).
  const auto storedRifle = [&]() -> TreeNode* {
    TreeNode* rifles = FindRow(container.mContainerTree.ShownRoot(), "Rifles");
    return rifles != nullptr && rifles->mChildren.size() == 1 ? &rifles->mChildren.front() : nullptr;
  };
  ASSERT_NE(storedRifle(), nullptr);
  EXPECT_EQ(storedRifle()->mText, "Rifle");
  EXPECT_EQ(storedRifle()->mSuffix, "");
  Screenshot("InteractContainerWindow.png", {290.0f, 50.0f}, {1572.0f, 830.0f});

  // Ctrl, Ctrl with Shift and Shift alone move at once; without them the prompt asks.
  const auto transfer = [](uint8_t direction, uint32_t invID, float amount) {
    return std::vector<uint8_t>(Bytes().U8(8).U8(5).U8(0).U8(direction).U32(invID).F32(amount));
  };
  struct Case
  {
    bool control;
    bool shift;
    float amount;
  };
  for (const Case& keys : {Case{true, false, 10.0f}, Case{true, true, 37.5f}, Case{false, true, 37.5f}})
  {
    mark = Mark();
    if (keys.control)
      gInput->KeyDown(InputManager::kControlKey);
    if (keys.shift)
      gInput->KeyDown(ContainerMenu::kShiftKey);
    container.OnActivate(container.mContainerTree, FindRow(container.mContainerTree.ShownRoot(), "Stone"));
    gInput->KeyUp(InputManager::kControlKey);
    gInput->KeyUp(ContainerMenu::kShiftKey);
    EXPECT_EQ(SentSince(mark, {8, 5}), std::vector<std::vector<uint8_t>>{transfer(0, 9001, keys.amount)});
  }
  mark = Mark();
  container.OnActivate(container.mContainerTree, storedRifle());
  EXPECT_EQ(SentSince(mark, {8, 5}), std::vector<std::vector<uint8_t>>{transfer(0, 9002, 1.0f)});
  container.OnActivate(container.mContainerTree, FindRow(container.mContainerTree.ShownRoot(), "Stone"));
  ASSERT_TRUE(container.mPrompt.IsOpen());
  EXPECT_EQ(container.Prompt(), "You can take 37.500 of this item.");
  container.mPrompt.mEdit.mText = "0";
  container.mPrompt.OnButton(container.mPrompt.mOk);
  EXPECT_EQ(SentSince(mark, {8, 5}).size(), 1u) << "0 moves nothing";
  TreeNode* carried = FindRow(container.mInventoryTree.ShownRoot(), "Stone");
  ASSERT_NE(carried, nullptr);
  container.OnActivate(container.mInventoryTree, carried);
  EXPECT_EQ(container.Prompt(), "You can move 37.500 of this item.");
  container.mPrompt.mEdit.mText = "2.5";
  container.mPrompt.OnButton(container.mPrompt.mOk);
  EXPECT_EQ(SentSince(mark, {8, 5}).back(),
            transfer(1, gLocalPlayer->mInventory.mItems[0].mTypeID == stone.mTypeID ? gLocalPlayer->mInventory.mItems[0].mInvID
                                                                                   : gLocalPlayer->mInventory.mItems[1].mInvID,
                     2.5f));

  // "Exit Menu" closes the glass: the server hears of it once.
  mark = Mark();
  gInput->GetAction("Exit Menu").Trigger(eInputPress);
  EXPECT_FALSE(gGlass->IsOpen());
  EXPECT_EQ(SentSince(mark, kCloseMenu).size(), 1u);

  // A transparent sack closes its window once emptied; a chest stays open empty.
  Receive(InteractMessages::ObjectWindow(ObjectType("sack")));
  Receive(UserMessages::ContainerContents(ObjectType("sack"), {Record(stone)}));
  EXPECT_TRUE(gGlass->IsOpen());
  Receive(UserMessages::ContainerContents(ObjectType("sack"), {}));
  ASSERT_TRUE(mHarness.RunUntil([] { return !gGlass->IsOpen(); }));
  Receive(InteractMessages::ObjectWindow(ObjectType("chest")));
  Receive(UserMessages::ContainerContents(ObjectType("chest"), {}));
  Frames(2);
  EXPECT_TRUE(gGlass->IsOpen());
}

TEST_F(InteractGameTest, TheSmelterGeneratorAndBatteryWindowsFollowTheServer)
{
  Interact& interact = *gInteract;
  SmelterMenu& smelter = interact.mSmelter;
  const ObjectID coal = gMaterials->GetObjectByName("coal");
  size_t mark = Mark();
  Receive(InteractMessages::ObjectWindow(ObjectType("furnace")));
  ASSERT_TRUE(smelter.IsShown());
  TreeNode& recipes = smelter.mRecipeTree.ShownRoot();
  EXPECT_NE(FindRow(recipes, "Iron"), nullptr);
  EXPECT_EQ(FindRow(recipes, "Bronze"), nullptr) << "beyond the furnace's tech level";
  EXPECT_EQ(FindRow(recipes, "Loaf"), nullptr) << "another class";
  ASSERT_EQ(smelter.mFuelList.mItems.size(), 1u);
  EXPECT_EQ(smelter.mFuelList.mItems[0].mText, "Coal: N/A (12.00)");
  EXPECT_EQ(smelter.FuelLine(), "Fuel:");

  // Three batches of iron assigned: the coal they need, loaded by a double click.
  const int32_t iron = gMaterials->GetRecipeID("Iron");
  Receive(UserMessages::FurnaceState(EmptySlot(), iron, 3.0f, 0.0f, 0));
  EXPECT_EQ(smelter.mFuelList.mItems[0].mText, "Coal: 7.50 (12.00)");
  EXPECT_EQ(smelter.mRecipeButton.mLabel, "Remove");
  EXPECT_EQ(smelter.mStart.Parent(), &smelter);
  Screenshot("InteractSmelterWindow.png", {290.0f, 50.0f}, {1572.0f, 830.0f});
  smelter.OnFuelActivate(smelter.mFuelList, 0);
  EXPECT_EQ(SentSince(mark, {8, 3}).back(),
            std::vector<uint8_t>(Bytes().U8(8).U8(3).U8(0).I32(coal.mType).U32(coal.mID).F32(7.5f)));
  Press(smelter.mStart);
  EXPECT_EQ(SentSince(mark, {8, 3}).back(), (std::vector<uint8_t>{8, 3, 2}));

  // Running with fuel loaded: no pick-up; without power " (No power)" and "Stop".
  InventoryObject loaded;
  loaded.mTypeID = coal;
  loaded.mInvID = 5;
  loaded.mCount = 7.5f;
  Receive(UserMessages::FurnaceState(Record(loaded), iron, 3.0f, 0.5f, 1));
  EXPECT_EQ(smelter.FuelLine(), "Fuel: Coal: 7.50");
  mark = Mark();
  Press(smelter.mPickUp);
  EXPECT_TRUE(ConsoleShows("Can not pick up active Furnace"));
  Receive(UserMessages::FurnaceState(Record(loaded), iron, 3.0f, 1.0f, 2));
  Press(smelter.mPickUp);
  EXPECT_TRUE(ConsoleShows("Take output first"));
  EXPECT_EQ(smelter.mTakeOutput.Parent(), &smelter);
  Receive(UserMessages::FurnaceState(Record(loaded), iron, 3.0f, 0.5f, 3));
  EXPECT_EQ(smelter.PowerLine(), "Power: 0W/0W (No power)");
  EXPECT_EQ(smelter.mStop.Parent(), &smelter);
  Receive(UserMessages::FurnaceState(Record(loaded), -1, 0.0f, 0.0f, 0));
  Press(smelter.mPickUp);
  EXPECT_TRUE(ConsoleShows("Empty fuel first"));
  EXPECT_TRUE(SentSince(mark, {8, 1}).empty());
  // "Remove" empties the slot.
  Press(smelter.mFuelButton);
  EXPECT_EQ(SentSince(mark, {8, 3}).back(), std::vector<uint8_t>(Bytes().U8(8).U8(3).U8(0).I32(-1).U32(0).F32(0.0f)));
  gInput->GetAction("Exit Menu").Trigger(eInputPress);
  EXPECT_EQ(SentSince(mark, kCloseMenu).size(), 1u);

  // The closed window draws nothing, yet each inventory message marks its recipes anew: without
  // stone iron can no longer be made.
  TreeNode* ironRow = FindRow(smelter.mRecipeTree.ShownRoot(), "Iron");
  ASSERT_NE(ironRow, nullptr);
  EXPECT_EQ(ironRow->mState, 1) << "37.5 stone make iron";
  InventoryObject noStone;
  noStone.mTypeID = gMaterials->GetObjectByName("Stone");
  noStone.mCount = 0.0f;
  PacketData emptied = PlayerMessages::Item(noStone);
  gConnection->Receive(emptied);
  EXPECT_EQ(ironRow->mState, 0);

  // A running generator drawing 2000 W on coal of value 2.
  GeneratorMenu& generator = interact.mGenerator;
  Receive(UserMessages::GeneratorState(Record(loaded), 1, 2000.0f));
  Receive(InteractMessages::ObjectWindow(ObjectType("generator")));
  ASSERT_TRUE(generator.IsShown());
  EXPECT_EQ(generator.mUsageLine.mText, "Fuel Usage: 0.63/M");
  EXPECT_EQ(generator.mPowerLine.mText, "Power Draw: 2000/5000W");
  EXPECT_EQ(generator.mStop.Parent(), &generator);
  Screenshot("InteractGeneratorWindow.png", {290.0f, 50.0f}, {1572.0f, 830.0f});
  mark = Mark();
  Press(generator.mPickUp);
  EXPECT_TRUE(ConsoleShows("Can not pick up active generator"));
  EXPECT_TRUE(SentSince(mark, {8, 1}).empty());
  Press(generator.mStop);
  EXPECT_EQ(SentSince(mark, {8, 4}).back(), (std::vector<uint8_t>{8, 4, 0, 0}));
  Receive(UserMessages::GeneratorState(Record(loaded), 0, 0.0f));
  EXPECT_EQ(generator.mUsageLine.mText, "Fuel Usage: 0.00/M");
  Press(generator.mPickUp);
  EXPECT_TRUE(ConsoleShows("Empty fuel first"));
  gGlass->Close();

  // A battery charging at 1500 W.
  BatteryMenu& battery = interact.mBattery;
  Receive(UserMessages::BatteryState(25000.0f, -1500.0f));
  Receive(InteractMessages::ObjectWindow(ObjectType("battery")));
  ASSERT_TRUE(battery.IsShown());
  const std::vector<std::string>& lines = battery.mInfo.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Current Input: 1.5KW");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Percent Charged: 25%"), lines.end());
  Screenshot("InteractBatteryWindow.png", {290.0f, 50.0f}, {1572.0f, 830.0f});
  mark = Mark();
  Press(battery.mPickUp);
  EXPECT_EQ(SentSince(mark, {8}), (std::vector<std::vector<uint8_t>>{{8, 1, 7}, kCloseMenu}));
  EXPECT_EQ(BatteryMenu::InfoLines(0.0f, 0.0f, 5.0f, 0.0f)[3], "Percent Charged: 0%");
}

// The selected recipe's text follows the carried items while the window stays open: an inventory
// message that takes the stone away leaves nothing to make.
TEST_F(InteractGameTest, TheSmelterRecipeTextFollowsAnInventoryMessage)
{
  SmelterMenu& smelter = gInteract->mSmelter;
  Receive(InteractMessages::ObjectWindow(ObjectType("furnace")));
  ASSERT_TRUE(smelter.IsShown());
  TreeNode* iron = FindRow(smelter.mRecipeTree.ShownRoot(), "Iron");
  ASSERT_NE(iron, nullptr);
  smelter.mRecipeTree.ShownRoot().ClearSelection();
  iron->mSelected = true;
  Frames(1);
  const auto canMake = [&] {
    const auto& lines = smelter.mDetails.Lines();
    return lines.empty() || lines[0].empty() ? std::string() : lines[0][0].mText;
  };
  ASSERT_EQ(canMake().rfind("Can make: ", 0), 0u) << canMake();
  EXPECT_NE(canMake(), "Can make: 0") << "37.5 stone make iron";

  InventoryObject noStone;
  noStone.mTypeID = gMaterials->GetObjectByName("Stone");
  noStone.mCount = 0.0f;
  Receive(PlayerMessages::Item(noStone));
  EXPECT_EQ(canMake(), "Can make: 0");
  EXPECT_TRUE(smelter.IsShown());
}

} // namespace InteractGameTests
