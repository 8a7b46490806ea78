#pragma once
// Rows of text cells in columns under an optional header, with a selected row (drawn yellow),
// keyboard stepping that wraps, and a scroll bar that shows while the rows do not fit. Owners
// fill the header, rows and column widths directly. Only a row's first cell takes clicks. Keys
// act only while the grid has the focus. Every read of the selection goes through
// GetSelectedRow: owners may shrink the rows under it, and the next Update brings it back into
// range. Main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Gui/ScrollBar.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Network/Callback.h"

#include <string>
#include <vector>

class GridBox : public GuiBase
{
public:
  GridBox();
  ~GridBox() override;

  // The selected row's cells, or null when the selection is outside the rows.
  const std::vector<std::string>* GetSelectedRow() const;
  // Step the selection back or on, wrapping past either end (through "none" when no selection is
  // allowed); true when it wrapped. Both keep the selection in view and call the selection
  // callback.
  bool SelectPrevious();
  bool SelectNext();
  void EnsureSelectionVisible();
  // Whole rows that fit the height (the header is not counted against it).
  int PageRows() const;

  bool OnKeyAction(InputAction& action, int state) override;
  bool OnMouseAction(GuiVector position, InputAction& action, int state) override;
  // Brings the selection into range, sets up the scroll bar and lays the cells out.
  void Update(double dt) override;
  // The text, then the scroll bar.
  void Render() override;

  std::vector<std::string> mHeader;
  std::vector<std::vector<std::string>> mRows;
  std::vector<float> mColumnWidths;
  bool mAllowNoSelection = true;
  int mSelection = -1;
  ScrollBar mScrollBar;
  TextObject mText; // not a child
  Callback<void(GridBox& grid)> mSelectCallback;
  // Called with the grid and the selected row.
  Callback<void(GridBox& grid, int row)> mActivateCallback;

private:
  // Steps the selection (see StepSelection), keeps it in view and reports it.
  bool Step(int step);
  // Lays one line of cells out from (x, y), each at the previous x plus its column's width.
  void LayoutCells(const std::vector<std::string>& cells, float y, const TextColour& colour);
  // The row whose first cell's caption holds the point (strict edges), or -1.
  int RowAt(GuiVector point) const;
  void ReportSelection();

  InputAction* mMenuUp;
  InputAction* mMenuDown;
  InputAction* mDoubleClick;
  InputAction* mMenuSelect;
  InputAction* mScrollUp;
  InputAction* mScrollDown;
};
