#include "Client/Gui/TabList.h"
#include "Client/Render/SpriteBatch.h"
#include "GuiFixture.h"

#include <vector>

namespace
{
// The fixture font: captions 10 units a letter. The row as the glass frame places it.
class TabListTest : public GuiFixture
{
protected:
  TabListTest()
  {
    mManager->AddChild(&mTabs);
    mTabs.mPosition = {290, 50};
    mTabs.mSize = {1282, 850};
    mTabs.mFirstTabOffset = 15;
    mTabs.mList.SetRect({325, 67}, {1282, 850});
    mTabs.mList.mItems = {{0, "Aaa", 0}, {1, "Bb", 0}, {2, "C", 0}};
  }

  // The left edges of the quads of a batch, and their widths.
  static std::vector<float> Lefts(const SpriteBatch& batch)
  {
    std::vector<float> lefts;
    for (uint32_t quad = 0; quad < batch.QuadCount(); ++quad)
      lefts.push_back(batch.Vertex(quad * 4).mX);
    return lefts;
  }
  static std::vector<float> Widths(const SpriteBatch& batch)
  {
    std::vector<float> widths;
    for (uint32_t quad = 0; quad < batch.QuadCount(); ++quad)
      widths.push_back(batch.Vertex(quad * 4 + 3).mX - batch.Vertex(quad * 4).mX);
    return widths;
  }

  TabList mTabs;
};
} // namespace

TEST_F(TabListTest, TheSelectedTabMergesIntoTheOutlineAndTheNextTucksUnderIt)
{
  mTabs.mList.mSelection = 1;
  mTabs.Update(0.0);
  // "Aaa" (30 wide) as a background tab at the row's first tab: caps of 15, the middle 40.
  EXPECT_EQ(Lefts(mTabs.Background()), (std::vector<float>{305, 320, 360, 412, 427, 447}));
  EXPECT_EQ(Widths(mTabs.Background()), (std::vector<float>{15, 40, 15, 15, 20, 15}));
  EXPECT_FLOAT_EQ(mTabs.Background().Vertex(0).mY, 62.0f);
  EXPECT_FLOAT_EQ(mTabs.Background().Vertex(3).mY, 126.0f);
  // "Bb" starts at 365 and ends with its spacing at 415; "C" starts 3 units earlier, at 412.
  EXPECT_EQ(Lefts(mTabs.Outline()), (std::vector<float>{290, 363, 383, 410, 430}));
  EXPECT_EQ(Widths(mTabs.Outline()), (std::vector<float>{73, 20, 27, 20, 1142}));
  EXPECT_FLOAT_EQ(mTabs.Outline().Vertex(0).mY, 50.0f);
  EXPECT_EQ(mTabs.Hover().QuadCount(), 0u);
}

TEST_F(TabListTest, OnlyAnUnselectedHoveredCaptionGetsTheHoverTab)
{
  struct Case
  {
    int mHover;
    uint32_t mHoverQuads;
    uint32_t mBackgroundQuads;
  };
  for (const Case& c : {Case{0, 3, 3}, Case{1, 0, 6}, Case{2, 3, 3}, Case{-1, 0, 6}})
  {
    SCOPED_TRACE(c.mHover);
    mTabs.mList.mSelection = 1;
    mTabs.mList.mHoverRow = c.mHover;
    mTabs.Update(0.0);
    EXPECT_EQ(mTabs.Hover().QuadCount(), c.mHoverQuads);
    EXPECT_EQ(mTabs.Background().QuadCount(), c.mBackgroundQuads);
    EXPECT_EQ(mTabs.mList.mHoverRow, -1) << "the list forgets the hover each frame";
  }
}

TEST_F(TabListTest, WithoutCaptionsOrAValidSelectionEveryCaptionIsABackgroundTab)
{
  mTabs.mList.mSelection = 7;
  mTabs.Update(0.0); // the list brings the selection back to 0 only after the tabs are laid out
  EXPECT_EQ(mTabs.Background().QuadCount(), 9u);
  EXPECT_EQ(mTabs.Outline().QuadCount(), 5u);
  mTabs.mList.mItems.clear();
  mTabs.Update(0.0);
  EXPECT_EQ(mTabs.Background().QuadCount(), 0u);
  EXPECT_EQ(Lefts(mTabs.Outline()), (std::vector<float>{290, 303, 323, 330, 350}));
}
