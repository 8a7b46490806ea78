/*
 * Lists the stored world objects and hands an activated one to the window's placement callback
 * before closing the window.
 */
#include "Client/Windows/ObjectMenu.h"

#include "Client/Player/Inventory.h"
#include "Client/Windows/InventoryMenu.h"
#include "Client/Windows/InventoryTrees.h"

ObjectMenu::ObjectMenu(InventoryMenu& menu)
    : InventoryTabItem(menu)
{
}

void ObjectMenu::FillTree()
{
  InventoryTrees::FillObjectTree(Carried(), mTree, false);
}

void ObjectMenu::Activate(TreeNode& row)
{
  if (row.mCategory)
    return;
  const UniversalObject* entry = Carried().FindObject(uint32_t(row.mId));
  // The type test must come before the cast, since only a world object entry has mScale.
  if (entry != nullptr && entry->mTypeID.mType == eWorldObject && mMenu.mStartPlacement.IsSet() == 0)
    mMenu.mStartPlacement(entry->mInvID, int32_t(entry->mTypeID.mID), static_cast<const WorldObject*>(entry)->mScale);
  mMenu.CloseWindow();
}
