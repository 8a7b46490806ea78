/*
 * Tests a tree of categories and items from building through sorting and flattening to selection
 * by key and mouse. Rows are added under category paths, and Commit turns them into the shown
 * tree, carrying expansion and selection over by id. Tests may then set flags on the shown nodes,
 * and Refresh lays out the rows that follow from them. The category registry is reached through a
 * global that the fixture sets and clears, and the callbacks write into one list of strings.
 */
#include "Client/Gui/TreeList.h"
#include "Client/Render/SpriteBatch.h"
#include "GuiFixture.h"
#include "Shared/World/Categories.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// One item to add: the category path with its names separated by '>', the caption and the id by
// which a rebuild recognises the item.
struct Row
{
  std::string mPath;
  std::string mText;
  int mId;
};

// A tree list at (100, 100), 600 by 200 (ten rows of the fixture font), with the shared category
// registry.
class TreeListTest : public GuiFixture
{
protected:
  TreeListTest()
  {
    // Set before a test builds anything, because category ids come from this registry.
    gCategories = &mCategories;
    mTree.mPosition = {100, 100};
    mTree.mSize = {600, 200};
    mTree.mScrollBar.mPosition = {682, 100};
    mTree.mScrollBar.mSize = {18, 200};
    mManager->AddChild(&mTree);
    mManager->Open();
    // The context is the list of calls, not the fixture. A select call may bring a null node,
    // meaning that the selection was cleared, and is recorded as "none".
    mTree.mSelectCallback = TreeList::NodeCallback(&mCalls, [](void* calls, TreeList&, TreeNode* node) {
      static_cast<std::vector<std::string>*>(calls)->push_back("select " + (node ? node->mText : std::string("none")));
    });
    // Reads the node without a test for null, so an activation has to bring a node.
    mTree.mActivateCallback = TreeList::NodeCallback(&mCalls, [](void* calls, TreeList&, TreeNode* node) {
      static_cast<std::vector<std::string>*>(calls)->push_back("activate " + node->mText);
    });
  }
  ~TreeListTest() override { gCategories = nullptr; }

  // Adds each item under its category path and commits once at the end. Calling it again builds a
  // new tree, so node pointers from Find should be looked up afresh afterwards.
  void Build(const std::vector<Row>& rows)
  {
    for (const Row& row : rows)
    {
      TreeNode& item = mTree.GetCategoryPath(row.mPath).mChildren.emplace_back();
      item.mText = row.mText;
      item.mId = row.mId;
    }
    mTree.Commit();
  }
  // The texts of the shown rows from the top, with a category's flattened path.
  std::vector<std::string> ShownRows()
  {
    // Sorting the pairs orders rows by their y first, so the result follows the screen and not the
    // nesting of the nodes.
    std::vector<std::pair<float, std::string>> rows;
    Collect(mTree.ShownRoot(), "", rows);
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> texts;
    for (const auto& [y, text] : rows)
      texts.push_back(text);
    return texts;
  }
  // Carries the names of flattened categories down to the next category with a row. With "Weapon"
  // flattened, "Pistol" receives "Weapon>" and is listed as "Weapon>Pistol"; "Revolver" receives
  // an empty prefix because "Pistol" has its own row. An item ignores the prefix, so "Bread" under
  // the flattened "Food" is listed as "Bread".
  static void Collect(TreeNode& node, const std::string& prefix, std::vector<std::pair<float, std::string>>& rows)
  {
    for (TreeNode& child : node.mChildren)
    {
      std::string path = child.IsFlattened() ? prefix + child.mText + ">" : "";
      if (child.mShown)
        rows.push_back({child.mRowPosition.mY, (child.mCategory ? prefix : "") + child.mText});
      Collect(child, path, rows);
    }
  }
  TreeNode* Find(const std::string& text) { return Find(mTree.ShownRoot(), text); }
  // Searches depth first and tests a node before its children, so a category is found before an
  // item of the same name inside it. The result is null without a match, and most tests use it
  // unchecked, so the text has to exist.
  static TreeNode* Find(TreeNode& node, const std::string& text)
  {
    for (TreeNode& child : node.mChildren)
    {
      if (child.mText == text)
        return &child;
      if (TreeNode* found = Find(child, text))
        return found;
    }
    return nullptr;
  }
  std::string Selected()
  {
    TreeNode* node = mTree.ShownRoot().FindSelected();
    return node ? node->mText : "none";
  }

  Categories mCategories;
  TreeList mTree;
  std::vector<std::string> mCalls;
};

const std::vector<Row> kInventory = {
  {"Weapon>Pistol", "Sidearm", 1}, {"Weapon>Pistol", "Revolver", 2}, {"Armor>Under", "Vest", 3},
  {"Armor>Under", "Leggings", 4},  {"Food", "Bread", 5},              {"", "Money", 6},
};
} // namespace

