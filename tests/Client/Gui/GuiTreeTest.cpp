/*
 * Checks how the interface tree routes clicks and keys, moves the focus, and keeps parent, capture
 * and cursor state consistent, all without a window. Tests hang probes under the manager, fire
 * actions, and compare the shared journal, whose order shows who was asked first and who took the
 * action. The fixture opens GUI mode up front, since the manager takes clicks only while it is
 * open. Elements are locals of each test and leave the tree by being destroyed.
 */
#include "Client/Gui/EditBox.h"
#include "GuiFixture.h"

namespace
{
using Journal = std::vector<std::string>;

class GuiTreeTest : public GuiFixture
{
protected:
  GuiTreeTest() { mManager->Open(); }
};
} // namespace

TEST_F(GuiTreeTest, ThePointerHitsOnlyStrictlyInsideTheRectangle)
{
  Journal journal;
  Probe box("box", &journal, 100, 100, 50, 40);
  mManager->AddChild(&box);
  struct Case
  {
    float mX, mY;
    bool mHit;
  };
  // The box covers x 100 to 150 and y 100 to 140. Points exactly on any of the four edges miss,
  // while 0.01 inside a corner hits.
  const Case cases[] = {
    {125, 120, true}, {100, 120, false}, {150, 120, false}, {125, 100, false}, {125, 140, false},
    {100.01f, 100.01f, true}, {149.99f, 139.99f, true}, {99, 120, false},
  };
  for (const Case& c : cases)
  {
    journal.clear();
    Fire("Menu Click", eInputPress, c.mX, c.mY);
    EXPECT_EQ(journal.size(), c.mHit ? 1u : 0u) << c.mX << ", " << c.mY;
  }
}

TEST_F(GuiTreeTest, LaterSiblingsAndChildrenOutsideTheirParentAreTriedFirst)
{
  Journal journal;
  Probe parent("parent", &journal, 0, 0, 400, 400);
  Probe early("early", &journal, 100, 100, 100, 100);
  Probe late("late", &journal, 150, 150, 100, 100);
  Probe outside("outside", &journal, 1000, 1000, 50, 50);
  mManager->AddChild(&parent);
  parent.AddChild(&early);
  parent.AddChild(&late);
  parent.AddChild(&outside);

  Fire("Menu Click", eInputPress, 175, 175);
  // The journal shows the action's name in lower case followed by the state: 0 is a press, 2 held
  // and 3 a release.
  EXPECT_EQ(journal, (Journal{"late menu click 0"}));
  journal.clear();
  // The point (175, 175) lies in all three rectangles. Once the late sibling declines, the early
  // one takes the click, so the parent beneath is not asked.
  late.mTakesMouse = false;
  Fire("Menu Click", eInputPress, 175, 175);
  EXPECT_EQ(journal, (Journal{"late menu click 0", "early menu click 0"})) << "the earlier one is tried next";
  journal.clear();
  Fire("Menu Click", eInputPress, 1010, 1010);
  EXPECT_EQ(journal, (Journal{"outside menu click 0"})) << "a parent does not clip its children";
}

TEST_F(GuiTreeTest, InGuiModeEveryClickIsTakenAndGameplaySeesItOnlyWhenClosed)
{
  struct Counter
  {
    int mClicks = 0;
    static bool Count(void* context, InputAction&, int)
    {
      ++static_cast<Counter*>(context)->mClicks;
      return true;
    }
  } gameplay;
  // Gameplay subscribes while the GUI is closed, so the manager that opens afterwards has to get
  // ahead of a subscriber already there.
  mManager->Close();
  Action("Menu Click").Subscribe(InputAction::Subscriber(&gameplay, &Counter::Count));
  mManager->Open();
  EXPECT_TRUE(Fire("Menu Click", eInputPress, 500, 500));
  EXPECT_EQ(gameplay.mClicks, 0) << "a click on empty space is consumed";
  mManager->Close();
  Fire("Menu Click", eInputPress, 500, 500);
  EXPECT_EQ(gameplay.mClicks, 1);
  mManager->Open();
  mManager->Open();
  // One close must undo two opens: openings are not counted, so gameplay gets the very next click.
  mManager->Close();
  Fire("Menu Click", eInputPress, 500, 500);
  EXPECT_EQ(gameplay.mClicks, 2) << "opening twice subscribes once";
}

