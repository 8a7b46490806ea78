/*
 * Drives the crafting tab: a tree of recipes, the text of the selected one, a description box
 * below it and the progress of the running craft. The first Update builds the tree; after that
 * each Update brings the progress and the recipe text into line with the crafting state held by
 * the menu and with the selection. Recipes are passed around as their index in the material
 * manager, which is also the row's mId, with -1 for none. Activate starts a craft directly or
 * through the amount prompt, which ends in ConfirmAmount.
 */
#include "Client/Windows/CraftingMenu.h"

#include "Client/Console/Console.h"
#include "Client/Gui/GuiTexture.h"
#include "Client/Player/Inventory.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Text/FontManager.h"
#include "Client/Windows/InventoryMenu.h"
#include "Client/Windows/InventoryTrees.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"

#include <cmath>

namespace
{
// The fixed categories first, in this order.
constexpr std::pair<const char*, const char*> kCategories[] = {
  {"Tools", "!0"},          {"Furniture", "!1"},         {"Basic Building", "!2"}, {"Intermediate Building", "!3"},
  {"Advanced Building", "!4"}, {"Electric Building", "!5"},
};

// Takes any index, including the -1 used for none, and gives null for it; the sign has to be
// tested before the cast to unsigned.
const RecipeData* Recipe(int32_t index)
{
  return index >= 0 && gMaterials != nullptr ? gMaterials->GetRecipe(uint32_t(index)) : nullptr;
}

void PlaceBox(TextBox& box, Font* font, GuiVector position, GuiVector size, float barX)
{
  if (font != nullptr)
    box.mText.mFont = font;
  box.mPosition = position;
  box.mSize = size;
  box.mScrollBar.mPosition = {barX, position.mY};
  box.mScrollBar.mSize = {TextBox::kBarRoom, size.mY};
}

// Recipes made in whole pieces are floored first, so 3.7 shows as 3 and never as a piece more than
// the amount covers. Others show two decimals.
std::string Amount(const RecipeData& recipe, float amount)
{
  return recipe.mIsIntegralRecipe ? FloatToString(std::floor(amount), 0) : FloatToString(amount, 2);
}
} // namespace

CraftingMenu::CraftingMenu(InventoryMenu& menu)
    : InventoryTabItem(menu)
{
  Font* guiFont = gFonts != nullptr ? gFonts->mGUIFont : nullptr;
  Font* infoFont = gFonts != nullptr ? gFonts->mInfoFont : nullptr;
  const float guiLine = mTitle.mText.LineHeight();
  if (infoFont != nullptr)
  {
    mRecipeText.mText.mFont = infoFont;
    mHint.mFont = infoFont;
  }
  // The recipe text begins one title line below the title, so the two don't overlap whatever the
  // font's height; the lower body is set below its own title in the same way.
  mRecipeText.mPosition = {984.0f, 138.0f + guiLine};
  mRecipeText.mSize = {600.0f, 360.0f};
  mRecipeText.mScrollBar.mPosition = {1566.0f, mRecipeText.mPosition.mY};
  mRecipeText.mScrollBar.mSize = {18.0f, 360.0f};
  mTextFrame.SetRect({970.0f, 130.0f}, {600.0f, 363.0f});
  mLowerFrame.SetRect({970.0f, 490.0f}, {600.0f, 300.0f});
  mPrompt.Layout(200.0f);
  mPrompt.mEdit.mDecimal = false;
  PlaceBox(mLowerBody, infoFont, {984.0f, 500.0f + guiLine}, {560.0f, 250.0f}, 1526.0f);
  PlaceBox(mLowerTitle, guiFont, {984.0f, 500.0f}, {560.0f, 200.0f}, 1526.0f);
  mProgress.mPosition = {990.0f, 795.0f};
  mProgress.mSize = {330.0f, 30.0f};
  mProgress.mValue = 1.0f;
  mProgress.mFill = LoadGuiTexture("textures\\healthbar.dds");
  mProgress.mBackground = LoadGuiTexture("textures\\HealthbarBackground.dds");
  mProgress.Layout();
  mStop.Place({1337.0f, 795.0f}, "Stop Crafting");
  mStop.mCallback = Callback<void(Button&)>::Bind<&CraftingMenu::OnStopButton>(this);
  mStatus.mPosition = {325.0f, 795.0f};
  mHint.AddTextAt("Click ingredients for help", {984.0f, 763.0f}, TextColour{});
  mTree.mSelectCallback = TreeList::NodeCallback::Bind<&CraftingMenu::OnSelect>(this);
  AddChild(&mRecipeText);
  AddChild(&mLowerBody);
  AddChild(&mLowerTitle);
}

