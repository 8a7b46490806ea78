/*
 * Fills the page's tree from the carried items and adds the drop button, leaving the rest to
 * InventoryTabItem.
 */
#include "Client/Windows/MaterialsMenu.h"

#include "Client/Windows/InventoryMenu.h"
#include "Client/Windows/InventoryTrees.h"

MaterialsMenu::MaterialsMenu(InventoryMenu& menu)
    : InventoryTabItem(menu)
{
  AddDropButton();
}

void MaterialsMenu::FillTree()
{
  InventoryTrees::FillMaterialTree(Carried(), mTree, true, mMenu.mMoney);
}