TEST_F(GuiTreeTest, KeyActionsReachEveryElementUntilOneTakesThem)
{
  Journal journal;
  Probe window("window", &journal);
  Probe field("field", &journal);
  mManager->AddChild(&window);
  window.AddChild(&field);
  window.mTakesKeys = true;
  EXPECT_TRUE(Fire("Console", eInputPress));
  // Neither probe has the focus. A probe notes a key only if it takes it, so the field's refusal
  // leaves no entry.
  EXPECT_EQ(journal, (Journal{"window key console 0"})) << "focus does not filter the walk";
  journal.clear();
  field.mTakesKeys = true;
  Fire("Console", eInputRelease);
  // With both willing, the field takes the key and the window gets nothing: children are asked
  // before their parent.
  EXPECT_EQ(journal, (Journal{"field key console 3"}));
}

TEST_F(GuiTreeTest, CaptureSendsClicksToTheDraggedElementWhileHoverFollowsThePointer)
{
  Journal journal;
  Probe thumb("thumb", &journal, 100, 100, 20, 20);
  Probe other("other", &journal, 500, 500, 100, 100);
  mManager->AddChild(&thumb);
  mManager->AddChild(&other);
  // The pointer stays over the other probe throughout. The capture redirects just the main click,
  // held and released, to the thumb; the right click and the hover sent by Update still go by
  // position.
  mManager->mCapture = &thumb;
  Fire("Menu Click", eInputHeld, 550, 550);
  Fire("Right Menu Click", eInputPress, 550, 550);
  mManager->Update(0.016);
  Fire("Menu Click", eInputRelease, 550, 550);
  EXPECT_EQ(journal, (Journal{"thumb menu click 2", "other right menu click 0", "other mouse hover 2",
                              "thumb menu click 3"}));
}

TEST_F(GuiTreeTest, FocusMovesDepthFirstWithoutWrappingAndCallsLoseBeforeGain)
{
  Journal journal;
  // The form and the group cannot take the focus but are still walked through, so the order is a,
  // b, c. They get no journal, which leaves only the focus changes of the three fields in it.
  Probe form("form", nullptr), a("a", &journal), group("group", nullptr), b("b", &journal), c("c", &journal);
  form.mFocusable = false;
  group.mFocusable = false;
  mManager->AddChild(&form);
  form.AddChild(&a);
  form.AddChild(&group);
  group.AddChild(&b);
  form.AddChild(&c);

  EXPECT_TRUE(mManager->FocusNext()) << "the root starts with the focus";
  EXPECT_TRUE(a.mHasFocus);
  // The flag marks each ancestor of the focused element, up to the manager, and is cleared when
  // the focus leaves that branch.
  EXPECT_TRUE(form.mDescendantFocus && mManager->mDescendantFocus);
  EXPECT_FALSE(mManager->mHasFocus);
  EXPECT_TRUE(mManager->FocusNext());
  EXPECT_TRUE(b.mHasFocus);
  EXPECT_TRUE(group.mDescendantFocus);
  EXPECT_TRUE(mManager->FocusNext());
  EXPECT_TRUE(c.mHasFocus);
  EXPECT_FALSE(group.mDescendantFocus);
  EXPECT_FALSE(mManager->FocusNext()) << "no wrap";
  // The failed step left the focus on c, so setting it again must add no further lose or gain to
  // the journal.
  c.SetFocus();
  EXPECT_EQ(journal, (Journal{"a gain", "a lose", "b gain", "b lose", "c gain"})) << "setting it again calls nothing";
  // Wrapping takes two calls: FocusFirst goes back to the root, and the next step reaches a.
  EXPECT_TRUE(mManager->FocusFirst()) << "the caller wraps through the root";
  EXPECT_TRUE(mManager->FocusNext());
  EXPECT_TRUE(a.mHasFocus);
  EXPECT_FALSE(c.mHasFocus);
}

