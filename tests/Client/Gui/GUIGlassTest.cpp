/*
 * Checks a sliding pane of tabbed panels: its height and colours over time, which panel is shown,
 * and its behaviour when panels are removed, even from its own callbacks. Add registers panels
 * whose callbacks write to a journal, so tests can compare which callbacks ran and in what order.
 * The glass starts locked, and a test that wants to close it first sets mLockCount to 0. Height
 * and colours move only in Update, which the tests call with times of their choosing. There is no
 * graphics device, so Init fails, yet the quads are still built and can be read.
 */
#include "Client/Gui/GUIGlass.h"
#include "Client/Render/SpriteBatch.h"
#include "GuiFixture.h"

#include <string>
#include <vector>

namespace
{
using Journal = std::vector<std::string>;

// A callback gets only its context and the panel. Making the word a template argument gives each
// event its own function while the context stays free for the journal.
template <const char* What>
void Note(void* journal, GlassPanel& panel)
{
  static_cast<Journal*>(journal)->push_back(std::string(What) + " " + panel.mName);
}
// Named arrays are needed because a string literal cannot be a template argument.
constexpr char kShow[] = "show";
constexpr char kHide[] = "hide";
constexpr char kClosed[] = "closed";

// Registers a panel whose callbacks write into the journal.
GlassPanel* AddJournalled(GUIGlass& glass, const std::string& name, int id, Journal& journal)
{
  // For an id already in use AddPanel returns the existing panel, so a repeated id here would give
  // that panel new callbacks.
  GlassPanel* panel = glass.AddPanel(name, id);
  panel->mOnShow = Callback<void(GlassPanel&)>(&journal, &Note<kShow>);
  panel->mOnHide = Callback<void(GlassPanel&)>(&journal, &Note<kHide>);
  panel->mOnGlassClose = Callback<void(GlassPanel&)>(&journal, &Note<kClosed>);
  return panel;
}

// The glass without a renderer (GUI scale 1), the fixture font as the console's.
class GUIGlassTest : public GuiFixture
{
protected:
  GUIGlassTest()
  {
    // A line of this font is 20 units high, the figure the closed heights below are worked out
    // from.
    mFonts.mConsoleFont = mFont.get();
    EXPECT_LT(mGlass.Init(), 0) << "no graphics device here";
  }

  GlassPanel* Add(const std::string& name, int id) { return AddJournalled(mGlass, name, id, mJournal); }

  std::vector<std::string> Tabs() const
  {
    std::vector<std::string> tabs;
    for (const ListItem& item : mGlass.mTabRow.mList.mItems)
      tabs.push_back(item.mText);
    return tabs;
  }
  std::string ShownTab() const
  {
    // With no tab selected the result is an empty string, so a comparison fails cleanly instead of
    // reading through a null pointer.
    const ListItem* item = mGlass.mTabRow.mList.GetSelectedItem();
    return item != nullptr ? item->mText : "";
  }
  // Seconds of 60 Hz frames until the height stops on its target, at most ten seconds.
  double SettleSeconds(float target)
  {
    double seconds = 0.0;
    // The exact comparison works only because the movement ends on the target itself. A height
    // that never gets there returns about ten seconds, which is over the callers' limits.
    while (mGlass.mHeight != target && seconds < 10.0)
    {
      mGlass.Update(1.0 / 60.0);
      seconds += 1.0 / 60.0;
    }
    return seconds;
  }

  GUIGlass mGlass;
  Journal mJournal;
};
} // namespace

TEST_F(GUIGlassTest, WithoutItsTextureTheGlassSaysWhyAndStillKeepsItsPanels)
{
  EXPECT_TRUE(mLog.Contains("Error: Could not initialize GUI texture")) << mLog.Text();
  EXPECT_FALSE(mGlass.HasTexture());
  EXPECT_EQ(mGlass.Parent(), mManager.get()) << "the glass is a child of the GUI manager";
  mGlass.Render(); // draws nothing, reads nothing
  mGlass.mLockCount = 0;
  mGlass.ShowPanel(Add("Inventory", 2));
  EXPECT_TRUE(mGlass.IsOpen());
  EXPECT_TRUE(mManager->mOpen) << "showing a panel opens GUI mode";
}

