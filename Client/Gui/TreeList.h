#pragma once
// Items grouped into collapsible categories, with optional extra columns, a colour per row state
// and keyboard and mouse selection. Filling is double-buffered: the owner builds a fresh tree
// (GetCategoryPath, then item rows under the returned node), and Commit sorts it, carries the
// expansion and selection of the shown tree over to it by row id, swaps it in and redraws.
// Category ids come from the shared category registry, so a category keeps its expansion across
// rebuilds. The up, down and select keys act without the focus: a visible tree list takes them
// from everything below it. Main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Gui/ScrollBar.h"
#include "Client/Gui/TextObject.h"
#include "Client/Gui/TreeNode.h"
#include "Shared/Network/Callback.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class SpriteBatch;
class Texture;

class TreeList : public GuiBase
{
public:
  using NodeCallback = Callback<void(TreeList& list, TreeNode* node)>;

  TreeList();
  ~TreeList() override;

  // The category of that ">"-separated path in the tree being built, made where missing (an
  // empty path is a category with an empty name). Valid until the next call.
  TreeNode& GetCategoryPath(std::string_view path);
  // The category child of that name (any ASCII letter case), made where missing.
  TreeNode& GetCategoryNode(TreeNode& parent, std::string_view name);
  // Sorts the built tree, carries the shown tree's state over by id, shows it and redraws.
  void Commit();
  // The scroll bar and every row of the shown tree laid out again; owners call it after changing
  // shown rows.
  void Refresh();
  void SelectNext();
  void SelectPrevious();
  void OnScroll(ScrollBar& bar);

  bool OnKeyAction(InputAction& action, int state) override;
  bool OnMouseAction(GuiVector position, InputAction& action, int state) override;
  // The expand icons, the rows, then the scroll bar.
  void Render() override;

  TreeNode& BuildRoot() { return mBuild; }
  TreeNode& ShownRoot() { return mShown; }
  TextObject& Text() { return mText; }
  const SpriteBatch& Icons() const { return *mIcons; }

  std::vector<float> mColumnWidths; // empty: one column as wide as the list
  float mIndentation = 30.0f;
  ScrollBar mScrollBar;
  NodeCallback mActivateCallback;
  NodeCallback mSelectCallback;

private:
  struct Pen
  {
    float mX = 0.0f;
    float mY = 0.0f;
    int mSkip = 0;
    int mRowsLeft = 0;
  };

  void DrawChildren(TreeNode& node, Pen& pen, const std::string& prefix);
  void DrawRow(TreeNode& node, const Pen& pen, const std::string& prefix);
  // The shown row strictly under the point, depth first over expanded nodes, or null.
  TreeNode* RowAt(TreeNode& node, GuiVector point);
  // Keeps the selection among the shown rows, reports it and redraws.
  void AfterSelectionMove();
  // Menu Select: the activation callback with the selected row, which then opens or closes when
  // it has children; redraws.
  void ActivateSelection();
  static void CarryState(TreeNode& built, const TreeNode& shown);
  float RowHeight() const;

  TextObject mText;
  TreeNode mBuild;
  TreeNode mShown;
  std::unique_ptr<SpriteBatch> mIcons;
  Texture* mIconTexture;
  InputAction* mMenuClick;
  InputAction* mDoubleClick;
  InputAction* mScrollUp;
  InputAction* mScrollDown;
  InputAction* mMenuUp;
  InputAction* mMenuDown;
  InputAction* mMenuSelect;
};
