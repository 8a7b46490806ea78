#pragma once
// The inventory window's "Aid" page: the usable items under "Food". Activating one uses (eats)
// one of it, or what is left when less than one is held; "Drop" asks how much to drop.
// Main thread.

#include "Client/Windows/InventoryTabItem.h"

class AidMenu : public InventoryTabItem
{
public:
  explicit AidMenu(InventoryMenu& menu);

protected:
  void FillTree() override;
  void Activate(TreeNode& row) override;
  void Drop() override { DropSelectedStack(eUsableItem, eUsableItem); }
  void ConfirmAmount(AmountSelectMenu& prompt) override { DropPendingStack(prompt.GetFloat()); }
};
