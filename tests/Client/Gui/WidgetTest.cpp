/*
 * Tests the small widgets, each created in its test and mostly driven through the manager:
 * buttons, check boxes, sliders, scroll bars, text boxes and progress bars. Input goes to the
 * widget under the pointer, or to the one that captured it at a press, until the release. Changes
 * reach the owner through a callback, which one shared counter records for different widget types.
 * Drawing is checked through the vertices of the batches, including sizes that leave no room.
 */
#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/CheckBox.h"
#include "Client/Gui/ProgressBar.h"
#include "Client/Gui/ScrollBar.h"
#include "Client/Gui/Slider.h"
#include "Client/Gui/TextBox.h"
#include "GuiFixture.h"

#include <cmath>

namespace
{
// Red is the lowest byte and alpha the highest, so this value is full red and green without blue.
constexpr uint32_t kYellow = 0xFF00FFFFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGrey = 0xFF999999u;

class WidgetTest : public GuiFixture
{
protected:
  WidgetTest() { mManager->Open(); }

  // Counts the owner's callbacks of any widget.
  struct Calls
  {
    int mCount = 0;
    // A template because each widget type passes itself by its own type; the context is the
    // counter.
    template <class Widget>
    static void Count(void* context, Widget&)
    {
      ++static_cast<Calls*>(context)->mCount;
    }
  };
  // Takes the callback's type from the widget itself, so one helper serves them all. The counter
  // has to stay alive for as long as the widget may call back.
  template <class Widget>
  static void Watch(Widget& widget, Calls& calls)
  {
    widget.mCallback = decltype(widget.mCallback)(&calls, &Calls::Count<Widget>);
  }
};

// Every float of every vertex is a number.
bool AllFinite(const SpriteBatch& batch)
{
  // Texture coordinates are checked as well as positions, since a division by an empty size can
  // spoil either. An empty batch passes.
  for (uint32_t v = 0; v < batch.Batch().mVertexCount; ++v)
  {
    SpriteVertex vertex = batch.Vertex(v);
    for (float f : {vertex.mX, vertex.mY, vertex.mU, vertex.mV})
      if (!std::isfinite(f))
        return false;
  }
  return true;
}
} // namespace

TEST_F(WidgetTest, AButtonGrowsToItsLabelAndColoursItByHoverThenFocus)
{
  Button button;
  mManager->AddChild(&button);
  button.mPosition = {100, 100};
  button.mSize = {50, 36};
  button.SetText("Twelve_chars"); // 120 units
  // The label's 120 units and 30 more for the margins; the 50 set before was too narrow.
  EXPECT_FLOAT_EQ(button.mSize.mX, 150.0f);
  Button wide;
  wide.mSize = {400, 36};
  wide.SetText("Short");
  EXPECT_FLOAT_EQ(wide.mSize.mX, 400.0f) << "a wider button keeps its width";

  struct Case
  {
    bool mFocused;
    bool mHovered;
    uint32_t mColour;
  };
  // Focus stays once given, so the unfocused case comes first. The last case is both focused and
  // hovered, and there the hover colour wins.
  for (const Case& c : {Case{false, false, kGrey}, Case{true, false, kWhite}, Case{true, true, kYellow}})
  {
    if (c.mFocused)
      button.SetFocus();
    mInput.mCursorX = c.mHovered ? 120.0f : 10.0f;
    mInput.mCursorY = 110.0f;
    mManager->Update(0.016); // the hover dispatch, then the updates
    ASSERT_GT(button.mLabelText.Batch().QuadCount(), 0u);
    EXPECT_EQ(button.mLabelText.Batch().Vertex(0).mColour, c.mColour) << c.mFocused << c.mHovered;
  }
}

TEST_F(WidgetTest, AButtonFiresOnPressOrInReleaseModeOnReleaseAlone)
{
  Button button;
  Calls calls;
  Watch(button, calls);
  mManager->AddChild(&button);
  button.mPosition = {100, 100};
  button.mSize = {100, 36};
  button.Layout();
  // In the default mode the press fires and the release after it adds nothing.
  Fire("Menu Click", eInputPress, 150, 110);
  EXPECT_EQ(calls.mCount, 1);
  EXPECT_TRUE(button.mHasFocus) << "firing gives it the focus";
  Fire("Menu Click", eInputRelease, 150, 110);
  EXPECT_EQ(calls.mCount, 1);
  button.mFireOnRelease = true;
  // This press misses the button, so the next release arrives without a press of its own.
  Fire("Menu Click", eInputPress, 500, 500);
  Fire("Menu Click", eInputRelease, 150, 110);
  EXPECT_EQ(calls.mCount, 2) << "a release over it fires without a press over it";
  Fire("Menu Click", eInputHeld, 150, 110);
  button.Update(0.016);
  EXPECT_TRUE(button.mLatchedPressed);
}

