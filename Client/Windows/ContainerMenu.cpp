/*
 * Lets the player move items between the inventory and a placed container. Opened resets the
 * state, OnContentsChanged notes that the contents have come, and Update refills both trees every
 * frame from the inventory and the owner's window state. Activating a row ends in Transfer, either
 * directly or by way of the amount prompt, whose item and direction are remembered until it is
 * confirmed. Transfer only sends a request; the trees show the move once the underlying inventory
 * and contents have changed.
 */
#include "Client/Windows/ContainerMenu.h"

#include "Client/Connection/GameHooks.h"
#include "Client/Input/InputManager.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Text/FontManager.h"
#include "Client/Windows/Interact.h"
#include "Client/Windows/InventoryText.h"
#include "Client/Windows/InventoryTrees.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/World/ObjectData.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kTransferSound = "Ammobox Pickup2D";
constexpr uint8_t kIntoContainer = 1;
constexpr uint8_t kOutOfContainer = 0;

// The scroll bar lies inside the given size, against the right edge, so the rows have kBarRoom
// less width than the tree.
void PlaceTree(TreeList& tree, GuiVector position, GuiVector size)
{
  tree.mPosition = position;
  tree.mSize = size;
  tree.mScrollBar.mPosition = {position.mX + size.mX - TextBox::kBarRoom, position.mY};
  tree.mScrollBar.mSize = {TextBox::kBarRoom, size.mY};
}

// These types move as single pieces: OnActivate sends them with an amount of 1 and never asks how
// many.
bool MovesWhole(ObjectType type)
{
  return type == eWeapon || type == eArmor || type == eWorldObject;
}

ObjectID Money()
{
  return gMaterials != nullptr ? gMaterials->FindObjectByName("Money") : ObjectID();
}
} // namespace

ContainerMenu::ContainerMenu(Interact& owner, InputManager& input)
    : InteractWindow(owner, input, kPanelId)
    , mInput(input)
{
  PlaceTree(mInventoryTree, {313.0f, 138.0f}, {603.0f, 639.0f});
  PlaceTree(mContainerTree, {943.0f, 138.0f}, {615.0f, 439.0f});
  for (TreeList* tree : {&mInventoryTree, &mContainerTree})
  {
    tree->mActivateCallback = TreeList::NodeCallback::Bind<&ContainerMenu::OnActivate>(this);
    tree->mSelectCallback = TreeList::NodeCallback::Bind<&ContainerMenu::OnSelect>(this);
  }
  mInventoryTitle.Place({340.0f, 98.0f});
  mInventoryTitle.Set("Inventory");
  mContainerTitle.Place({970.0f, 98.0f});
  mContainerTitle.Set("Container");
  Font* infoFont = gFonts != nullptr ? gFonts->mInfoFont : nullptr;
  if (infoFont != nullptr)
    mHint.mObject.mFont = infoFont;
  mHint.Place({950.0f, 795.0f});
  mHint.Set("Hold Ctrl/Shift for fast transfer");
  mEncumbrance.Place({325.0f, 795.0f});
  mInventoryFrame.SetRect({300.0f, 128.0f}, {630.0f, 663.0f});
  mContainerFrame.SetRect({930.0f, 128.0f}, {640.0f, 463.0f});
  mItemFrame.SetRect({930.0f, 591.0f}, {640.0f, 200.0f});
  PlaceTextBox(mHeading, gFonts != nullptr ? gFonts->mGUIFont : nullptr, {944.0f, 600.0f}, {570.0f, 200.0f});
  // The description starts one heading line lower and is shorter by the same amount, so its bottom
  // stays at 600 + 175 = 775 whatever the font's height. The heading has to be placed with its
  // font before it is measured.
  const float line = mHeading.mText.LineHeight();
  PlaceTextBox(mText, infoFont, {944.0f, 600.0f + line}, {613.0f, 175.0f - line});
  mPrompt.Layout(200.0f);
  mPrompt.mOkCallback = AmountSelectMenu::OwnerCallback::Bind<&ContainerMenu::OnPromptOk>(this);
  mPrompt.mCloseCallback = AmountSelectMenu::OwnerCallback::Bind<&ContainerMenu::OnPromptClose>(this);
  EmptyTextBox(mHeading);
  EmptyTextBox(mText);
  AddChild(&mInventoryTree);
  AddChild(&mContainerTree);
  AddChild(&mHeading);
  AddChild(&mText);
}

