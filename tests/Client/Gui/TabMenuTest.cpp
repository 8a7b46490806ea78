/*
 * Tests a tabbed menu that lives inside a panel of the glass. Showing the panel makes the menu a
 * child of the glass and the selected page a child of the menu; closing the glass or moving to
 * another panel takes both out again. The pages write each show and hide into one shared journal,
 * so the tests can check the order of calls as well as the final state.
 */
#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/TabMenu.h"
#include "GuiFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
// The journal is held by reference, so it has to outlive the calls to its pages.
class Page : public TabItem
{
public:
  Page(std::string name, std::vector<std::string>& journal)
      : mName(std::move(name))
      , mJournal(journal)
  {
  }
  void OnShow() override { mJournal.push_back("show " + mName); }
  void OnHide() override { mJournal.push_back("hide " + mName); }

  std::string mName;
  std::vector<std::string>& mJournal;
};

// A three-page menu registered as glass panel 2 between two plain panels.
class TabMenuTest : public GuiFixture
{
protected:
  TabMenuTest()
  {
    mGlass.Init();
    // The global points at a fixture member, so the destructor clears it before that member is
    // destroyed.
    gGlass = &mGlass;
    mGlass.mLockCount = 0;
    // Pages get the ids 0, 1 and 2 in this order, which FindPage and CurrentTab use below.
    for (const char* name : {"Equipment", "Materials", "Aid"})
      mMenu.AddPage(std::make_unique<Page>(name, mJournal), name);
    mGlass.AddPanel("Avatar", 1);
    mPanel = mGlass.AddPanel("Inventory", 2);
    mMenu.AttachToPanel(*mPanel);
    mGlass.AddPanel("Party", 3);
  }
  ~TabMenuTest() override { gGlass = nullptr; }

  // Reads the glass's own tab row, not the menu's; the result is empty when the row has no
  // selected item.
  std::string ShownPanel() const
  {
    const ListItem* item = mGlass.mTabRow.mList.GetSelectedItem();
    return item != nullptr ? item->mText : "";
  }

  GUIGlass mGlass;
  TabMenu mMenu;
  GlassPanel* mPanel = nullptr;
  std::vector<std::string> mJournal;
};
} // namespace

TEST_F(TabMenuTest, ShowingThePanelPutsTheMenuIntoTheGlassWithItsSelectedPage)
{
  mGlass.ShowPanel(mPanel);
  EXPECT_EQ(mMenu.Parent(), &mGlass);
  EXPECT_TRUE(mMenu.IsShownInGlass());
  EXPECT_EQ(mMenu.CurrentTab(), 0);
  EXPECT_EQ(mMenu.FindPage(0)->Parent(), &mMenu);
  EXPECT_EQ(mJournal, (std::vector<std::string>{"show Equipment"}));
}

TEST_F(TabMenuTest, HidingAndShowingThroughTheGlassShowsThePageSelectedBefore)
{
  mGlass.ShowPanel(mPanel);
  // Stepping the tab list directly is enough to change the page, as the journal below shows.
  mMenu.mTabList.mList.SelectNext();
  mGlass.Close();
  EXPECT_EQ(mMenu.Parent(), nullptr);
  // No tab is current while the menu is hidden, but the list keeps its selection 1, and that page
  // returns with the panel.
  EXPECT_EQ(mMenu.CurrentTab(), -1);
  EXPECT_EQ(mMenu.FindPage(1)->Parent(), nullptr);
  mGlass.ShowPanel(mPanel);
  EXPECT_EQ(mMenu.CurrentTab(), 1);
  EXPECT_EQ(mJournal, (std::vector<std::string>{"show Equipment", "hide Equipment", "show Materials", "hide Materials",
                                                "show Materials"}));
}

TEST_F(TabMenuTest, MenuRightOnTheLastTabShowsTheFirstPageAndMovesTheGlassOn)
{
  mGlass.ShowPanel(mPanel);
  EXPECT_TRUE(Fire("Menu Right", eInputPress));
  EXPECT_TRUE(Fire("Menu Right", eInputRepeat));
  EXPECT_EQ(mMenu.CurrentTab(), 2);
  EXPECT_EQ(ShownPanel(), "Inventory") << "inside the menu the glass does not see the key";
  // On the last tab one key press does two things: the menu wraps to its first page, and the glass
  // also moves from panel 2 to panel 3. The first page is therefore shown and at once hidden, the
  // last two journal entries.
  EXPECT_TRUE(Fire("Menu Right", eInputPress));
  EXPECT_EQ(mMenu.mTabList.mList.mSelection, 0) << "the menu wrapped to its first page";
  EXPECT_EQ(ShownPanel(), "Party") << "and the glass moved to its next panel";
  EXPECT_EQ(mMenu.Parent(), nullptr);
  EXPECT_EQ(mJournal, (std::vector<std::string>{"show Equipment", "hide Equipment", "show Materials", "hide Materials",
                                                "show Aid", "hide Aid", "show Equipment", "hide Equipment"}));
}

TEST_F(TabMenuTest, ACaptionWithoutAPageBecomesCurrentAndShowsNothing)
{
  // Id 3 has a caption but no page behind it, so selecting it only hides the page shown before.
  mMenu.mTabList.mList.mItems.push_back({3, "Crafting", 0});
  mGlass.ShowPanel(mPanel);
  mMenu.SelectTab(3);
  EXPECT_EQ(mMenu.CurrentTab(), 3);
  for (int id = 0; id < 3; ++id)
    EXPECT_EQ(mMenu.FindPage(id)->Parent(), nullptr);
  // Selecting the current tab again must not add to the journal.
  mMenu.SelectTab(3);
  EXPECT_EQ(mJournal, (std::vector<std::string>{"show Equipment", "hide Equipment"}));
}

TEST_F(TabMenuTest, OnlyPressesAndRepeatsStepButEveryStateOfTheTwoKeysIsTaken)
{
  struct Case
  {
    const char* mAction;
    int mState;
    bool mHandled;
    int mTab;
  };
  for (const Case& c : {Case{"Menu Right", eInputHeld, true, 0}, Case{"Menu Left", eInputRelease, true, 0},
                        Case{"Menu Tab", eInputPress, false, 0}, Case{"Menu Up", eInputPress, false, 0}})
  {
    SCOPED_TRACE(std::string(c.mAction) + " " + std::to_string(c.mState));
    // Called on the menu directly, so the result is the menu's own answer without the glass taking
    // part.
    EXPECT_EQ(mMenu.OnKeyAction(Action(c.mAction), c.mState), c.mHandled);
    EXPECT_EQ(mMenu.mTabList.mList.mSelection, c.mTab);
  }
}