TEST_F(GUIGlassTest, OpeningIsQuickAndClosingDropsAtFiveHundredUnitsASecondOrMore)
{
  mGlass.mLockCount = 0;
  // The lambda uses no context, so a null pointer will do.
  mGlass.mConsoleView = Callback<GlassConsoleView()>(nullptr, [](void*) { return GlassConsoleView{8, false, 3}; });
  const float closed = mGlass.ClosedHeight();
  EXPECT_FLOAT_EQ(closed, 3 * 20 + 87) << "three held lines of the fixture font";
  // Lets the pane come to rest first, so the opening is timed from the closed height.
  SettleSeconds(closed);
  ASSERT_FLOAT_EQ(mGlass.mHeight, closed);

  mGlass.ShowPanel(Add("Inventory", 2));
  EXPECT_LT(SettleSeconds(GUIGlass::kOpenHeight), 1.0);
  EXPECT_FLOAT_EQ(mGlass.mHeight, GUIGlass::kOpenHeight);

  mGlass.Close();
  float before = mGlass.mHeight;
  mGlass.Update(0.01);
  // At 500 units a second, 0.01 s must bring a drop of at least 5 units; the small allowance is
  // for float rounding.
  EXPECT_GE(before - mGlass.mHeight, 5.0f - 1e-3f);
  double seconds = SettleSeconds(closed);
  // The extra 0.02 s leaves room for one more frame of 1/60 s, as time is counted in whole frames.
  EXPECT_LE(seconds, (GUIGlass::kOpenHeight - closed) / 500.0 + 0.02);
}

TEST_F(GUIGlassTest, TheClosedPaneMakesRoomForTheConsoleLines)
{
  struct Case
  {
    GlassConsoleView mConsole;
    int mLines;
  };
  // The third number is the lines wanted, capped at the first number plus one: 30 lines become 8 +
  // 1 = 9. When the flag is set the cap is used whatever is wanted. A first number of -5 gives a
  // cap of -4, which this function passes on as it is.
  for (const Case& c : {Case{{8, false, 0}, 0}, Case{{8, false, 3}, 3}, Case{{8, false, 30}, 9}, Case{{8, true, 0}, 9},
                        Case{{8, true, 30}, 9}, Case{{-5, false, 4}, -4}})
  {
    SCOPED_TRACE(c.mLines);
    EXPECT_EQ(GUIGlass::ClosedConsoleLines(c.mConsole), c.mLines);
  }
  mGlass.mConsoleView = Callback<GlassConsoleView()>(nullptr, [](void*) { return GlassConsoleView{-5, false, 4}; });
  // The -4 lines would take 80 units off the margin; the height must count them as none.
  EXPECT_FLOAT_EQ(mGlass.ClosedHeight(), GUIGlass::kClosedMargin) << "no negative room";
}

TEST_F(GUIGlassTest, EachColourChannelMovesAtThreeTimesItsSpreadAndAtLeastATenthASecond)
{
  struct Case
  {
    float mOpen, mClosed, mCurrent, mRate;
  };
  // The spread is the largest of the three values less the smallest. For 0.8, 0.2 and 0.5 it is
  // 0.6, giving a rate of 1.8; for a spread of 0.02 three times is 0.06, so the minimum of 0.1
  // applies.
  for (const Case& c : {Case{0.5f, 0.5f, 0.5f, 0.1f}, Case{0.5f, 0.5f, 0.0f, 1.5f}, Case{0.8f, 0.2f, 0.5f, 1.8f},
                        Case{0.0f, 0.0f, 0.02f, 0.1f}})
  {
    SCOPED_TRACE(c.mCurrent);
    EXPECT_FLOAT_EQ(GUIGlass::ColourRate(c.mOpen, c.mClosed, c.mCurrent), c.mRate);
  }
  mGlass.mOpenColour = {0.5f, 0.5f, 0.5f, 0.5f};
  mGlass.mClosedColour = {0.5f, 0.5f, 0.5f, 0.5f};
  // The first channel has 0.002 to go but could move 0.1 * 0.05 = 0.005, so it has to be stopped
  // at the target.
  mGlass.mColour = {0.498f, 0.5f, 0.5f, 0.0f};
  mGlass.Update(0.05);
  EXPECT_FLOAT_EQ(mGlass.mColour[0], 0.5f) << "stops exactly on the target";
  EXPECT_FLOAT_EQ(mGlass.mColour[3], 0.075f) << "1.5 a second for 0.05 s";
}

TEST_F(GUIGlassTest, AddingAPanelWhileOpenKeepsTheShownPanel)
{
  mGlass.mLockCount = 0;
  Add("Stats", 11);
  mGlass.ShowPanel(Add("Quest", 12));
  mGlass.ShowPanel(mGlass.FindPanel(11));
  // Tabs are ordered by id, so Party with id 3 goes in front and moves Stats from index 0 to 1.
  // The same panel stays shown, so the journal gets no entry for this.
  Add("Party", 3);
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"Party", "Stats", "Quest"}));
  EXPECT_EQ(mGlass.ShownIndex(), 1);
  EXPECT_EQ(ShownTab(), "Stats");
  EXPECT_EQ(mJournal, (std::vector<std::string>{"show Quest", "hide Quest", "show Stats"}));
}