ContainerMenu::~ContainerMenu() = default;

// The window state may still hold the contents of a container opened earlier. They are cleared,
// and mContentsReceived is reset so that this emptiness isn't taken for a container the player has
// emptied.
void ContainerMenu::Opened()
{
  mOwner.State().mContainer.Clear();
  mContentsReceived = false;
  mTreesExpanded = false;
}

void ContainerMenu::Hidden()
{
  // A prompt left open would otherwise outlast the window it asks for.
  if (mPrompt.IsOpen())
    mPrompt.Close();
}

void ContainerMenu::OnContentsChanged()
{
  // The type is kept for EmptiedAway, which looks up whether such a container closes when emptied.
  mContainerType = mOwner.State().mContainerId;
  if (!mContentsReceived)
  {
    mContainerTree.ShownRoot().ExpandCategories();
    mContainerTree.Refresh();
  }
  mContentsReceived = true;
}

void ContainerMenu::Update(double dt)
{
  if (gLocalPlayer != nullptr)
    mEncumbrance.Set("Encumbrance: " + FloatToString(gLocalPlayer->GetEncumbrance(), 1));
  FillTrees();
  // Waits for the contents and runs after FillTrees, so the categories exist when they are
  // expanded. It happens once for each opening; later the player's own folding is left alone.
  if (!mTreesExpanded && mContentsReceived)
  {
    for (TreeList* tree : {&mInventoryTree, &mContainerTree})
    {
      tree->ShownRoot().ExpandCategories();
      tree->Refresh();
    }
    mTreesExpanded = true;
  }
  InteractWindow::Update(dt);
  // Comes last, after the trees and children have been updated, since it closes the window this
  // method is running for.
  if (EmptiedAway())
    CloseGlass();
}

// The fills for one tree come before its single Commit. Without a local player the inventory tree
// keeps its last rows, while the container tree is still filled.
void ContainerMenu::FillTrees()
{
  if (gLocalPlayer != nullptr)
  {
    const Inventory& inventory = gLocalPlayer->mInventory;
    InventoryTrees::FillWeaponTree(inventory, mInventoryTree);
    InventoryTrees::FillArmorTree(inventory, mInventoryTree);
    InventoryTrees::FillAmmoTree(inventory, mInventoryTree);
    InventoryTrees::FillFoodTree(inventory, mInventoryTree);
    InventoryTrees::FillMaterialTree(inventory, mInventoryTree, true, Money());
    InventoryTrees::FillObjectTree(inventory, mInventoryTree, true);
    mInventoryTree.Commit();
  }
  InventoryTrees::FillTreeFromArray(mOwner.State().mContainer, mContainerTree, nullptr, false, false,
                                    InventoryTrees::eContainerRows);
  mContainerTree.Commit();
}

bool ContainerMenu::EmptiedAway() const
{
  // An empty array alone proves nothing, because Opened empties it too; the contents must have
  // arrived and the window must be showing.
  if (!mContentsReceived || mOwner.State().mContainer.GetObjectCount() != 0 || !IsShown())
    return false;
  // The sign is tested before the cast, as -1 would turn into a huge unsigned index.
  const ObjectData* type = gObjects != nullptr && mContainerType >= 0 ? gObjects->GetObjectData(uint32_t(mContainerType))
                                                                      : nullptr;
  return type != nullptr && (type->mTransparentContainer || type->mNonPhysicalContainer);
}

void ContainerMenu::Render()
{
  mInventoryFrame.Render();
  mContainerFrame.Render();
  mItemFrame.Render();
  for (ShownText* text : {&mInventoryTitle, &mContainerTitle, &mHint, &mEncumbrance})
    text->mObject.Render();
  GuiBase::Render();
}