TEST_F(WidgetTest, MenuSelectActivatesOnlyTheFocusedButton)
{
  Button button;
  Calls calls;
  Watch(button, calls);
  std::vector<std::string> journal;
  Probe earlier("earlier", &journal);
  earlier.mTakesKeys = true;
  mManager->AddChild(&earlier);
  mManager->AddChild(&button);
  // The unfocused button lets the key pass, and the probe records it. Once focused, the button
  // takes press and release alike, but only the press counts as an activation.
  Fire("Menu Select", eInputPress);
  EXPECT_EQ(calls.mCount, 0);
  EXPECT_EQ(journal, std::vector<std::string>{"earlier key menu select 0"}) << "it reaches the next element";
  button.SetFocus();
  Fire("Menu Select", eInputPress);
  Fire("Menu Select", eInputRelease);
  EXPECT_EQ(calls.mCount, 1);
  EXPECT_EQ(journal.size(), 1u) << "every state of it is taken";
}

TEST_F(WidgetTest, ACheckBoxTogglesOnClicksAndTakesEveryPointerAction)
{
  CheckBox box;
  Calls calls;
  Watch(box, calls);
  mManager->AddChild(&box);
  box.mPosition = {10, 10};
  box.SetChecked(false);
  std::vector<std::string> journal;
  Probe below("below", &journal, 0, 0, 100, 100);
  // Put in front of the child list, the probe lies beneath the box and sees only what the box lets
  // through.
  mManager->AddChildFront(&below);
  // Press, held and release together toggle once; the double click then toggles back, which makes
  // two callbacks.
  Click("Menu Click", 20, 20);
  EXPECT_TRUE(box.IsChecked());
  Fire("Double Click", eInputPress, 20, 20);
  EXPECT_FALSE(box.IsChecked());
  EXPECT_EQ(calls.mCount, 2);
  Fire("Scroll Up", eInputPress, 20, 20);
  mManager->Update(0.016);
  EXPECT_TRUE(journal.empty()) << "hover and wheel over it are taken too";
  box.SetChecked(true);
}

TEST_F(WidgetTest, ASliderFollowsTheDragOutsideItselfAndStopsAtItsEnds)
{
  Slider slider;
  Calls calls;
  Watch(slider, calls);
  mManager->AddChild(&slider);
  slider.SetRect({100, 100}, 222); // travel 200
  slider.SetRange(0, 10, 5);
  Fire("Menu Click", eInputPress, 120, 110);
  EXPECT_FLOAT_EQ(slider.mValue, 5.0f) << "a press alone changes nothing yet";
  // y 400 is far outside the slider. The press captured the pointer, so the held states still
  // arrive and only x matters.
  Fire("Menu Click", eInputHeld, 209, 400);
  EXPECT_FLOAT_EQ(slider.mValue, 5.0f);
  Fire("Menu Click", eInputHeld, 900, 400);
  EXPECT_FLOAT_EQ(slider.mValue, 10.0f) << "past its right end it stays at the maximum";
  Fire("Menu Click", eInputHeld, 0, 0);
  EXPECT_FLOAT_EQ(slider.mValue, 0.0f);
  Fire("Menu Click", eInputRelease, 0, 0);
  // The release must give up the capture, or later input would keep going to this slider.
  EXPECT_EQ(mManager->mCapture, nullptr);
  EXPECT_EQ(calls.mCount, 3);
}

TEST_F(WidgetTest, SlidersScrollBarsAndBarsWithoutRoomGiveNumbers)
{
  Slider slider;
  mManager->AddChild(&slider);
  // A width of 222 gave a travel of 200, so 20 is less than the 22 that are not travel. The range
  // from 5 to 5 is empty too, so neither can serve as a divisor.
  slider.SetRect({0, 0}, 20);
  slider.SetRange(5, 5, 5);
  Fire("Menu Click", eInputPress, 5, 5);
  Fire("Menu Click", eInputHeld, 10, 5);
  EXPECT_TRUE(std::isfinite(slider.mValue));
  EXPECT_TRUE(AllFinite(slider.Batch()));

  ScrollBar bar;
  mManager->AddChild(&bar);
  bar.mPosition = {300, 0};
  // A height of 152 gave 100 units of track, so 40 leaves none, and a total of 0 leaves no rows to
  // scroll.
  bar.mSize = {20, 40};
  bar.mTotal = 0;
  bar.Update(0.016);
  Fire("Menu Click", eInputPress, 310, 20);
  Fire("Menu Click", eInputHeld, 310, 30);
  EXPECT_EQ(bar.mScrollPosition, 0);
  EXPECT_TRUE(AllFinite(bar.Batch()));

  ProgressBar progress;
  progress.mSize = {0, 0};
  progress.mValue = 0.5f;
  progress.Layout();
  EXPECT_TRUE(AllFinite(progress.Batch()));
}

