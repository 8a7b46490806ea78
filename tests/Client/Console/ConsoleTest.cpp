/*
 * Drives the console without a window: messages and typed characters go in, actions are fired as
 * input events, and the results are read from the display list, the history, the sent messages and
 * the quads drawn. A message is wrapped into lines that join both the history, which is capped by
 * number, and the display list, where they also age and fade. Update does the ageing and has to
 * run before drawn quads are counted. What happens to a typed line depends on the global game
 * state, which the fixture sets to outside a game.
 */
#include "ConsoleFixture.h"

#include "Client/Gui/TextObject.h"
#include "Client/Render/SpriteBatch.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> Texts(const std::deque<ConsoleLine>& lines)
{
  std::vector<std::string> texts;
  for (const ConsoleLine& line : lines)
    texts.push_back(line.mText);
  return texts;
}

// The words are "word0" to "word9" over and over, five glyphs each with one blank between them.
// Words(19) therefore ends in "word8", the word expected on the second line.
std::string Words(int count)
{
  std::string text;
  for (int i = 0; i < count; ++i)
    text += (i ? " word" : "word") + std::to_string(i % 10);
  return text;
}
} // namespace

using ConsoleTest = ConsoleFixture;

TEST_F(ConsoleTest, VisibleLinesComeFromTheConsoleAndLargeHudFonts)
{
  EXPECT_EQ(mConsole.VisibleLines(), kVisibleLines);
  // A console that was given neither settings nor fonts keeps its initial values.
  Console fresh;
  EXPECT_EQ(fresh.VisibleLines(), Console::kInitialVisibleLines);
  EXPECT_EQ(fresh.DefaultDisplayTime(), Console::kInitialDisplayTime);
  EXPECT_EQ(mConsole.DefaultDisplayTime(), 20.0f);
}

// Glyphs advance 10 units and the blank 5, so a word of five glyphs and its blank take 55 units.
TEST_F(ConsoleTest, LongMessagesWrapAtTheWidthWithIndentedContinuationsInBothLists)
{
  struct Case
  {
    std::string mText;
    std::vector<std::string> mLines;
  };
  std::string long1 = Words(19);  // 19 x 55 - 5 = 1040 units: the last word moves down
  std::string first = long1.substr(0, long1.rfind(' ') + 1); // the blank it broke at stays
  // Continuations start with two blanks. "\n\n" gives two lines and not three, so the end of the
  // text after the last break adds none. A colour code needs eight hex digits: "%ff00" and "%zz"
  // stay plain text, while "%ff0000ff" takes no width, so the break falls at the same word, and is
  // repeated after the indent to keep the colour.
  const Case cases[] = {
    {"short", {"short"}},
    {long1, {first, "  word8"}},
    {"one\ntwo", {"one", "  two"}},
    {"\n\n", {"", "  "}},
    {"50%% off %ff00 %zz", {"50%% off %ff00 %zz"}},
    {"%ff0000ff" + long1, {"%ff0000ff" + first, "  %ff0000ffword8"}},
  };
  for (const Case& c : cases)
  {
    // A new console for each case, so both lists hold only this text's lines.
    Console console;
    console.SetFonts(mFont.get(), mFont.get());
    console.AddItem(c.mText);
    EXPECT_EQ(Texts(console.DisplayList()), c.mLines) << c.mText;
    EXPECT_EQ(std::vector<std::string>(console.History().begin(), console.History().end()), c.mLines) << c.mText;
  }
  Console console;
  console.SetFonts(mFont.get(), mFont.get());
  // The 5000 glyphs have no blank to break at and must be cut within the word: they are 50000
  // units wide. The byte 0xE9 is negative where char is signed, and the return is a control
  // character inside the text.
  console.AddItem(std::string(5000, 'x') + "\xE9\r" + Words(300));
  EXPECT_GT(console.History().size(), 20u);
  for (const std::string& line : console.History())
    EXPECT_LE(mFont->MeasureText(line).mWidth, Console::kWrapWidth + 20.0f) << line;
}

