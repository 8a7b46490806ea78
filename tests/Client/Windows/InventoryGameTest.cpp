// The inventory window in a single-player game of the real Server, through the client's own
// wiring: the "Inventory" key opens it, the server's items fill its pages, and the pages' requests
// (equip, drop, eat, craft, stop) come back from the server as inventory and crafting changes.
// Beside it on the glass, the statistics window asks the server for its tables and shows them.
#include "Support/SinglePlayerHarness.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/ObjectPlacement.h"
#include "Client/Windows/AidMenu.h"
#include "Client/Windows/CraftingMenu.h"
#include "Client/Windows/EquipmentMenu.h"
#include "Client/Windows/InventoryMenu.h"
#include "Client/Windows/MaterialsMenu.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Windows/ObjectMenu.h"
#include "Client/Windows/PlayerStats.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Content/MaterialManager.h"
#include "Support/PictureCompare.h"
#include "Support/TreeRows.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Model/ModelFileBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace InventoryGameTests
{

namespace
{
// A rifle type, rounds, a vest, bread, planks and money, and the bag that dropped things fly in; two recipes by hand: quarter-size boards
// from stone (quick), a shelf from a plank (slow) and a bag (a world object) from money. A new player gets two rifles, the vest, 30 rounds, 10
// stone, 3 bread and 12.5 money.
const std::string kKit = R"(
int InstallScript()
{
  WeaponData rifle;
  rifle.mName = "Rifle";
  rifle.mEditorName = "rifle";
  rifle.mType = "Rifles";
  rifle.mWeight = 4;
  rifle.mEncumbrence = 1;
  gWeapons.AddWeapon(rifle);
  AmmoSubType ball;
  ball.mName = "Ball";
  ball.mEditorName = "ball";
  gWeapons.AddAmmoSubType(ball);
  AmmoData rounds;
  rounds.mName = "Rounds";
  rounds.mEditorName = "rounds";
  rounds.mBulletWeight = 0.01;
  rounds.AddSubType("ball");
  gWeapons.AddAmmo(rounds);
  ArmorData vest;
  vest.mName = "Vest";
  vest.mEditorName = "vest";
  vest.mWeight = 3;
  vest.mEncumbrance = 2;
  gArmors.AddArmor(vest);
  UsableItemData bread;
  bread.mName = "Bread";
  bread.mEditorName = "bread";
  bread.mWeight = 0.5;
  gMaterials.AddUsableItem(bread);
  ProductData plank;
  plank.mName = "Plank";
  plank.mEditorName = "plank";
  plank.mCategory = "Wood";
  gMaterials.AddProduct(plank);
  ProductData money;
  money.mName = "Money";
  money.mEditorName = "money";
  gMaterials.AddProduct(money);
  RecipeData board;
  board.mName = "Board";
  board.mCategory = "Tools";
  board.mTime = 1;
  board.mSize = 0.25;
  board.AddInput("Stone", 2);
  board.AddOutput("Plank", 1);
  board.mIsIntegralRecipe = true;
  gMaterials.AddRecipe(board);
  RecipeData shelf;
  shelf.mName = "Shelf";
  shelf.mCategory = "Furniture";
  shelf.mTime = 100000;
  shelf.AddInput("Plank", 1);
  shelf.AddOutput("Money", 1);
  gMaterials.AddRecipe(shelf);
  RecipeData sack;
  sack.mName = "Sack";
  sack.mCategory = "Tools";
  sack.mTime = 1;
  sack.AddInput("Money", 1);
  sack.AddOutputObject("Bag", 1);
  gMaterials.AddRecipe(sack);
  ObjectData bag;
  bag.mName = "Bag";
  bag.mEditorName = "bag";
  bag.mModelName = "Models\\box.tkel";
  bag.mObjectClass = eContainer;
  bag.mCategory = "Containers";
  gObjects.AddObjectData(bag);
  gObjects.SetDefaultAmmoObject("Bag");
#if SERVER
  gUsers.AddFirstSpawnScript(Kit);
#endif
  return 0;
}

#if SERVER
int Kit(User@ user)
{
  user.AddWeapon("rifle", 1.0, 2);
  user.AddArmor("vest", 1, false);
  user.AddAmmo("rounds", "ball", 30);
  user.AddMaterial("Stone", 10);
  user.AddUsableItem("bread", 3);
  user.AddProduct("money", 12.5);
  return 0;
}
#endif
)";

constexpr uint32_t kStone = 5;

std::vector<uint8_t> Header(uint8_t id, uint8_t sub)
{
  return {id, sub};
}

template <class Value>
void Append(std::vector<uint8_t>& bytes, Value value)
{
  uint8_t raw[sizeof(Value)];
  std::memcpy(raw, &value, sizeof(Value));
  bytes.insert(bytes.end(), raw, raw + sizeof(Value));
}

class InventoryGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    const std::filesystem::path home = mHarness.Home().Path();
    // A map whose middle the client meshes, so the player comes to rest on its ground and lives
    // to craft.
    TestWorld::WriteSources(home, TestWorld::MakeSources(128, 128), TestWorld::SettingsText(128, 128, 1024));
    ServerTestWorld::WriteMod(home, "kit", kKit);
    std::filesystem::create_directories(home / "data/shared/models");
    std::ofstream(home / "data/shared/models/box.tkel", std::ios::binary) << ModelFileBytes(SquareContent());
    ASSERT_EQ(mHarness.Initialize(), 0);
    gLogin->StartNewGame("Test World", false, false);
    ASSERT_TRUE(mHarness.RunUntilInGame()) << mHarness.Home().Read("Vostrel.log");
    ASSERT_TRUE(mHarness.RunUntil([] {
      const Inventory& inventory = gLocalPlayer->mInventory;
      return inventory.mWeapons.size() == 2 && inventory.mArmorPieces.size() == 1 &&
             inventory.mAmmoStacks.size() == 1 && inventory.mItems.size() == 3;
    })) << mHarness.Home().Read("Server.log");
    ASSERT_NE(gInventoryMenu, nullptr);
    // The "Inventory" key, as the key binding fires it.
    gInput->GetAction("Inventory").Trigger(eInputPress);
    ASSERT_TRUE(gInventoryMenu->IsShownInGlass());
    EXPECT_EQ(gGlass->FindPanel(InventoryMenu::kPanelId), gInventoryMenu->Panel());
    EXPECT_EQ(gInventoryMenu->CurrentTab(), InventoryMenu::eEquipment);
    Frames(1);
  }

  // Runs that many frames of the main loop.
  void Frames(int count)
  {
    int ran = 0;
    ASSERT_TRUE(mHarness.RunUntil([&] { return ran++ >= count; }));
  }

  void ShowPage(int page)
  {
    gInventoryMenu->mTabList.mList.mSelection = page;
    gInventoryMenu->SelectTab(page);
    Frames(1);
  }

  // Selects the row of the page's tree (alone) and runs a frame.
  static TreeNode* Select(InventoryTabItem& page, const std::string& prefix)
  {
    TreeNode* row = FindRow(page.mTree.ShownRoot(), prefix);
    if (row == nullptr)
      return nullptr;
    page.mTree.ShownRoot().ClearSelection();
    row->mSelected = true;
    return row;
  }

  // The select key on the selected row, as the tree list takes it.
  static void Activate() { gInput->GetAction("Menu Select").Trigger(eInputPress); }

  // Runs frames until the row shows in the page's tree with exactly that text (or is gone, for
  // none).
  bool WaitForRow(InventoryTabItem& page, const std::string& prefix, std::optional<std::string> text)
  {
    return mHarness.RunUntil([&] {
      const TreeNode* row = FindRow(page.mTree.ShownRoot(), prefix);
      return text ? row != nullptr && row->mText == *text : row == nullptr;
    });
  }

  size_t SentCount(const std::vector<uint8_t>& header) const
  {
    size_t count = 0;
    for (const std::vector<uint8_t>& message : mHarness.SentMessages())
      count += message.size() >= header.size() && std::equal(header.begin(), header.end(), message.begin());
    return count;
  }

  // The frame as drawn after that many, the world around the window masked and the rest compared
  // loosely with its reference: the world, which differs from run to run, shows through the glass.
  void Screenshot(const std::string& name, int frames = 2, int channelTolerance = 24, double share = 0.35)
  {
    Frames(frames);
    Picture picture;
    ASSERT_EQ(gDevice->ReadPixels(*gDevice->BackBuffer(), picture.mRgba, picture.mWidth, picture.mHeight), 0);
    // The window's rectangle, GUI (290, 85) to (1572, 935), in pixels.
    const uint32_t left = picture.mWidth * 290 / 1920, right = picture.mWidth * 1572 / 1920;
    const uint32_t top = picture.mHeight * 85 / 1080, bottom = picture.mHeight * 935 / 1080;
    const std::vector<PictureRect> world = {{0, 0, picture.mWidth, top},
                                            {0, bottom, picture.mWidth, picture.mHeight - bottom},
                                            {0, top, left, bottom - top},
                                            {right, top, picture.mWidth - right, bottom - top}};
    ExpectPictureMatches(Masked(picture, world), name, channelTolerance, share);
  }

  // Picks the glass's tab of the panel as a click on it does; its caption, empty when there is
  // none.
  static std::string PickGlassTab(int panelId)
  {
    ListBox& tabs = gGlass->mTabRow.mList;
    const auto tab = std::find_if(tabs.mItems.begin(), tabs.mItems.end(),
                                  [&](const ListItem& item) { return item.mKey == panelId; });
    if (tab == tabs.mItems.end())
      return "";
    tabs.mSelection = int(tab - tabs.mItems.begin());
    tabs.mSelectCallback(tabs);
    return tab->mText;
  }

  const std::vector<uint8_t>& LastSent() const { return mHarness.SentMessages().back(); }

  SinglePlayerHarness mHarness;
};
} // namespace

