#pragma once
// The inventory window's "Objects" page: the stored world objects by category. Activating one
// closes the window and the glass and starts placing that object (InventoryMenu::mStartPlacement).
// Main thread.

#include "Client/Windows/InventoryTabItem.h"

class ObjectMenu : public InventoryTabItem
{
public:
  explicit ObjectMenu(InventoryMenu& menu);

protected:
  void FillTree() override;
  void Activate(TreeNode& row) override;
};
