/*
 * Checks the grid's hit testing, text layout, selection and scrolling without a window, using a
 * font with fixed measures so that each expected coordinate can be worked out by hand. The fixture
 * places one grid in the open interface and counts its callbacks. Tests fill it with rows, fire
 * input actions or change its fields, and read back the selection, the scroll bar and the vertices
 * of the text batch. Changes made directly to the fields need an Update before layout and colours
 * follow.
 */
#include "Client/Gui/GridBox.h"
#include "Client/Render/SpriteBatch.h"
#include "GuiFixture.h"

#include <string>
#include <vector>

namespace
{
// The fixture font: 10 units a letter, lines 20 tall, a glyph 1 unit right of and 2 below the pen.
class GridBoxTest : public GuiFixture
{
protected:
  GridBoxTest()
  {
    mManager->Open();
    mManager->AddChild(&mGrid);
    mGrid.mPosition = {100, 100};
    mGrid.mSize = {400, 100}; // five rows
    mGrid.mColumnWidths = {100, 50};
    mGrid.mSelectCallback = decltype(mGrid.mSelectCallback)(this, &GridBoxTest::OnSelect);
    mGrid.mActivateCallback = decltype(mGrid.mActivateCallback)(this, &GridBoxTest::OnActivate);
  }

  // Each row has four cells although the grid has only two column widths, which the layout test
  // relies on. The Update lays the rows out at once, so clicks and vertex checks can follow
  // directly.
  void Fill(int count)
  {
    mGrid.mRows.clear();
    for (int i = 0; i < count; ++i)
      mGrid.mRows.push_back({"Ab", "C", "D", "E"});
    mGrid.Update(0.0);
  }

  static void OnSelect(void* context, GridBox&) { ++static_cast<GridBoxTest*>(context)->mSelects; }
  static void OnActivate(void* context, GridBox&, int row)
  {
    static_cast<GridBoxTest*>(context)->mActivated.push_back(row);
  }

  GridBox mGrid;
  int mSelects = 0;
  std::vector<int> mActivated;
};
} // namespace

TEST_F(GridBoxTest, OnlyAPressOnTheFirstCellsCaptionSelectsItsRow)
{
  mGrid.mHeader = {"Name"};
  Fill(3);
  struct Case
  {
    const char* mName;
    float mX;
    float mY;
    int mRow;
  };
  const Case cases[] = {
    {"the header", 105, 110, -1},       {"row 1's first cell", 105, 150, 1},
    {"past the caption", 125, 130, -1}, {"the second cell", 205, 130, -1},
    {"on the left edge", 100, 130, -1}, {"row 0's first cell", 119, 121, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mName);
    mGrid.mSelection = -1;
    int selects = mSelects;
    Fire("Menu Click", eInputPress, c.mX, c.mY);
    EXPECT_EQ(mGrid.mSelection, c.mRow);
    EXPECT_EQ(mSelects, selects + (c.mRow >= 0 ? 1 : 0));
    // Cleared again so that a release which selected the row would show up.
    mGrid.mSelection = -1;
    Fire("Menu Click", eInputRelease, c.mX, c.mY);
    EXPECT_EQ(mGrid.mSelection, -1) << "only presses";
  }
  Fire("Double Click", eInputPress, 105, 170);
  EXPECT_EQ(mActivated, std::vector<int>{2});
}

TEST_F(GridBoxTest, TheHeaderTakesNoRowFromThePageAndCellsFollowTheColumnWidths)
{
  mGrid.mHeader = {"H", "I"};
  Fill(7);
  ASSERT_TRUE(mGrid.mScrollBar.mVisible);
  EXPECT_EQ(mGrid.mScrollBar.mPage, 5);
  // The header's two glyphs, then five rows of "Ab", "C", "D", "E".
  ASSERT_EQ(mGrid.mText.Batch().QuadCount(), 2u + 5u * 5u);
  // Each glyph takes four vertices, so vertex 4 is the first corner of the second glyph: 100 for
  // the grid, 100 for the first column and 1 for the glyph's offset.
  EXPECT_FLOAT_EQ(mGrid.mText.Batch().Vertex(4).mX, 201.0f) << "I after the first column";
  // "D" would start a third column at 100 + 100 + 50, plus 1 for the glyph. "E" has no further
  // width to add and lands on the same x.
  const float firstRow[] = {101, 111, 201, 251, 251}; // past the widths cells stay at the last x
  for (uint32_t glyph = 0; glyph < 5; ++glyph)
  {
    SpriteVertex corner = mGrid.mText.Batch().Vertex((2 + glyph) * 4);
    EXPECT_FLOAT_EQ(corner.mX, firstRow[glyph]) << glyph;
    EXPECT_FLOAT_EQ(corner.mY, 122.0f) << "one line below the header";
  }
  mGrid.mSelection = 1;
  mGrid.Update(0.0);
  // Skips the two header glyphs and the five of row 0 to reach row 1. The colour's bytes read
  // alpha, blue, green, red, so full green and red give yellow.
  EXPECT_EQ(mGrid.mText.Batch().Vertex((2 + 5) * 4).mColour, 0xFF00FFFFu) << "the selected row is yellow";
}

TEST_F(GridBoxTest, StepsWrapAndFollowTheScrollBarAndAShrunkGridLosesItsSelection)
{
  Fill(8);
  mGrid.SetFocus();
  EXPECT_TRUE(Fire("Menu Up", eInputPress));
  // Eight rows at five a page put row 7 in view at scroll position 3, which shows rows 3 to 7.
  EXPECT_EQ(mGrid.mSelection, 7) << "from none to the last row";
  EXPECT_EQ(mGrid.mScrollBar.mScrollPosition, 3);
  EXPECT_TRUE(Fire("Menu Down", eInputRepeat));
  // No selection is a stop of its own between the last row and the first. That step calls the
  // select callback too, hence three calls after three steps.
  EXPECT_EQ(mGrid.mSelection, -1);
  EXPECT_TRUE(Fire("Menu Down", eInputPress));
  EXPECT_EQ(mGrid.mScrollBar.mScrollPosition, 0);
  EXPECT_EQ(mSelects, 3);
  EXPECT_TRUE(Fire("Menu Select", eInputPress));
  EXPECT_EQ(mActivated, std::vector<int>{0});
  // Row 6 no longer exists once two rows are left, and two rows fit the five-row page, so the
  // scroll bar goes as well.
  mGrid.mSelection = 6;
  mGrid.mRows.resize(2);
  mGrid.Update(0.0);
  EXPECT_EQ(mGrid.GetSelectedRow(), nullptr);
  EXPECT_FALSE(mGrid.mScrollBar.mVisible);
  mGrid.ClearFocus();
  EXPECT_FALSE(Fire("Menu Down", eInputPress)) << "keys need the focus";
}
