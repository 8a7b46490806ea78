/*
 * Drives the sliding glass pane through a real window and compares the rendered back buffer with
 * stored pictures, one set per window size. A scene built after the window fixture registers
 * panels whose show and hide callbacks move elements in and out of the glass. The tests then show
 * a panel, run frames until the pane rests, and capture. The scene has to go before the fixture is
 * torn down, because its destructor still writes to a panel held by the glass.
 */
#include "Client/Gui/AmountSelectMenu.h"
#include "Client/Gui/DialogMenu.h"
#include "Client/Gui/DropList.h"
#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Gui/TabMenu.h"
#include "Client/Gui/TextObject.h"
#include "Client/Gui/TreeList.h"
#include "Client/Render/RenderDevice.h"
#include "Platform/Gfx/GfxDevice.h"
#include "GuiWindowFixture.h"
#include "Support/PictureCompare.h"
#include "Support/StateWait.h"

#include <chrono>
#include <memory>
#include <string>

namespace
{
// A panel that puts one element into the glass while shown.
struct ElementPanel
{
  // The panel's callbacks keep the raw address of this object, so it must stay where it was built
  // while the panel can still be shown or hidden. GlassScene meets this by holding it as a plain
  // member and living on the heap.
  ElementPanel(GuiBase& element, const std::string& name, int id)
      : mElement(element)
  {
    GlassPanel* panel = gGlass->AddPanel(name, id);
    panel->mOnShow = Callback<void(GlassPanel&)>(this, [](void* self, GlassPanel&) {
      gGlass->AddChild(&static_cast<ElementPanel*>(self)->mElement);
    });
    panel->mOnHide = Callback<void(GlassPanel&)>(this, [](void* self, GlassPanel&) {
      gGlass->RemoveChild(&static_cast<ElementPanel*>(self)->mElement);
    });
  }
  GuiBase& mElement;
};

// An inventory-like page: a tree of nested categories beside a drop list.
class ListPage : public TabItem
{
public:
  ListPage()
  {
    mTree.mPosition = {310, 140};
    mTree.mSize = {648, 300};
    mTree.mScrollBar.mPosition = {940, 140};
    mTree.mScrollBar.mSize = {18, 300};
    AddRow("Weapon>Pistol", "Sidearm", 1, 0, " (90%)");
    AddRow("Weapon>Pistol", "Old revolver", 2, 1, "");
    AddRow("Weapon>Rifle", "Long rifle with a name far too long to fit into this row of the list", 3, 2, "");
    AddRow("Armor>Under", "Vest", 4, 0, "");
    AddRow("Armor>Under", "Leggings", 5, 1, "");
    AddRow("", "Money x $12.50", 6, 0, "");
    // The sort keys are in place before Commit, and the expansion is set after it, on the tree
    // that ShownRoot returns.
    mTree.GetCategoryPath("Weapon").mSortKey = "!1";
    mTree.GetCategoryPath("Armor").mSortKey = "!3";
    mTree.Commit();
    ExpandAll(mTree.ShownRoot());
    // This index path needs the first shown node to be a category that holds a category with at
    // least two rows. Weapon>Pistol has two; the money row, added under the empty path, has no
    // children and would break the path if it came first.
    mTree.ShownRoot().mChildren[0].mChildren[0].mChildren[1].mSelected = true;
    mTree.Refresh();
    mDrop.SetPosition({1000, 160}, 5);
    for (int i = 0; i < 12; ++i)
      mDrop.mList.mItems.push_back({i, "Option " + std::to_string(i + 1), 0});
    // Keys run from 0 to 11 while captions run from 1 to 12, so key 2 selects "Option 3". The
    // items must be in the list before this call.
    mDrop.SelectKey(2);
    AddChild(&mTree);
    AddChild(&mDrop);
  }
  void AddRow(const std::string& path, const std::string& text, int id, int state, const std::string& suffix)
  {
    // The reference points into the parent's child list, so the row is filled in at once, before
    // another AddRow can grow that list.
    TreeNode& row = mTree.GetCategoryPath(path).mChildren.emplace_back();
    row.mText = text;
    row.mId = id;
    row.mState = state;
    row.mSuffix = suffix;
  }
  // Works on the children only, so the flag of the node passed in stays as it was. Plain rows get
  // false, since the flag is copied from mCategory.
  static void ExpandAll(TreeNode& node)
  {
    for (TreeNode& child : node.mChildren)
    {
      child.mExpanded = child.mCategory;
      ExpandAll(child);
    }
  }
  TreeList mTree;
  DropList mDrop;
};

class TextPage : public TabItem
{
public:
  TextPage() { AddChild(&mText); }
  TextObject mText;
};

// Three panels: a plain text, a tabbed window with two pages, and a window with a button.
struct GlassScene
{
  GlassScene()
      : mParty(mPartyText, "Party", 3)
      , mStats(mStatsWindow, "Stats", 11)
  {
    mPartyText.AddTextAt("Nobody has joined your party yet.", {400, 200}, TextColour{});
    mStatsButton.mPosition = {400, 200};
    mStatsButton.mSize = {0, 36};
    mStatsButton.SetText("Refresh");
    mStatsWindow.AddChild(&mStatsButton);
    auto page = std::make_unique<ListPage>();
    // The raw pointer is taken before the move, which leaves the local unique_ptr empty. The menu
    // owns the page from then on, and mListPage is valid only as long as mMenu is.
    mListPage = page.get();
    mMenu.AddPage(std::move(page), "Equipment");
    auto text = std::make_unique<TextPage>();
    text->mText.AddTextAt("Materials page", {400, 200}, TextColour{});
    mMenu.AddPage(std::move(text), "Materials");
    // The game's own inventory window has registered this panel already: the scene's menu takes
    // it over for the test and leaves it without a window when it goes.
    mInventoryPanel = gGlass->AddPanel("Inventory", 2);
    mMenu.AttachToPanel(*mInventoryPanel);
  }
  ~GlassScene()
  {
    // The destructor body runs before the members are destroyed, so the panel drops its callbacks
    // while the menu still exists.
    mInventoryPanel->mOnShow = {};
    mInventoryPanel->mOnHide = {};
  }

