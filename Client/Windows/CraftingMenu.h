#pragma once
// The inventory window's "Crafting" page: every hand recipe (one without a machine type) in a
// tree by category, each row coloured by whether what is carried makes it in full or in part.
// The selected recipe's text lists what it takes and makes, with the ingredients linked to their
// help page; pointing at one describes it in the lower boxes. Activating a recipe asks how many
// to make (an integral recipe of which exactly one can be made starts at once) and asks the
// server to craft them; while the server reports crafting, a bar shows its progress beside
// "Stop Crafting". Main thread.

#include "Client/Gui/ProgressBar.h"
#include "Client/Windows/InventoryText.h"
#include "Client/Windows/InventoryTabItem.h"

#include <cstdint>

class CraftingMenu : public InventoryTabItem
{
public:
  explicit CraftingMenu(InventoryMenu& menu);

  // The tree's marks from what is carried now, and the recipe text again; the inventory's
  // change callback runs it.
  void RefreshCraftingTree();
  // A recipe row's outputs in the lower boxes: the first output weapon's or world object's type.
  void ShowOutputDescription(int32_t recipe);

  void Update(double dt) override;
  void Render() override;
  // Tells the server the crafting page opened, when it asked to hear of it.
  void OnShow() override;

  void OnSelect(TreeList& tree, TreeNode* row);
  void OnStopButton(Button& button);
  void OnIngredientClick(const ObjectID& id, ItemLinkText& text);
  void OnIngredientHover(const ObjectID& id, ItemLinkText& text);

  // The recipe being crafted as the server last reported it; -1 when none, or when the server
  // named no recipe of the content.
  int32_t CraftingRecipe();
  bool IsStopShown() const { return mStopShown; }

  ItemLinkText mRecipeText;
  Border mLowerFrame;
  int32_t mPendingRecipe = -1;
  TextBox mLowerBody;
  TextBox mLowerTitle;
  ProgressBar mProgress;
  Button mStop;
  TextObject mStatus;
  TextObject mHint;

protected:
  void FillTree() override {}
  void Activate(TreeNode& row) override;
  void ConfirmAmount(AmountSelectMenu& prompt) override;

private:
  void FillRecipeTree();
  // The selected row's recipe index, or -1 for a category, no selection or no recipe.
  int32_t SelectedRecipe();
  void UpdateCrafting();
  void UpdateRecipeText();

  bool mStopShown = false;
  // The recipe the text was written for (-1 none) and whether the carried amounts changed since.
  int32_t mWrittenRecipe = -1;
  bool mCarriedChanged = true;
  // The last recipe index the server sent that the content does not have, logged once.
  int32_t mUnknownRecipe = -1;
};
