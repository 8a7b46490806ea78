/*
 * Tests how LinkedText splits text into spans, which spans carry a link, and how pointer events
 * find them. The fixture puts one text widget into the GUI manager and records the ids its
 * callbacks hand over. A test adds text, calls Update, fires input at a point worked out from the
 * font's fixed sizes, and compares the records. Spans can be read as soon as text is added, while
 * the glyph batch and the hits are checked after an Update.
 */
#include "Client/Gui/LinkedText.h"
#include "Client/Render/SpriteBatch.h"
#include "GuiFixture.h"
#include "Shared/Content/ObjectID.h"

#include <string>
#include <vector>

namespace
{
using ItemText = LinkedText<ObjectID>;

// The fixture font: 10 units a letter, lines 20 tall, a glyph 2 units below the pen.
class LinkedTextTest : public GuiFixture
{
protected:
  LinkedTextTest()
  {
    mManager->Open();
    mManager->AddChild(&mText);
    mText.mPosition = {100, 100};
    mText.mSize = {200, 60}; // wraps at 177 units, three lines show
  }

  // The fixture travels as the untyped context pointer and the static handlers cast it back, so
  // the context has to be this fixture.
  ItemText::LinkCallback Clicks() { return ItemText::LinkCallback(this, &LinkedTextTest::OnClick); }
  ItemText::LinkCallback Hovers() { return ItemText::LinkCallback(this, &LinkedTextTest::OnHover); }
  static void OnClick(void* context, const ObjectID& id, ItemText&)
  {
    static_cast<LinkedTextTest*>(context)->mClicked.push_back(id);
  }
  static void OnHover(void* context, const ObjectID& id, ItemText&)
  {
    static_cast<LinkedTextTest*>(context)->mHovered.push_back(id);
  }

  ItemText mText;
  std::vector<ObjectID> mClicked;
  std::vector<ObjectID> mHovered;
};

const ObjectID kSword{eWeapon, 7};
} // namespace

TEST_F(LinkedTextTest, AWrappedLinkIsOneSpanPerPieceWithTheSameLink)
{
  // Eight letters take 80 units and the link's 28 letters another 280; 360 against a wrap width of
  // 177 forces the link to break.
  mText.AddPlainText("Craft a ");
  mText.AddText("long iron sword of the north", Clicks(), Hovers(), kSword, true);
  const auto& lines = mText.Lines();
  ASSERT_GE(lines.size(), 2u);
  ASSERT_EQ(lines[0].size(), 2u);
  EXPECT_FALSE(lines[0][0].mLinked);
  EXPECT_EQ(lines[0][0].mId, ItemText::PlainId());
  EXPECT_FLOAT_EQ(lines[0][1].mPosition.mX, lines[0][0].mSize.mX) << "the link continues the line";
  size_t pieces = 0;
  for (size_t line = 0; line < lines.size(); ++line)
    for (const auto& span : lines[line])
      if (span.mLinked)
      {
        ++pieces;
        EXPECT_EQ(span.mId, kSword);
        if (line > 0)
        {
          EXPECT_FLOAT_EQ(span.mPosition.mX, 0.0f);
          EXPECT_FLOAT_EQ(span.mPosition.mY, 20.0f * float(line));
        }
      }
  EXPECT_EQ(pieces, lines.size());
}

TEST_F(LinkedTextTest, PointerActionsReachOnlyLinksAndClicksCallInEveryState)
{
  mText.AddPlainText("Use ");
  mText.AddText("Sword", Clicks(), Hovers(), kSword, true);
  mText.Update(0.0);
  Fire("Menu Click", eInputPress, 110, 110); // on "Use"
  EXPECT_TRUE(mClicked.empty());
  // "Use " covers x 100 to 140, so "Sword" runs from 140 to 190 and 150 falls inside it.
  Click("Menu Click", 150, 110); // press, a held frame and the release
  EXPECT_EQ(mClicked, (std::vector<ObjectID>{kSword, kSword, kSword}));
  // The manager offers the hover once a frame, before the tree lays itself out.
  mInput.mCursorX = 150;
  mInput.mCursorY = 110;
  mManager->Update(0.0);
  EXPECT_EQ(mHovered, std::vector<ObjectID>{kSword});
  // The space draws no glyph, so quad 3, after the three of "Use", is the first letter of the
  // link.
  EXPECT_EQ(mText.mText.Batch().Vertex(3 * 4).mColour, 0xFF00FFFFu) << "the hovered link is yellow";
  mInput.mCursorX = 500;
  mManager->Update(0.0);
  EXPECT_EQ(mText.mText.Batch().Vertex(3 * 4).mColour, 0xFFFFFFFFu) << "until the pointer leaves";
}

TEST_F(LinkedTextTest, NewLinesEmptyTextAndScrollingMoveTheSpansAndTheirHits)
{
  mText.AddPlainText("");
  EXPECT_TRUE(mText.Lines().empty());
  for (int line = 0; line < 5; ++line)
    mText.AddPlainText("Line\n");
  mText.AddText("Sword", Clicks(), Hovers(), kSword, true);
  ASSERT_EQ(mText.Lines().size(), 6u);
  EXPECT_FLOAT_EQ(mText.Lines()[5][0].mPosition.mY, 100.0f);
  mText.Update(0.0);
  ASSERT_TRUE(mText.mScrollBar.mVisible);
  mText.mScrollBar.mScrollPosition = 3;
  mText.Update(0.0);
  EXPECT_EQ(mText.mText.Batch().QuadCount(), 4u + 4u + 5u) << "lines 3 to 5";
  EXPECT_FLOAT_EQ(mText.mText.Batch().Vertex(0).mY, 102.0f);
  Fire("Menu Click", eInputPress, 120, 150); // line 5, now the third shown
  EXPECT_EQ(mClicked, std::vector<ObjectID>{kSword});
}

TEST_F(LinkedTextTest, TextNarrowerThanItsMarginsStillLaysOutEveryLetter)
{
  // At 200 wide the wrap width was 23 less, which is more than this whole box, and the zero height
  // leaves no row to draw. Layout must still finish and keep the words.
  mText.mSize = {10, 0};
  mText.AddText("Iron sword", Clicks(), Hovers(), kSword, true);
  std::string laidOut;
  for (const auto& line : mText.Lines())
    for (const auto& span : line)
      laidOut += span.mText;
  EXPECT_NE(laidOut.find("Iron"), std::string::npos);
  EXPECT_NE(laidOut.find("sword"), std::string::npos);
  mText.Update(0.0);
  EXPECT_EQ(mText.PageRows(), 0);
  EXPECT_EQ(mText.mText.Batch().QuadCount(), 0u);
}
