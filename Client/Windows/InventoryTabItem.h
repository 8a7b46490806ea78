#pragma once
// What the pages of the inventory window share: the item tree on the left, the selected item's
// title and description on the right, both framed, the encumbrance line, and the quantity prompt
// with the item it was opened for. Pages that drop things add the "Drop" button. Every frame the
// tree is rebuilt from the local player's inventory (the tree list keeps what was expanded and
// selected) and the right-hand side describes the selected item. Main thread.

#include "Client/Gui/AmountSelectMenu.h"
#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/TabItem.h"
#include "Client/Gui/TextBox.h"
#include "Client/Gui/TextObject.h"
#include "Client/Gui/TreeList.h"
#include "Shared/Content/ObjectID.h"
#include "Shared/Foundation/PacketData.h"

#include <string>
#include <vector>

class Inventory;
class InventoryMenu;
class UniversalObject;

class InventoryTabItem : public TabItem
{
public:
  ~InventoryTabItem() override;

  // "Encumbrance: " and the carried kilograms.
  void UpdateEncumbrance();
  // The first line into the title box, the rest into the body box; nothing for no lines.
  void ShowDescription(const std::vector<std::string>& lines);
  // The carried entry of the first selected row (depth first) when that row is an item; null
  // for a category, no selection or an id no longer carried.
  UniversalObject* SelectedEntry() const;

  // Encumbrance, the page's own figures, the tree, the children, the description.
  void Update(double dt) override;
  // The frames, the encumbrance line, then the children.
  void Render() override;
  // A prompt left open closes.
  void OnHide() override;

  void OnPromptOk(AmountSelectMenu& prompt) { ConfirmAmount(prompt); }
  void OnPromptClose(AmountSelectMenu& prompt);
  void OnDropButton(Button& button);
  void OnTreeActivate(TreeList& tree, TreeNode* row);

  TreeList mTree;
  TextBox mBody;
  TextBox mTitle;
  TextObject mEncumbrance;
  Border mTreeFrame;
  Border mTextFrame;
  AmountSelectMenu mPrompt;
  ObjectID mPendingDrop;
  Button mDrop;

protected:
  explicit InventoryTabItem(InventoryMenu& menu);

  // Adds the page's rows to the tree being built.
  virtual void FillTree() = 0;
  // The page's figures before the tree is rebuilt.
  virtual void UpdateFigures() {}
  virtual void Drop() {}
  virtual void Activate(TreeNode& row) { (void)row; }
  // The prompt's OK with the amount typed.
  virtual void ConfirmAmount(AmountSelectMenu& prompt) { (void)prompt; }

  // The "Drop" button under the description.
  void AddDropButton();
  // Opens the prompt over the page (nothing while it is open): the title, the second line and
  // the amount "All" gives.
  void OpenPrompt(const std::string& title, const std::string& secondLine, float maximum);
  // Drops part of the selected stack after asking how much: a material, product or usable item
  // whose kind lies between the two.
  void DropSelectedStack(ObjectType lowest, ObjectType highest);
  // Sends the amount of the pending stack typed into the prompt, when it is above 0.
  void DropPendingStack(float amount);
  void Send(PacketData message);
  Inventory& Carried() const;

  InventoryMenu& mMenu;
  bool mFirstUpdate = true;
};