// The tree says where to search: the player's inventory or the contents in the window state. Null
// means that the item is gone, which can happen between the filling of a row and the click on it.
UniversalObject* ContainerMenu::FindItem(const TreeList& tree, int32_t invID) const
{
  if (&tree == &mInventoryTree)
    return gLocalPlayer != nullptr ? gLocalPlayer->mInventory.FindObject(uint32_t(invID)) : nullptr;
  const ObjectArray& contents = mOwner.State().mContainer;
  for (uint32_t index = 0; index < contents.GetObjectCount(); ++index)
    if (UniversalObject* item = contents.GetObjectAt(index); item->mInvID == uint32_t(invID))
      return item;
  return nullptr;
}

void ContainerMenu::OnSelect(TreeList& tree, TreeNode* row)
{
  // Category rows and rows without an item leave the last description standing. Past this point
  // the boxes are emptied, so an item no longer found shows nothing.
  if (row == nullptr || row->mCategory || row->mId == -1)
    return;
  EmptyTextBox(mHeading);
  EmptyTextBox(mText);
  const UniversalObject* item = FindItem(tree, row->mId);
  if (item == nullptr)
    return;
  std::vector<std::string> lines;
  GetObjectDescription(*item, lines);
  if (lines.empty())
    return;
  // The first line of the description is the heading and the rest is the body, hence the earlier
  // return on an empty list.
  mHeading.AddLines({lines.front()});
  mText.AddLines(std::vector<std::string>(lines.begin() + 1, lines.end()));
}

// Of a stack of 250, Ctrl moves 10, Ctrl with Shift 100 and Shift alone 250; of a stack of 4, Ctrl
// moves 4. Without either key the result is -1, which sends OnActivate on to the prompt.
float ContainerMenu::QuickAmount(float amount, bool control, bool shift)
{
  if (control)
    return std::min(amount, shift ? 100.0f : 10.0f);
  return shift ? amount : -1.0f;
}

void ContainerMenu::OnActivate(TreeList& tree, TreeNode* row)
{
  // The prompt has one remembered item and direction, so a second activation must not overwrite
  // them while it is open.
  if (row == nullptr || !row->mChildren.empty() || row->mId == -1 || mPrompt.IsOpen())
    return;
  const UniversalObject* item = FindItem(tree, row->mId);
  if (item == nullptr)
    return;
  const uint8_t direction = &tree == &mInventoryTree ? kIntoContainer : kOutOfContainer;
  const ObjectType type = item->mTypeID.mType;
  if (MovesWhole(type))
  {
    Transfer(direction, item->mInvID, 1.0f);
    return;
  }
  const float held = item->GetAmountFloat();
  const float quick = QuickAmount(held, mInput.IsKeyDown(InputManager::kControlKey), mInput.IsKeyDown(kShiftKey));
  if (quick >= 0.0f)
  {
    Transfer(direction, item->mInvID, quick);
    return;
  }
  // Picks whole numbers or decimals for both the edit field and the sentence. It relies on the
  // order of the ObjectType values, so a type added to that enum falls on one side or the other by
  // its position.
  const bool counted = type > eUsableItem;
  mPrompt.mEdit.mIntegerOnly = counted;
  mPrompt.mEdit.mDecimal = !counted;
  mPromptLine = std::string(direction == kIntoContainer ? "You can move " : "You can take ") +
                (counted ? ToString(int64_t(held)) : FloatToString(held, 3)) + " of this item.";
  // The id is kept and not the pointer, because the contents can be replaced while the prompt is
  // open.
  mDialogItem = item->mInvID;
  mDialogDirection = direction;
  mPrompt.Open(*this, GetObjectName(item->mTypeID), mPromptLine, held);
  mPrompt.mEdit.SetFocus();
}

void ContainerMenu::OnPromptOk(AmountSelectMenu& prompt)
{
  Transfer(mDialogDirection, mDialogItem, prompt.GetFloat());
}

void ContainerMenu::OnPromptClose(AmountSelectMenu& prompt)
{
  // Only detaches the prompt from the window's children; it is a member and is used again for the
  // next item.
  RemoveChild(&prompt);
}

// Only a finite amount above 0 goes out: the server refuses anything else.
void ContainerMenu::Transfer(uint8_t direction, uint32_t invID, float amount)
{
  if (!(amount > 0.0f) || !std::isfinite(amount))
    return;
  Send(EncodeContainerTransfer(TransferPacket{direction, invID, amount}));
  // Played as soon as the request is made, without waiting for an answer.
  mOwner.PlaySound2D(kTransferSound);
}
