/*
 * Draws a row of tabs behind the captions of a horizontal list box. Each Update walks the items
 * from left to right, measures their captions and puts a tab for each unselected one into the
 * background or the hover batch. The selected caption gets no such tab; the outline is raised
 * around its span instead. The walk advances by caption width plus the list's spacing, so the tabs
 * keep step with the captions.
 */
#include "Client/Gui/TabList.h"

#include "Client/Gui/GuiTexture.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Text/Font.h"

namespace
{
constexpr float kTabHeight = 64.0f;
constexpr float kTabTop = 12.0f;
constexpr float kCapWidth = 15.0f;
constexpr float kCornerWidth = 20.0f;
// The tab after the selected one tucks this far under it.
constexpr float kTuck = 3.0f;
} // namespace

TabList::TabList()
    : mOutline(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mBackground(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mHover(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mOutlineTexture(LoadGuiTexture("Textures\\Tabs Outline.dds"))
    , mBackgroundTexture(LoadGuiTexture("Textures\\Tabs Background.dds"))
    , mHoverTexture(LoadGuiTexture("Textures\\Tabs Background Hover.dds"))
{
  mFocusable = false;
  mList.mVertical = false;
  // Stepping thus wraps straight between the last and the first tab instead of passing through no
  // selection.
  mList.mAllowNoSelection = false;
  mList.mFocusable = false;
  mList.mSelection = 0;
  AddChild(&mList);
}

TabList::~TabList() = default;

void TabList::AddTabQuads(float x, float captionWidth, bool hovered)
{
  SpriteBatch& batch = hovered ? *mHover : *mBackground;
  float y = mPosition.mY + kTabTop;
  // The two caps of 15 and these 10 extra units make the tab 40 wider than its caption. With a
  // spacing of 30, neighbouring tabs overlap by 10.
  float middle = captionWidth + 10.0f;
  batch.AppendQuad(x, y, kCapWidth, kTabHeight, 0.0f, 0.0f, 0.234375f, 1.0f);
  batch.AppendQuad(x + kCapWidth, y, middle, kTabHeight, 0.234375f, 0.0f, 0.765625f, 1.0f);
  batch.AppendQuad(x + kCapWidth + middle, y, kCapWidth, kTabHeight, 0.765625f, 0.0f, 1.0f, 1.0f);
}

// Without a valid selection every caption gets a background tab and the outline's raised part
// sits after the last one.
void TabList::Update(double dt)
{
  mBackground->Clear();
  mHover->Clear();
  const float spacing = mList.mSpacing;
  const int count = int(mList.mItems.size());
  // The list box corrects its selection in its own Update, which runs later, so an index past the
  // items can still turn up here. Using count instead keeps CaptionWidth from being called with
  // it.
  const int selected = mList.GetSelectedItem() != nullptr ? mList.mSelection : count;
  float pen = mPosition.mX + mFirstTabOffset;
  for (int index = 0; index < selected; ++index)
  {
    AddTabQuads(pen, CaptionWidth(index), index == mList.mHoverRow);
    pen += CaptionWidth(index) + spacing;
  }
  const float selectedStart = pen;
  const float selectedEnd = pen + (selected < count ? CaptionWidth(selected) : 0.0f) + spacing;
  pen = selectedEnd - kTuck;
  for (int index = selected + 1; index < count; ++index)
  {
    AddTabQuads(pen, CaptionWidth(index), index == mList.mHoverRow);
    pen += CaptionWidth(index) + spacing;
  }
  LayOutOutline(selectedStart, selectedEnd);
  // This must stay last: the list box forgets its hover row in its Update, and the loops above
  // still need it.
  GuiBase::Update(dt);
}

void TabList::Render()
{
  BindGuiTexture(mBackgroundTexture);
  DrawGuiBatch(*mBackground);
  BindGuiTexture(mHoverTexture);
  DrawGuiBatch(*mHover);
  GuiBase::Render();
  BindGuiTexture(mOutlineTexture);
  DrawGuiBatch(*mOutline);
}

float TabList::CaptionWidth(int index) const
{
  // The index must be within the items, as it is not checked. Without a font every caption counts
  // as 0 wide.
  const Font* font = mList.mText.mFont;
  return font != nullptr ? font->MeasureText(mList.mItems[size_t(index)].mText).mWidth : 0.0f;
}

void TabList::LayOutOutline(float selectedStart, float selectedEnd)
{
  const float x = mPosition.mX;
  const float y = mPosition.mY;
  // Five pieces follow: flat run, left corner, raised middle, right corner, flat run. In a row at
  // x 0 that is 500 wide, a selected span of 80 to 160 puts the corners at 78 and 155, and the
  // pieces meet at 78, 98, 155 and 175 and end at 500. The middle is the span less 23, so caption
  // width plus spacing must not be smaller than that.
  const float h = selectedStart - 2.0f;
  const float l = selectedEnd - 5.0f;
  mOutline->Clear();
  mOutline->AppendQuad(x, y, h - x, kTabHeight, 0.0f, 0.0f, 0.1875f, 1.0f);
  mOutline->AppendQuad(h, y, kCornerWidth, kTabHeight, 0.25f, 0.0f, 0.40625f, 1.0f);
  mOutline->AppendQuad(h + kCornerWidth, y, l - h - kCornerWidth, kTabHeight, 0.40625f, 0.0f, 0.609375f, 1.0f);
  mOutline->AppendQuad(l, y, kCornerWidth, kTabHeight, 0.640625f, 0.0f, 0.796875f, 1.0f);
  mOutline->AppendQuad(l + kCornerWidth, y, x + mSize.mX - l - kCornerWidth, kTabHeight, 0.796875f, 0.0f, 1.0f, 1.0f);
}
