/*
 * Places and fills the controls common to the exchange windows and offers lookups for their lists.
 * PlaceItemBoxes has to run before ShowEntry for the description to have its place and fonts.
 */
#include "Client/Windows/ExchangeWindow.h"

#include "Client/Player/LocalPlayer.h"
#include "Client/Text/FontManager.h"
#include "Client/Windows/InventoryText.h"
#include "Client/Windows/WindowPanel.h"
#include "Shared/Content/ObjectArray.h"

namespace
{
constexpr float kIndentation = 19.0f;

} // namespace

ExchangeWindow::ExchangeWindow()
{
  mFocusable = false;
}

ExchangeWindow::~ExchangeWindow() = default;

void ExchangeWindow::PlaceItemBoxes(GuiVector position, GuiVector headingSize, float textWidth, float textHeight)
{
  PlaceTextBox(mHeading, gFonts != nullptr ? gFonts->mGUIFont : nullptr, position, headingSize);
  // Read after the heading is placed, since the line height comes from the font just set. With a
  // line of 20, a position of 100 and a height of 200, the text starts at 120 and is 180 high, so
  // its bottom stays at 300.
  const float line = mHeading.mText.LineHeight();
  PlaceTextBox(mText, gFonts != nullptr ? gFonts->mInfoFont : nullptr, {position.mX, position.mY + line},
           {textWidth, textHeight - line});
  EmptyTextBox(mHeading);
  EmptyTextBox(mText);
}

void ExchangeWindow::PlaceTree(TreeList& tree, GuiVector position, GuiVector size, float barX, float priceColumn)
{
  tree.mPosition = position;
  tree.mSize = size;
  tree.mScrollBar.mPosition = {barX, position.mY};
  tree.mScrollBar.mSize = {18.0f, size.mY};
  tree.mIndentation = kIndentation;
  // Zero or less leaves the tree's column widths as they were.
  if (priceColumn > 0.0f)
    tree.mColumnWidths = {priceColumn};
}

void ExchangeWindow::ShowEntry(const UniversalObject* entry)
{
  EmptyTextBox(mHeading);
  EmptyTextBox(mText);
  std::vector<std::string> lines;
  if (entry != nullptr)
    GetObjectDescription(*entry, lines);
  // Guards front() and begin() + 1 below, which need at least one line; a single line gives a
  // heading and an empty text.
  if (lines.empty())
    return;
  mHeading.AddLines({lines.front()});
  mText.AddLines(std::vector<std::string>(lines.begin() + 1, lines.end()));
}

void ExchangeWindow::LeaveGlass()
{
  mMover.Close();
  DetachFromGlass(*this);
}

UniversalObject* ExchangeWindow::FindInArray(const ObjectArray& objects, uint32_t invID)
{
  // A linear search that skips empty slots; the first match wins, and the result points at the
  // array's own entry.
  for (uint32_t i = 0; i < objects.GetObjectCount(); ++i)
    if (UniversalObject* entry = objects.GetObjectAt(i); entry != nullptr && entry->mInvID == invID)
      return entry;
  return nullptr;
}

Inventory* ExchangeWindow::PlayerInventory()
{
  return gLocalPlayer != nullptr ? &gLocalPlayer->mInventory : nullptr;
}

TreeNode* ExchangeWindow::ItemRow(TreeNode* row)
{
  // An empty category also has no children, so the category flag is tested as well; -1 marks a row
  // without an id.
  return row != nullptr && row->mChildren.empty() && !row->mCategory && row->mId != -1 ? row : nullptr;
}
