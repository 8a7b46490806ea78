#pragma once
// The inventory window's "Materials" page: the carried materials and products by category, with
// the money at the top. "Drop" asks how much of the selected stack to drop. Main thread.

#include "Client/Windows/InventoryTabItem.h"

class MaterialsMenu : public InventoryTabItem
{
public:
  explicit MaterialsMenu(InventoryMenu& menu);

protected:
  void FillTree() override;
  void Drop() override { DropSelectedStack(eMaterial, eProduct); }
  void ConfirmAmount(AmountSelectMenu& prompt) override { DropPendingStack(prompt.GetFloat()); }
};
