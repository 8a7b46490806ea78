/*
 * Drives a message dialog and an amount prompt with simulated input and checks what reaches their
 * owner. A probe covering the screen lies under the owner's window, so a click that the upper
 * controls let through shows up in mJournal. Confirming the prompt appends its amount to
 * mConfirmed, and closing it makes the owner's callback detach it from the window.
 */
#include "Client/Gui/AmountSelectMenu.h"
#include "Client/Gui/DialogMenu.h"
#include "GuiFixture.h"

#include <string>
#include <vector>

namespace
{
class DialogTest : public GuiFixture
{
protected:
  DialogTest()
  {
    mManager->AddChild(&mBelow);
    mWindow.mPosition = {0, 0};
    mWindow.mSize = {1920, 1080};
    mManager->AddChild(&mWindow);
    mManager->Open();
    // The lambdas capture nothing; their state comes in through the context pointer, so the type
    // in each cast must match the object passed beside it.
    mPrompt.mOkCallback = AmountSelectMenu::OwnerCallback(&mConfirmed, [](void* confirmed, AmountSelectMenu& menu) {
      static_cast<std::vector<float>*>(confirmed)->push_back(menu.GetFloat());
    });
    mPrompt.mCloseCallback = AmountSelectMenu::OwnerCallback(&mWindow, [](void* window, AmountSelectMenu& menu) {
      static_cast<GuiBase*>(window)->RemoveChild(&menu);
    });
    mPrompt.mEdit.mDecimal = true;
    mPrompt.mEdit.mNoMinus = true;
  }

  // Declared before mBelow, which keeps its address, and so also destroyed after it.
  std::vector<std::string> mJournal;
  Probe mBelow{"below", &mJournal, 0, 0, 1920, 1080};
  GuiBase mWindow;
  AmountSelectMenu mPrompt;
  std::vector<float> mConfirmed;
};
} // namespace

TEST_F(DialogTest, AMessageWithoutCancelHasTwoChildrenAndOkReportsOneAndLeaves)
{
  DialogMenu dialog;
  std::vector<int> answers;
  dialog.Setup(Callback<void(bool)>(&answers, [](void* list, bool ok) { static_cast<std::vector<int>*>(list)->push_back(ok); }),
               "Must enter a name for the save", false);
  EXPECT_EQ(dialog.Children().size(), 2u);
  mManager->AddChild(&dialog);
  dialog.mShown = true;
  Click("Menu Click", 1500, 900);
  EXPECT_TRUE(mJournal.empty()) << "the whole screen is covered";
  Click("Menu Click", dialog.mOk.mPosition.mX + 5, dialog.mOk.mPosition.mY + 5);
  EXPECT_EQ(answers, (std::vector<int>{1}));
  EXPECT_EQ(dialog.Parent(), nullptr);
  EXPECT_FALSE(dialog.mShown);

  // The same dialog is set up again with its own stored callback, so Cancel adds its 0 to the list
  // that already holds the 1 from OK.
  dialog.Setup(dialog.mResult, "Really delete?", true);
  EXPECT_EQ(dialog.Children().size(), 3u);
  mManager->AddChild(&dialog);
  Click("Menu Click", dialog.mCancel.mPosition.mX + 5, dialog.mCancel.mPosition.mY + 5);
  EXPECT_EQ(answers, (std::vector<int>{1, 0}));
}

TEST_F(DialogTest, ADialogWithoutACallbackStillCloses)
{
  DialogMenu dialog;
  dialog.Setup({}, "Notice", false);
  mManager->AddChild(&dialog);
  Click("Menu Click", dialog.mOk.mPosition.mX + 5, dialog.mOk.mPosition.mY + 5);
  EXPECT_EQ(dialog.Parent(), nullptr);
}

TEST_F(DialogTest, ThePromptTakesClicksInItsRectangleOnlyAndWithoutMaximumHasNoAll)
{
  // A maximum of 0 means there is none, so the All button is not attached.
  mPrompt.Open(mWindow, "Drop how many?", "Rope x 12", 0.0f);
  EXPECT_EQ(mPrompt.mAll.Parent(), nullptr);
  struct Case
  {
    float mX, mY;
    bool mReachesBelow;
  };
  // The points at x 351 and 349 lie on either side of the left edge.
  for (const Case& c : {Case{351, 231, false}, Case{523, 723, false}, Case{400, 600, false}, Case{700, 300, true},
                        Case{349, 400, true}})
  {
    SCOPED_TRACE(std::to_string(c.mX) + ", " + std::to_string(c.mY));
    mJournal.clear();
    Fire("Menu Click", eInputPress, c.mX, c.mY);
    EXPECT_EQ(!mJournal.empty(), c.mReachesBelow);
  }
  mPrompt.Close();
  EXPECT_EQ(mPrompt.Parent(), nullptr) << "the owner's close callback removed it";
  EXPECT_FALSE(mPrompt.IsOpen());
}

TEST_F(DialogTest, AllWritesTheMaximumAndConfirmsWithIt)
{
  mPrompt.Open(mWindow, "Transfer", "", 2.5f);
  ASSERT_EQ(mPrompt.mAll.Parent(), &mPrompt);
  mPrompt.Update(0.0);
  Click("Menu Click", mPrompt.mAll.mPosition.mX + 5, mPrompt.mAll.mPosition.mY + 5);
  // One click does both steps: it writes 2.5 into the field and confirms that amount.
  EXPECT_EQ(mPrompt.mEdit.mText, "2.5");
  EXPECT_EQ(mConfirmed, (std::vector<float>{2.5f}));
  EXPECT_FALSE(mPrompt.IsOpen());
  EXPECT_EQ(mPrompt.mAll.Parent(), nullptr);
}

TEST_F(DialogTest, ExitMenuIsSwallowedInEveryStateAndOnlyItsPressCloses)
{
  mPrompt.Open(mWindow, "Drop how many?", "", 0.0f);
  for (int state : {eInputRepeat, eInputHeld, eInputRelease})
  {
    EXPECT_TRUE(Fire("Exit Menu", state));
    EXPECT_TRUE(mPrompt.IsOpen());
  }
  EXPECT_TRUE(Fire("Exit Menu", eInputPress));
  EXPECT_FALSE(mPrompt.IsOpen());
  // Leaving through Exit Menu must not count as a confirmation.
  EXPECT_TRUE(mConfirmed.empty());
}

TEST_F(DialogTest, TheOwnerOnlyEverReadsAFiniteAmount)
{
  struct Case
  {
    const char* mText;
    float mAmount;
  };
  // "1e999" is too large for a float and gives 0, while "7..5" is read up to its second point and
  // gives 7.
  for (const Case& c : {Case{"3.25", 3.25f}, Case{"1e999", 0.0f}, Case{"", 0.0f}, Case{".", 0.0f}, Case{"7..5", 7.0f}})
  {
    SCOPED_TRACE(c.mText);
    mConfirmed.clear();
    mPrompt.Open(mWindow, "Amount", "", 0.0f);
    // Assigning the text goes round the typing filter, so the reading of the number is tested by
    // itself.
    mPrompt.mEdit.mText = c.mText;
    mPrompt.OnButton(mPrompt.mOk);
    EXPECT_EQ(mConfirmed, (std::vector<float>{c.mAmount}));
  }
}
