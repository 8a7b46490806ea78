#pragma once
// A row of tab captions: the captions are the items of a horizontal list box (key = the tab's or
// panel's id, text = the caption), drawn as overlapping tab shapes, with the selected tab merged
// into an outline that runs along the whole row. The owner places the row and its list box (the
// captions sit 20 units into each tab when the list box is 20 units right of the first tab).
// Not focusable; main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Gui/ListBox.h"

#include <memory>

class SpriteBatch;
class Texture;

class TabList : public GuiBase
{
public:
  TabList();
  ~TabList() override;

  // Appends one tab, caption width + 40 wide and 64 tall, at x, to the hover or background batch.
  void AddTabQuads(float x, float captionWidth, bool hovered);
  // Lays the tabs and the outline out around the selected caption, then updates the list box.
  void Update(double dt) override;
  // Background tabs, the hovered tab, the captions, then the outline on top.
  void Render() override;

  const SpriteBatch& Background() const { return *mBackground; }
  const SpriteBatch& Hover() const { return *mHover; }
  const SpriteBatch& Outline() const { return *mOutline; }

  ListBox mList;
  float mFirstTabOffset = 0.0f;

private:
  float CaptionWidth(int index) const;
  void LayOutOutline(float selectedStart, float selectedEnd);

  std::unique_ptr<SpriteBatch> mOutline;
  std::unique_ptr<SpriteBatch> mBackground;
  std::unique_ptr<SpriteBatch> mHover;
  Texture* mOutlineTexture;
  Texture* mBackgroundTexture;
  Texture* mHoverTexture;
};
