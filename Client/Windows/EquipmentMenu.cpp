/*
 * Fills the equipment tree from the carried items and turns actions on its rows into a local
 * weapon selection or packets to the server. Rows carry inventory ids, which Activate looks up
 * again when used. Dropping ammunition takes two steps: Drop remembers the type and opens the
 * amount prompt, and ConfirmAmount sends the packet.
 */
#include "Client/Windows/EquipmentMenu.h"

#include "Client/Player/Inventory.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Windows/InventoryMenu.h"
#include "Client/Windows/InventoryTrees.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"

namespace
{
constexpr float kWeightsX = 625.0f;
constexpr float kWeightsY = 790.0f;
} // namespace

EquipmentMenu::EquipmentMenu(InventoryMenu& menu)
    : InventoryTabItem(menu)
{
  AddDropButton();
}

void EquipmentMenu::FillTree()
{
  InventoryTrees::FillWeaponTree(Carried(), mTree);
  InventoryTrees::FillArmorTree(Carried(), mTree);
  InventoryTrees::FillAmmoTree(Carried(), mTree);
}

void EquipmentMenu::UpdateFigures()
{
  const Inventory& inventory = Carried();
  // May be null with no weapon selected; its encumbrance then counts as 0. Only the selected
  // weapon adds encumbrance in the first line, next to the weapon weight the inventory reports.
  const WeaponData* selected = inventory.SelectedWeaponType();
  mWeights.Clear();
  mWeights.AddText("Weapon weight: " + FloatToString(inventory.GetWeaponWeight(), 1) + "kg +" +
                     FloatToString(selected != nullptr ? selected->mEncumbrence : 0.0f, 1),
                   {kWeightsX, kWeightsY}, kWeightsX, TextColour{});
  mWeights.AddText("Armor weight: " + FloatToString(inventory.GetArmorWeight(), 1) + "kg +" +
                     FloatToString(inventory.GetArmorEncumbrance(), 1),
                   {kWeightsX, kWeightsY + mWeights.LineHeight()}, kWeightsX, TextColour{});
}

void EquipmentMenu::Render()
{
  InventoryTabItem::Render();
  mWeights.Render();
}

void EquipmentMenu::Activate(TreeNode& row)
{
  if (row.mCategory)
    return;
  // The row may outlast its item, so an id that is no longer carried does nothing.
  const UniversalObject* entry = Carried().FindObject(uint32_t(row.mId));
  if (entry == nullptr)
    return;
  // Selecting goes through the menu, while armour is only requested from the server; nothing on
  // the page is changed here. Ammunition rows do nothing.
  if (entry->mTypeID.mType == eWeapon)
    mMenu.SelectWeapon(entry->mInvID);
  else if (entry->mTypeID.mType == eArmor)
    Send(Encode(ItemActionPacket{entry->mInvID}));
}

void EquipmentMenu::Drop()
{
  const UniversalObject* entry = SelectedEntry();
  if (entry == nullptr)
    return;
  const ObjectType kind = entry->mTypeID.mType;
  if (kind == eWeapon || kind == eArmor)
    Send(Encode(DropItemPacket{uint8_t(kind), int32_t(entry->mInvID), 0.0f, 0, 0}));
  else if (kind == eAmmo)
  {
    // Keeps the type rather than the entry, so the later confirmation needs no pointer to an item
    // that may be gone by then.
    mPendingDrop = entry->mTypeID;
    const uint32_t count = static_cast<const AmmoObject*>(entry)->mCount;
    OpenPrompt("Drop: " + GetObjectName(mPendingDrop), "Current amount: " + ToString(count), float(count));
  }
}

void EquipmentMenu::ConfirmAmount(AmountSelectMenu& prompt)
{
  const int count = prompt.GetInt();
  // Zero or less sends nothing. Ammunition is named by type id and count, with the inventory id
  // left at 0, whereas weapons and armour go by inventory id.
  if (count > 0)
    Send(Encode(DropItemPacket{uint8_t(eAmmo), 0, 0.0f, mPendingDrop.mID, count}));
}
