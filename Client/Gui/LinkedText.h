#pragma once
// Wrapped text made of spans, some of them links to a thing (the client links item names to their
// ObjectID): a click on a link calls its click callback with the link's id, the pointer over it
// turns it yellow and calls its hover callback. Text is appended at a write cursor; a span that
// wraps becomes one span per piece, each with the same link. A scroll bar shows while the lines
// do not fit. Pointer actions reach the links in every state, so one click calls the click
// callback on the press, on every held frame and on the release. Main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Gui/ScrollBar.h"
#include "Client/Gui/TextObject.h"
#include "Client/Input/InputManager.h"
#include "Client/Text/Font.h"
#include "Shared/Network/Callback.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

template <class LinkId>
class LinkedText : public GuiBase
{
  static_assert(std::is_trivially_copyable_v<LinkId>, "link ids are plain values");

public:
  using LinkCallback = Callback<void(const LinkId& id, LinkedText& text)>;

  // Wrapping leaves this much of the width for the scroll bar and the margin.
  static constexpr float kWrapRoom = 23.0f;

  struct Span
  {
    GuiVector mPosition; // from the element's corner
    GuiVector mSize;
    std::string mText;
    bool mLinked = false;
    LinkCallback mClick;
    LinkCallback mHover;
    LinkId mId{};
    bool mHovered = false; // cleared after each layout
  };

  LinkedText()
      : mHoverAction(&gInput->GetAction("Mouse Hover"))
      , mMenuClick(&gInput->GetAction("Menu Click"))
  {
    mSize = {400.0f, 400.0f};
    AddChild(&mScrollBar);
  }

  // The id of plain text: every bit set.
  static LinkId PlainId()
  {
    std::array<unsigned char, sizeof(LinkId)> bits;
    bits.fill(0xFF);
    return std::bit_cast<LinkId>(bits);
  }

  // Appends the text wrapped at the width, continuing the last line; empty text adds nothing.
  void AddText(std::string_view text, LinkCallback click, LinkCallback hover, const LinkId& id, bool linked)
  {
    Font* font = mText.mFont;
    if (text.empty() || font == nullptr)
      return;
    if (mLines.empty())
      mLines.emplace_back();
    std::vector<std::string> pieces;
    font->WrapText(text, mSize.mX - kWrapRoom, pieces, font->MeasureText(LastLineText()).mWidth);
    for (size_t i = 0; i < pieces.size(); ++i)
    {
      if (i > 0)
        NewLine();
      TextExtent extent = font->MeasureText(pieces[i]);
      mLines.back().push_back({mCursor, {extent.mWidth, extent.mHeight}, pieces[i], linked, click, hover, id, false});
      mCursor.mX += extent.mWidth;
    }
    if (text.back() == '\n')
      NewLine();
  }

  void AddPlainText(std::string_view text) { AddText(text, {}, {}, PlainId(), false); }

  // Removes every line and puts the write cursor back at the corner.
  void Clear()
  {
    mLines.clear();
    mCursor = {};
    mText.Clear();
  }

  // Whole lines that fit the height.
  int PageRows() const
  {
    float line = mText.LineHeight();
    if (!(line > 0.0f) || !(mSize.mY > 0.0f))
      return 0;
    return int(std::min(std::floor(mSize.mY / line), 1e6f));
  }

  bool OnMouseAction(GuiVector position, InputAction& action, int) override
  {
    if (&action != mHoverAction && &action != mMenuClick)
      return false;
    Span* span = LinkAt(position);
    if (span == nullptr)
      return false;
    if (&action == mHoverAction)
    {
      span->mHovered = true;
      if (span->mHover.IsSet() == 0)
        span->mHover(span->mId, *this);
    }
    else if (span->mClick.IsSet() == 0)
      span->mClick(span->mId, *this);
    return true;
  }

  // Fits the scroll bar, lays the shown lines out (hovered links yellow) and forgets the hover.
  void Update(double dt) override
  {
    int rows = PageRows();
    int lines = int(mLines.size());
    mScrollBar.FitRows(lines, rows);
    mText.Clear();
    int first = mScrollBar.FirstShownRow();
    float offset = ScrollOffset();
    for (int line = first; line < lines && line - first < rows; ++line)
      for (Span& span : mLines[size_t(line)])
      {
        TextColour colour = span.mHovered ? TextColour{1.0f, 1.0f, 0.0f, 1.0f} : TextColour{};
        mText.AddText(span.mText, {mPosition.mX + span.mPosition.mX, mPosition.mY + span.mPosition.mY - offset},
                      mPosition.mX, colour);
        span.mHovered = false;
      }
    GuiBase::Update(dt);
  }

  void Render() override
  {
    mText.Render();
    GuiBase::Render();
  }

  const std::vector<std::vector<Span>>& Lines() const { return mLines; }

  ScrollBar mScrollBar;
  TextObject mText; // not a child

private:
  std::string LastLineText() const
  {
    std::string text;
    for (const Span& span : mLines.back())
      text += span.mText;
    return text;
  }

  void NewLine()
  {
    mLines.emplace_back();
    mCursor = {0.0f, mCursor.mY + mText.LineHeight()};
  }

  float ScrollOffset() const { return float(mScrollBar.FirstShownRow()) * mText.LineHeight(); }

  Span* LinkAt(GuiVector point)
  {
    float offset = ScrollOffset();
    for (std::vector<Span>& line : mLines)
      for (Span& span : line)
      {
        float left = mPosition.mX + span.mPosition.mX;
        float top = mPosition.mY + span.mPosition.mY - offset;
        if (span.mLinked && point.mX > left && point.mX < left + span.mSize.mX && point.mY > top &&
            point.mY < top + span.mSize.mY)
          return &span;
      }
    return nullptr;
  }

  std::vector<std::vector<Span>> mLines;
  GuiVector mCursor;
  InputAction* mHoverAction;
  InputAction* mMenuClick;
};
