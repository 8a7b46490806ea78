/*
 * Tests the list box's selection, from stepping and wrapping to clicks, keys, scrolling and the
 * border. The fixture owns one box of five rows, and its static callbacks count selections and
 * collect activated rows. Tests change the box's public fields directly, so an Update or SetRect
 * has to follow before the box's layout and selection agree with them. Expected positions and
 * glyph counts come from the fixture font's fixed sizes.
 */
#include "Client/Gui/ListBox.h"
#include "Client/Render/SpriteBatch.h"
#include "GuiFixture.h"

#include <string>
#include <vector>

namespace
{
// The fixture font: captions are 10 units a letter and 20 tall, a space draws no glyph and glyphs
// sit 1 unit right of and 2 below the pen.
class ListBoxTest : public GuiFixture
{
protected:
  ListBoxTest()
  {
    mManager->Open();
    mManager->AddChild(&mBox);
    // 100 units of height at 20 a row.
    mBox.SetRect({100, 100}, {400, 100}); // five rows
    mBox.mSelectCallback = decltype(mBox.mSelectCallback)(this, &ListBoxTest::OnSelect);
    mBox.mActivateCallback = decltype(mBox.mActivateCallback)(this, &ListBoxTest::OnActivate);
  }

  // Replaces the items and runs one Update, so that captions are laid out before a test clicks on
  // them. Ids equal the row indices.
  void Fill(int count)
  {
    mBox.mItems.clear();
    for (int i = 0; i < count; ++i)
      mBox.mItems.push_back({i, "Item " + std::to_string(i), 0});
    mBox.Update(0.0);
  }

  static void OnSelect(void* context, ListBox&) { ++static_cast<ListBoxTest*>(context)->mSelects; }
  static void OnActivate(void* context, ListBox&, int index)
  {
    static_cast<ListBoxTest*>(context)->mActivated.push_back(index);
  }

  ListBox mBox;
  int mSelects = 0;
  std::vector<int> mActivated;
};
} // namespace

TEST_F(ListBoxTest, SteppingWrapsThroughNoneOnlyWhenNoSelectionIsAllowed)
{
  struct Case
  {
    bool mAllowNone;
    int mFrom;
    bool mNext;
    int mTo;
    bool mWrapped;
  };
  // With none allowed the steps form the ring -1, 0, 1, 2, and crossing between 2 and -1 reports a
  // wrap in either direction, while 0 to -1 does not. Without none the ring is 0, 1, 2 and the
  // wrap lies between 2 and 0.
  const Case cases[] = {
    {true, 0, false, -1, false}, {true, -1, false, 2, true}, {false, 0, false, 2, true},
    {true, 2, true, -1, true},   {false, 2, true, 0, true},  {true, -1, true, 0, false},
    {false, 7, false, 2, false}, // a selection left beyond a shrunk list steps from its end
  };
  Fill(3);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.mFrom) + (c.mNext ? " next" : " previous") + (c.mAllowNone ? " with none" : ""));
    mBox.mAllowNoSelection = c.mAllowNone;
    mBox.mSelection = c.mFrom;
    // The counter runs on through the cases, so each case compares with its own starting value.
    int selects = mSelects;
    EXPECT_EQ(c.mNext ? mBox.SelectNext() : mBox.SelectPrevious(), c.mWrapped);
    EXPECT_EQ(mBox.mSelection, c.mTo);
    EXPECT_EQ(mSelects, selects + 1) << "the callback comes whether or not anything changed";
  }
}

TEST_F(ListBoxTest, ClicksHitACaptionOnlyAndADoubleClickActivates)
{
  Fill(3);
  Click("Menu Click", 110, 130); // "Item 1" from x 100 to 160, second row
  EXPECT_EQ(mBox.mSelection, 1);
  EXPECT_EQ(mSelects, 1);
  Click("Menu Click", 300, 150); // inside the box, right of the short caption
  EXPECT_EQ(mBox.mSelection, 1);
  EXPECT_EQ(mSelects, 1);
  // y 150 is in the third row. The double click moves the selection there itself, then activates
  // it.
  Fire("Double Click", eInputPress, 110, 150);
  EXPECT_EQ(mBox.mSelection, 2);
  EXPECT_EQ(mActivated, std::vector<int>{2});
}

