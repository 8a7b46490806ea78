/*
 * Shows a furnace's state and turns clicks into requests, without changing that state itself.
 * ReadState stores what the server sent; Update derives the lists, labels and visible buttons from
 * it each frame, and OnButton, AssignRecipe and LoadFuel only send packets, so a click shows its
 * result once the next state arrives. Prepare has to run first for a target, since it builds the
 * recipe tree and sets the fuel and power flags that the drawing reads. Recipes travel as indexes
 * into the material manager, with a negative index for none.
 */
#include "Client/Windows/SmelterMenu.h"

#include "Client/Gui/GuiTexture.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Text/FontManager.h"
#include "Client/Windows/HelpMenu.h"
#include "Client/Windows/Interact.h"
#include "Client/Windows/InventoryTrees.h"
#include "Shared/Content/MaterialData.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Content/ProductData.h"
#include "Shared/Content/RecipeData.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/World/ObjectData.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace
{
// Start, the progress label with its bar, and Take Output overlap on this row, so the process
// state has to pick one of them; see UpdateButtons and Render.
constexpr float kButtonRow = 780.0f;
constexpr float kDetailsHeight = 370.0f;

// Null for a negative index or without a material manager, so callers use it both to look up a
// recipe and to ask whether one is assigned.
const RecipeData* Recipe(int32_t index)
{
  return gMaterials != nullptr && index >= 0 ? gMaterials->GetRecipe(uint32_t(index)) : nullptr;
}

std::string Lower(std::string text)
{
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char above 127 can be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

float FuelValue(ObjectID id)
{
  return gMaterials != nullptr ? gMaterials->GetFuelValue(id) : 0.0f;
}

float FuelQuality(ObjectID id)
{
  if (gMaterials == nullptr)
    return 0.0f;
  if (id.mType == eMaterial)
    if (const MaterialData* material = gMaterials->GetMaterial(id.mID))
      return material->mFuelQuality;
  if (id.mType == eProduct)
    if (const ProductData* product = gMaterials->GetProduct(id.mID))
      return product->mFuelQuality;
  return 0.0f;
}

// What a recipe makes first: a world object, armour, a weapon, ammunition, then other items.
ObjectID RecipeResult(const RecipeData& recipe)
{
  if (!recipe.mOutputWorldObjects.empty())
    return ObjectID(eWorldObject, uint32_t(recipe.mOutputWorldObjects.front().mTypeIndex));
  if (!recipe.mOutputArmor.empty())
    return ObjectID(eArmor, uint32_t(recipe.mOutputArmor.front().mTypeIndex));
  if (!recipe.mOutputWeapons.empty())
    return ObjectID(eWeapon, uint32_t(recipe.mOutputWeapons.front().mTypeIndex));
  if (!recipe.mOutputBullets.empty())
  {
    const RecipeBullet& bullet = recipe.mOutputBullets.front();
    return ObjectID(eAmmo, AmmoRef(int16_t(bullet.mAmmoID), int16_t(bullet.mSubTypeID)).Packed());
  }
  if (!recipe.mOutputs.empty() && gMaterials != nullptr)
    return gMaterials->FindObjectByName(recipe.mOutputs.front().mName);
  return ObjectID();
}

Inventory* Carried()
{
  return gLocalPlayer != nullptr ? &gLocalPlayer->mInventory : nullptr;
}
} // namespace

SmelterMenu::SmelterMenu(Interact& owner, InputManager& input)
    : InteractWindow(owner, input, kPanelId)
{
  Font* guiFont = gFonts != nullptr ? gFonts->mGUIFont : nullptr;
  Font* infoFont = gFonts != nullptr ? gFonts->mInfoFont : nullptr;
  const float line = mTitle.mObject.LineHeight();
  mTitle.Place({313.0f, 65.0f});
  mRecipeTree.mPosition = {313.0f, 108.0f};
  mRecipeTree.mSize = {643.0f, 13 * line + 1};
  mRecipeTree.mScrollBar.mPosition = {938.0f, 108.0f};
  mRecipeTree.mScrollBar.mSize = {TextBox::kBarRoom, mRecipeTree.mSize.mY};
  mRecipeTree.mActivateCallback = TreeList::NodeCallback::Bind<&SmelterMenu::OnRecipeActivate>(this);
  mRecipeTree.mSelectCallback = TreeList::NodeCallback::Bind<&SmelterMenu::OnRecipeSelect>(this);
  mRecipeFrame.SetRect({300.0f, 98.0f}, {670.0f, 368.0f});
  mDetailsFrame.SetRect({970.0f, 98.0f}, {600.0f, 395.0f});
  mItemFrame.SetRect({970.0f, 490.0f}, {600.0f, 289.0f});
  mFuelFrame.SetRect({300.0f, 586.0f}, {670.0f, 145.0f});
  // The seven buttons share one handler, which tells them apart by address, so a new button needs
  // both an entry in the loop below and a branch in OnButton.
  const auto callback = Callback<void(Button&)>::Bind<&SmelterMenu::OnButton>(this);
  mRecipeButton.Place({313.0f, 465.0f}, "Assign");
  mRecipeAmountBox.SetRect({578.0f, 465.0f}, {200.0f, EditBox::kBoxHeight}, 0.0f);
  mRecipeAmountBox.mDecimal = true;
  PlaceTextBox(mRecipeLine, nullptr, {468.0f, 471.0f}, {500.0f, 78.0f});
  mPowerLine.Place({316.0f, 522.0f});
  mPowerLine.Set("Power: 0/0W");
  mFuelLabel.Place({316.0f, 555.0f});
  mFuelLabel.Set("Fuel:");
  mFuelList.SetRect({316.0f, 597.0f}, {478.0f, 145.0f});
  mFuelList.mActivateCallback = Callback<void(ListBox&, int)>::Bind<&SmelterMenu::OnFuelActivate>(this);
  mFuelList.mSelectCallback = Callback<void(ListBox&)>::Bind<&SmelterMenu::OnFuelSelect>(this);
  mFuelButton.Place({313.0f, 730.0f}, "Assign");
  mFuelAmountBox.SetRect({543.0f, 730.0f}, {200.0f, EditBox::kBoxHeight}, 0.0f);
  mFuelAmountBox.mDecimal = true;
  mFuelLine.Place({468.0f, 735.0f});
  mStart.Place({313.0f, kButtonRow}, "Start");
  mProgressLabel.Place({313.0f, kButtonRow});
  mProgressLabel.Set("Progress:");
  mProgressBar.mPosition = {462.0f, kButtonRow};
  mProgressBar.mSize = {580.0f, 35.0f};
  mProgressBar.mBackground = LoadGuiTexture("textures\\HealthbarBackground.dds");
  mProgressBar.mFill = LoadGuiTexture("textures\\healthbar.dds");
  mProgressBar.mValue = 0.0f;
  mProgressBar.Layout();
  mTakeOutput.Place({533.0f, kButtonRow}, "Take Output");
  mStop.Place({1080.0f, kButtonRow}, "Stop");
  mPickUp.Place({1215.0f, kButtonRow}, "Pick up");
  mClose.Place({1385.0f, kButtonRow}, "Close");
  for (Button* button : {&mRecipeButton, &mFuelButton, &mStart, &mTakeOutput, &mStop, &mPickUp, &mClose})
    button->mCallback = callback;
  PlaceTextBox(mRecipeName, guiFont, {984.0f, 108.0f}, {580.0f, kDetailsHeight});
  if (infoFont != nullptr)
    mDetails.mText.mFont = infoFont;
  PlaceTextBox(mItemHeading, guiFont, {984.0f, 500.0f}, {570.0f, 200.0f});
  PlaceTextBox(mItemText, infoFont, {984.0f, 500.0f + line}, {558.0f, 225.0f});
  if (infoFont != nullptr)
    mHint.mObject.mFont = infoFont;
  mHint.Place({984.0f, 748.0f});
  mHint.Set("Click ingredients for help");
  EmptyTextBox(mRecipeName);
  EmptyTextBox(mItemHeading);
  EmptyTextBox(mItemText);
  // The children attached here are not removed again by this class. The fuel controls, the recipe
  // amount box, Start, Stop and Take Output are left out because ShowChild adds and removes them
  // as the state changes.
  for (GuiBase* child : std::initializer_list<GuiBase*>{&mRecipeTree, &mRecipeButton, &mRecipeLine, &mPickUp, &mClose,
                                                        &mRecipeName, &mDetails, &mItemHeading, &mItemText})
    AddChild(child);
}

SmelterMenu::~SmelterMenu() = default;

void SmelterMenu::ReadState(PacketData& message)
{
  // The fields are read into locals and copied at the end, so that a short message can't leave a
  // new recipe beside an old amount. The order of the reads is the order in the message.
  InventoryObject fuel;
  if (fuel.LoadInventoryObject(message) < 0)
    return;
  const int32_t recipe = message.GetInt();
  const float amount = message.GetFloat();
  const float progress = message.GetFloat();
  const int32_t state = message.GetInt();
  if (message.IsBad())
    return;
  mFuel = fuel;
  mRecipe = recipe;
  mRecipeAmount = amount;
  mProgress = progress;
  mProcessState = state;
}

bool SmelterMenu::Runs(const ObjectData& type, const RecipeData& recipe)
{
  if (Lower(recipe.mType) != Lower(type.mSmelterClass))
    return false;
  // Both limits are inclusive: a type of level 3 runs a recipe for levels 2 to 3.
  if (type.mTechLevel < recipe.mMinTech || type.mTechLevel > recipe.mMaxTech)
    return false;
  // A type that holds no fuel can still supply heat from power, but only as a power sink with a
  // non-zero power per heat. A recipe that insists on fuel is out even then.
  if (type.mCapacityFuel <= 0.0f)
  {
    const bool heatFromPower = type.mPowerSink && type.mPowerPerHeat != 0.0f;
    if (recipe.mRequiresFuel || (recipe.mHeat > 0.0f && !heatFromPower))
      return false;
  }
  return type.mPowerSink || recipe.mPower <= 0.0f;
}

// Heat 100 for 3 batches at a fuel usage of 0.5 is 150; a fuel of value 50 then needs 3 units. The
// value must not be 0: the callers here rule that out before they ask.
float SmelterMenu::FuelNeeded(const RecipeData& recipe, float batches, const ObjectData& type, float fuelValue)
{
  return recipe.mHeat * batches * type.mFuelUsage / fuelValue;
}

void SmelterMenu::Prepare()
{
  const ObjectData* type = TargetType();
  if (type == nullptr)
    return;
  BuildRecipeTree(*type);
  mTitle.Set(type->mName);
  // Kept for Render and UpdateFuelSlot, which do not look up the type themselves.
  mUsesFuel = type->mCapacityFuel > 0.0f;
  mPowerSink = type->mPowerSink;
  ShowChild(mFuelList, mUsesFuel);
  ShowChild(mFuelButton, mUsesFuel);
  mWrittenRecipe = -1;
  RefreshDetails();
}

void SmelterMenu::BuildRecipeTree(const ObjectData& type)
{
  mRecipeTree.BuildRoot().mChildren.clear();
  const uint32_t count = gMaterials != nullptr ? gMaterials->GetRecipeCount() : 0;
  for (uint32_t index = 0; index < count; ++index)
  {
    const RecipeData& recipe = *gMaterials->GetRecipe(index);
    if (!Runs(type, recipe))
      continue;
    TreeNode& row = mRecipeTree.GetCategoryPath(recipe.mCategory).mChildren.emplace_back();
    row.mText = recipe.mName;
    // The row keeps the index into the full recipe list, not its place among the filtered rows, so
    // SelectedRecipe and AssignRecipe can use it as it is.
    row.mId = int(index);
  }
  mRecipeTree.Commit();
  // Expanded after the commit, because only then is the new tree the shown one.
  mRecipeTree.ShownRoot().ExpandCategories();
  mRecipeTree.Refresh();
}

void SmelterMenu::Closed()
{
  ShowChild(mFuelList, false);
  ShowChild(mFuelButton, false);
  ShowChild(mFuelAmountBox, false);
  EmptyTextBox(mItemHeading);
  EmptyTextBox(mItemText);
}

void SmelterMenu::Hidden()
{
  ClearFocus();
}

void SmelterMenu::Update(double dt)
{
  const ObjectData* type = TargetType();
  if (type == nullptr)
    return;
  const RecipeData* recipe = Recipe(mRecipe);
  UpdateFuelList(*type, recipe);
  UpdatePowerLine(*type, recipe);
  UpdateFuelSlot();
  UpdateRecipe(recipe);
  mFuelButton.SetText(mFuel.mTypeID.mType < 0 ? "Assign" : "Remove");
  // std::clamp lets NaN through, so a progress that is not finite is turned into 0 first.
  mProgressBar.mValue = std::isfinite(mProgress) ? std::clamp(mProgress, 0.0f, 1.0f) : 0.0f;
  mProgressBar.Layout();
  UpdateButtons();
  InteractWindow::Update(dt);
  RefreshDetails();
}

void SmelterMenu::UpdateFuelList(const ObjectData& type, const RecipeData* recipe)
{
  // Rebuilt from nothing each frame. The selection is only an index and can outlive its row, which
  // is why the code that uses it checks it against mFuelTypes.
  mFuelList.mItems.clear();
  mFuelTypes.clear();
  const Inventory* inventory = Carried();
  if (inventory == nullptr)
    return;
  for (const InventoryObject& item : inventory->mItems)
  {
    const float value = FuelValue(item.mTypeID);
    if (value == 0.0f)
      continue;
    std::string text = GetObjectName(item.mTypeID);
    const std::string held = " (" + FloatToString(item.mCount, 2) + ")";
    // After the name comes the amount the assigned recipe needs: N/A without a recipe or when it
    // needs no heat, X when the fuel's quality is too low. The carried amount follows in brackets.
    if (recipe == nullptr)
      text += ": N/A" + held;
    else if (recipe->mHeat <= 0.0f)
      text += ": N/A" + held;
    else if (FuelQuality(item.mTypeID) >= recipe->mHeatQuality)
      text += ": " + FloatToString(FuelNeeded(*recipe, mRecipeAmount, type, value), 2) + held;
    else
      text += ": X" + held;
    // Both vectors grow together, and skipped items add to neither, so one index gives the id's
    // number and its type.
    mFuelList.mItems.push_back({int(mFuelList.mItems.size()), std::move(text), int(item.mTypeID.mID)});
    mFuelTypes.push_back(item.mTypeID.mType);
  }
}

void SmelterMenu::UpdatePowerLine(const ObjectData& type, const RecipeData* recipe)
{
  float draw = 0.0f;
  // 2 batches with heat 50, power per heat 4 and power 10 give 2 * 50 * 4 + 2 * 10 = 420. The
  // figure comes from the assignment, so an idle furnace shows what it would draw, while a
  // finished one shows 0.
  if (recipe != nullptr && mProcessState != eFinished)
    draw = mRecipeAmount * recipe->mHeat * type.mPowerPerHeat + mRecipeAmount * recipe->mPower;
  mPowerLine.Set("Power: " + FloatToString(draw, 0) + "W/" + FloatToString(type.mPowerMax, 0) + "W" +
                 (mProcessState == eNoPower ? " (No power)" : ""));
}

void SmelterMenu::UpdateFuelSlot()
{
  const bool empty = mFuel.mTypeID.mType < 0;
  mFuelLine.Set(empty ? "Fuel:" : "Fuel: " + GetObjectName(mFuel.mTypeID) + ": " + FloatToString(mFuel.mCount, 2));
  ShowChild(mFuelAmountBox, mUsesFuel && empty);
}

void SmelterMenu::UpdateRecipe(const RecipeData* recipe)
{
  mRecipeButton.SetText(recipe != nullptr ? "Remove" : "Assign");
  ShowChild(mRecipeAmountBox, recipe == nullptr);
  std::vector<std::string> line = {recipe != nullptr
                                     ? "Recipe: " + recipe->mName + ": " + FloatToString(mRecipeAmount, 2)
                                     : "Recipe:"};
  if (line == mRecipeLineShown)
    return;
  EmptyTextBox(mRecipeLine);
  mRecipeLine.AddLines(line);
  mRecipeLineShown = std::move(line);
}

void SmelterMenu::UpdateButtons()
{
  // A state outside the four known values shows none of these buttons, and Render then draws the
  // progress bar.
  ShowChild(mTakeOutput, mProcessState == eFinished);
  ShowChild(mStart, mProcessState == eIdle);
  ShowChild(mStop, mProcessState == eRunning || mProcessState == eNoPower);
}

// Tests the parent first, so it can be called each frame without attaching a child twice or
// removing one that belongs elsewhere.
void SmelterMenu::ShowChild(GuiBase& child, bool shown)
{
  if (shown && child.Parent() != this)
    AddChild(&child);
  else if (!shown && child.Parent() == this)
    RemoveChild(&child);
}

int32_t SmelterMenu::SelectedRecipe()
{
  const TreeNode* row = mRecipeTree.ShownRoot().FindSelected();
  // A category counts as no selection, as does a row whose index finds no recipe.
  if (row == nullptr || row->mCategory || !row->mChildren.empty() || Recipe(row->mId) == nullptr)
    return -1;
  return row->mId;
}

void SmelterMenu::OnInventoryChanged()
{
  // Only a flag: RefreshDetails rewrites the text later, so several messages between two frames
  // cost one rewrite.
  mCarriedChanged = true;
  RefreshRecipeMarks();
}

void SmelterMenu::RefreshRecipeMarks()
{
  if (const Inventory* inventory = Carried())
    InventoryTrees::RefreshSmelterTree(*inventory, mRecipeTree);
}

// The marks follow the carried items every frame; the recipe's text is written again when the
// selection or the carried items change, so that its links keep their hover in between.
void SmelterMenu::RefreshDetails()
{
  RefreshRecipeMarks();
  const int32_t selected = SelectedRecipe();
  if (selected == mWrittenRecipe && !mCarriedChanged)
    return;
  // Noted before the checks below, so a missing recipe, target or inventory leaves the texts empty
  // and is not tried again until the selection or the carried items change.
  mWrittenRecipe = selected;
  mCarriedChanged = false;
  EmptyTextBox(mRecipeName);
  mDetails.Clear();
  const RecipeData* recipe = Recipe(selected);
  const ObjectData* type = TargetType();
  const Inventory* inventory = Carried();
  if (recipe == nullptr || type == nullptr || inventory == nullptr)
    return;
  mRecipeName.AddLines({recipe->mName});
  // A long name can take several lines, so its height comes from the lines the box made. A name 60
  // high puts the details at 168 with 310 left for them.
  const float nameHeight = float(mRecipeName.Lines().size()) * mRecipeName.mText.LineHeight();
  mDetails.mPosition = {984.0f, 108.0f + nameHeight};
  mDetails.mSize = {570.0f, kDetailsHeight - nameHeight};
  mDetails.mScrollBar.mPosition = {984.0f + 552.0f, mDetails.mPosition.mY};
  mDetails.mScrollBar.mSize = {TextBox::kBarRoom, mDetails.mSize.mY};
  WriteRecipeText(*inventory, *recipe, mDetails, ItemLinkText::LinkCallback::Bind<&SmelterMenu::OnIngredientClick>(this),
                  ItemLinkText::LinkCallback::Bind<&SmelterMenu::OnIngredientHover>(this), type->mSpeed);
}

void SmelterMenu::Render()
{
  GuiBase::Render();
  if (mUsesFuel)
  {
    mFuelLine.mObject.Render();
    mFuelLabel.mObject.Render();
    mFuelFrame.Render();
  }
  if (mPowerSink)
    mPowerLine.mObject.Render();
  mTitle.mObject.Render();
  mRecipeFrame.Render();
  mDetailsFrame.Render();
  mItemFrame.Render();
  // With neither button attached the process is normally running or without power, so their place
  // in the row is free for the progress.
  if (mTakeOutput.Parent() != this && mStart.Parent() != this)
  {
    mProgressLabel.mObject.Render();
    mProgressBar.Render();
  }
  mHint.mObject.Render();
}

void SmelterMenu::OnRecipeActivate(TreeList&, TreeNode* row)
{
  // Activation passes 0 as the amount, which AssignRecipe takes as the most that can be made; the
  // amount box counts only for the button.
  if (row != nullptr && !row->mCategory && row->mChildren.empty() && row->mId >= 0)
    AssignRecipe(row->mId, 0.0f);
}

void SmelterMenu::OnRecipeSelect(TreeList&, TreeNode* row)
{
  EmptyTextBox(mItemHeading);
  EmptyTextBox(mItemText);
  const RecipeData* recipe = row != nullptr && !row->mCategory ? Recipe(row->mId) : nullptr;
  if (recipe != nullptr)
    ShowObjectDescription(RecipeResult(*recipe), mItemHeading, mItemText);
}

void SmelterMenu::OnFuelSelect(ListBox& list)
{
  const ListItem* row = list.GetSelectedItem();
  if (row == nullptr || size_t(list.mSelection) >= mFuelTypes.size())
    return;
  EmptyTextBox(mItemHeading);
  EmptyTextBox(mItemText);
  ShowObjectDescription(ObjectID(mFuelTypes[size_t(list.mSelection)], uint32_t(row->mValue)), mItemHeading, mItemText);
}

void SmelterMenu::OnFuelActivate(ListBox&, int index)
{
  if (mFuel.mTypeID.mType < 0 && index >= 0 && size_t(index) < mFuelTypes.size())
    LoadFuel(ObjectID(mFuelTypes[size_t(index)], uint32_t(mFuelList.mItems[size_t(index)].mValue)), 0.0f);
}

void SmelterMenu::OnIngredientClick(const ObjectID& id, ItemLinkText&)
{
  if (gHelpMenu != nullptr)
    gHelpMenu->ShowItemInfo(id);
}

void SmelterMenu::OnIngredientHover(const ObjectID& id, ItemLinkText&)
{
  ShowObjectDescription(id, mItemHeading, mItemText);
}

void SmelterMenu::OnButton(Button& button)
{
  if (&button == &mRecipeButton)
  {
    // The first number of a packet picks the action: 0 fuel, 1 recipe, 2 start, 3 take output, 4
    // stop. A recipe index of -1, or for fuel an object of no type, asks for that slot to be
    // cleared.
    if (Recipe(mRecipe) != nullptr)
      Send(Encode(SmelterPacket{1, ObjectID(), -1, 0.0f}));
    else if (const int32_t selected = SelectedRecipe(); selected >= 0)
      AssignRecipe(selected, mRecipeAmountBox.GetFloat());
  }
  else if (&button == &mFuelButton)
  {
    if (mFuel.mTypeID.mType >= 0)
      Send(Encode(SmelterPacket{0, ObjectID(eNoObjectType, 0), -1, 0.0f}));
    else if (const ListItem* row = mFuelList.GetSelectedItem(); row != nullptr && size_t(mFuelList.mSelection) < mFuelTypes.size())
      LoadFuel(ObjectID(mFuelTypes[size_t(mFuelList.mSelection)], uint32_t(row->mValue)), mFuelAmountBox.GetFloat());
  }
  else if (&button == &mStart)
    Send(Encode(SmelterPacket{2, ObjectID(), -1, 0.0f}));
  else if (&button == &mStop)
    Send(Encode(SmelterPacket{4, ObjectID(), -1, 0.0f}));
  else if (&button == &mTakeOutput)
    Send(Encode(SmelterPacket{3, ObjectID(), -1, 0.0f}));
  else if (&button == &mClose)
    CloseGlass();
  else if (&button == &mPickUp)
  {
    const ObjectData* type = TargetType();
    // The first check that applies gives the message, so the player hears of one obstacle at a
    // time. A furnace without power passes the first two checks but is still held back by its fuel
    // or its recipe.
    if (mProcessState == eRunning)
      Tell("Can not pick up active " + (type != nullptr ? type->mName : std::string()));
    else if (mProcessState == eFinished)
      Tell("Take output first");
    else if (mFuel.mTypeID.mType >= 0)
      Tell("Empty fuel first");
    else if (mRecipe >= 0)
      Tell("Empty materials first");
    else
      PickUp();
  }
}

// A typed amount of 0 or less (or none) asks for as many batches as the carried items make.
void SmelterMenu::AssignRecipe(int32_t index, float amount)
{
  const RecipeData* recipe = Recipe(index);
  const Inventory* inventory = Carried();
  if (Recipe(mRecipe) != nullptr || recipe == nullptr || inventory == nullptr)
    return;
  // The negated comparison also catches NaN. A typed amount above what can be made is sent
  // unchanged.
  if (!(amount > 0.0f) || !std::isfinite(amount))
    amount = inventory->ComputeCraftableAmount(*recipe);
  if (!(amount > 0.0f))
    return;
  Send(Encode(SmelterPacket{1, ObjectID(), index, amount}));
}

// A typed amount of 0 or less asks for what the assigned recipe needs, or for the whole stack.
void SmelterMenu::LoadFuel(ObjectID fuel, float amount)
{
  const Inventory* inventory = Carried();
  const float held = inventory != nullptr ? inventory->GetItemAmount(fuel) : 0.0f;
  if (!(held > 0.0f))
    return;
  if (!(amount > 0.0f) || !std::isfinite(amount))
  {
    const RecipeData* recipe = Recipe(mRecipe);
    const ObjectData* type = TargetType();
    const float value = FuelValue(fuel);
    // The largest float stands for the whole stack, since the minimum below cuts it to what is
    // held. With 3 needed and 10 held, 3 are sent; with only 2 held, 2.
    amount = recipe != nullptr && recipe->mHeat > 0.0f && type != nullptr && value != 0.0f
               ? FuelNeeded(*recipe, mRecipeAmount, *type, value)
               : std::numeric_limits<float>::max();
  }
  Send(Encode(SmelterPacket{0, fuel, -1, std::min(amount, held)}));
}