TEST_F(InventoryGameTest, ThePagesListTheServersItemsAndTheirRequestsComeBackAsInventoryChanges)
{
  EquipmentMenu& equipment = *gInventoryMenu->mEquipment;
  TreeNode& root = equipment.mTree.ShownRoot();
  EXPECT_NE(FindRow(root, "Rifle (100%)"), nullptr);
  ASSERT_NE(FindRow(root, "Vest (100%)"), nullptr);
  EXPECT_EQ(FindRow(root, "Vest")->mText, "Vest (100%)");
  EXPECT_EQ(FindRow(root, "Rounds:Ball")->mText,
            "Rounds:Ball x 30 (" + FloatToString(30.0f * Inventory::GetRoundWeight(AmmoRef(0, 0)), 1) + "kg)");
  EXPECT_EQ(FindRow(root, "Weapon")->mSuffix, " (8.0kg +0.0)");
  Select(equipment, "Rifle (");
  Screenshot("InventoryEquipmentPage.png");

  // Armour on, then off again: the server's armour state turns " (E)" on and off.
  Select(equipment, "Vest");
  Activate();
  EXPECT_EQ(LastSent().size(), 6u);
  EXPECT_EQ(SentCount(Header(eInventory, eItemAction)), 1u);
  ASSERT_TRUE(WaitForRow(equipment, "Vest", "Vest (100%) (E)"));
  EXPECT_EQ(FindRow(equipment.mTree.ShownRoot(), "Armor")->mSuffix, " (3.0kg +2.0)");
  Select(equipment, "Vest");
  Activate();
  ASSERT_TRUE(WaitForRow(equipment, "Vest", "Vest (100%)"));

  // A rifle dropped goes from the list when the server says so.
  const uint32_t dropped = uint32_t(Select(equipment, "Rifle (")->mId);
  equipment.mDrop.mCallback(equipment.mDrop);
  std::vector<uint8_t> drop = Header(eInventory, eDropItem);
  drop.push_back(eWeapon);
  Append(drop, dropped);
  EXPECT_EQ(LastSent(), drop);
  ASSERT_TRUE(mHarness.RunUntil([] { return gLocalPlayer->mInventory.mWeapons.size() == 1; }));
  Frames(1);
  EXPECT_EQ(FindRow(equipment.mTree.ShownRoot(), "Rifle (")->mId, int(gLocalPlayer->mInventory.mWeapons[0].mInvID));

  // Materials: the money at the top, 2.5 stone dropped through the prompt, a drop of 0 sends
  // nothing.
  ShowPage(InventoryMenu::eMaterials);
  MaterialsMenu& materials = *gInventoryMenu->mMaterials;
  ASSERT_NE(FindRow(materials.mTree.ShownRoot(), "Money"), nullptr);
  EXPECT_EQ(FindRow(materials.mTree.ShownRoot(), "Money")->mText, "Money x $12.50");
  ASSERT_NE(Select(materials, "Stone"), nullptr);
  EXPECT_EQ(FindRow(materials.mTree.ShownRoot(), "Stone")->mText, "Stone x 10");
  Screenshot("InventoryMaterialsPage.png");
  materials.mDrop.mCallback(materials.mDrop);
  ASSERT_TRUE(materials.mPrompt.IsOpen());
  EXPECT_EQ(materials.mPrompt.Parent(), &materials);
  EXPECT_EQ(materials.mPrompt.Maximum(), 10.0f);
  materials.mPrompt.mEdit.mText = "2.5";
  materials.mPrompt.OnButton(materials.mPrompt.mOk);
  EXPECT_FALSE(materials.mPrompt.IsOpen());
  EXPECT_EQ(materials.mPrompt.Parent(), nullptr);
  drop = Header(eInventory, eDropItem);
  drop.push_back(eMaterial);
  Append(drop, kStone);
  Append(drop, 2.5f);
  EXPECT_EQ(LastSent(), drop);
  ASSERT_TRUE(WaitForRow(materials, "Stone", "Stone x 7.5"));
  const size_t drops = SentCount(Header(eInventory, eDropItem));
  Select(materials, "Stone");
  materials.mDrop.mCallback(materials.mDrop);
  materials.mPrompt.mEdit.mText = "0";
  materials.mPrompt.OnButton(materials.mPrompt.mOk);
  EXPECT_FALSE(materials.mPrompt.IsOpen());
  EXPECT_EQ(SentCount(Header(eInventory, eDropItem)), drops) << "a drop of 0 sends nothing";

  // Aid: eating one, then "All" drops what is left.
  ShowPage(InventoryMenu::eAid);
  AidMenu& aid = *gInventoryMenu->mAid;
  ASSERT_NE(Select(aid, "Bread"), nullptr);
  EXPECT_EQ(FindRow(aid.mTree.ShownRoot(), "Bread")->mText, "Bread x 3");
  Screenshot("InventoryAidPage.png");
  Activate();
  std::vector<uint8_t> eat = Header(eInventory, eUseItem);
  Append(eat, int32_t(0));
  Append(eat, 1.0f);
  EXPECT_EQ(LastSent(), eat);
  ASSERT_TRUE(WaitForRow(aid, "Bread", "Bread x 2"));
  Select(aid, "Bread");
  aid.mDrop.mCallback(aid.mDrop);
  ASSERT_TRUE(aid.mPrompt.IsOpen());
  aid.mPrompt.OnButton(aid.mPrompt.mAll);
  drop = Header(eInventory, eDropItem);
  drop.push_back(eUsableItem);
  Append(drop, int32_t(0));
  Append(drop, 2.0f);
  EXPECT_EQ(LastSent(), drop);
  ASSERT_TRUE(WaitForRow(aid, "Bread", std::nullopt));

  // The key again closes the glass.
  gInput->GetAction("Inventory").Trigger(eInputPress);
  EXPECT_FALSE(gInventoryMenu->IsShownInGlass());
  EXPECT_FALSE(gGlass->IsOpen());
}

