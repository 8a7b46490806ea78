#pragma once
// The window of a placed furnace (panel 5): the recipes of its smelter class and tech level that
// it can run (by fuel and power), the assigned recipe and its batches, the fuel slot with the
// carried stacks that burn, the power it draws, start, stop, the output and "Pick up". The server
// runs the process and sends its state (12/4); the window sends 8/3 and the pick-up request.
// Main thread.

#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/EditBox.h"
#include "Client/Gui/ListBox.h"
#include "Client/Gui/ProgressBar.h"
#include "Client/Gui/TextBox.h"
#include "Client/Gui/TreeList.h"
#include "Client/Windows/InteractWindow.h"
#include "Client/Windows/InventoryText.h"
#include "Shared/Content/UniversalObject.h"

#include <cstdint>
#include <vector>

class RecipeData;

class SmelterMenu : public InteractWindow
{
public:
  static constexpr int kPanelId = 5;

  enum ProcessState : int32_t
  {
    eIdle = 0,
    eRunning = 1,
    eFinished = 2,
    eNoPower = 3,
  };

  SmelterMenu(Interact& owner, InputManager& input);
  ~SmelterMenu() override;

  // 12/4: the fuel slot, the recipe, its batches, the progress and the process state. A message
  // cut short changes nothing.
  void ReadState(PacketData& message);
  // Whether a furnace type lists the recipe: its class and tech level, fuel and power.
  static bool Runs(const ObjectData& type, const RecipeData& recipe);
  // The fuel that the recipe's batches need of a fuel of that value on this type.
  static float FuelNeeded(const RecipeData& recipe, float batches, const ObjectData& type, float fuelValue);

  void OnButton(Button& button);
  void OnRecipeActivate(TreeList& tree, TreeNode* row);
  void OnRecipeSelect(TreeList& tree, TreeNode* row);
  void OnFuelActivate(ListBox& list, int index);
  void OnFuelSelect(ListBox& list);
  void OnIngredientClick(const ObjectID& id, ItemLinkText& text);
  void OnIngredientHover(const ObjectID& id, ItemLinkText& text);
  void Update(double dt) override;
  void Render() override;
  // After each inventory message: the recipe tree's marks anew, and the selected recipe's text
  // (what can be made, the amounts held) at the next frame the window shows.
  void OnInventoryChanged();

  const std::string& PowerLine() const { return mPowerLine.mText; }
  const std::string& FuelLine() const { return mFuelLine.mText; }
  int32_t ProcessStateNow() const { return mProcessState; }

  InventoryObject mFuel;
  int32_t mRecipe = -1;
  float mRecipeAmount = 0.0f;
  float mProgress = 0.0f;
  int32_t mProcessState = eIdle;

  TreeList mRecipeTree;
  Button mRecipeButton;
  EditBox mRecipeAmountBox;
  TextBox mRecipeLine;
  ListBox mFuelList;
  Button mFuelButton;
  EditBox mFuelAmountBox;
  Button mStart;
  Button mTakeOutput;
  Button mStop;
  Button mPickUp;
  Button mClose;
  TextBox mRecipeName;
  ItemLinkText mDetails;
  TextBox mItemHeading;
  TextBox mItemText;

protected:
  void Prepare() override;
  void Closed() override;
  void Hidden() override;

private:
  void BuildRecipeTree(const ObjectData& type);
  void UpdateFuelList(const ObjectData& type, const RecipeData* recipe);
  void UpdatePowerLine(const ObjectData& type, const RecipeData* recipe);
  void UpdateFuelSlot();
  void UpdateRecipe(const RecipeData* recipe);
  void UpdateButtons();
  void RefreshDetails();
  // The recipe tree's availability marks from the carried items.
  void RefreshRecipeMarks();
  void AssignRecipe(int32_t index, float amount);
  void LoadFuel(ObjectID fuel, float amount);
  int32_t SelectedRecipe();
  void ShowChild(GuiBase& child, bool shown);

  ShownText mTitle;
  ShownText mPowerLine;
  ShownText mFuelLabel;
  ShownText mFuelLine;
  ShownText mProgressLabel;
  ShownText mHint;
  Border mRecipeFrame;
  Border mDetailsFrame;
  Border mItemFrame;
  Border mFuelFrame;
  ProgressBar mProgressBar;
  std::vector<ObjectType> mFuelTypes; // parallel to the fuel list's rows
  std::vector<std::string> mRecipeLineShown;
  int32_t mWrittenRecipe = -1;
  bool mCarriedChanged = false; // the carried items changed since the recipe's text was written
  bool mUsesFuel = false;
  bool mPowerSink = false;
};
