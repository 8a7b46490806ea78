/*
 * Opens and closes a drop list with clicks and checks its rows, the size of its block and the text
 * in its box. Fill puts items straight into the list, and mChanges counts the change reports,
 * which tells a row chosen by the user from a selection made in code.
 */
#include "Client/Gui/DropList.h"
#include "Client/Render/SpriteBatch.h"
#include "GuiFixture.h"

#include <string>

namespace
{
// A drop list at (100, 100) showing up to five rows of the fixture font (20 units a line).
class DropListTest : public GuiFixture
{
protected:
  DropListTest()
  {
    mManager->AddChild(&mDrop);
    mManager->Open();
    mDrop.SetPosition({100, 100}, 5);
    mDrop.mChangeCallback = Callback<void(DropList&)>(&mChanges, [](void* changes, DropList&) { ++*static_cast<int*>(changes); });
  }
  // Keys start at 10 and follow the row, so "Item 1" in row 1 has key 11.
  void Fill(int count)
  {
    for (int i = 0; i < count; ++i)
      mDrop.mList.mItems.push_back({10 + i, "Item " + std::to_string(i), 0});
  }

  DropList mDrop;
  int mChanges = 0;
};
} // namespace

TEST_F(DropListTest, TwelveItemsOpenAsFiveRowsWithAScrollBar)
{
  Fill(12);
  Click("Menu Click", 150, 110);
  ASSERT_TRUE(mDrop.IsOpen());
  mDrop.Update(0.0);
  EXPECT_EQ(mDrop.mList.PageRows(), 5);
  EXPECT_TRUE(mDrop.mList.mScrollBar.mVisible);
  EXPECT_FLOAT_EQ(mDrop.mBlock.mPosition.mY, 132.0f);
  // Five rows of 20 units and 8 more make 108, although twelve items are listed.
  EXPECT_FLOAT_EQ(mDrop.mBlock.mSize.mY, 5 * 20 + 8);
  EXPECT_EQ(mDrop.OpenFrame().QuadCount(), 9u);
  // The frame's quads have four vertices each, so 8 * 4 + 3 = 35 is the last corner of the ninth.
  EXPECT_FLOAT_EQ(mDrop.OpenFrame().Vertex(8 * 4 + 3).mY, 132.0f + 108.0f) << "the centre piece ends at the bottom";
  Click("Menu Click", 150, 110);
  EXPECT_FALSE(mDrop.IsOpen());
  EXPECT_EQ(mDrop.mList.Parent(), nullptr);
  EXPECT_EQ(mDrop.mBlock.Parent(), nullptr);
}

TEST_F(DropListTest, AFewItemsOpenOnlyAsTallAsThey)
{
  Fill(2);
  Click("Menu Click", 150, 110);
  EXPECT_FLOAT_EQ(mDrop.mBlock.mSize.mY, 2 * 20 + 8);
  mDrop.Update(0.0);
  EXPECT_FALSE(mDrop.mList.mScrollBar.mVisible);
}

TEST_F(DropListTest, ChoosingARowClosesShowsItAndReportsTheChange)
{
  Fill(3);
  Click("Menu Click", 150, 110);
  mDrop.Update(0.0);
  Fire("Menu Click", eInputPress, 120, 140 + 20 + 5); // the second row
  EXPECT_FALSE(mDrop.IsOpen());
  ASSERT_NE(mDrop.mList.GetSelectedItem(), nullptr);
  EXPECT_EQ(mDrop.mList.GetSelectedItem()->mKey, 11);
  EXPECT_EQ(mChanges, 1);
  EXPECT_EQ(mDrop.mText.Batch().QuadCount(), 5u) << "\"Item 1\" is shown (a blank draws no glyph)";
}

TEST_F(DropListTest, SelectingByTextOrKeyShowsWhatWasAskedFor)
{
  Fill(3);
  struct Case
  {
    const char* mName;
    bool mByKey;
    std::string mText;
    int mKey;
    int mSelection;
    uint32_t mGlyphs;
  };
  // The cases share one list, so each call must replace what the last one selected. An unlisted
  // text is still shown, with nine glyphs and selection -1, while an unknown key leaves the box
  // blank.
  for (const Case& c : {Case{"a text in any case", false, "iTEM 2", 0, 2, 5}, Case{"a text not listed", false, "Elsewhere", 0, -1, 9},
                        Case{"a key", true, "", 11, 1, 5}, Case{"an unknown key", true, "", 99, -1, 0}})
  {
    SCOPED_TRACE(c.mName);
    c.mByKey ? mDrop.SelectKey(c.mKey) : mDrop.SelectText(c.mText);
    EXPECT_EQ(mDrop.mList.mSelection, c.mSelection);
    EXPECT_EQ(mDrop.mText.Batch().QuadCount(), c.mGlyphs);
  }
  EXPECT_EQ(mChanges, 0) << "selecting in code reports nothing";
}

TEST_F(DropListTest, AnEmptyListOpensWithoutRowsAndClicksOnItsBoxAreAlwaysTaken)
{
  EXPECT_TRUE(Fire("Menu Click", eInputHeld, 150, 110));
  EXPECT_FALSE(mDrop.IsOpen()) << "only a press toggles";
  Click("Menu Click", 150, 110);
  EXPECT_TRUE(mDrop.IsOpen());
  EXPECT_FLOAT_EQ(mDrop.mBlock.mSize.mY, 8.0f);
  // There is nothing to compare here: updating an open list without rows only has to come through.
  mDrop.Update(0.0);
}