TEST_F(GUIGlassTest, PanelIdsStayUniqueAndUnknownPanelsAreRefused)
{
  GlassPanel* stats = Add("Stats", 11);
  // The second registration returns the first panel and leaves its name alone.
  EXPECT_EQ(mGlass.AddPanel("Other", 11), stats);
  EXPECT_TRUE(mLog.Contains("Glass panel 11 \"Other\" is already registered as \"Stats\"")) << mLog.Text();
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"Stats"}));

  GlassPanel stranger;
  // The stranger has a registered id but is a different object. Showing and removing go by the
  // object, so both must refuse it and leave "Stats" in place.
  stranger.mId = 11;
  mGlass.ShowPanel(&stranger);
  mGlass.ShowPanel(nullptr);
  EXPECT_FALSE(mGlass.IsOpen());
  EXPECT_EQ(mLog.Count("Could not find glass panel to show"), 2u);
  mGlass.RemovePanel(&stranger);
  EXPECT_TRUE(mLog.Contains("Could not find glass panel to remove"));
  EXPECT_EQ(mGlass.FindPanel(11), stats);
}

TEST_F(GUIGlassTest, RemovingPanelsKeepsAPanelShownWhereOneIsLeft)
{
  struct Case
  {
    const char* mName;
    int mShow;   // id shown before
    int mRemove; // id removed
    int mShownIndex;
    const char* mShownTab;
    Journal mJournal;
  };
  // The tabs are Party, Stats and Quest at 0, 1 and 2. Removing the shown Stats leaves the index
  // at 1, where Quest now stands. Removing Party moves Quest from 2 to 1 with no callbacks,
  // because the shown panel has not changed.
  const std::vector<Case> cases = {
    {"the shown last tab: the previous shows", 12, 12, 1, "Stats", {"hide Quest", "show Stats"}},
    {"the shown middle tab: the next takes its place", 11, 11, 1, "Quest", {"hide Stats", "show Quest"}},
    {"a tab before the shown one", 12, 3, 1, "Quest", {}},
    {"a tab after the shown one", 3, 12, 0, "Party", {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mName);
    GUIGlass glass;
    glass.mLockCount = 0;
    Journal journal;
    for (auto [name, id] : {std::pair{"Party", 3}, {"Stats", 11}, {"Quest", 12}})
      AddJournalled(glass, name, id, journal);
    glass.ShowPanel(glass.FindPanel(c.mShow));
    // Drops the entries from showing the first panel, so only those caused by the removal are
    // compared.
    journal.clear();
    glass.RemovePanel(glass.FindPanel(c.mRemove));
    EXPECT_EQ(glass.FindPanel(c.mRemove), nullptr);
    EXPECT_EQ(glass.ShownIndex(), c.mShownIndex);
    ASSERT_NE(glass.mTabRow.mList.GetSelectedItem(), nullptr);
    EXPECT_EQ(glass.mTabRow.mList.GetSelectedItem()->mText, c.mShownTab);
    EXPECT_EQ(journal, c.mJournal);
  }
}

TEST_F(GUIGlassTest, RemovingTheOnlyShownPanelLeavesNoneShownAndTheNextPanelShowsNormally)
{
  mGlass.mLockCount = 0;
  mGlass.ShowPanel(Add("Stats", 11));
  mGlass.RemovePanel(mGlass.FindPanel(11));
  EXPECT_EQ(mGlass.ShownIndex(), -1);
  EXPECT_TRUE(Tabs().empty());
  mGlass.Update(0.01); // an empty tab row under an open glass
  GlassPanel* quest = Add("Quest", 12);
  // The glass is still open, but registering a panel does not show it; that takes a ShowPanel
  // call.
  EXPECT_EQ(mGlass.ShownIndex(), -1);
  mGlass.ShowPanel(quest);
  EXPECT_EQ(mGlass.ShownIndex(), 0);
  EXPECT_EQ(ShownTab(), "Quest");
  EXPECT_EQ(mJournal, (std::vector<std::string>{"show Stats", "hide Stats", "show Quest"}));
}

TEST_F(GUIGlassTest, MenuRightOnTheLastTabWrapsToTheFirstPanel)
{
  mGlass.mLockCount = 0;
  Add("Party", 3);
  Add("Stats", 11);
  mGlass.ShowPanel(Add("Quest", 12));
  mJournal.clear();
  EXPECT_TRUE(Fire("Menu Right", eInputPress));
  EXPECT_EQ(ShownTab(), "Party");
  EXPECT_EQ(mGlass.ShownIndex(), 0);
  // The action is taken but does not switch tabs: the journal below has one switch for the press
  // and one for the repeat, and none for this.
  EXPECT_TRUE(Fire("Menu Right", eInputHeld)) << "handled in every state";
  EXPECT_TRUE(Fire("Menu Left", eInputRepeat));
  EXPECT_EQ(ShownTab(), "Quest");
  EXPECT_EQ(mJournal, (std::vector<std::string>{"hide Quest", "show Party", "hide Party", "show Quest"}));
}

TEST_F(GUIGlassTest, ClosingHidesTheShownPanelTellsEveryPanelAndReportsTheEvent)
{
  struct Case
  {
    const char* mName;
    int mLocks;
    bool mExitMenu;
    bool mOpenBefore;
    bool mGuiModeAfter;
    std::vector<std::string> mJournal;
    std::vector<int> mEvents;
  };
  // Callbacks run in tab order, and the shown panel is hidden just before it is told of the
  // closing. Closing a glass that is already closed calls no panel but still reports the event. A
  // locked glass does neither.
  const std::vector<Case> cases = {
    {"open", 0, false, true, false, {"closed Party", "hide Stats", "closed Stats"}, {0}},
    {"open under the exit menu", 0, true, true, true, {"closed Party", "hide Stats", "closed Stats"}, {0}},
    {"already closed", 0, false, false, false, {}, {0}},
    {"locked", 1, false, true, true, {}, {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mName);
    GUIGlass glass;
    Journal journal;
    std::vector<int> events;
    // The context pointer is not const, so the flag is copied out of the const case.
    bool exitMenu = c.mExitMenu;
    glass.mExitMenuShown = Callback<bool()>(&exitMenu, [](void* shown) { return *static_cast<bool*>(shown); });
    glass.mReportWindowEvent =
      Callback<void(int)>(&events, [](void* list, int event) { static_cast<std::vector<int>*>(list)->push_back(event); });
    glass.mLockCount = c.mLocks;
    AddJournalled(glass, "Party", 3, journal);
    GlassPanel* stats = AddJournalled(glass, "Stats", 11, journal);
    if (c.mOpenBefore)
      glass.ShowPanel(stats);
    journal.clear();
    glass.Close();
    // Only the lock can keep it open, and only if a panel had been shown before.
    EXPECT_EQ(glass.IsOpen(), c.mLocks > 0 && c.mOpenBefore);
    EXPECT_EQ(mManager->mOpen, c.mGuiModeAfter);
    EXPECT_EQ(journal, c.mJournal);
    EXPECT_EQ(events, c.mEvents);
    // The cases share one manager, and two of them leave GUI mode on. Without this, "already
    // closed" would start with it on and fail.
    mManager->Close();
  }
}

TEST_F(GUIGlassTest, ExitMenuClosesOnlyAnOpenUnlockedGlassAndMenuTabIsNeverTaken)
{
  GlassPanel* stats = Add("Stats", 11);
  EXPECT_FALSE(Fire("Exit Menu", eInputPress)) << "closed";
  mGlass.ShowPanel(stats);
  // Nothing has lowered the lock count yet. A locked glass lets the action pass instead of
  // swallowing it.
  EXPECT_FALSE(Fire("Exit Menu", eInputPress)) << "locked";
  EXPECT_TRUE(mGlass.IsOpen());
  EXPECT_EQ(mGlass.mCloseButton.Parent(), nullptr) << "a locked glass shows no close button";
  mGlass.mLockCount = 0;
  EXPECT_TRUE(Fire("Exit Menu", eInputRelease));
  EXPECT_TRUE(mGlass.IsOpen()) << "only a press closes";
  EXPECT_TRUE(Fire("Exit Menu", eInputPress));
  EXPECT_FALSE(mGlass.IsOpen());
  EXPECT_FALSE(Fire("Menu Tab", eInputPress));
}

TEST_F(GUIGlassTest, TheCloseButtonClosesAnUnlockedGlass)
{
  mGlass.mLockCount = 0;
  mGlass.ShowPanel(Add("Stats", 11));
  ASSERT_EQ(mGlass.mCloseButton.Parent(), &mGlass);
  mGlass.Update(0.0);
  Click("Menu Click", mGlass.mCloseButton.mPosition.mX + 5, mGlass.mCloseButton.mPosition.mY + 5);
  EXPECT_FALSE(mGlass.IsOpen());
  EXPECT_EQ(mGlass.mCloseButton.Parent(), nullptr);
}

// At GUI scale 1 the content quad shows the texture's bottom rows that fit the pane.
TEST_F(GUIGlassTest, TheContentQuadShowsTheBottomOfTheTextureAndTheFrameFollowsTheHeight)
{
  struct Case
  {
    float mHeight;
    float mTop;   // content quad's top edge
    float mFirstRow; // texture v at the top
  };
  // The content is 10 units shorter than the pane and is cut to whole units. A height of 500 shows
  // 490 of the 1030 rows, with its top at 1080 - 490 = 590. A height of 87.5 leaves 77.5, cut to
  // 77, with its top at 1003.
  for (const Case& c : {Case{1040.0f, 50.0f, 0.0f}, Case{500.0f, 590.0f, 1.0f - 490.0f / 1030.0f},
                        Case{87.5f, 1003.0f, 1.0f - 77.0f / 1030.0f}})
  {
    SCOPED_TRACE(c.mHeight);
    mGlass.mHeight = c.mHeight;
    // Zero seconds rebuild the quads without moving the height just set.
    mGlass.Update(0.0);
    // ContentQuad gives an offset in indices, six to a quad, while vertices come four to a quad.
    // Dividing by 6 and multiplying by 4 finds the first corner, and adding 3 the opposite one.
    SpriteVertex topLeft = mGlass.Quads().Vertex(mGlass.ContentQuad() / 6 * 4);
    SpriteVertex bottomRight = mGlass.Quads().Vertex(mGlass.ContentQuad() / 6 * 4 + 3);
    EXPECT_FLOAT_EQ(topLeft.mX, 295.0f);
    EXPECT_FLOAT_EQ(bottomRight.mX, 1580.0f);
    EXPECT_FLOAT_EQ(bottomRight.mY, 1080.0f);
    EXPECT_FLOAT_EQ(topLeft.mY, c.mTop);
    EXPECT_FLOAT_EQ(topLeft.mV, c.mFirstRow);
    EXPECT_FLOAT_EQ(bottomRight.mV, 1.0f);
    SpriteVertex frameTop = mGlass.Quads().Vertex(mGlass.FrameQuad() / 6 * 4);
    SpriteVertex frameBottom = mGlass.Quads().Vertex(mGlass.FrameQuad() / 6 * 4 + 3);
    EXPECT_FLOAT_EQ(frameTop.mY, 1080.0f - c.mHeight);
    EXPECT_FLOAT_EQ(frameBottom.mV, c.mHeight / 1040.0f);
  }
}

// Owners may remove panels from their callbacks while the glass switches or closes.
TEST_F(GUIGlassTest, PanelsRemovedFromTheGlassCallbacksLeaveItConsistent)
{
  mGlass.mLockCount = 0;
  GlassPanel* party = Add("Party", 3);
  GlassPanel* stats = Add("Stats", 11);
  Add("Quest", 12);
  struct Removal
  {
    GUIGlass* mGlass;
    int mId;
  };
  // Hiding "Party" removes "Stats", the panel about to be shown.
  Removal removeStats{&mGlass, 11};
  // The panel is looked up by id when the callback runs, so a panel that has gone gives a null
  // pointer, not an old address.
  party->mOnHide = Callback<void(GlassPanel&)>(&removeStats, [](void* removal, GlassPanel&) {
    auto* r = static_cast<Removal*>(removal);
    r->mGlass->RemovePanel(r->mGlass->FindPanel(r->mId));
  });
  mGlass.ShowPanel(party);
  // Stats is removed in the middle of this call, by Party's hide callback. The glass has to notice
  // before showing it, and the stats pointer is not used again after this.
  mGlass.ShowPanel(stats);
  EXPECT_TRUE(mLog.Contains("Glass panel 11 went away before it was shown")) << mLog.Text();
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"Party", "Quest"}));

  // Hiding "Party" as it is removed removes it again: the second removal finds nothing.
  Removal removeParty{&mGlass, 3};
  // Replaces the first callback, which would go on trying to remove panel 11.
  party->mOnHide = Callback<void(GlassPanel&)>(&removeParty, [](void* removal, GlassPanel&) {
    auto* r = static_cast<Removal*>(removal);
    r->mGlass->RemovePanel(r->mGlass->FindPanel(r->mId));
  });
  mGlass.ShowPanel(party);
  mGlass.RemovePanel(party);
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"Quest"}));
  // Quest is the only panel left, so it must be the one shown although the removal was interrupted
  // by another.
  EXPECT_EQ(ShownTab(), "Quest");
  mGlass.Close();
  EXPECT_FALSE(mGlass.IsOpen());
}
