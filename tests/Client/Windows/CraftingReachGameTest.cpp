// The crafting page of a single-player game of the real Server, as a newcomer first meets it: mud
// and dirt dug first, then the stone a recipe takes handed over in dig-sized parts when the page
// first opens. The recipe's row, its text and the quantity prompt must agree that it is in reach.
#include "Support/SinglePlayerHarness.h"

#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Windows/CraftingMenu.h"
#include "Client/Windows/InventoryMenu.h"
#include "Client/Windows/InventoryTrees.h"
#include "Support/TreeRows.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace CraftingReachGameTests
{

namespace
{
// Mud (material 10, after the test world's ten), a product made of four stone, and a new player
// who carries mud and dirt and is handed the stone, a tenth at a time, when the crafting page
// first opens.
const std::string kKit = R"(
int InstallScript()
{
  MaterialData mud;
  mud.mName = "Mud";
  mud.mEditorName = "Mud";
  mud.mTopTexture = "Textures\\Terrain\\Dirt.dds";
  mud.mSideTexture = mud.mTopTexture;
  mud.mBottomTexture = mud.mTopTexture;
  gMaterials.AddMaterial(mud);
  ProductData blocks;
  blocks.mName = "Stone Blocks";
  blocks.mEditorName = "Stone Blocks";
  gMaterials.AddProduct(blocks);
  RecipeData recipe;
  recipe.mName = "Stone Blocks";
  recipe.mCategory = "Basic Building";
  recipe.mTime = 10;
  recipe.AddInput("Stone", 4);
  recipe.AddOutput("Stone Blocks", 1);
  gMaterials.AddRecipe(recipe);
#if SERVER
  gUsers.AddFirstSpawnScript(Kit);
#endif
  return 0;
}

#if SERVER
int Kit(User@ user)
{
  user.AddMaterial("Mud", 0.8);
  user.AddMaterial("Dirt", 0.4);
  user.mPlayer.AddClientCallback(eCraftingTabOpen, HandStone, null, 0);
  return 0;
}

int HandStone(User@ user, Quest@ quest, uint value)
{
  for (int part = 0; part < 40; part++)
    user.AddMaterial("Stone", 0.1);
  user.mPlayer.RemoveClientCallback(eCraftingTabOpen, HandStone, null, 0);
  return 0;
}
#endif
)";

constexpr ObjectID kStone(eMaterial, 5);
constexpr ObjectID kMud(eMaterial, 10);

TEST(CraftingReachGameTest, StoneHandedInPartsAfterMudPutsTheRecipeInReachOnItsRowTextAndPrompt)
{
  SinglePlayerHarness harness;
  const std::filesystem::path home = harness.Home().Path();
  TestWorld::WriteSources(home, TestWorld::MakeSources(128, 128), TestWorld::SettingsText(128, 128, 1024));
  ServerTestWorld::WriteMod(home, "wetland", kKit); // loaded after the test world, so Mud comes last
  ASSERT_EQ(harness.Initialize(), 0);
  gLogin->StartNewGame("Test World", false, false);
  ASSERT_TRUE(harness.RunUntilInGame()) << harness.Home().Read("Vostrel.log");
  ASSERT_TRUE(harness.RunUntil([] { return gLocalPlayer->mInventory.GetItemAmount(kMud) > 0.0f; }))
    << harness.Home().Read("Server.log");

  gInput->GetAction("Inventory").Trigger(eInputPress);
  ASSERT_TRUE(gInventoryMenu->IsShownInGlass());
  gInventoryMenu->mTabList.mList.mSelection = InventoryMenu::eCrafting;
  gInventoryMenu->SelectTab(InventoryMenu::eCrafting);
  CraftingMenu& crafting = *gInventoryMenu->mCrafting;
  ASSERT_TRUE(harness.RunUntil([] { return gLocalPlayer->mInventory.GetItemAmount(kStone) > 3.99f; }))
    << harness.Home().Read("Server.log");
  ASSERT_TRUE(harness.RunUntil([&] {
    const TreeNode* row = FindRow(crafting.mTree.ShownRoot(), "Stone Blocks");
    return row != nullptr && row->mState == InventoryTrees::eAvailable;
  })) << "stone carried: " << gLocalPlayer->mInventory.GetItemAmount(kStone);

  TreeNode* row = FindRow(crafting.mTree.ShownRoot(), "Stone Blocks");
  crafting.mTree.ShownRoot().ClearSelection();
  row->mSelected = true;
  int frames = 0;
  ASSERT_TRUE(harness.RunUntil([&] { return frames++ >= 1; }));
  ASSERT_FALSE(crafting.mRecipeText.Lines().empty());
  EXPECT_EQ(crafting.mRecipeText.Lines()[0][0].mText, "Can make: 1");
  // The select key, as the tree list takes it: the prompt offers the one batch.
  gInput->GetAction("Menu Select").Trigger(eInputPress);
  ASSERT_TRUE(crafting.mPrompt.IsOpen());
  EXPECT_NEAR(crafting.mPrompt.Maximum(), 1.0f, 1e-5f);
}
} // namespace

} // namespace CraftingReachGameTests