  // The elements are declared ahead of the ElementPanels that refer to them. Members are destroyed
  // in reverse, so each reference goes before its element does.
  TextObject mPartyText;
  GuiBase mStatsWindow;
  Button mStatsButton;
  ElementPanel mParty;
  ElementPanel mStats;
  TabMenu mMenu;
  ListPage* mListPage = nullptr;
  GlassPanel* mInventoryPanel = nullptr;
};

class GlassSceneTest : public GuiWindowFixture
{
protected:
  // A skip or fatal failure in the base SetUp only returns from that function, so both are checked
  // here before the scene touches gGlass.
  void SetUp() override
  {
    GuiWindowFixture::SetUp();
    if (!IsSkipped() && !HasFatalFailure())
      mScene = std::make_unique<GlassScene>();
  }
  void TearDown() override
  {
    mScene.reset();
    GuiWindowFixture::TearDown();
  }

  // Frames until the pane stops moving.
  void Settle()
  {
    auto until = std::chrono::steady_clock::now() + kStateWait;
    // No real height is negative, so the first comparison lets the loop run. It ends once a round
    // of frames leaves the height exactly unchanged, or at the time limit, which by itself fails
    // nothing; the checks after Settle have to notice a pane still moving.
    float last = -1.0f;
    while (gGlass->mHeight != last && std::chrono::steady_clock::now() < until)
    {
      last = gGlass->mHeight;
      Frames();
    }
    Frames();
  }
  Picture Capture()
  {
    Picture picture;
    EXPECT_EQ(gDevice->ReadPixels(*gDevice->BackBuffer(), picture.mRgba, picture.mWidth, picture.mHeight), 0);
    return picture;
  }
  // Puts the window width between stem and extension: "GlassOpen" at 1280 by 720 becomes
  // "GlassOpen1280.png".
  std::string Name(const std::string& stem) const { return stem + std::to_string(GetParam().first) + ".png"; }