TEST_F(ConsoleTest, ALineIsOpaqueForTwoThirdsOfItsTimeAndGoneAfterIt)
{
  struct Case
  {
    float mAge;
    float mOpacity;
  };
  // With 20 seconds the line is opaque up to 13.33 and then fades evenly over the remaining 6.67.
  // At 15 seconds 5 are left, 5 / 6.67 = 0.75; at 18 seconds 2 are left, 2 / 6.67 = 0.3.
  const Case cases[] = {{0.0f, 1.0f}, {13.3f, 1.0f}, {15.0f, 0.75f}, {18.0f, 0.3f}, {20.0f, 0.0f}};
  for (const Case& c : cases)
    EXPECT_NEAR(Console::Opacity(ConsoleLine{"x", 20.0f, c.mAge, false}), c.mOpacity, 0.001f) << c.mAge;

  mConsole.AddLongItem("fading", 20.0f, false);
  // The two steps add up to 20.1 seconds, just past the line's 20. It leaves the display but stays
  // in the history.
  mConsole.Update(19.9);
  ASSERT_EQ(mConsole.DisplayList().size(), 1u);
  mConsole.Update(0.2);
  EXPECT_TRUE(mConsole.DisplayList().empty());
  EXPECT_EQ(mConsole.History().size(), 1u);
}

TEST_F(ConsoleTest, MoreLinesThanTheConsoleShowsKeepOnlyTheNewestOnDisplay)
{
  for (int i = 0; i < 9; ++i)
    mConsole.AddItem("line " + std::to_string(i));
  mConsole.Update(0.0);
  // Six lines remain, one more than the console shows when open, and the older three survive in
  // the history.
  EXPECT_EQ(Texts(mConsole.DisplayList()),
            (std::vector<std::string>{"line 3", "line 4", "line 5", "line 6", "line 7", "line 8"}));
  EXPECT_EQ(mConsole.History().size(), 9u);
  // The closed console draws the lines it shows, the open one the history's newest lines and the
  // input line: a quad for each glyph but the blank.
  EXPECT_EQ(mConsole.LineText()->Batch().QuadCount(), 6u * 5u);
  OpenConsole();
  Type("hi");
  mConsole.Update(0.0);
  // Each "line N" has five glyphs and a blank without a quad. Closed, that made 6 x 5 quads; open,
  // it is the five newest history lines. The input line has the four glyphs of "Say:" and the two
  // typed ones.
  EXPECT_EQ(mConsole.LineText()->Batch().QuadCount(), 5u * 5u);
  EXPECT_EQ(mConsole.InputLine()->Batch().QuadCount(), 6u);
}

TEST_F(ConsoleTest, TheHistoryKeepsItsNewestLines)
{
  // Five lines too many are added, so "0" to "4" are dropped and "5" is the oldest left.
  for (size_t i = 0; i < Console::kHistoryLimit + 5; ++i)
    mConsole.AddItem(std::to_string(i));
  ASSERT_EQ(mConsole.History().size(), Console::kHistoryLimit);
  EXPECT_EQ(mConsole.History().front(), "5");
  EXPECT_EQ(mConsole.History().back(), std::to_string(Console::kHistoryLimit + 4));
}

TEST_F(ConsoleTest, TextBeforeTheFontIsLoggedAndNotShown)
{
  LogCapture log;
  Console console;
  // Without a font the text cannot be measured for wrapping, so it goes to the log and into
  // neither list.
  console.AddItem("too early");
  EXPECT_TRUE(console.History().empty());
  EXPECT_TRUE(log.Contains("Attempted to display console text before font loaded: too early")) << log.Text();
}

TEST_F(ConsoleTest, TheConsoleOpensOnReleaseAndAPressClosesItWithoutReopening)
{
  Fire("Console", eInputPress);
  EXPECT_FALSE(mConsole.IsOpen());
  Fire("Console", eInputRelease);
  ASSERT_TRUE(mConsole.IsOpen());
  EXPECT_TRUE(mInput.HasCharListener());
  EXPECT_TRUE(mConsole.View().mInputActive);
  // The press that closes is followed by its own release, which must not count as the release that
  // opens.
  Fire("Console", eInputPress);
  EXPECT_FALSE(mConsole.IsOpen());
  Fire("Console", eInputRelease);
  EXPECT_FALSE(mConsole.IsOpen());
  EXPECT_FALSE(mInput.HasCharListener());
  OpenConsole();
  EXPECT_TRUE(mConsole.IsOpen());
  Fire("Exit Menu", eInputPress);
  EXPECT_FALSE(mConsole.IsOpen());
}

