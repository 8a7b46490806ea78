/*
 * Draws a tree of rows with icons, text columns and a scroll bar, and answers clicks and keys on
 * it. Owners fill mBuild; Commit sorts it, copies flags from mShown, swaps the two and calls
 * Refresh. Refresh walks mShown with a Pen, lays out the rows in view and stores in each its
 * screen box, which RowAt later tests clicks against. Selection and expansion are flags in the
 * nodes, so the input handlers end in a Refresh after changing them.
 */
#include "Client/Gui/TreeList.h"

#include "Client/Gui/GuiTexture.h"
#include "Client/Gui/ListSelection.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Text/Font.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/World/Categories.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kEllipsis = "...";

const char* ColourCode(const TreeNode& node)
{
  if (node.mSelected)
    return "%FF00FFFF";
  if (node.mState == 0)
    return "%FFFFFFFF";
  return node.mState == 1 ? "%FF33ff33" : "%FF00A0FF";
}

// Nodes before the target in drawing order over expanded nodes (flattened categories take no
// row); -1 when the target is not reached.
bool RowsBefore(const TreeNode& node, const TreeNode* target, int& rows)
{
  // On success rows is the target's zero-based row. With an expanded category A holding X and Y,
  // the target Y gets 2, as A and X come before it. On failure the count means nothing.
  for (const TreeNode& child : node.mChildren)
  {
    if (&child == target)
      return true;
    if (!child.IsFlattened())
      ++rows;
    if ((child.mExpanded || child.IsFlattened()) && RowsBefore(child, target, rows))
      return true;
  }
  return false;
}
} // namespace