TEST_F(InventoryGameTest, TheCraftingPageCraftsThroughTheServerAndFollowsItsProgress)
{
  ShowPage(InventoryMenu::eCrafting);
  CraftingMenu& crafting = *gInventoryMenu->mCrafting;
  TreeNode& root = crafting.mTree.ShownRoot();
  ASSERT_NE(FindRow(root, "Board"), nullptr);
  ASSERT_NE(FindRow(root, "Shelf"), nullptr);
  EXPECT_EQ(FindRow(root, "Board")->mState, 1) << "ten stone make five boards";
  EXPECT_EQ(FindRow(root, "Shelf")->mState, 0) << "no plank yet";
  const int32_t board = gMaterials->GetRecipeID("Board");
  const int32_t shelf = gMaterials->GetRecipeID("Shelf");

  // The board's text, then the prompt for how many.
  Select(crafting, "Board");
  Frames(1);
  ASSERT_FALSE(crafting.mRecipeText.Lines().empty());
  EXPECT_EQ(crafting.mRecipeText.Lines()[0][0].mText, "Can make: 5");
  EXPECT_EQ(crafting.mTitle.Lines(), std::vector<std::string>{"Board"});
  Activate();
  ASSERT_TRUE(crafting.mPrompt.IsOpen());
  EXPECT_EQ(crafting.mPrompt.Maximum(), 4.0f) << "a quarter-size recipe offers four at most";
  crafting.mPrompt.mEdit.mText = "1";
  crafting.mPrompt.OnButton(crafting.mPrompt.mOk);
  std::vector<uint8_t> start = Header(eCrafting, eStartCrafting);
  Append(start, board);
  Append(start, 1.0f);
  EXPECT_EQ(LastSent(), start);

  // The server crafts: the plank arrives while the page shows and the shelf can be made.
  ASSERT_TRUE(mHarness.RunUntil([&] { return FindRow(crafting.mTree.ShownRoot(), "Shelf")->mState == 1; }))
    << mHarness.Home().Read("Server.log");
  ASSERT_TRUE(mHarness.RunUntil([&] { return !crafting.IsStopShown(); }));

  // A slow shelf: "Stop Crafting" shows while the server reports it; another recipe is refused.
  Select(crafting, "Shelf");
  Frames(1);
  Activate();
  ASSERT_TRUE(crafting.mPrompt.IsOpen());
  EXPECT_EQ(crafting.mPrompt.Maximum(), 1.0f);
  crafting.mPrompt.OnButton(crafting.mPrompt.mAll);
  start = Header(eCrafting, eStartCrafting);
  Append(start, shelf);
  Append(start, 1.0f);
  EXPECT_EQ(LastSent(), start);
  ASSERT_TRUE(mHarness.RunUntil([&] { return crafting.IsStopShown(); }));
  EXPECT_EQ(crafting.mStop.Parent(), &crafting);
  const size_t starts = SentCount(Header(eCrafting, eStartCrafting));
  Select(crafting, "Board");
  Activate();
  EXPECT_FALSE(crafting.mPrompt.IsOpen());
  EXPECT_EQ(SentCount(Header(eCrafting, eStartCrafting)), starts) << "already crafting";
  Screenshot("InventoryCraftingProgress.png");
  crafting.mStop.mCallback(crafting.mStop);
  EXPECT_EQ(LastSent(), Header(eCrafting, eCancelCrafting));
  ASSERT_TRUE(mHarness.RunUntil([&] { return !crafting.IsStopShown(); }));
  EXPECT_EQ(crafting.mStop.Parent(), nullptr);

  // One bag can be made (a recipe of whole pieces, size 1): it starts at once, without a prompt,
  // and the bag arrives on the objects page.
  Select(crafting, "Sack");
  Frames(1);
  // The pointer over the first ingredient's link: yellow, and described in the lower boxes.
  const auto& input = crafting.mRecipeText.Lines().at(3).at(0);
  ASSERT_TRUE(input.mLinked);
  crafting.mRecipeText.OnMouseAction({crafting.mRecipeText.mPosition.mX + input.mPosition.mX + 2.0f,
                                      crafting.mRecipeText.mPosition.mY + input.mPosition.mY + 2.0f},
                                     gInput->GetAction("Mouse Hover"), eInputHeld);
  EXPECT_EQ(crafting.mLowerTitle.Lines(), std::vector<std::string>{"Product: Money"});
  const auto& lines = crafting.mRecipeText.Lines();
  ASSERT_GE(lines.size(), 2u);
  ASSERT_FALSE(lines[lines.size() - 2].empty());
  EXPECT_EQ(lines[lines.size() - 2].front().mText, "Bag") << "the output object by its name";
  Screenshot("InventoryRecipeText.png", 1);
  Activate();
  EXPECT_FALSE(crafting.mPrompt.IsOpen());
  start = Header(eCrafting, eStartCrafting);
  Append(start, gMaterials->GetRecipeID("Sack"));
  Append(start, 1.0f);
  EXPECT_EQ(LastSent(), start);
  ASSERT_TRUE(mHarness.RunUntil([] { return gLocalPlayer->mInventory.mWorldObjects.size() == 1; }))
    << mHarness.Home().Read("Server.log");
  ShowPage(InventoryMenu::eObjects);
  ObjectMenu& objects = *gInventoryMenu->mObjects;
  ASSERT_NE(Select(objects, "Bag"), nullptr);
  Screenshot("InventoryObjectsPage.png");
  // Choosing it closes the window and the glass and starts placing it.
  Activate();
  EXPECT_TRUE(gObjectPlacement->IsActive());
  EXPECT_EQ(gObjectPlacement->mInventoryID, gLocalPlayer->mInventory.mWorldObjects[0].mInvID);
  EXPECT_FALSE(gInventoryMenu->IsOpen());
  EXPECT_FALSE(gGlass->IsOpen());
}

