#pragma once
// A block of wrapped text lines with its own scroll bar (its only child), which shows while the
// lines do not fit. The wheel over it scrolls by one row. Not focusable. Main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Gui/ScrollBar.h"
#include "Client/Gui/TextObject.h"

#include <string>
#include <string_view>
#include <vector>

class TextBox : public GuiBase
{
public:
  // Wrapping leaves this much of the width for the scroll bar.
  static constexpr float kBarRoom = 18.0f;

  TextBox();
  ~TextBox() override;

  // Wraps and appends the text without drawing it.
  void AddText(std::string_view text);
  // Wraps and appends each, then draws.
  void AddLines(const std::vector<std::string>& lines);
  // Removes every line and glyph (without drawing).
  void Clear();
  // Draws the lines from the bar's position on, as many as fit.
  void Refresh();
  // Whole rows that fit the height.
  int PageRows() const;

  bool OnMouseAction(GuiVector position, InputAction& action, int state) override;
  void Update(double dt) override;
  void Render() override;

  const std::vector<std::string>& Lines() const { return mLines; }

  ScrollBar mScrollBar;
  TextObject mText;

private:
  void OnScroll(ScrollBar&) { Refresh(); }

  std::vector<std::string> mLines;
  InputAction* mScrollUp;
  InputAction* mScrollDown;
};
