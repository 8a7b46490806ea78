/*
 * Joins five item pages in one tabbed glass panel and gives them a common way to the player, the
 * server and the help. The constructor builds the pages and subscribes the key, but the window can
 * only be shown once Register has added its panel. What is visible is asked of the glass rather
 * than remembered, and the hotkey code gets a snapshot of it through View.
 */
#include "Client/Windows/InventoryMenu.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Windows/AidMenu.h"
#include "Client/Windows/CraftingMenu.h"
#include "Client/Windows/EquipmentMenu.h"
#include "Client/Windows/MaterialsMenu.h"
#include "Client/Windows/ObjectMenu.h"
#include "Client/Windows/WindowPanel.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/ErrorLog.h"

InventoryMenu* gInventoryMenu = nullptr;

namespace
{
template <class Page>
Page* MakePage(InventoryMenu& menu, const char* caption)
{
  // The menu owns the page through the unique_ptr; the returned pointer is only a typed view of it
  // and must not be deleted. The cast holds because the object was made as a Page on the same
  // line.
  return static_cast<Page*>(menu.AddPage(std::make_unique<Page>(menu), caption));
}
} // namespace

InventoryMenu::InventoryMenu(InputManager& input, LocalPlayer& player,
                             const PlayerMessages::CraftingProgressPacket& crafting)
    : mEquipment(MakePage<EquipmentMenu>(*this, "Equipment"))
    , mMaterials(MakePage<MaterialsMenu>(*this, "Materials"))
    , mAid(MakePage<AidMenu>(*this, "Aid"))
    , mObjects(MakePage<ObjectMenu>(*this, "Objects"))
    , mCrafting(MakePage<CraftingMenu>(*this, "Crafting"))
    , mPlayer(player)
    , mCraftingState(crafting)
    , mInventoryKey(input.GetAction("Inventory"))
{
  mFocusable = false;
  mTabList.mList.mSelection = eEquipment;
  mInventoryKey.Subscribe(InputAction::Subscriber::Bind<&InventoryMenu::OnInventoryKey>(this));
}

InventoryMenu::~InventoryMenu()
{
  mInventoryKey.Unsubscribe(InputAction::Subscriber::Bind<&InventoryMenu::OnInventoryKey>(this));
  // A window still on show is taken out of the glass by hand before its panel is removed.
  if (IsShownInGlass())
    OnGlassHide(*mPanel);
  RemoveWindowPanel(mPanel);
}

void InventoryMenu::Register()
{
  // The money lookup comes before the early return, so a repeated call looks it up again without
  // adding a second panel.
  mMoney = gMaterials != nullptr ? gMaterials->FindObjectByName("Money") : ObjectID();
  if (mMoney.mType == eNoObjectType)
    LOG_DETAIL("The content has no item named Money: the inventory shows no money row");
  if (gGlass == nullptr || mPanel != nullptr)
    return;
  mPanel = gGlass->AddPanel(kPanelName, kPanelId);
  AttachToPanel(*mPanel);
}

bool InventoryMenu::OnInventoryKey(InputAction&, int state)
{
  if (state != eInputPress || gGlass == nullptr)
    return true;
  // The glass also closes by other means ("Exit Menu", its close button, another window): the key
  // follows what shows, so after any of them the next press opens the window again.
  mOpen = !IsShownInGlass();
  if (mOpen && mPanel != nullptr)
    gGlass->ShowPanel(mPanel);
  else if (!mOpen)
    gGlass->Close();
  return true;
}

// Closes the whole glass, whichever panel is in front.
void InventoryMenu::CloseWindow()
{
  mOpen = false;
  if (gGlass != nullptr)
    gGlass->Close();
}

HotkeyManager::InventoryWindowView InventoryMenu::View() const
{
  HotkeyManager::InventoryWindowView view;
  view.mOpen = IsShownInGlass();
  view.mTab = CurrentTab();
  // The selection is taken from the equipment page even when another tab is in front; with nothing
  // selected, the view keeps its default item.
  if (const UniversalObject* entry = mEquipment->SelectedEntry())
    view.mSelectedItem = entry->mInvID;
  return view;
}

bool InventoryMenu::IsCraftingShown() const
{
  return IsShownInGlass() && CurrentTab() == eCrafting;
}

void InventoryMenu::OnInventoryChanged()
{
  // Of the pages, only the crafting tree is rebuilt from here when the inventory changes.
  mCrafting->RefreshCraftingTree();
}

void InventoryMenu::SelectWeapon(uint32_t invID)
{
  mPlayer.SelectWeapon(invID);
}

void InventoryMenu::ShowItemInfo(ObjectID id)
{
  if (mShowItemInfo.IsSet() == 0)
    mShowItemInfo(id);
}

void InventoryMenu::Send(PacketData message)
{
  if (mSend.IsSet() == 0)
    mSend(std::move(message));
}
