/*
 * Shows a list of captions, vertical or horizontal, with a selection, a hover highlight and a
 * scroll bar. Keys and clicks change mSelection and the callbacks report it; the text itself
 * changes only in Update, which corrects the selection, fits the scroll bar and then rebuilds the
 * captions from the first shown row. Hit testing walks the items from that same row, so the
 * pointer and the drawn text agree on where the list starts.
 */
#include "Client/Gui/ListBox.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Gui/ListSelection.h"
#include "Client/Input/InputManager.h"
#include "Client/Text/Font.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kBorderInset = 10.0f;
constexpr float kBorderTextLeft = 13.0f;
constexpr float kBarWidth = 18.0f;
} // namespace

// Needs gInput to exist already. The handlers recognise an action by comparing its address with
// these pointers.
ListBox::ListBox()
    : mMenuUp(&gInput->GetAction("Menu Up"))
    , mMenuDown(&gInput->GetAction("Menu Down"))
    , mMenuLeft(&gInput->GetAction("Menu Left"))
    , mMenuRight(&gInput->GetAction("Menu Right"))
    , mMenuClick(&gInput->GetAction("Menu Click"))
    , mHover(&gInput->GetAction("Mouse Hover"))
    , mDoubleClick(&gInput->GetAction("Double Click"))
    , mMenuSelect(&gInput->GetAction("Menu Select"))
    , mScrollUp(&gInput->GetAction("Scroll Up"))
    , mScrollDown(&gInput->GetAction("Scroll Down"))
{
  AddChild(&mScrollBar);
  AddChild(&mText);
  SetRect({100.0f, 100.0f}, {900.0f, 900.0f});
}

ListBox::~ListBox() = default;

// Call again after changing mBorderShown: the border child and the bar are arranged only here,
// while Origin and PageRows read the flag directly. Repeated calls are harmless to the tree, as
// AddChild ignores a present child.
void ListBox::SetRect(GuiVector position, GuiVector size)
{
  mPosition = position;
  mSize = size;
  float inset = 0.0f;
  float barShift = 0.0f;
  if (mBorderShown)
  {
    AddChild(&mBorder);
    mBorder.SetRect(position, size);
    inset = kBorderInset;
    barShift = kBorderTextLeft;
  }
  else if (mBorder.Parent() == this)
    RemoveChild(&mBorder);
  // At x 100 and width 900 the bar starts at 982, or at 969 with the border; a height of 900 then
  // leaves it 880.
  mScrollBar.mPosition = {position.mX + size.mX - kBarWidth - barShift, position.mY + inset};
  mScrollBar.mSize = {kBarWidth, std::max(size.mY - 2.0f * inset, 0.0f)};
}

const ListItem* ListBox::GetSelectedItem() const
{
  if (mSelection < 0 || size_t(mSelection) >= mItems.size())
    return nullptr;
  return &mItems[size_t(mSelection)];
}

bool ListBox::SelectPrevious()
{
  return Step(-1);
}

bool ListBox::SelectNext()
{
  return Step(1);
}

bool ListBox::Step(int step)
{
  bool wrapped = StepSelection(mSelection, int(mItems.size()), mAllowNoSelection, step);
  EnsureSelectionVisible();
  // Here 0 from IsSet is the go-ahead to call, not a "no".
  if (mSelectCallback.IsSet() == 0)
    mSelectCallback(*this);
  return wrapped;
}

int ListBox::PageRows() const
{
  float line = mText.LineHeight();
  float height = mSize.mY - (mBorderShown ? 2.0f * kBorderInset : 0.0f);
  if (!(line > 0.0f) || !(height > 0.0f))
    return 0;
  // Capped while still a float, since converting one too large for int is undefined. A bordered
  // height of 900 with lines of 32 gives 880 / 32 = 27.5, so 27 rows.
  return int(std::min(std::floor(height / line), 1e6f));
}

void ListBox::EnsureSelectionVisible()
{
  // A step can come before the next Update fits the bar, so the page size is refreshed first.
  mScrollBar.mPage = PageRows();
  mScrollBar.KeepRowVisible(mSelection);
}

bool ListBox::OnKeyAction(InputAction& action, int state)
{
  if (!mHasFocus)
    return false;
  const ListKeys keys{mVertical ? mMenuUp : mMenuLeft, mVertical ? mMenuDown : mMenuRight, mMenuSelect, mScrollUp,
                      mScrollDown};
  return AnswerListKey(keys, action, state, mScrollBar, [this](int step) { Step(step); },
                       [this] {
                         // The selection may lie outside the items if the owner shrank them since
                         // the last Update; then nothing is activated.
                         if (GetSelectedItem() != nullptr && mActivateCallback.IsSet() == 0)
                           mActivateCallback(*this, mSelection);
                       });
}