TEST_F(WidgetTest, AScrollBarStepsPagesAndDragsWithinItsRows)
{
  ScrollBar bar;
  Calls calls;
  Watch(bar, calls);
  mManager->AddChild(&bar);
  bar.mPosition = {100, 100};
  bar.mSize = {20, 152}; // 100 units of track: 10 per row
  bar.mTotal = 10;
  bar.mPage = 4;
  bar.Update(0.016);
  Fire("Menu Click", eInputPress, 110, 200); // on the track below the thumb
  EXPECT_EQ(bar.mScrollPosition, 4) << "a track click below the thumb pages down";
  // From 4 the first two presses reach 10 - 4 = 6 and the third changes nothing.
  for (int i = 0; i < 3; ++i)
    Fire("Menu Click", eInputPress, 110, 245); // the down arrow
  EXPECT_EQ(bar.mScrollPosition, 6) << "never beyond total - page";
  Fire("Menu Click", eInputPress, 110, 105);
  EXPECT_EQ(bar.mScrollPosition, 5) << "the up arrow";
  // Update moves the thumb to the new position, which the next line reads.
  bar.Update(0.016);
  float thumbMiddle = bar.mThumbPosition.mY + bar.mThumbSize.mY / 2;
  Fire("Menu Click", eInputPress, 110, thumbMiddle);
  EXPECT_EQ(mManager->mCapture, &bar);
  // 25 units at 10 a row is two whole rows, from 5 to 3. x 600 is off the bar and does not matter,
  // as the bar has the capture.
  Fire("Menu Click", eInputHeld, 600, thumbMiddle - 25);
  EXPECT_EQ(bar.mScrollPosition, 3) << "two whole rows up";
  Fire("Menu Click", eInputHeld, 600, thumbMiddle - 25);
  EXPECT_EQ(bar.mScrollPosition, 3) << "the anchor moved with it";
  Fire("Menu Click", eInputRelease, 600, 0);
  EXPECT_EQ(mManager->mCapture, nullptr);
  // One call for each change of position: the page, two of the three down presses, the up arrow
  // and the first drag step.
  EXPECT_EQ(calls.mCount, 5);
}

TEST_F(WidgetTest, ATextBoxShowsWhatFitsAndTheWheelOverItsBarMovesTwice)
{
  TextBox box;
  mManager->AddChild(&box);
  box.mPosition = {100, 100};
  // 20 characters of 10 units and the bar's 18 make up the 218.
  box.mSize = {218, 60}; // three rows of 20, 20 characters a line
  box.mScrollBar.mPosition = {300, 100};
  box.mScrollBar.mSize = {18, 60};
  box.AddLines({"one", "two"});
  EXPECT_FALSE(box.mScrollBar.mVisible) << "all lines fit";
  EXPECT_EQ(box.mText.Batch().QuadCount(), 6u);
  box.AddLines({"three", "four", "five", "six"});
  EXPECT_TRUE(box.mScrollBar.mVisible);
  box.Update(0.016);
  // This point is over the bar and also within the text box, so both of them scroll by one.
  Fire("Scroll Down", eInputPress, 305, 120);
  EXPECT_EQ(box.mScrollBar.mScrollPosition, 2) << "once by the bar, once by the text box";
  // Over the text alone a notch moves one line, so the first reaches 3 and the second stops there.
  Fire("Scroll Down", eInputPress, 150, 120);
  Fire("Scroll Down", eInputPress, 150, 120);
  EXPECT_EQ(box.mScrollBar.mScrollPosition, 3) << "six lines, three rows";
  Fire("Scroll Up", eInputPress, 150, 120);
  EXPECT_EQ(box.mScrollBar.mScrollPosition, 2);
  // Position 2 shows "three", "four" and "five", 5 + 4 + 4 glyphs.
  EXPECT_EQ(box.mText.Batch().QuadCount(), 13u) << "three, four, five";
}

TEST_F(WidgetTest, AProgressBarFillsByItsValue)
{
  struct Case
  {
    float mValue;
    float mLeft, mMiddle, mRight;
  };
  // 200 x 20: caps of 10, middle of 180.
  const Case cases[] = {{0.0f, 0, 0, 0}, {0.025f, 5, 0, 0}, {0.5f, 10, 90, 0}, {0.975f, 10, 180, 5}, {1.0f, 10, 180, 10}};
  for (const Case& c : cases)
  {
    ProgressBar bar;
    bar.mPosition = {0, 0};
    bar.mSize = {200, 20};
    bar.mValue = c.mValue;
    bar.Layout();
    const SpriteBatch& quads = bar.Batch();
    // Quads 0 to 2 are the background and 3 to 5 the filled part. Parts without any length still
    // have their quad, of zero width, so the indices hold for every value here.
    ASSERT_EQ(quads.QuadCount(), 6u);
    auto width = [&quads](uint32_t quad) { return quads.Vertex(quad * 4 + 1).mX - quads.Vertex(quad * 4).mX; };
    EXPECT_FLOAT_EQ(width(0) + width(1) + width(2), 200.0f) << "the whole background";
    EXPECT_FLOAT_EQ(width(3), c.mLeft) << c.mValue;
    EXPECT_FLOAT_EQ(width(4), c.mMiddle) << c.mValue;
    EXPECT_FLOAT_EQ(width(5), c.mRight) << c.mValue;
  }
}
