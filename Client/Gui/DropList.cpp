/*
 * Combines a closed box with a list that is a child only while open. A click toggles SetOpen,
 * which lays out the frame, mouse block and list from the current items before adding them. A row
 * choice comes back through OnListSelect, which closes the list before showing the new text.
 * SelectText and SelectKey set the selection directly, without opening anything or reporting a
 * change.
 */
#include "Client/Gui/DropList.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GuiTexture.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Shared/Foundation/TextHelpers.h"

#include <algorithm>

namespace
{
// The open frame's skin: 8-unit corners and edges cut from a 64-pixel texture.
constexpr float kEdge = 8.0f;
constexpr float kSplitLow = 8.0f / 63.0f;
constexpr float kSplitHigh = 55.0f / 63.0f;
} // namespace

DropList::DropList()
    : mClosedBox(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mOpenFrame(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mBoxTexture(LoadGuiTexture("Textures\\DropList.dds"))
    , mFrameTexture(LoadGuiTexture("Textures\\DropListBox.dds"))
    , mMaskTexture(LoadGuiTexture("Textures\\DropListBoxMask.dds"))
    , mMenuClick(&gInput->GetAction("Menu Click"))
{
  mFocusable = false;
  mList.mSelectCallback = Callback<void(ListBox&)>::Bind<&DropList::OnListSelect>(this);
  SetPosition({100.0f, 100.0f}, mRowsShown);
}

DropList::~DropList() = default;

void DropList::SetPosition(GuiVector position, int rowsShown)
{
  mPosition = position;
  mSize = {kBoxWidth, kBoxHeight};
  mRowsShown = rowsShown;
  const float x = position.mX;
  // The skin is 64 units tall around a 32-unit box, so it starts 16 above the element and ends 16
  // below it.
  const float y = position.mY - 16.0f;
  mClosedBox->Clear();
  mClosedBox->AppendQuad(x, y, 12.0f, 64.0f, 4.0f / 127.0f, 0.0f, 16.0f / 127.0f, 1.0f);
  mClosedBox->AppendQuad(x + 12.0f, y, 326.0f, 64.0f, 16.0f / 127.0f, 0.0f, 68.0f / 127.0f, 1.0f);
  mClosedBox->AppendQuad(x + 338.0f, y, 45.0f, 64.0f, 68.0f / 127.0f, 0.0f, 113.0f / 127.0f, 1.0f);
  mText.mPosition = {x + 5.0f, position.mY + 4.0f};
  // Each call resets the list width, so an owner wanting another width must set it afterwards. An
  // open list is not moved here; the next opening lays it out.
  mListWidth = 350.0f;
}

void DropList::LayoutOpenList()
{
  const float rows = float(std::min<size_t>(size_t(std::max(mRowsShown, 0)), mList.mItems.size()));
  const float height = rows * mList.mText.LineHeight() + 8.0f;
  const float x = mPosition.mX;
  const float y = mPosition.mY + kBoxHeight;
  const float width = mListWidth;
  const float columns[4] = {x, x + kEdge, x + width - kEdge, x + width};
  const float lines[4] = {y, y + kEdge, y + height - kEdge, y + height};
  const float texture[4] = {0.0f, kSplitLow, kSplitHigh, 1.0f};
  mOpenFrame->Clear();
  // Nine pieces, centre included, from the four column and line positions. With no rows the height
  // is 8, less than the two edges together, so the middle band would be -8 tall; the clamp makes
  // it 0.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      mOpenFrame->AppendQuad(columns[column], lines[row], std::max(columns[column + 1] - columns[column], 0.0f),
                             std::max(lines[row + 1] - lines[row], 0.0f), texture[column], texture[row],
                             texture[column + 1], texture[row + 1]);
  mBlock.mPosition = {x, y};
  mBlock.mSize = {width, height};
  mList.SetRect({x + 6.0f, mPosition.mY + 36.0f}, {width + 10.0f, height - 8.0f});
  // Bound again at each opening, so a selection callback that an owner puts on the list does not
  // survive it.
  mList.mSelectCallback = Callback<void(ListBox&)>::Bind<&DropList::OnListSelect>(this);
}

void DropList::SetOpen(bool open)
{
  mOpen = open;
  if (open)
  {
    // The layout is taken once per opening; items added while the list is open do not resize the
    // frame.
    LayoutOpenList();
    AddChild(&mBlock);
    AddChild(&mList);
  }
  else
  {
    RemoveChild(&mBlock);
    RemoveChild(&mList);
  }
}

void DropList::OnListSelect(ListBox& list)
{
  if (!mOpen)
    return;
  // Closes even when no valid row is selected; in that case the shown text stays and no change is
  // reported. The list is a member, so taking it out of the tree leaves the reference valid.
  SetOpen(false);
  if (const ListItem* item = list.GetSelectedItem())
  {
    ShowText(item->mText);
    if (mChangeCallback.IsSet() == 0)
      mChangeCallback(*this);
  }
}

void DropList::SelectText(const std::string& text)
{
  const std::string lower = ToLower(text);
  auto found = std::find_if(mList.mItems.begin(), mList.mItems.end(), [&](const ListItem& item) {
    // Comparing lengths first spares the lower-casing of items that cannot match.
    return item.mText.size() == text.size() && ToLower(item.mText) == lower;
  });
  mList.mSelection = found != mList.mItems.end() ? int(found - mList.mItems.begin()) : -1;
  ShowText(found != mList.mItems.end() ? found->mText : text);
}

void DropList::SelectKey(int key)
{
  auto found = std::find_if(mList.mItems.begin(), mList.mItems.end(), [&](const ListItem& item) { return item.mKey == key; });
  // The first of several items with the same key wins, and -1 stands for no selection.
  mList.mSelection = found != mList.mItems.end() ? int(found - mList.mItems.begin()) : -1;
  ShowText(found != mList.mItems.end() ? found->mText : std::string());
}

void DropList::ShowText(const std::string& text)
{
  mText.SetText(text);
}

bool DropList::OnMouseAction(GuiVector, InputAction& action, int state)
{
  if (&action == mMenuClick && state == eInputPress)
    SetOpen(!mOpen);
  return true;
}

void DropList::Render()
{
  BindGuiTexture(mBoxTexture);
  DrawGuiBatch(*mClosedBox);
  if (mOpen)
  {
    // The mask draws alone under the tint blend; everything around it under the normal one.
    if (gGraphics != nullptr && gGlass != nullptr)
    {
      // Sends out what is queued so far, such as the closed box, before the blend changes;
      // otherwise it would be drawn with the tint. The second flush does the same for the mask
      // before the normal blend returns.
      FlushGuiDraws();
      gGraphics->SetBlendState(kBlendTinted, gGlass->mColour.data());
      BindGuiTexture(mMaskTexture);
      DrawGuiBatch(*mOpenFrame);
      FlushGuiDraws();
      gGraphics->SetBlendState(kBlendPremultiplied);
    }
    BindGuiTexture(mFrameTexture);
    DrawGuiBatch(*mOpenFrame);
  }
  mText.Render();
  // The base draws the children last, so the open list's rows land on top of the frame.
  GuiBase::Render();
}
