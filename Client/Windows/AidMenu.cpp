/*
 * Fills the page's tree from the carried items and turns activating a row into a use request to
 * the server.
 */
#include "Client/Windows/AidMenu.h"

#include "Client/Player/Inventory.h"
#include "Client/Windows/InventoryTrees.h"
#include "Shared/Protocol/ClientMessages.h"

#include <algorithm>

AidMenu::AidMenu(InventoryMenu& menu)
    : InventoryTabItem(menu)
{
  AddDropButton();
}

void AidMenu::FillTree()
{
  InventoryTrees::FillFoodTree(Carried(), mTree);
}

void AidMenu::Activate(TreeNode& row)
{
  // Group rows only hold other rows and stand for no item.
  if (!row.mChildren.empty() || row.mCategory)
    return;
  const UniversalObject* entry = Carried().FindObject(uint32_t(row.mId));
  if (entry == nullptr || entry->mTypeID.mType != eUsableItem)
    return;
  // Holding 0.4 sends 0.4, holding 3 sends 1.
  const float amount = std::min(Carried().GetItemAmount(entry->mTypeID), 1.0f);
  if (amount > 0.0f)
    Send(Encode(UseItemPacket{int32_t(entry->mTypeID.mID), amount}));
}
