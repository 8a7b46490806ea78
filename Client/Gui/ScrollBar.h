#pragma once
// A vertical scroll bar over `total` rows of which `page` show from `position` on: arrows step by
// one row, the track pages, the thumb drags (with the pointer capture). The wheel over it scrolls
// but is not taken, so the element below also sees it. Owners show it only while the rows do
// not fit. Keeps 0 <= position <= total - page. Not focusable. Main thread.

#include "Client/Gui/GuiBase.h"
#include "Shared/Network/Callback.h"

#include <memory>

class SpriteBatch;
class Texture;

class ScrollBar : public GuiBase
{
public:
  static constexpr float kArrowHeight = 16.0f;

  ScrollBar();
  ~ScrollBar() override;

  void ScrollUp();
  void ScrollDown();
  // For `total` rows of which `page` fit: shown with the position kept in range while they do not
  // fit, hidden at 0 while they do.
  void FitRows(int total, int page);
  // Moves the position (while shown) so that the row is among the page's rows from it.
  void KeepRowVisible(int row);
  // The first row shown: the position while shown, else 0.
  int FirstShownRow() const;
  // GUI units per row along the track; 0 when there are no rows or no room.
  float RowLength() const;

  bool OnMouseAction(GuiVector position, InputAction& action, int state) override;
  // Lays the pieces out from the rectangle and the position.
  void Update(double dt) override;
  void Render() override;

  int mScrollPosition = 0; // the first row shown
  int mPage = 0;
  int mTotal = 100;
  bool mVisible = true;
  bool mDragging = false;
  float mDragAnchor = 0.0f;
  GuiVector mThumbPosition; // the thumb's hit rectangle
  GuiVector mThumbSize;
  Callback<void(ScrollBar& bar)> mCallback;

  // The laid-out quads.
  const SpriteBatch& Batch() const { return *mBatch; }

private:
  // Limits the position and calls the owner when it changed.
  void SetScrollPosition(int position);
  bool OnMenuClick(GuiVector pointer, int state);

  std::unique_ptr<SpriteBatch> mBatch;
  Texture* mTexture;
  InputAction* mMenuClick;
  InputAction* mScrollUpAction;
  InputAction* mScrollDownAction;
};