  std::unique_ptr<GlassScene> mScene;
};
} // namespace

TEST_P(GlassSceneTest, TheGlassSlidesFromConsoleHeightToOpenWithItsPanelsAndTheContentsStayUpright)
{
  ASSERT_TRUE(gGlass->HasTexture()) << mHome->Read("Vostrel.log");
  MoveTo(1900, 10);
  Settle();
  EXPECT_FLOAT_EQ(gGlass->mHeight, gGlass->ClosedHeight());
  ExpectPictureMatches(Capture(), Name("GlassClosed"), 24, 0.01);

  gGlass->mLockCount = 0;
  gGlass->ShowPanel(mScene->mInventoryPanel);
  EXPECT_TRUE(gGUIManager->mOpen);
  Frames(); // the pointer shows and follows the mouse from the next frame on
  Click(1100, 175); // opens the drop list
  EXPECT_TRUE(mScene->mListPage->mDrop.IsOpen());
  MoveTo(1900, 10);
  Settle();
  EXPECT_FLOAT_EQ(gGlass->mHeight, GUIGlass::kOpenHeight);
  ExpectPictureMatches(Capture(), Name("GlassOpen"), 24, 0.01);

  // Half way down, the same contents show lower on the screen, cut at the pane's top.
  gGlass->mHeight = 600.0f;
  // The zero time step applies the height set by hand without letting the slide advance. Render is
  // then called directly, since Frames would let the pane move on towards its open height.
  gGlass->Update(0.0);
  ASSERT_EQ(mLoop.Render(), 0);
  ExpectPictureMatches(Capture(), Name("GlassSliding"), 24, 0.01);
  EXPECT_EQ(mHome->Read("Vostrel.log").find("Error: "), std::string::npos) << mHome->Read("Vostrel.log");
}

TEST_P(GlassSceneTest, TheMessageBoxAndTheAmountPromptCoverWhatLiesBelow)
{
  gGlass->mLockCount = 0;
  // Id 11 is the Stats panel of GlassScene. Showing it puts mStatsWindow into the glass, so the
  // prompt opened below has a parent that is on screen.
  gGlass->ShowPanel(gGlass->FindPanel(11));
  AmountSelectMenu prompt;
  prompt.Open(mScene->mStatsWindow, "Drop how many?", "Rope x 12", 12.0f);
  DialogMenu dialog;
  bool answered = false;
  // The callback writes through the address of the local flag. The flag starts false, so it turns
  // true only if the dialog reports ok.
  dialog.Setup(Callback<void(bool)>(&answered, [](void* flag, bool ok) { *static_cast<bool*>(flag) = ok; }),
               "Really quit?\n%ff00ffffUnsaved changes are lost.", true);
  gGUIManager->AddChild(&dialog);
  Frames();
  MoveTo(1900, 10);
  Settle();
  ExpectPictureMatches(Capture(), Name("GlassDialogs"), 24, 0.01);

  Click(dialog.mOk.mPosition.mX + 10, dialog.mOk.mPosition.mY + 10);
  EXPECT_TRUE(answered);
  // The dialog is still a live local here, so a null parent shows that answering took it out of
  // the tree, not that it was destroyed.
  EXPECT_EQ(dialog.Parent(), nullptr);
  EXPECT_EQ(mHome->Read("Vostrel.log").find("Error: "), std::string::npos) << mHome->Read("Vostrel.log");
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, GlassSceneTest,
                         testing::Values(std::make_pair(1280, 720), std::make_pair(960, 540)), WindowSizeName);