void CraftingMenu::FillRecipeTree()
{
  // The fixed categories are made before any recipe is added, so they exist with their sort keys
  // even if no recipe falls into them. The leading "!" comes before letters and digits in ASCII.
  for (const auto& [name, sortKey] : kCategories)
    mTree.GetCategoryPath(name).mSortKey = sortKey;
  const uint32_t count = gMaterials != nullptr ? gMaterials->GetRecipeCount() : 0u;
  for (uint32_t index = 0; index < count; ++index)
  {
    const RecipeData* recipe = gMaterials->GetRecipe(index);
    // Only recipes with an empty mType are listed here.
    if (recipe == nullptr || !recipe->mType.empty())
      continue;
    // The reference is to an element of a growing container, so the row is filled in at once,
    // before another is added.
    TreeNode& row = mTree.GetCategoryPath(recipe->mCategory).mChildren.emplace_back();
    row.mText = recipe->mName;
    row.mId = int(index);
  }
}

// To be called when the carried items change. It marks the recipe text as out of date even before
// the tree exists; the first Update then calls it again to do the rest.
void CraftingMenu::RefreshCraftingTree()
{
  mCarriedChanged = true;
  if (mFirstUpdate)
    return;
  InventoryTrees::UpdateRecipeAvailability(Carried(), mTree.ShownRoot());
  mTree.Refresh();
}

// Gives the recipe being crafted, or -1 for none or for an index the content lacks, so callers
// treat an unknown recipe as no crafting. As this runs every frame, mUnknownRecipe holds the last
// index warned about and keeps the same warning from filling the log.
int32_t CraftingMenu::CraftingRecipe()
{
  const int32_t recipe = mMenu.mCraftingState.mRecipe;
  if (recipe == -1 || Recipe(recipe) != nullptr)
    return recipe;
  if (recipe != mUnknownRecipe)
    LOG_WARNING("The server reports crafting recipe " + std::to_string(recipe) +
                ", which the content does not have; shown as not crafting");
  mUnknownRecipe = recipe;
  return -1;
}

int32_t CraftingMenu::SelectedRecipe()
{
  const TreeNode* row = mTree.ShownRoot().FindSelected();
  // A category, a row with children or an index without a recipe counts as no selection. A result
  // of 0 or more therefore has a recipe behind it, which UpdateRecipeText relies on.
  if (row == nullptr || row->mCategory || !row->mChildren.empty() || Recipe(row->mId) == nullptr)
    return -1;
  return row->mId;
}

void CraftingMenu::Update(double dt)
{
  UpdateEncumbrance();
  if (mFirstUpdate)
  {
    FillRecipeTree();
    mTree.Commit();
    mTree.ShownRoot().ExpandCategories();
    // Has to be cleared before the call below, which returns early while it is set and would leave
    // the availability unmarked.
    mFirstUpdate = false;
    RefreshCraftingTree();
  }
  UpdateCrafting();
  UpdateRecipeText();
  GuiBase::Update(dt);
}

void CraftingMenu::UpdateCrafting()
{
  const PlayerMessages::CraftingProgressPacket& state = mMenu.mCraftingState;
  const RecipeData* crafting = Recipe(CraftingRecipe());
  // A progress that isn't finite would spoil the bar's layout, so it is shown as 0.
  mProgress.mValue = std::isfinite(state.mProgress) ? state.mProgress : 0.0f;
  mProgress.Layout();
  // The button is a child only while something is being crafted. mStopShown remembers the last
  // state, so it is added or removed once at each change and not every frame.
  if (crafting != nullptr && !mStopShown)
    AddChild(&mStop);
  else if (crafting == nullptr && mStopShown)
    RemoveChild(&mStop);
  mStopShown = crafting != nullptr;
  mStatus.Clear();
  if (crafting != nullptr)
    mStatus.AddTextAt(crafting->mName + ": " + Amount(*crafting, state.mAmount), mStatus.mPosition, TextColour{});
}

// Written again when the selection or the carried amounts change, so that the links keep their
// hover from one frame to the next.
void CraftingMenu::UpdateRecipeText()
{
  const int32_t selected = SelectedRecipe();
  if (selected < 0)
  {
    EmptyTextBox(mTitle);
    mRecipeText.Clear();
    EmptyTextBox(mLowerTitle);
    EmptyTextBox(mLowerBody);
    // Forgetting the written recipe makes the same row, when selected again, fill the boxes just
    // emptied.
    mWrittenRecipe = -1;
    return;
  }
  if (selected == mWrittenRecipe && !mCarriedChanged)
    return;
  // No null test is needed, as SelectedRecipe returns only indices that have a recipe.
  const RecipeData& recipe = *Recipe(selected);
  WriteRecipeText(Carried(), recipe, mRecipeText, ItemLinkText::LinkCallback::Bind<&CraftingMenu::OnIngredientClick>(this),
                  ItemLinkText::LinkCallback::Bind<&CraftingMenu::OnIngredientHover>(this), 1.0f);
  EmptyTextBox(mTitle);
  mTitle.AddLines({recipe.mName});
  mWrittenRecipe = selected;
  mCarriedChanged = false;
}

