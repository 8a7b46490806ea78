#pragma once
// One row of a TreeList: an item, or a category of rows (with a stable id from the shared
// category registry). Children are held by value, so a reference to a node stays valid only
// until a sibling is added. A category with fewer than two children has no row of its own: its
// only child is drawn in its place, a sub-category then as 'Parent>Child'.

#include "Client/Gui/GuiBase.h"

#include <string>
#include <vector>

struct TreeNode
{
  // Results of the selection moves.
  enum Move
  {
    eNothingSelected = 0,
    eMoved = 1,
    ePassedEnd = 2, // the selected node was the last (or first) of the subtree; now none is
  };

  std::string mText;
  std::vector<std::string> mColumns; // drawn in the extra columns
  std::string mSortKey;              // sorts in place of the text when not empty
  bool mCategoriesFirst = true;      // when sorting this node's children
  std::string mSuffix;               // drawn after the text, not sorted by
  std::vector<TreeNode> mChildren;
  GuiVector mRowPosition; // valid while shown
  GuiVector mRowSize;
  int mId = -1; // the category id, or the owner's id of an item
  bool mExpanded = false;
  bool mSelected = false;
  bool mShown = false;
  bool mCategory = false;
  int mState = 0; // colour class: 0 normal, 1 and others set by owners

  // A category drawn through its only child (or not at all).
  bool IsFlattened() const { return mCategory && mChildren.size() < 2; }
  // Through categories of exactly one child, down to the node that stands for them.
  TreeNode& Descend();

  // Sorts every level below the node (categories first where the parent says so; keys that read
  // as numbers by their value; bytes otherwise).
  static void SortTree(TreeNode& node);
  // Expands every category child, and the children of one-child categories likewise.
  void ExpandCategories();
  // The first selected node depth first (a node before its descendants), or null.
  TreeNode* FindSelected();
  // One step of keyboard selection on or back over all nodes below, expanded or not.
  Move AdvanceSelection();
  Move RetreatSelection();
  // Clears the selection of the node and everything below it.
  void ClearSelection();
  // Rows the node takes when drawn: 1 for itself (0 for a flattened category) plus its children's
  // while expanded.
  int CountRows() const;
  // The last node reached by going to the last child while expanded.
  TreeNode& LastDescendant();
};
