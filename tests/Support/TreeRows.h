#pragma once
// Finding a row of a tree list by how its text starts, as the window tests look for items.

#include "Client/Gui/TreeNode.h"

#include <string>

// The first row below the node whose text starts with the prefix, depth first; null when none.
inline TreeNode* FindRow(TreeNode& node, const std::string& prefix)
{
  for (TreeNode& child : node.mChildren)
  {
    if (child.mText.rfind(prefix, 0) == 0)
      return &child;
    if (TreeNode* found = FindRow(child, prefix))
      return found;
  }
  return nullptr;
}