void CraftingMenu::Render()
{
  mHint.Render();
  mTreeFrame.Render();
  mTextFrame.Render();
  // The bar and status belong to a running craft. The stop button isn't drawn here, since it is a
  // child while shown and comes with GuiBase::Render.
  if (mStopShown)
  {
    mProgress.Render();
    mStatus.Render();
  }
  mLowerFrame.Render();
  GuiBase::Render();
}

void CraftingMenu::OnShow()
{
  mMenu.mPlayer.ReportWindowEvent(LocalPlayer::eCraftingTabOpen);
}

void CraftingMenu::OnSelect(TreeList&, TreeNode* row)
{
  if (row != nullptr && row->mChildren.empty() && !row->mCategory && row->mId >= 0)
    ShowOutputDescription(row->mId);
}

void CraftingMenu::ShowOutputDescription(int32_t index)
{
  EmptyTextBox(mLowerTitle);
  EmptyTextBox(mLowerBody);
  const RecipeData* recipe = Recipe(index);
  if (recipe == nullptr)
    return;
  // Only the first output is described, weapons before world objects. A recipe with neither leaves
  // the boxes empty, as they were cleared above.
  if (!recipe->mOutputWeapons.empty())
    ShowObjectDescription(ObjectID(eWeapon, uint32_t(recipe->mOutputWeapons.front().mTypeIndex)), mLowerTitle,
                          mLowerBody);
  else if (!recipe->mOutputWorldObjects.empty())
    ShowObjectDescription(ObjectID(eWorldObject, uint32_t(recipe->mOutputWorldObjects.front().mTypeIndex)),
                          mLowerTitle, mLowerBody);
}

void CraftingMenu::OnIngredientClick(const ObjectID& id, ItemLinkText&)
{
  mMenu.ShowItemInfo(id);
}

void CraftingMenu::OnIngredientHover(const ObjectID& id, ItemLinkText&)
{
  ShowObjectDescription(id, mLowerTitle, mLowerBody);
}

void CraftingMenu::OnStopButton(Button&)
{
  // Only sends the request. The button and bar stay until the crafting state names no recipe.
  Send(StartClientMessage(eCrafting, eCancelCrafting));
}

void CraftingMenu::Activate(TreeNode& row)
{
  const RecipeData* recipe = Recipe(row.mId);
  if (!row.mChildren.empty() || row.mCategory || recipe == nullptr || mPrompt.IsOpen())
    return;
  // One craft at a time: the player gets a console line and the running one goes on.
  if (CraftingRecipe() != -1)
  {
    if (gConsole != nullptr)
      gConsole->AddLongItem("Already crafting", gConsole->DefaultDisplayTime(), false);
    return;
  }
  // Set ahead of both ways out, since ConfirmAmount knows the recipe only by this index.
  mPendingRecipe = row.mId;
  float craftable = Carried().ComputeCraftableAmount(*recipe);
  // Limits one order to a total size of 1. With mSize 0.25 and materials for 10, 2.5 is too much
  // and the amount becomes 1 / 0.25 = 4. An mSize of 0 never passes the test, so there is no
  // division by zero.
  if (recipe->mSize * craftable > 1.0f)
    craftable = 1.0f / recipe->mSize;
  mPrompt.mEdit.mIntegerOnly = recipe->mIsIntegralRecipe;
  // With exactly one piece possible there is nothing to choose, so the order goes out without a
  // prompt.
  if (recipe->mIsIntegralRecipe && craftable == 1.0f)
  {
    Send(Encode(StartCraftingPacket{mPendingRecipe, 1.0f}));
    return;
  }
  OpenPrompt(recipe->mName, "You can make " + Amount(*recipe, craftable) + " of this recipe.", craftable);
}

void CraftingMenu::ConfirmAmount(AmountSelectMenu& prompt)
{
  // Looked up again from the stored index, as the row that was activated isn't kept while the
  // prompt is open.
  const RecipeData* recipe = Recipe(mPendingRecipe);
  if (recipe == nullptr)
    return;
  const float amount = recipe->mIsIntegralRecipe ? float(prompt.GetInt()) : prompt.GetFloat();
  // An amount of 0 or less sends nothing.
  if (amount > 0.0f)
    Send(Encode(StartCraftingPacket{mPendingRecipe, amount}));
}
