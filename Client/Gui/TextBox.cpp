/*
 * Keeps wrapped lines in mLines and lays out as glyphs just the rows in view. Lines are appended
 * first; Refresh then gives the bar the line and page counts, bounds its position and rebuilds
 * mText from there. The bar's callback, OnScroll, leads back to Refresh.
 */
#include "Client/Gui/TextBox.h"

#include "Client/Input/InputManager.h"
#include "Client/Text/Font.h"

#include <algorithm>
#include <cmath>

TextBox::TextBox()
    : mScrollUp(&gInput->GetAction("Scroll Up"))
    , mScrollDown(&gInput->GetAction("Scroll Down"))
{
  mFocusable = false;
  AddChild(&mScrollBar);
  mScrollBar.mCallback = decltype(mScrollBar.mCallback)::Bind<&TextBox::OnScroll>(this);
}

TextBox::~TextBox() = default;

void TextBox::AddText(std::string_view text)
{
  // Without a font the text is dropped, not kept for later. Lines are wrapped to the width of this
  // moment, and a later resize does not wrap them again.
  if (mText.mFont != nullptr)
    mText.mFont->WrapText(text, mSize.mX - kBarRoom, mLines, 0.0f);
}

void TextBox::AddLines(const std::vector<std::string>& lines)
{
  for (const std::string& line : lines)
    AddText(line);
  Refresh();
}

void TextBox::Clear()
{
  mLines.clear();
  mText.Clear();
}

int TextBox::PageRows() const
{
  float line = mText.LineHeight();
  if (!(line > 0.0f))
    return 0;
  // A height of 100 with lines of 16 gives 6.25, so 6 rows; the cap keeps the int conversion in
  // range.
  float rows = std::floor(mSize.mY / line);
  return rows > 0.0f ? int(std::min(rows, 1e6f)) : 0;
}

void TextBox::Refresh()
{
  mText.Clear();
  const int lines = int(mLines.size());
  const int page = PageRows();
  mScrollBar.mTotal = lines;
  mScrollBar.mPage = page;
  if (page < lines)
  {
    mScrollBar.mVisible = true;
    // With 30 lines and a page of 10 the last start is 20, so a position of 25 becomes 20.
    mScrollBar.mScrollPosition = std::max(std::min(mScrollBar.mScrollPosition, lines - page), 0);
  }
  else
  {
    mScrollBar.mVisible = false;
    mScrollBar.mScrollPosition = 0;
  }
  const float line = mText.LineHeight();
  for (int k = 0; k < page && mScrollBar.mScrollPosition + k < lines; ++k)
    mText.AddTextAt(mLines[size_t(mScrollBar.mScrollPosition + k)], {mPosition.mX, mPosition.mY + float(k) * line},
                    TextColour{});
}

bool TextBox::OnMouseAction(GuiVector, InputAction& action, int state)
{
  if (&action == mScrollUp)
  {
    if (state == eInputPress && mScrollBar.mScrollPosition > 0)
    {
      --mScrollBar.mScrollPosition;
      Refresh();
    }
    return true;
  }
  if (&action == mScrollDown)
  {
    if (state == eInputPress)
      mScrollBar.ScrollDown();
    return true;
  }
  return false;
}

void TextBox::Update(double dt)
{
  mScrollBar.Update(dt);
}

void TextBox::Render()
{
  mScrollBar.Render();
  mText.Render();
}
