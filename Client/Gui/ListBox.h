#pragma once
// A list of captions, vertical (one per line) or horizontal (side by side, the engine of tab
// rows), with a selection, a hover highlight, keyboard stepping that wraps, a scroll bar that
// shows while the rows do not fit, and an optional border. An item's value picks its colour
// class (0 normal, 1 alternative); tab rows use its key as the tab's id. Keys act only while the
// box has the focus. Every read of the selection goes through GetSelectedItem: owners may shrink
// the items under it, and the next Update brings it back into range. Main thread.

#include "Client/Gui/Border.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Gui/ScrollBar.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Network/Callback.h"

#include <string>
#include <vector>

struct ListItem
{
  int mKey = 0;
  std::string mText;
  int mValue = 0;
};

class ListBox : public GuiBase
{
public:
  ListBox();
  ~ListBox() override;

  // Places the box; with the border flag set the border joins as a child and the items sit 10
  // units in, otherwise it leaves. The scroll bar runs down the right side.
  void SetRect(GuiVector position, GuiVector size);
  // The selected item, or null when the selection is outside the items.
  const ListItem* GetSelectedItem() const;
  // Steps the selection back or on, wrapping past either end (through "none" when no selection
  // is allowed); true when it wrapped. Both then keep the selection in view and call the
  // selection callback, changed or not.
  bool SelectPrevious();
  bool SelectNext();
  // Scrolls so the selection is among the shown rows (only while the scroll bar shows).
  void EnsureSelectionVisible();
  // Whole rows that fit the box's height.
  int PageRows() const;

  bool OnKeyAction(InputAction& action, int state) override;
  bool OnMouseAction(GuiVector position, InputAction& action, int state) override;
  // Brings the selection into range, sets up the scroll bar, lays the captions out, forgets the
  // hover, then updates the children.
  void Update(double dt) override;

  std::vector<ListItem> mItems;
  bool mVertical = true;
  bool mAllowNoSelection = true;
  bool mBorderShown = false;
  float mSpacing = 30.0f; // between captions of a horizontal box
  int mSelection = -1;
  int mHoverRow = -1;
  ScrollBar mScrollBar;
  TextObject mText;
  Border mBorder;
  Callback<void(ListBox& box)> mSelectCallback;
  // Called with the box and the selected index.
  Callback<void(ListBox& box, int index)> mActivateCallback;

private:
  // Where the first caption starts.
  GuiVector Origin() const;
  // Steps the selection (see StepSelection), keeps it in view and reports it.
  bool Step(int step);
  // The item whose caption rectangle holds the point (strict edges), or -1.
  int ItemAt(GuiVector point) const;
  void SelectAndReport(int index);
  TextColour ItemColour(int index) const;
  void LayoutCaptions();

  InputAction* mMenuUp;
  InputAction* mMenuDown;
  InputAction* mMenuLeft;
  InputAction* mMenuRight;
  InputAction* mMenuClick;
  InputAction* mHover;
  InputAction* mDoubleClick;
  InputAction* mMenuSelect;
  InputAction* mScrollUp;
  InputAction* mScrollDown;
};