TreeList::TreeList()
    : mIcons(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mIconTexture(LoadGuiTexture("Textures\\TreeList.dds"))
    , mMenuClick(&gInput->GetAction("Menu Click"))
    , mDoubleClick(&gInput->GetAction("Double Click"))
    , mScrollUp(&gInput->GetAction("Scroll Up"))
    , mScrollDown(&gInput->GetAction("Scroll Down"))
    , mMenuUp(&gInput->GetAction("Menu Up"))
    , mMenuDown(&gInput->GetAction("Menu Down"))
    , mMenuSelect(&gInput->GetAction("Menu Select"))
{
  // The root has no row, yet must be expanded or CountRows would skip its children. CarryState
  // hands this flag on to each new root, and Refresh subtracts the one row the root counts for
  // itself.
  mShown.mExpanded = true;
  mScrollBar.mCallback = Callback<void(ScrollBar&)>::Bind<&TreeList::OnScroll>(this);
  AddChild(&mScrollBar);
}

TreeList::~TreeList() = default;

TreeNode& TreeList::GetCategoryPath(std::string_view path)
{
  TreeNode* node = &mBuild;
  size_t start = 0;
  while (true)
  {
    size_t end = path.find('>', start);
    // For "Tools>Hand" the first pass takes "Tools" up to the '>' at 5, and the second takes
    // "Hand" from 6 to the end.
    node = &GetCategoryNode(*node, path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos)
      return *node;
    start = end + 1;
  }
}

TreeNode& TreeList::GetCategoryNode(TreeNode& parent, std::string_view name)
{
  const std::string lower = ToLower(name);
  for (TreeNode& child : parent.mChildren)
    if (child.mCategory && child.mText.size() == name.size() && ToLower(child.mText) == lower)
      return child;
  TreeNode& node = parent.mChildren.emplace_back();
  node.mText = std::string(name);
  node.mCategory = true;
  node.mCategoriesFirst = true;
  if (gCategories != nullptr)
  {
    const Categories::Category* category = gCategories->FindCategory(node.mText);
    node.mId = category != nullptr ? category->mID : gCategories->AddCategory(node.mText);
  }
  return node;
}

void TreeList::Commit()
{
  TreeNode::SortTree(mBuild);
  // Flags must be carried over before the swap, while mShown still holds the old tree. Sorting
  // moves nodes and the reset below destroys the old ones, so drop node pointers taken before
  // Commit.
  CarryState(mBuild, mShown);
  std::swap(mBuild, mShown);
  mBuild = TreeNode();
  Refresh();
}

// The first shown child of the same id and kind passes its flags on. Shown children are looked
// up through an index sorted by (kind, id, position), so wide levels stay n log n.
void TreeList::CarryState(TreeNode& built, const TreeNode& shown)
{
  // A match overwrites the flags the owner set on the built node; nodes without a match keep
  // theirs.
  built.mExpanded = shown.mExpanded;
  built.mSelected = shown.mSelected;
  if (built.mChildren.empty() || shown.mChildren.empty())
    return;
  struct Key
  {
    bool mCategory;
    int mId;
    size_t mIndex;
    auto operator<=>(const Key&) const = default;
  };
  std::vector<Key> index;
  index.reserve(shown.mChildren.size());
  for (size_t i = 0; i < shown.mChildren.size(); ++i)
    index.push_back({shown.mChildren[i].mCategory, shown.mChildren[i].mId, i});
  std::sort(index.begin(), index.end());
  for (TreeNode& child : built.mChildren)
  {
    auto found = std::lower_bound(index.begin(), index.end(), Key{child.mCategory, child.mId, 0});
    if (found != index.end() && found->mCategory == child.mCategory && found->mId == child.mId)
      CarryState(child, shown.mChildren[found->mIndex]);
  }
}

float TreeList::RowHeight() const
{
  return mText.LineHeight();
}

void TreeList::Refresh()
{
  mIcons->Clear();
  mText.Clear();
  const float line = RowHeight();
  // A height of 200 with lines of 16 gives 12.5, so 12 rows fit. Without a font the line height is
  // 0 and no row is drawn.
  const int fit = line > 0.0f && mSize.mY > 0.0f ? int(std::min(mSize.mY / line, 1e6f)) : 0;
  mScrollBar.FitRows(mShown.CountRows() - 1, fit);
  Pen pen{mPosition.mX, mPosition.mY, mScrollBar.FirstShownRow(), fit};
  DrawChildren(mShown, pen, std::string());
}

void TreeList::DrawChildren(TreeNode& node, Pen& pen, const std::string& prefix)
{
  pen.mX += mIndentation;
  for (TreeNode& child : node.mChildren)
  {
    // The walk also visits expanded nodes outside the view, so a row scrolled away loses its old
    // mark and RowAt cannot hit its stale box.
    child.mShown = false;
    if (child.IsFlattened())
    {
      child.mRowPosition = {};
      child.mRowSize = {};
      // RowAt and LastDescendant follow mExpanded alone, so without this they would not reach the
      // only child.
      child.mExpanded = true;
      // The only child stands in its parent's place, so the indentation that the recursive call
      // adds is taken back first.
      pen.mX -= mIndentation;
      DrawChildren(child, pen, prefix + child.mText + ">");
      pen.mX += mIndentation;
      continue;
    }
    if (pen.mRowsLeft > 0)
    {
      // With a first row of 5 and room for 10, five rows only use up mSkip, the next ten are
      // drawn, and the rest are just walked.
      if (pen.mSkip > 0)
        --pen.mSkip;
      else
      {
        DrawRow(child, pen, prefix);
        pen.mY += RowHeight();
        --pen.mRowsLeft;
      }
    }
    if (child.mExpanded)
      DrawChildren(child, pen, std::string());
  }
  pen.mX -= mIndentation;
}

void TreeList::DrawRow(TreeNode& node, const Pen& pen, const std::string& prefix)
{
  std::string text = (node.mCategory ? prefix : std::string()) + node.mText + node.mSuffix;
  float available = mColumnWidths.empty() ? mPosition.mX + mSize.mX - pen.mX : mColumnWidths.front();
  if (mScrollBar.mVisible)
    available -= mScrollBar.mSize.mX;
  const Font* font = mText.mFont;
  if (font != nullptr && font->MeasureText(text).mWidth > available)
  {
    font->TruncateToWidth(text, available - font->MeasureText(kEllipsis).mWidth);
    text += kEllipsis;
  }
  // Added after measuring and truncation, so the code cannot be cut and does not count in the
  // row's size.
  const std::string colour = ColourCode(node);
  const GuiVector at{pen.mX, pen.mY + 1.0f};
  mText.AddText(colour + text, at, at.mX, TextColour{});
  float columnX = mPosition.mX;
  for (size_t k = 0; k < node.mColumns.size() && k < mColumnWidths.size(); ++k)
  {
    // Widths of 200, 50 and 60 put the first extra column 200 from the list's left edge and the
    // second at 250. Columns beyond the number of widths are not drawn.
    columnX += mColumnWidths[k];
    mText.AddText(colour + node.mColumns[k], {columnX, at.mY}, columnX, TextColour{});
  }
  TextExtent extent = font != nullptr ? font->MeasureText(text) : TextExtent{};
  node.mRowPosition = at;
  node.mRowSize = {extent.mWidth, extent.mHeight};
  if (!node.mChildren.empty())
  {
    // An open row takes its icon from 0 to 0.5 of the texture's height, a closed one from 0.5 to
    // 1. The row's box grows left by the icon's width, so a click on the icon hits the row.
    float top = node.mExpanded ? 0.0f : 0.5f;
    mIcons->AppendQuad(pen.mX - mIndentation, pen.mY, mIndentation, mIndentation, 0.0f, top, 1.0f, top + 0.5f);
    node.mRowPosition.mX -= mIndentation;
    node.mRowSize.mX += mIndentation;
  }
  node.mShown = true;
}

void TreeList::SelectNext()
{
  // Stepping past the last node returns ePassedEnd and leaves nothing selected, so the next step
  // starts at the top again.
  if (mShown.AdvanceSelection() == TreeNode::eNothingSelected && !mShown.mChildren.empty())
    mShown.mChildren.front().Descend().mSelected = true;
  AfterSelectionMove();
}

void TreeList::SelectPrevious()
{
  if (mShown.RetreatSelection() == TreeNode::eNothingSelected && !mShown.mChildren.empty())
    mShown.mChildren.back().LastDescendant().mSelected = true;
  AfterSelectionMove();
}

void TreeList::AfterSelectionMove()
{
  TreeNode* selected = mShown.FindSelected();
  int row = 0;
  if (selected != nullptr && mScrollBar.mVisible && RowsBefore(mShown, selected, row))
    mScrollBar.KeepRowVisible(row);
  if (mSelectCallback.IsSet() == 0)
    mSelectCallback(*this, selected);
  Refresh();
}

void TreeList::OnScroll(ScrollBar&)
{
  Refresh();
}

bool TreeList::OnKeyAction(InputAction& action, int state)
{
  const ListKeys keys{mMenuUp, mMenuDown, mMenuSelect};
  const auto step = [this](int direction) { direction < 0 ? SelectPrevious() : SelectNext(); };
  return AnswerListKey(keys, action, state, mScrollBar, step, [this] { ActivateSelection(); });
}

void TreeList::ActivateSelection()
{
  if (TreeNode* selected = mShown.FindSelected())
  {
    if (mActivateCallback.IsSet() == 0)
      mActivateCallback(*this, selected);
    // The callback may have rebuilt the tree: look the selection up again.
    if (TreeNode* still = mShown.FindSelected(); still != nullptr && !still->mChildren.empty())
      still->mExpanded = !still->mExpanded;
  }
  Refresh();
}

TreeNode* TreeList::RowAt(TreeNode& node, GuiVector point)
{
  for (TreeNode& child : node.mChildren)
  {
    // The box covers the icon and the first text, not the extra columns, so a click on those finds
    // no row.
    if (child.mShown && point.mX > child.mRowPosition.mX && point.mX < child.mRowPosition.mX + child.mRowSize.mX &&
        point.mY > child.mRowPosition.mY && point.mY < child.mRowPosition.mY + child.mRowSize.mY)
      return &child;
    if (child.mExpanded)
      if (TreeNode* found = RowAt(child, point))
        return found;
  }
  return nullptr;
}

bool TreeList::OnMouseAction(GuiVector position, InputAction& action, int state)
{
  if (&action == mScrollUp || &action == mScrollDown)
  {
    if (state == eInputPress)
      &action == mScrollUp ? mScrollBar.ScrollUp() : mScrollBar.ScrollDown();
    return true;
  }
  if (&action != mMenuClick && &action != mDoubleClick)
    return false;
  TreeNode* row = RowAt(mShown, position);
  if (row == nullptr)
    return false;
  // Repeat, hold and release over a row are taken but change nothing; acting on them would toggle
  // the row again.
  if (state != eInputPress)
    return true;
  mShown.ClearSelection();
  row->mSelected = true;
  if (!row->mChildren.empty())
    row->mExpanded = !row->mExpanded;
  if (mSelectCallback.IsSet() == 0)
    mSelectCallback(*this, row);
  // The select callback may have committed a new tree and left row dangling, so the selection is
  // looked up afresh.
  if (&action == mDoubleClick && mActivateCallback.IsSet() == 0)
    if (TreeNode* still = mShown.FindSelected())
      mActivateCallback(*this, still);
  Refresh();
  return true;
}

void TreeList::Render()
{
  BindGuiTexture(mIconTexture);
  DrawGuiBatch(*mIcons);
  mText.Render();
  GuiBase::Render();
}