TEST_F(ConsoleTest, TypedLinesOutsideAGameAreOnlyEchoed)
{
  OpenConsole();
  // The backspace removes the "b", leaving "ac@x". An @ that is not at the start is ordinary text.
  Type("ab\bc@x");
  EXPECT_EQ(mConsole.InputText(), "ac@x");
  Type("\r");
  EXPECT_FALSE(mConsole.IsOpen());
  EXPECT_EQ(mConsole.InputText(), "");
  OpenConsole();
  Type("@Print(1)\r");
  // Both lines are echoed as typed. The script line is not run, since a result would add a third
  // line.
  EXPECT_EQ(std::vector<std::string>(mConsole.History().begin(), mConsole.History().end()),
            (std::vector<std::string>{"ac@x", "@Print(1)"}));
  EXPECT_TRUE(mSent.empty());
}

TEST_F(ConsoleTest, ChatInAGameGoesToTheServerAndMakesRoomForItsEcho)
{
  gGameState = eInGame;
  for (int i = 0; i < 6; ++i)
    mConsole.AddItem("line " + std::to_string(i));
  OpenConsole();
  Type("hello\r");
  ASSERT_EQ(mSent.size(), 1u);
  // The message number, the text and its closing zero.
  EXPECT_EQ(mSent[0], (std::vector<uint8_t>{2, 'h', 'e', 'l', 'l', 'o', 0}));
  // The oldest of the six displayed lines gives way to the echo that the server will send. The
  // history keeps its six.
  EXPECT_EQ(mConsole.DisplayList().size(), 5u);
  EXPECT_EQ(mConsole.History().size(), 6u) << "the typed line comes back from the server";
  OpenConsole();
  Type("\r");
  EXPECT_EQ(mSent.size(), 1u) << "an empty line sends nothing";
}

TEST_F(ConsoleTest, TheInputLineIsCappedAndSaysSoOnce)
{
  OpenConsole();
  // Fifty characters too many, yet a single notice: it must not be repeated for each rejected
  // character.
  Type(std::string(Console::kInputLimit + 50, 'q'));
  EXPECT_EQ(mConsole.InputText().size(), Console::kInputLimit);
  ASSERT_EQ(mConsole.History().size(), 1u);
  EXPECT_NE(mConsole.History().back().find("1024"), std::string::npos);
  mConsole.Update(0.0);
  // The start scrolls out of view: "Say:" and the 109 glyphs narrower than 1095 units are drawn.
  EXPECT_EQ(mConsole.InputLine()->Batch().QuadCount(), 4u + 109u);
}

TEST_F(ConsoleTest, ScrollingStopsAtTheOldestAndTheNewestLine)
{
  for (int i = 0; i < 12; ++i)
    mConsole.AddItem(std::to_string(i));
  OpenConsole();
  // Presses and repeats both scroll. Twelve lines with five visible leave 12 - 5 = 7 steps, and
  // the remaining three events do nothing.
  for (int i = 0; i < 10; ++i)
    Fire("Menu Up", i % 2 ? eInputRepeat : eInputPress);
  EXPECT_EQ(mConsole.ScrollOffset(), 12 - kVisibleLines);
  Fire("Scroll Down", eInputPress);
  // A held state does not scroll, so only the press before it counts and the offset goes from 7 to
  // 6.
  Fire("Menu Down", eInputHeld);
  EXPECT_EQ(mConsole.ScrollOffset(), 12 - kVisibleLines - 1);
  for (int i = 0; i < 10; ++i)
    Fire("Scroll Down", eInputPress);
  EXPECT_EQ(mConsole.ScrollOffset(), 0);
  // Scrolls up by one first, so that there is an offset for closing to reset.
  Fire("Menu Up", eInputPress);
  Fire("Console", eInputPress);
  EXPECT_EQ(mConsole.ScrollOffset(), 0) << "closing resets the scroll";
}

TEST_F(ConsoleTest, TheGlassSeesTheLinesItMustLeaveRoomFor)
{
  mConsole.AddItem("one");
  mConsole.AddItem("two");
  GlassConsoleView view = mConsole.View();
  EXPECT_EQ(view.mShownLineLimit, kVisibleLines);
  EXPECT_FALSE(view.mInputActive);
  // The view reports the two lines held and not the limit of five, and the glass makes room for
  // just those two.
  EXPECT_EQ(view.mLinesHeld, 2);
  EXPECT_EQ(GUIGlass::ClosedConsoleLines(view), 2);
}
