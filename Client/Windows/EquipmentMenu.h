#pragma once
// The inventory window's "Equipment" page: weapons by type, armour by layer and ammunition by
// type, with the weights of weapons and armour under the tree. Activating a weapon makes it the
// selected one; activating armour asks the server to put it on or take it off. "Drop" drops a
// weapon or armour piece at once and asks how many rounds of ammunition. Main thread.

#include "Client/Windows/InventoryTabItem.h"

class EquipmentMenu : public InventoryTabItem
{
public:
  explicit EquipmentMenu(InventoryMenu& menu);

  // The tree, the weights, then the rest of the page.
  void Render() override;

  TextObject mWeights;

protected:
  void FillTree() override;
  void UpdateFigures() override;
  void Drop() override;
  void Activate(TreeNode& row) override;
  void ConfirmAmount(AmountSelectMenu& prompt) override;
};
