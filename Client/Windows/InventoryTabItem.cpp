/*
 * Runs the common frame cycle of an item page: figures and rows are refilled from the inventory,
 * the tree is committed, the children update, and the selected row is then described on the right.
 * A selection is carried as the inventory id in its row and looked up again each time it is
 * needed. Dropping part of a stack takes two steps: the item type is stored and the quantity
 * prompt opened, and the page's confirmation can later send the typed amount to the server.
 */
#include "Client/Windows/InventoryTabItem.h"

#include "Client/Player/Inventory.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Text/FontManager.h"
#include "Client/Windows/InventoryMenu.h"
#include "Client/Windows/InventoryText.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"

namespace
{
constexpr GuiVector kEncumbrancePosition = {325.0f, 795.0f};
} // namespace

InventoryTabItem::InventoryTabItem(InventoryMenu& menu)
    : mMenu(menu)
{
  mFocusable = false;
  Font* guiFont = gFonts != nullptr ? gFonts->mGUIFont : nullptr;
  Font* infoFont = gFonts != nullptr ? gFonts->mInfoFont : nullptr;
  mTree.mPosition = {310.0f, 140.0f};
  mTree.mSize = {648.0f, 641.0f};
  mTree.mScrollBar.mPosition = {940.0f, 140.0f};
  mTree.mScrollBar.mSize = {18.0f, 641.0f};
  mTree.mActivateCallback = TreeList::NodeCallback::Bind<&InventoryTabItem::OnTreeActivate>(this);
  PlaceTextBox(mTitle, guiFont, {984.0f, 140.0f}, {500.0f, 600.0f});
  // The body starts one title line below the title's top, so a title of one line stays clear of
  // it.
  PlaceTextBox(mBody, infoFont, {984.0f, 140.0f + mTitle.mText.LineHeight()}, {500.0f, 600.0f});
  mTreeFrame.SetRect({300.0f, 130.0f}, {670.0f, 661.0f});
  mTextFrame.SetRect({970.0f, 130.0f}, {600.0f, 661.0f});
  mPrompt.mEdit.mDecimal = true;
  mPrompt.mEdit.mNoMinus = true;
  mPrompt.mOkCallback = AmountSelectMenu::OwnerCallback::Bind<&InventoryTabItem::OnPromptOk>(this);
  mPrompt.mCloseCallback = AmountSelectMenu::OwnerCallback::Bind<&InventoryTabItem::OnPromptClose>(this);
  EmptyTextBox(mTitle);
  EmptyTextBox(mBody);
  AddChild(&mTree);
  AddChild(&mBody);
  AddChild(&mTitle);
}

InventoryTabItem::~InventoryTabItem() = default;

Inventory& InventoryTabItem::Carried() const
{
  return mMenu.mPlayer.mInventory;
}

void InventoryTabItem::Send(PacketData message)
{
  mMenu.Send(std::move(message));
}

void InventoryTabItem::AddDropButton()
{
  mDrop.Place({1440.0f, 792.0f}, "Drop");
  mDrop.mCallback = Callback<void(Button&)>::Bind<&InventoryTabItem::OnDropButton>(this);
  AddChild(&mDrop);
}

void InventoryTabItem::UpdateEncumbrance()
{
  mEncumbrance.Clear();
  mEncumbrance.AddText("Encumbrance: " + FloatToString(mMenu.mPlayer.GetEncumbrance(), 1), kEncumbrancePosition,
                       kEncumbrancePosition.mX, TextColour{});
}

void InventoryTabItem::ShowDescription(const std::vector<std::string>& lines)
{
  if (lines.empty())
    return;
  mTitle.AddLines({lines.front()});
  mBody.AddLines(std::vector<std::string>(lines.begin() + 1, lines.end()));
}

UniversalObject* InventoryTabItem::SelectedEntry() const
{
  TreeNode* row = const_cast<TreeList&>(mTree).ShownRoot().FindSelected();
  // Ids of headings are not inventory ids, so a category or a row with children must not reach the
  // lookup below.
  if (row == nullptr || row->mCategory || !row->mChildren.empty())
    return nullptr;
  return Carried().FindObject(uint32_t(row->mId));
}

void InventoryTabItem::Update(double dt)
{
  UpdateEncumbrance();
  UpdateFigures();
  FillTree();
  mTree.Commit();
  // Expanding needs the rows just committed. It happens once per page object, so that categories
  // the player closes later stay closed.
  if (mFirstUpdate)
  {
    mTree.ShownRoot().ExpandCategories();
    mTree.Refresh();
    mFirstUpdate = false;
  }
  GuiBase::Update(dt);
  // Both boxes are emptied first because ShowDescription returns without touching them when
  // nothing is selected; otherwise the previous item's text would remain.
  EmptyTextBox(mTitle);
  EmptyTextBox(mBody);
  std::vector<std::string> lines;
  if (const UniversalObject* entry = SelectedEntry())
    GetObjectDescription(*entry, lines);
  ShowDescription(lines);
}

void InventoryTabItem::Render()
{
  mTreeFrame.Render();
  mTextFrame.Render();
  mEncumbrance.Render();
  GuiBase::Render();
}

void InventoryTabItem::OnHide()
{
  if (mPrompt.IsOpen())
    mPrompt.Close();
}

void InventoryTabItem::OnPromptClose(AmountSelectMenu& prompt)
{
  RemoveChild(&prompt);
}

void InventoryTabItem::OnDropButton(Button&)
{
  // An open prompt belongs to the item in mPendingDrop, so a second press must not start another
  // drop and replace it.
  if (!mPrompt.IsOpen())
    Drop();
}

void InventoryTabItem::OnTreeActivate(TreeList&, TreeNode* row)
{
  if (row != nullptr)
    Activate(*row);
}

void InventoryTabItem::OpenPrompt(const std::string& title, const std::string& secondLine, float maximum)
{
  if (!mPrompt.IsOpen())
    mPrompt.Open(*this, title, secondLine, maximum);
}

void InventoryTabItem::DropSelectedStack(ObjectType lowest, ObjectType highest)
{
  const UniversalObject* entry = SelectedEntry();
  if (entry == nullptr || entry->mTypeID.mType < lowest || entry->mTypeID.mType > highest)
    return;
  // The type is kept, not the row, because the tree is rebuilt every frame and the selection may
  // change before the prompt is confirmed.
  mPendingDrop = entry->mTypeID;
  const float held = Carried().GetItemAmount(mPendingDrop);
  OpenPrompt("Drop: " + GetObjectName(mPendingDrop), "Current amount: " + FloatToShortString(held), held);
}

void InventoryTabItem::DropPendingStack(float amount)
{
  if (amount > 0.0f)
    Send(Encode(DropItemPacket{uint8_t(mPendingDrop.mType), int32_t(mPendingDrop.mID), amount, 0, 0}));
}
