/*
 * Checks how a text field filters, reads, scrolls and shows its text, and how focus moves between
 * fields. Type sends characters to the input object and not to a field, so they reach only the
 * field that has the focus, and SetFocus has to come first. Number reading is tested by assigning
 * mText, which bypasses the filter. The paste test also needs a display and a window.
 */
#include "Client/Gui/EditBox.h"
#include "GuiFixture.h"
#include "Platform/Window/Clipboard.h"
#include "Platform/Window/NativeWindow.h"
#include "Support/PrivateDisplay.h"

#include <cstdlib>

namespace
{
class EditBoxTest : public GuiFixture
{
protected:
  EditBoxTest()
  {
    mManager->Open();
    mManager->AddChild(&mBox);
    mBox.mCaption = "Name";                       // 40 units
    mBox.SetRect({100, 100}, {240, 37}, 60.0f);   // caption column 60, box 180
  }

  void Type(const std::string& text)
  {
    // Without the cast, a byte above 127 could become a negative number where char is signed.
    for (char c : text)
      mInput.OnChar(static_cast<unsigned char>(c));
  }

  // Counts the owner's calls.
  struct Calls
  {
    int mCount = 0;
    static void Count(void* context, EditBox&) { ++static_cast<Calls*>(context)->mCount; }
  };

  EditBox mBox;
};
} // namespace

TEST_F(EditBoxTest, ModesFilterWhatIsTyped)
{
  struct Case
  {
    bool mInteger, mDecimal, mNoMinus;
    std::string mTyped;
    std::string mText;
  };
  // The filter judges single characters, not whole numbers, which is why "-1.5." keeps its second
  // point. The last literal is split because "\x01b" would read the b as another hex digit.
  const Case cases[] = {
    {true, false, false, "12-3", "123"},   // the minus only first
    {true, false, false, "-12a.", "-12"},
    {false, true, false, "-1.5./x", "-1.5."},
    {false, true, true, "-2.5", "2.5"},
    {false, false, true, "a-b", "ab"},
    {false, false, false, "a\x01" "b\x7f", "ab"}, // no glyph, no character
  };
  mBox.SetFocus();
  for (const Case& c : cases)
  {
    // A minus is accepted only as the first character, so text left from the case before would
    // change the result.
    mBox.mText.clear();
    mBox.mIntegerOnly = c.mInteger;
    mBox.mDecimal = c.mDecimal;
    mBox.mNoMinus = c.mNoMinus;
    Type(c.mTyped);
    EXPECT_EQ(mBox.mText, c.mText) << c.mTyped;
  }
}

TEST_F(EditBoxTest, NumbersReadLikeAStreamAndOutOfRangeIsZero)
{
  struct Case
  {
    const char* mText;
    int mInt;
    float mFloat;
  };
  // Reading stops at the first character that does not fit: "1e999" is 1 as an integer, but as a
  // float it is out of range and gives 0. "99999999999" is too large for an int and gives 0, not
  // the largest int.
  const Case cases[] = {
    {"42abc", 42, 42.0f}, {"abc", 0, 0.0f}, {"  -7", -7, -7.0f}, {"2.5", 2, 2.5f},
    {"99999999999", 0, 99999999999.0f}, {"1e999", 1, 0.0f}, {"nan", 0, 0.0f}, {"", 0, 0.0f},
  };
  for (const Case& c : cases)
  {
    mBox.mText = c.mText;
    EXPECT_EQ(mBox.GetInt(), c.mInt) << c.mText;
    EXPECT_FLOAT_EQ(mBox.GetFloat(), c.mFloat) << c.mText;
  }
}

TEST_F(EditBoxTest, LongTextScrollsLeftAndBackspaceBringsItBack)
{
  mBox.SetFocus();
  Type(std::string(20, 'x')); // 200 units in a box that shows 164
  mBox.Update(0.016);
  // 164 units hold 16 whole glyphs of 10, so 4 of the 20 are scrolled out on the left.
  EXPECT_EQ(mBox.mFirstVisible, 4u);
  EXPECT_EQ(mBox.VisibleText(), std::string(16, 'x'));
  Type("\b\b");
  // 18 characters are left and 16 fit, so the view moves back to hide only 2.
  EXPECT_EQ(mBox.mFirstVisible, 2u);
  mBox.mPassword = true;
  mBox.Update(0.016);
  EXPECT_EQ(mBox.VisibleText(), std::string(16, '*'));
  // The caret stands after what shows: caption column 60, 16 glyphs.
  EXPECT_FLOAT_EQ(mBox.Batch().Vertex(12).mX, 100.0f + 60.0f + 160.0f);
}