bool ListBox::OnMouseAction(GuiVector position, InputAction& action, int state)
{
  int item = ItemAt(position);
  if (item < 0)
    return false;
  if (&action == mMenuClick || &action == mDoubleClick)
  {
    if (state == eInputPress)
    {
      gGUIManager->PlayClick();
      SelectAndReport(item);
      // Runs after the select callback and reads mSelection again, so a change made there is what
      // gets activated.
      if (&action == mDoubleClick && mActivateCallback.IsSet() == 0)
        mActivateCallback(*this, mSelection);
    }
    return true;
  }
  if (&action == mHover)
  {
    mHoverRow = item;
    return true;
  }
  if (&action == mScrollUp)
  {
    mScrollBar.ScrollUp();
    // Returning false after scrolling lets the action go on to other elements.
    return false;
  }
  if (&action == mScrollDown)
  {
    mScrollBar.ScrollDown();
    return false;
  }
  return true;
}

void ListBox::Update(double dt)
{
  int count = int(mItems.size());
  // Without "none" an emptied list ends at 0, which is still outside the items, so GetSelectedItem
  // returns null.
  if (mSelection >= count)
    mSelection = mAllowNoSelection ? -1 : 0;
  int rows = PageRows();
  mScrollBar.FitRows(count, rows);
  LayoutCaptions();
  // Cleared only after the layout has used it: the highlight lasts one layout unless the hover
  // action arrives again.
  mHoverRow = -1;
  GuiBase::Update(dt);
}

GuiVector ListBox::Origin() const
{
  if (mBorderShown)
    return {mPosition.mX + kBorderTextLeft, mPosition.mY + kBorderInset};
  return mPosition;
}

int ListBox::ItemAt(GuiVector point) const
{
  if (mText.mFont == nullptr)
    return -1;
  GuiVector pen = Origin();
  for (int index = mScrollBar.FirstShownRow(); index < int(mItems.size()); ++index)
  {
    TextExtent extent = mText.mFont->MeasureText(mItems[size_t(index)].mText);
    // The hit area reaches into the spacing on both sides. With a pen at 0, spacing 20 and width
    // 100 it runs from -8 to 108; the next horizontal item's pen is at 120 and its area starts at
    // 112, leaving 4 units between them.
    float left = pen.mX + 2.0f - mSpacing / 2.0f;
    float right = left + extent.mWidth + mSpacing - 4.0f;
    if (point.mX > left && point.mX < right && point.mY > pen.mY && point.mY < pen.mY + extent.mHeight)
      return index;
    if (mVertical)
      pen.mY += extent.mHeight;
    else
      pen.mX += extent.mWidth + mSpacing;
  }
  return -1;
}

// Unlike Step it does not scroll, so the clicked row stays under the pointer.
void ListBox::SelectAndReport(int index)
{
  mSelection = index;
  if (mSelectCallback.IsSet() == 0)
    mSelectCallback(*this);
}

TextColour ListBox::ItemColour(int index) const
{
  bool alternative = mItems[size_t(index)].mValue == 1;
  // Selection is tested before hover, so a selected row keeps its colour under the pointer.
  if (index == mSelection)
    return alternative ? TextColour{1.0f, 0.0f, 0.0f, 1.0f} : TextColour{1.0f, 1.0f, 1.0f, 1.0f};
  if (index == mHoverRow)
    return {1.0f, 1.0f, 0.0f, 1.0f};
  return alternative ? TextColour{0.5f, 0.0f, 0.0f, 1.0f} : TextColour{0.6f, 0.6f, 0.6f, 1.0f};
}

void ListBox::LayoutCaptions()
{
  mText.Clear();
  if (mText.mFont == nullptr)
    return;
  GuiVector pen = Origin();
  int rows = PageRows();
  float line = mText.LineHeight();
  int first = mScrollBar.FirstShownRow();
  for (int index = first; index < int(mItems.size()); ++index)
  {
    // Only a vertical list stops at the page: from row 5 with 10 rows it lays out 5 to 14. A
    // horizontal one lays out every item from the first shown on.
    if (mVertical && index - first >= rows)
      break;
    const std::string& caption = mItems[size_t(index)].mText;
    mText.AddTextAt(caption, pen, ItemColour(index));
    if (mVertical)
      pen.mY += line;
    else
      pen.mX += mText.mFont->MeasureText(caption).mWidth + mSpacing;
  }
}
