/*
 * Shows rows of text cells under an optional fixed header, with one selection and a scroll bar.
 * Update rebuilds all visible text each frame from the rows, the selection and the bar's first
 * row; RowAt walks down from that same first row to turn a click into an index. Keys and clicks
 * both change mSelection and report it through the select callback. Owners may change the rows
 * between updates, so the index can be out of range until the next one.
 */
#include "Client/Gui/GridBox.h"

#include "Client/Gui/ListSelection.h"
#include "Client/Input/InputManager.h"
#include "Client/Text/Font.h"

#include <algorithm>
#include <cmath>

GridBox::GridBox()
    : mMenuUp(&gInput->GetAction("Menu Up"))
    , mMenuDown(&gInput->GetAction("Menu Down"))
    , mDoubleClick(&gInput->GetAction("Double Click"))
    , mMenuSelect(&gInput->GetAction("Menu Select"))
    , mScrollUp(&gInput->GetAction("Scroll Up"))
    , mScrollDown(&gInput->GetAction("Scroll Down"))
{
  mPosition = {100.0f, 100.0f};
  mSize = {900.0f, 900.0f};
  AddChild(&mScrollBar);
  // 982 + 18 puts the bar's right edge on the box's, at 1000.
  mScrollBar.mPosition = {982.0f, 100.0f};
  mScrollBar.mSize = {18.0f, 900.0f};
}

GridBox::~GridBox() = default;

const std::vector<std::string>* GridBox::GetSelectedRow() const
{
  // Covers both no selection (-1) and an index left over after rows were removed.
  if (mSelection < 0 || size_t(mSelection) >= mRows.size())
    return nullptr;
  return &mRows[size_t(mSelection)];
}

bool GridBox::SelectPrevious()
{
  return Step(-1);
}

bool GridBox::SelectNext()
{
  return Step(1);
}

bool GridBox::Step(int step)
{
  bool wrapped = StepSelection(mSelection, int(mRows.size()), mAllowNoSelection, step);
  // Scrolled before reporting, so the callback finds the new row in view. The report is made
  // whether or not the selection moved.
  EnsureSelectionVisible();
  ReportSelection();
  return wrapped;
}

void GridBox::EnsureSelectionVisible()
{
  // Refreshed first, because the box or font may have changed since the last Update and the
  // visible range depends on it.
  mScrollBar.mPage = PageRows();
  mScrollBar.KeepRowVisible(mSelection);
}

int GridBox::PageRows() const
{
  float line = mText.LineHeight();
  // Written as negated comparisons so that NaN also gives 0 rows. The cap below keeps the
  // conversion to int in range when the line height is tiny; 900 / 22 gives 40.
  if (!(line > 0.0f) || !(mSize.mY > 0.0f))
    return 0;
  return int(std::min(std::floor(mSize.mY / line), 1e6f));
}

bool GridBox::OnKeyAction(InputAction& action, int state)
{
  if (!mHasFocus)
    return false;
  const ListKeys keys{mMenuUp, mMenuDown, mMenuSelect, mScrollUp, mScrollDown};
  return AnswerListKey(keys, action, state, mScrollBar, [this](int step) { Step(step); },
                       [this] {
                         // The selection can be -1 or out of date when the key arrives, so
                         // activation needs an existing row.
                         if (GetSelectedRow() != nullptr && mActivateCallback.IsSet() == 0)
                           mActivateCallback(*this, mSelection);
                       });
}

bool GridBox::OnMouseAction(GuiVector position, InputAction& action, int state)
{
  if (state != eInputPress)
    return false;
  int row = RowAt(position);
  // A press that hits no row is declined and the selection stays.
  if (row < 0)
    return false;
  mSelection = row;
  ReportSelection();
  if (&action == mDoubleClick && mActivateCallback.IsSet() == 0)
    mActivateCallback(*this, mSelection);
  return true;
}

void GridBox::Update(double dt)
{
  int count = int(mRows.size());
  // With no rows and mAllowNoSelection false the index rests at 0, which GetSelectedRow still
  // answers with null.
  if (mSelection >= count)
    mSelection = mAllowNoSelection ? -1 : 0;
  int rows = PageRows();
  mScrollBar.FitRows(count, rows);
  mText.Clear();
  float line = mText.LineHeight();
  float y = mPosition.mY;
  if (!mHeader.empty())
  {
    LayoutCells(mHeader, y, TextColour{});
    y += line;
  }
  int first = mScrollBar.FirstShownRow();
  // Stops at the end of the rows or the page, whichever comes first: from row 40 of 45 with a page
  // of 10, rows 40 to 44 are laid out.
  for (int row = first; row < count && row - first < rows; ++row, y += line)
    LayoutCells(mRows[size_t(row)], y, row == mSelection ? TextColour{1.0f, 1.0f, 0.0f, 1.0f} : TextColour{});
  mScrollBar.Update(dt);
}

void GridBox::Render()
{
  mText.Render();
  mScrollBar.Render();
}

void GridBox::LayoutCells(const std::vector<std::string>& cells, float y, const TextColour& colour)
{
  float x = mPosition.mX;
  for (size_t column = 0; column < cells.size(); ++column)
  {
    mText.AddTextAt(cells[column], {x, y}, colour);
    // Each width moves the next cell, so the last column needs none: from x 100, widths 200 and
    // 100 put three cells at 100, 300 and 400.
    if (column < mColumnWidths.size())
      x += mColumnWidths[column];
  }
}

int GridBox::RowAt(GuiVector point) const
{
  if (mText.mFont == nullptr)
    return -1;
  float y = mPosition.mY + (mHeader.empty() ? 0.0f : mText.LineHeight());
  for (int row = mScrollBar.FirstShownRow(); row < int(mRows.size()); ++row)
  {
    const std::vector<std::string>& cells = mRows[size_t(row)];
    // Only the text of the first cell can be hit, not the full width of the row. A row without
    // cells is measured as an empty string.
    TextExtent first = mText.mFont->MeasureText(cells.empty() ? std::string() : cells.front());
    if (point.mX > mPosition.mX && point.mX < mPosition.mX + first.mWidth && point.mY > y &&
        point.mY < y + first.mHeight)
      return row;
    y += first.mHeight;
  }
  return -1;
}

void GridBox::ReportSelection()
{
  if (mSelectCallback.IsSet() == 0)
    mSelectCallback(*this);
}