TEST_F(TreeListTest, OneChildCategoriesGiveTheirRowToTheChild)
{
  Build(kInventory);
  // This only changes the nodes' state; the rows follow with Refresh.
  mTree.ShownRoot().ExpandCategories();
  mTree.Refresh();
  // "Weapon" holds only "Pistol", which shows as 'Weapon>Pistol' (and sorts as a category);
  // "Armor" likewise; "Bread" alone in "Food" and "Money" under the empty category stand alone.
  EXPECT_EQ(ShownRows(), (std::vector<std::string>{"Weapon>Pistol", "Revolver", "Sidearm", "Armor>Under", "Leggings",
                                                   "Vest", "Bread", "Money"}));
  EXPECT_EQ(mTree.Icons().QuadCount(), 2u) << "one icon per row with children";
}

TEST_F(TreeListTest, SortKeysAndNumbersOrderRowsAndMixedKeysStillSortSoundly)
{
  struct Case
  {
    const char* mName;
    std::vector<std::string> mKeys;
    std::vector<std::string> mSorted;
  };
  // The expected order is keys with '!', then numbers by value, then the rest by bytes. In the
  // circle case bytes put " 50" before "!" and "!" before "10", while the values put 10 before 50.
  // Such a circle is no valid order for a sort, so numbers have to form a group of their own,
  // giving "!", "10", " 50" from either starting order.
  const std::vector<Case> cases = {
    {"fixed categories first", {"Material", "!3", "Food", "!1", "!2"}, {"!1", "!2", "!3", "Food", "Material"}},
    {"numbers by value", {"10 mm", "9 mm", "12.7 mm", "Bolt"}, {"9 mm", "10 mm", "12.7 mm", "Bolt"}},
    {"keys that compare in a circle pair by pair", {" 50", "!", "10"}, {"!", "10", " 50"}},
    {"the same keys in another order", {"10", " 50", "!"}, {"!", "10", " 50"}},
    {"signs and points", {"-2", "+1", ".5", "x"}, {"-2", ".5", "+1", "x"}},
    {"bytes for the rest", {"b", "B", "a", ""}, {"", "B", "a", "b"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mName);
    TreeNode root;
    // Turned off so that the keys alone decide the order.
    root.mCategoriesFirst = false;
    for (const std::string& key : c.mKeys)
      root.mChildren.emplace_back().mSortKey = key;
    TreeNode::SortTree(root);
    std::vector<std::string> sorted;
    for (const TreeNode& child : root.mChildren)
      sorted.push_back(child.mSortKey);
    EXPECT_EQ(sorted, c.mSorted);
  }
}

TEST_F(TreeListTest, CategoriesComeFirstWhereTheParentAsksAndAOneChildCategorySortsAsItsChild)
{
  Build({{"", "Zeta", 1}, {"Box", "Alpha", 2}, {"Crate>Lid", "Omega", 3}, {"Crate>Lid", "Beta", 4}});
  std::vector<std::string> top;
  for (const TreeNode& child : mTree.ShownRoot().mChildren)
    top.push_back(child.mText);
  // "" (holding the item "Zeta") and "Box" (holding the item "Alpha") sort as items, after the
  // category "Crate" (holding the category "Lid", which sorts as a category).
  EXPECT_EQ(top, (std::vector<std::string>{"Crate", "Box", ""}));
}

TEST_F(TreeListTest, RebuildingKeepsExpansionAndSelectionById)
{
  Build(kInventory);
  // Flags are set on the nodes directly, without clicks or callbacks, so the test is only about
  // what the rebuild carries over.
  Find("Weapon")->mExpanded = true;
  Find("Pistol")->mExpanded = true;
  Find("Revolver")->mSelected = true;
  std::vector<Row> again = kInventory;
  again[1].mText = "Revolver (worn)"; // same id, new text
  // Gives "Weapon" a second child, so it is no longer a one-child category, and still it has to
  // stay expanded.
  again.push_back({"Weapon>Rifle", "Rifle", 7});
  Build(again);
  EXPECT_TRUE(Find("Weapon")->mExpanded);
  EXPECT_TRUE(Find("Pistol")->mExpanded);
  EXPECT_FALSE(Find("Under")->mExpanded);
  EXPECT_EQ(Selected(), "Revolver (worn)");
  EXPECT_EQ(mCategories.FindCategory("Pistol")->mID, Find("Pistol")->mId) << "ids come from the registry";
  EXPECT_EQ(mCategories.Entries().size(), 7u) << "each name once: Weapon, Pistol, Armor, Under, Food, the empty one, Rifle";
}

TEST_F(TreeListTest, ARowTooWideEndsInDotsAndANarrowListStillLaysOut)
{
  // Two children keep "Tools" from being flattened, so it has its own row and must be expanded to
  // show them.
  Build({{"Tools", "A very long name of a tool that the list cannot hold in one row", 1}, {"Tools", "Saw", 2}});
  Find("Tools")->mExpanded = true;
  mTree.Refresh();
  const SpriteBatch& glyphs = mTree.Text().Batch();
  float right = 0.0f;
  for (uint32_t quad = 0; quad < glyphs.QuadCount(); ++quad)
    right = std::max(right, glyphs.Vertex(quad * 4 + 3).mX);
  EXPECT_LE(right, 700.0f);
  EXPECT_GT(right, 650.0f) << "cut at the list's edge, not before";

  // Widths with little or no room for text, even a negative one, may cost letters but not rows;
  // only the height decides how many rows fit.
  for (float width : {20.0f, 0.0f, -5.0f})
  {
    mTree.mSize = {width, 200};
    mTree.Refresh();
    EXPECT_TRUE(Find("Saw")->mShown);
  }
  mTree.mSize = {600, 0};
  mTree.Refresh();
  EXPECT_FALSE(Find("Saw")->mShown) << "no rows fit";
}

TEST_F(TreeListTest, MenuDownPastTheLastRowClearsAndThenStartsFromTheTop)
{
  Build({{"Tools", "Axe", 1}, {"Tools", "Saw", 2}, {"Food", "Bread", 3}});
  Find("Tools")->mExpanded = true;
  mTree.Refresh();
  std::vector<std::string> seen;
  for (int step = 0; step < 6; ++step)
  {
    EXPECT_TRUE(Fire("Menu Down", eInputPress));
    seen.push_back(Selected());
  }
  // Four rows and then one step with no selection make a ring of five, so the sixth step is back
  // at "Tools".
  EXPECT_EQ(seen, (std::vector<std::string>{"Tools", "Axe", "Saw", "Bread", "none", "Tools"}));
  seen.clear();
  for (int step = 0; step < 6; ++step)
  {
    EXPECT_TRUE(Fire("Menu Up", eInputRepeat));
    seen.push_back(Selected());
  }
  // Up from "Bread" passes its one-child category "Food", which has no row.
  EXPECT_EQ(seen, (std::vector<std::string>{"none", "Bread", "Saw", "Axe", "Tools", "none"}));
  EXPECT_TRUE(Fire("Menu Down", eInputRelease)) << "taken in every state";
  EXPECT_EQ(Selected(), "none");
}

TEST_F(TreeListTest, KeyboardSelectionScrollsTheSelectionIntoView)
{
  std::vector<Row> rows;
  // Starting at 100 gives the numbers equal length, so the order by text is also the order by
  // number.
  for (int i = 0; i < 30; ++i)
    rows.push_back({"Box", "Item " + std::to_string(100 + i), i});
  rows.push_back({"Other", "Last", 99});
  Build(rows);
  Find("Box")->mExpanded = true;
  mTree.Refresh();
  ASSERT_TRUE(mTree.mScrollBar.mVisible);
  // The first step selects "Box" and the other 14 go through "Item 100" to "Item 113".
  for (int step = 0; step < 15; ++step)
    Fire("Menu Down", eInputPress);
  EXPECT_EQ(Selected(), "Item 113");
  EXPECT_TRUE(Find("Item 113")->mShown);
  // The selected row has index 14. With ten rows in view, position 5 shows rows 5 to 14, the least
  // scrolling that brings it in.
  EXPECT_EQ(mTree.mScrollBar.mScrollPosition, 14 - 10 + 1);
}

TEST_F(TreeListTest, ClicksSelectAndToggleADoubleClickAlsoActivates)
{
  Build({{"Tools", "Axe", 1}, {"Tools", "Saw", 2}});
  mTree.Refresh();
  TreeNode* tools = Find("Tools");
  // A point just inside the row's corner, copied now because the click lays out the rows again.
  GuiVector at{tools->mRowPosition.mX + 5, tools->mRowPosition.mY + 5};
  Click("Menu Click", at.mX, at.mY);
  EXPECT_TRUE(Find("Tools")->mExpanded);
  // "Saw" has a row only after the click has expanded its category, so its position is read from
  // here on.
  TreeNode* saw = Find("Saw");
  ASSERT_TRUE(saw->mShown);
  // Drops what the click on "Tools" recorded, leaving only the double click's calls to compare.
  mCalls.clear();
  EXPECT_TRUE(Fire("Double Click", eInputPress, saw->mRowPosition.mX + 5, saw->mRowPosition.mY + 5));
  EXPECT_EQ(mCalls, (std::vector<std::string>{"select Saw", "activate Saw"}));
  EXPECT_TRUE(Fire("Double Click", eInputRelease, saw->mRowPosition.mX + 5, saw->mRowPosition.mY + 5));
  // Still inside the list, which ends at 700, 300, but its three rows of 20 end at y 160.
  EXPECT_FALSE(mTree.OnMouseAction({650, 290}, Action("Menu Click"), eInputPress)) << "no row there";
  EXPECT_EQ(Selected(), "Saw");
}

TEST_F(TreeListTest, AnEmptyTreeTakesKeysAndDrawsNothing)
{
  mTree.Commit();
  EXPECT_TRUE(Fire("Menu Down", eInputPress));
  EXPECT_TRUE(Fire("Menu Up", eInputPress));
  // The key is taken although nothing is selected. The activate callback would read a null node,
  // so it must not be called here.
  EXPECT_TRUE(Fire("Menu Select", eInputPress));
  EXPECT_EQ(mTree.Text().Batch().QuadCount(), 0u);
  EXPECT_FALSE(mTree.mScrollBar.mVisible);
}