TEST_F(EditBoxTest, ClicksFocusAndOnlyTheMenuClickActivates)
{
  Calls clicks, activations;
  mBox.mClickCallback = decltype(mBox.mClickCallback)(&clicks, &Calls::Count);
  mBox.mActivateCallback = decltype(mBox.mActivateCallback)(&activations, &Calls::Count);
  Fire("Right Menu Click", eInputPress, 200, 110);
  EXPECT_TRUE(mBox.mHasFocus);
  EXPECT_EQ(clicks.mCount, 1);
  EXPECT_EQ(activations.mCount, 0);
  Fire("Menu Click", eInputPress, 200, 110);
  EXPECT_EQ(activations.mCount, 1);
  // The active area runs from 100 up to, but not including, 130: a line of 20 and 10 more, not the
  // 37 units of the rectangle.
  Fire("Menu Click", eInputPress, 200, 129.5f);
  EXPECT_EQ(clicks.mCount, 3) << "inside: the line height and 10 more";
  Fire("Menu Click", eInputPress, 200, 130.0f);
  EXPECT_EQ(clicks.mCount, 3) << "below the active area";
  Fire("Menu Select", eInputPress);
  // The three are the Menu Clicks at 110 and 129.5 and this Menu Select, which needs no position.
  EXPECT_EQ(activations.mCount, 3);
}

TEST_F(EditBoxTest, EnterMovesTheFocusToTheNextFieldAndWrapsThroughTheRoot)
{
  EditBox second;
  mManager->AddChild(&second);
  second.mCaption = "Code";
  second.SetRect({100, 200}, {240, 37}, 60.0f);
  mBox.SetFocus();
  Type("ab\r");
  EXPECT_TRUE(second.mHasFocus);
  Type("cd");
  EXPECT_EQ(second.mText, "cd") << "the focused field is the one that listens";
  EXPECT_EQ(mBox.mText, "ab");
  Type("\r");
  EXPECT_TRUE(mManager->mHasFocus) << "after the last field the root takes it";
  EXPECT_FALSE(mInput.HasCharListener());
  EXPECT_TRUE(mManager->FocusNext());
  EXPECT_TRUE(mBox.mHasFocus) << "and the next move starts from the first field";
}

TEST_F(EditBoxTest, DestroyingAFocusedFieldStopsItsListening)
{
  {
    // The field dies at the end of this block while the manager and the input object live on, so
    // its destructor has to end the listening.
    EditBox field;
    mManager->AddChild(&field);
    field.SetFocus();
    EXPECT_TRUE(mInput.HasCharListener());
  }
  EXPECT_FALSE(mInput.HasCharListener());
  // No field is listening now; the characters must go nowhere and not to the destroyed one.
  Type("abc");
}

TEST_F(EditBoxTest, PastingTypesTheClipboardThroughTheFilterAndAtMostOneKilobyte)
{
  PrivateDisplay display; // no other test sets the clipboard meanwhile
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "the clipboard needs a display";
  NativeWindow window;
  int width = 64, height = 64;
  ASSERT_TRUE(window.Create("Vostrel", width, height, false, true));
  mBox.SetFocus();
  // A typed carriage return moves the focus on, but here the b after it must still arrive in this
  // field.
  SetClipboardText("a\r\nb");
  Fire("Paste Text", eInputPress);
  EXPECT_EQ(mBox.mText, "ab") << "the line feed has no glyph in this font";
  mBox.mText.clear();
  SetClipboardText(std::string(5000, '7'));
  Fire("Paste Text", eInputPress);
  EXPECT_EQ(mBox.mText.size(), EditBox::kPasteLimit);
  mBox.Update(0.016);
  EXPECT_LE(mBox.VisibleText().size(), 17u);
  mBox.mText.clear();
  // The explicit length covers all five bytes: two control bytes, the two UTF-8 bytes of one
  // accented letter, and z.
  SetClipboardText(std::string("\x01\x02\xc3\xa9z", 5));
  Fire("Paste Text", eInputPress);
  EXPECT_EQ(mBox.mText, "z") << "control bytes and characters the font lacks are refused";
  window.Destroy();
}
