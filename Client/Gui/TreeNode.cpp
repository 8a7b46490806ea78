/*
 * Sorts a tree, moves the selection through it and counts the rows it takes. Sorting reads each
 * child into a SortEntry once, orders the entries and then moves the nodes to match. The selection
 * is a flag on a node, and a step passes a Move up the recursion: ePassedEnd tells the level above
 * that its child ran out, so that level picks the next place.
 */
#include "Client/Gui/TreeNode.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <numeric>

namespace
{
// A sort key read once before sorting. Keys that read as a number (a stream extraction of a
// float would succeed: optional blanks and sign, then digits or a point) form one block at the
// place of the byte '0' and sort by value; every other key sorts by its bytes from its first
// byte. Unlike mixing the two comparisons pair by pair, this is a total order, and it keeps
// "!1".."!5" first and "9 mm" before "10 mm".
struct SortEntry
{
  size_t mIndex = 0;
  bool mCategory = false;
  int mRank = -1;
  bool mNumeric = false;
  float mValue = 0.0f;
  std::string_view mBytes;
};

bool ReadNumber(std::string_view key, float& value)
{
  size_t at = 0;
  while (at < key.size() && std::isspace(static_cast<unsigned char>(key[at])))
    ++at;
  bool negative = false;
  if (at < key.size() && (key[at] == '+' || key[at] == '-'))
    negative = key[at++] == '-';
  if (at >= key.size() || !(std::isdigit(static_cast<unsigned char>(key[at])) || key[at] == '.'))
    return false;
  auto [end, error] = std::from_chars(key.data() + at, key.data() + key.size(), value, std::chars_format::general);
  (void)end;
  // A lone "." or a value too big for a float, such as "1e99", ends here and sorts by its bytes.
  if (error != std::errc())
    return false;
  value = negative ? -value : value;
  return true;
}

SortEntry EntryOf(TreeNode& child, size_t index)
{
  // A category of exactly one child is placed by that child's key and kind, since the child's row
  // appears in its place.
  const TreeNode& node = child.Descend();
  SortEntry entry;
  entry.mIndex = index;
  entry.mCategory = node.mCategory;
  entry.mBytes = node.mSortKey.empty() ? node.mText : node.mSortKey;
  entry.mNumeric = ReadNumber(entry.mBytes, entry.mValue);
  // Numbers share the rank of '0', 48, so "!1" with rank 33 comes before them and "A" with 65
  // after. An empty key gets -1 and precedes both.
  entry.mRank = entry.mNumeric ? int('0') : entry.mBytes.empty() ? -1 : int(static_cast<unsigned char>(entry.mBytes[0]));
  return entry;
}

bool Before(const SortEntry& a, const SortEntry& b, bool categoriesFirst)
{
  if (categoriesFirst && a.mCategory != b.mCategory)
    return a.mCategory;
  if (a.mRank != b.mRank)
    return a.mRank < b.mRank;
  if (a.mNumeric != b.mNumeric)
    return a.mNumeric;
  if (a.mNumeric && a.mValue != b.mValue)
    return a.mValue < b.mValue;
  return a.mBytes < b.mBytes;
}

void SortChildren(TreeNode& node)
{
  std::vector<TreeNode>& children = node.mChildren;
  if (children.size() < 2)
    return;
  std::vector<SortEntry> entries;
  entries.reserve(children.size());
  for (size_t i = 0; i < children.size(); ++i)
    entries.push_back(EntryOf(children[i], i));
  const bool categoriesFirst = node.mCategoriesFirst;
  std::sort(entries.begin(), entries.end(),
            [categoriesFirst](const SortEntry& a, const SortEntry& b) { return Before(a, b, categoriesFirst); });
  // The entries' views point into strings that these moves may empty, so from here on only mIndex
  // is read. Equal keys have no guaranteed order, as std::sort is not stable.
  std::vector<TreeNode> sorted;
  sorted.reserve(children.size());
  for (const SortEntry& entry : entries)
    sorted.push_back(std::move(children[entry.mIndex]));
  children = std::move(sorted);
}
} // namespace

TreeNode& TreeNode::Descend()
{
  TreeNode* node = this;
  while (node->mCategory && node->mChildren.size() == 1)
    node = &node->mChildren.front();
  return *node;
}

void TreeNode::SortTree(TreeNode& node)
{
  SortChildren(node);
  for (TreeNode& child : node.mChildren)
    SortTree(child);
}

void TreeNode::ExpandCategories()
{
  for (TreeNode& child : mChildren)
  {
    if (!child.mCategory)
      continue;
    child.mExpanded = true;
    if (child.mChildren.size() == 1)
      child.ExpandCategories();
  }
}

TreeNode* TreeNode::FindSelected()
{
  if (mSelected)
    return this;
  for (TreeNode& child : mChildren)
    if (TreeNode* found = child.FindSelected())
      return found;
  return nullptr;
}

void TreeNode::ClearSelection()
{
  mSelected = false;
  for (TreeNode& child : mChildren)
    child.ClearSelection();
}

TreeNode& TreeNode::LastDescendant()
{
  TreeNode* node = this;
  while (node->mExpanded && !node->mChildren.empty())
    node = &node->mChildren.back();
  return *node;
}

TreeNode::Move TreeNode::AdvanceSelection()
{
  const size_t count = mChildren.size();
  for (size_t i = 0; i < count; ++i)
  {
    TreeNode& child = mChildren[i];
    Move move = eNothingSelected;
    if (child.mSelected)
    {
      child.mSelected = false;
      if (child.mExpanded && !child.mChildren.empty())
      {
        child.mChildren.front().Descend().mSelected = true;
        return eMoved;
      }
      move = ePassedEnd;
    }
    else
      move = child.AdvanceSelection();
    if (move == eMoved)
      return eMoved;
    if (move == ePassedEnd)
    {
      // The last child has no neighbour here, so the level above makes the same test with its own
      // next child.
      if (i + 1 == count)
        return ePassedEnd;
      mChildren[i + 1].Descend().mSelected = true;
      return eMoved;
    }
  }
  return eNothingSelected;
}

TreeNode::Move TreeNode::RetreatSelection()
{
  for (size_t i = mChildren.size(); i-- > 0;)
  {
    TreeNode& child = mChildren[i];
    if (child.mSelected)
    {
      child.mSelected = false;
      // The row above a first child is its parent, so the caller marks that one. At the root there
      // is no such caller, and nothing stays selected.
      if (i == 0)
        return ePassedEnd;
      mChildren[i - 1].LastDescendant().mSelected = true;
      return eMoved;
    }
    Move move = child.RetreatSelection();
    if (move == eMoved)
      return eMoved;
    if (move == ePassedEnd)
    {
      // Take siblings A and B, where B at index 1 is a category whose only child was selected. B
      // is marked and ++i undoes the loop's decrement, so the next pass finds B selected, clears
      // it and marks A's last descendant.
      child.mSelected = true;
      // A one-child category has no row: the selection moves on up past it.
      if (child.mCategory && child.mChildren.size() == 1)
        ++i;
      else
        return eMoved;
    }
  }
  return eNothingSelected;
}

int TreeNode::CountRows() const
{
  // An expanded category of three items counts 1 + 3 = 4 rows, and a category of one item 0 + 1 =
  // 1.
  int rows = IsFlattened() ? 0 : 1;
  // A flattened category is always drawn open.
  if (mExpanded || IsFlattened())
    for (const TreeNode& child : mChildren)
      rows += child.CountRows();
  return rows;
}