TEST_F(GuiTreeTest, AnElementHasOneParentAndLeavesTheTreeWhenDestroyed)
{
  Probe first("first", nullptr), second("second", nullptr), child("child", nullptr);
  mManager->AddChild(&first);
  mManager->AddChild(&second);
  first.AddChild(&child);
  first.AddChild(&child);
  EXPECT_EQ(first.Children().size(), 1u) << "a repeat add does nothing";
  second.AddChild(&child);
  EXPECT_TRUE(first.Children().empty()) << "adding elsewhere moves it";
  EXPECT_EQ(child.Parent(), &second);
  {
    Probe doomed("doomed", nullptr, 0, 0, 10, 10);
    Probe orphan("orphan", nullptr);
    mManager->AddChild(&doomed);
    mManager->mCapture = &doomed;
    {
      // The inner scope destroys the parent while its child lives on, the reverse of the doomed
      // probe, which dies while its parent and the capture still refer to it.
      Probe parent("parent", nullptr);
      parent.AddChild(&orphan);
    }
    EXPECT_EQ(orphan.Parent(), nullptr) << "a destroyed parent leaves no dangling pointer";
    second.AddChild(&doomed);
  }
  EXPECT_EQ(second.Children().size(), 1u) << "destroying detaches from the parent";
  EXPECT_EQ(mManager->mCapture, nullptr) << "and releases the capture";
  // The point lies inside the rectangle the destroyed probe had. A stale pointer in the tree would
  // be followed here.
  Fire("Menu Click", eInputPress, 5, 5);
}

TEST_F(GuiTreeTest, RemovingAWindowLeavesItsFocusedFieldFocusedUntilTheOwnerClearsIt)
{
  Probe window("window", nullptr);
  EditBox field;
  window.mFocusable = false;
  mManager->AddChild(&window);
  window.AddChild(&field);
  field.SetFocus();
  EXPECT_TRUE(mInput.HasCharListener());
  mManager->RemoveChild(&window);
  EXPECT_TRUE(field.mHasFocus);
  // The window is already out of the tree, so clearing works down from the detached window itself
  // to its focused field.
  window.ClearFocus();
  EXPECT_FALSE(field.mHasFocus);
  EXPECT_FALSE(mInput.HasCharListener()) << "losing the focus removes the character listener";
}

TEST_F(GuiTreeTest, RemovingAnElementFromAParentThatDoesNotHoldItLeavesItsParentAlone)
{
  Probe holder("holder", nullptr);
  Probe stranger("stranger", nullptr);
  Probe child("child", nullptr);
  mManager->AddChild(&holder);
  mManager->AddChild(&stranger);
  holder.AddChild(&child);
  stranger.RemoveChild(&child);
  EXPECT_EQ(child.Parent(), &holder);
  // An assertion, since the next line indexes the list.
  ASSERT_EQ(holder.Children().size(), 1u);
  EXPECT_EQ(holder.Children()[0], &child);
}

TEST_F(GuiTreeTest, AHiddenGuiInGuiModeHidesTheCursorButStillTakesClicks)
{
  Journal journal;
  Probe box("box", &journal, 0, 0, 100, 100);
  mManager->AddChild(&box);
  mManager->mVisible = false;
  // Visibility takes effect on the cursor and on the input manager's flag at the next Update, not
  // when the field is set.
  mManager->Update(0.016);
  EXPECT_FALSE(mManager->mCursorShown);
  EXPECT_FALSE(mInput.mGuiModeOpen);
  Fire("Menu Click", eInputPress, 50, 50);
  // Only the last entry is compared, because Update sends hover to what lies under the pointer and
  // may have added entries before the click.
  EXPECT_EQ(journal.back(), "box menu click 0");
  mManager->mVisible = true;
  mManager->Update(0.016);
  EXPECT_TRUE(mManager->mCursorShown);
  EXPECT_TRUE(mInput.mGuiModeOpen);
}

TEST_F(GuiTreeTest, ClosingRemembersThePointerInWindowPixels)
{
  EXPECT_FALSE(mManager->mCursorSaved) << "until GUI mode first closes there is no place to go back to";
  mInput.mCursorX = 960.7f;
  mInput.mCursorY = 100.2f;
  mManager->Close();
  // The fraction is cut off, not rounded: 960.7 becomes 960, where rounding would give 961.
  EXPECT_EQ(mManager->mSavedCursorX, 960);
  EXPECT_EQ(mManager->mSavedCursorY, 100);
  EXPECT_TRUE(mManager->mCursorSaved);
}