// The "Stats" tab of the open glass, as a click on it picks it: the statistics window asks the
// server for the statistics, the server's answer fills its tables, and each view shows its own.
TEST_F(InventoryGameTest, TheStatsTabAsksTheServerAndShowsItsOwnFiguresAndThePlayersTable)
{
  ASSERT_EQ(PickGlassTab(PlayerStats::kPanelId), "Stats");
  EXPECT_EQ(LastSent(), (std::vector<uint8_t>{eStatusRequest, StatusRequestType::ePlayerStats, 1}));
  PlayerStats* stats = nullptr;
  for (GuiBase* child : gGlass->Children())
    if (auto* shown = dynamic_cast<PlayerStats*>(child))
      stats = shown;
  ASSERT_NE(stats, nullptr);
  ASSERT_TRUE(mHarness.RunUntil([&] { return stats->mTables[0].size() == 1; })) << mHarness.Home().Read("Server.log");
  EXPECT_EQ(stats->mTables[0][0].mName, "Player");

  // The glass is open and at rest, so at most 15% of the world shows through it: a tolerance of 40
  // in a channel covers any world, and the window's texts are compared closely.
  ASSERT_TRUE(mHarness.RunUntil(
    [] { return gGlass->mHeight == GUIGlass::kOpenHeight && gGlass->mColour == gGlass->mOpenColour; }));
  ASSERT_EQ(stats->SelectedView(), PlayerStats::eSelf);
  ASSERT_GE(stats->mGrid.mRows.size(), 2u);
  EXPECT_EQ(stats->mGrid.mRows[1][0], "Cash: 12.50");
  Screenshot("StatsSelf.png", 2, 40, 0.01);
  stats->mTabs.mList.mSelection = PlayerStats::eLifetime;
  Frames(1);
  ASSERT_EQ(stats->mGrid.mRows.size(), 1u);
  EXPECT_EQ(stats->mGrid.mRows[0][1], "0/0");
  Screenshot("StatsLifetime.png", 2, 40, 0.01);

  // Another tab hides the window: the server is told to stop.
  PickGlassTab(InventoryMenu::kPanelId);
  EXPECT_EQ(LastSent(), (std::vector<uint8_t>{eStatusRequest, StatusRequestType::ePlayerStats, 0}));
}

} // namespace InventoryGameTests