TEST_F(ListBoxTest, KeysActOnlyWhileFocusedAndMenuSelectActivatesAValidSelection)
{
  Fill(3);
  EXPECT_FALSE(Fire("Menu Down", eInputPress));
  EXPECT_EQ(mBox.mSelection, -1);
  mBox.SetFocus();
  // Press and repeat each step once, from -1 to 0 to 1; the release is taken but does not step.
  EXPECT_TRUE(Fire("Menu Down", eInputPress));
  EXPECT_TRUE(Fire("Menu Down", eInputRepeat));
  EXPECT_TRUE(Fire("Menu Down", eInputRelease)) << "taken in every state";
  EXPECT_EQ(mBox.mSelection, 1);
  EXPECT_TRUE(Fire("Menu Select", eInputPress));
  EXPECT_EQ(mActivated, std::vector<int>{1});
  // The selection still says 1 here, and the next Update is what clears it.
  mBox.mItems.resize(1);
  mBox.Update(0.0);
  EXPECT_EQ(mBox.mSelection, -1) << "a selection beyond the shrunk list";
  EXPECT_EQ(mBox.GetSelectedItem(), nullptr);
  // The key is still taken with nothing selected, but no activation follows.
  EXPECT_TRUE(Fire("Menu Select", eInputPress));
  EXPECT_EQ(mActivated.size(), 1u);
  mBox.mVertical = false;
  EXPECT_FALSE(Fire("Menu Down", eInputPress)) << "a horizontal box steps with left and right";
  EXPECT_TRUE(Fire("Menu Right", eInputPress));
  EXPECT_EQ(mBox.mSelection, 0);
}

TEST_F(ListBoxTest, TheScrollBarShowsWhileRowsDoNotFitAndFollowsTheSelection)
{
  Fill(4);
  EXPECT_FALSE(mBox.mScrollBar.mVisible);
  // "Item 0" has five visible glyphs, as its space draws none.
  EXPECT_EQ(mBox.mText.Batch().QuadCount(), 4u * 5u) << "every caption drawn";
  Fill(12);
  ASSERT_TRUE(mBox.mScrollBar.mVisible);
  EXPECT_EQ(mBox.mScrollBar.mPage, 5);
  EXPECT_EQ(mBox.mScrollBar.mTotal, 12);
  // Without this, stepping back from row 0 would stop at no selection instead of reaching row 11.
  mBox.mAllowNoSelection = false;
  mBox.mSelection = 0;
  mBox.SelectPrevious();
  EXPECT_EQ(mBox.mSelection, 11);
  // Twelve rows less a page of five: the step itself scrolls, before any Update, until row 11 is
  // the last one shown.
  EXPECT_EQ(mBox.mScrollBar.mScrollPosition, 7);
  mBox.Update(0.0);
  // Rows 7 to 9 have five glyphs each and rows 10 and 11 have six, 27 in all.
  EXPECT_EQ(mBox.mText.Batch().QuadCount(), 3u * 5u + 2u * 6u) << "rows 7 to 11";
  EXPECT_EQ(mBox.mText.Batch().Vertex(0).mY, 102.0f) << "row 7 drawn first, at the top";
  mBox.SelectNext();
  EXPECT_EQ(mBox.mScrollBar.mScrollPosition, 0);
}

TEST_F(ListBoxTest, ABorderInsetsTheCaptionsAndTheBarAndLeavesWithTheFlag)
{
  Fill(2);
  mBox.mBorderShown = true;
  // SetRect applies the flag, so it is called again after each change of mBorderShown.
  mBox.SetRect({100, 100}, {400, 100});
  EXPECT_EQ(mBox.mBorder.Parent(), &mBox);
  EXPECT_FLOAT_EQ(mBox.mScrollBar.mPosition.mX, 100 + 400 - 18 - 13);
  EXPECT_FLOAT_EQ(mBox.mScrollBar.mSize.mY, 80);
  // The 80 units left inside the border hold four rows of 20.
  EXPECT_EQ(mBox.PageRows(), 4);
  mBox.Update(0.0);
  // Less the glyph's offset of 1 and 2, the pen stands at 113, 110: captions begin 13 units in and
  // 10 down.
  EXPECT_FLOAT_EQ(mBox.mText.Batch().Vertex(0).mX, 114.0f);
  EXPECT_FLOAT_EQ(mBox.mText.Batch().Vertex(0).mY, 112.0f);
  Click("Menu Click", 120, 115);
  EXPECT_EQ(mBox.mSelection, 0);
  mBox.mBorderShown = false;
  mBox.SetRect({100, 100}, {400, 100});
  EXPECT_EQ(mBox.mBorder.Parent(), nullptr);
}

TEST_F(ListBoxTest, AnEmptyOrFontlessBoxHitsNothingAndDrawsNothing)
{
  Fill(0);
  // Whatever SelectNext reports for an empty list, a true result must not come with a selected
  // item.
  EXPECT_FALSE(mBox.SelectNext() && mBox.GetSelectedItem() != nullptr);
  Click("Menu Click", 110, 110);
  // The font goes before Fill, so that its Update also has to lay out without one.
  mBox.mText.mFont = nullptr;
  Fill(3);
  Click("Menu Click", 110, 110);
  EXPECT_EQ(mBox.GetSelectedItem(), nullptr);
  EXPECT_EQ(mBox.PageRows(), 0);
}
