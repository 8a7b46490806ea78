// The inventory window's texts, marks and prompts by numbers, with the connection, the glass and
// the content managers as start-up makes them (no window, no renderer): the server's inventory and
// crafting messages go through the connection's dispatch, the window's requests come out of it.
#include "Client/Windows/CraftingMenu.h"
#include "Client/Windows/InventoryMenu.h"
#include "Client/Windows/InventoryText.h"
#include "Client/Windows/InventoryTrees.h"
#include "Client/Windows/MaterialsMenu.h"

#include "Support/ClientConnectionFixture.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/State/ClientState.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/PlayerMessages.h"

#include <cstring>

namespace InventoryWindowTests
{

namespace
{
enum Material : uint32_t
{
  eStone = 0,
  eWood = 1,
};
enum Recipe : int32_t
{
  eSingle = 0, // integral, two stone a piece
  ePair = 1,   // integral, half size, one stone a piece
  eHalf = 2,   // not integral, half size, two wood a piece
};

template <class Value>
void Append(std::vector<uint8_t>& bytes, Value value)
{
  uint8_t raw[sizeof(Value)];
  std::memcpy(raw, &value, sizeof(Value));
  bytes.insert(bytes.end(), raw, raw + sizeof(Value));
}

std::vector<uint8_t> StartCrafting(int32_t recipe, float amount)
{
  std::vector<uint8_t> bytes{eCrafting, eStartCrafting};
  Append(bytes, recipe);
  Append(bytes, amount);
  return bytes;
}

// The row whose whole text is the given one (the shared FindRow matches a prefix).
TreeNode* FindRowWithText(TreeNode& node, const std::string& text)
{
  for (TreeNode& child : node.mChildren)
  {
    if (child.mText == text)
      return &child;
    if (TreeNode* found = FindRowWithText(child, text))
      return found;
  }
  return nullptr;
}
} // namespace

class InventoryWindowTest : public ConnectionFixture
{
protected:
  InventoryWindowTest()
  {
    gGlass = &mGlass;
    gLocalPlayer = &mPlayer;
    for (const char* name : {"Stone", "Wood"})
    {
      auto* material = new MaterialData();
      material->mName = material->mEditorName = name;
      material->mCategory = "Raw";
      mMaterials.AddMaterial(material);
    }
    auto* money = new ProductData();
    money->mName = money->mEditorName = "Money";
    mMaterials.AddProduct(money);
    AddRecipe("Single", "Tools", "Stone", 2.0f, true, 1.0f);
    AddRecipe("Pair", "Tools", "Stone", 1.0f, true, 0.5f);
    AddRecipe("Half", "Furniture", "Wood", 2.0f, false, 0.5f);
    mMaterials.ProcessRecipes();
    // As the program wires the window when the player enters a game.
    mWindow.mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(&mConnection);
    mPlayer.mInventory.mCraftingChanged = Callback<void()>::Bind<&InventoryMenu::OnInventoryChanged>(&mWindow);
    mWindow.Register();
    Join();
    gGameState = eInGame;
  }
  ~InventoryWindowTest() override
  {
    mPlayer.mInventory.mCraftingChanged = {};
    gLocalPlayer = nullptr;
    gGlass = nullptr;
  }

  void AddRecipe(const char* name, const char* category, const char* input, float amount, bool integral, float size)
  {
    auto* recipe = new RecipeData();
    recipe->mName = name;
    recipe->mCategory = category;
    recipe->AddInput(input, amount);
    recipe->mIsIntegralRecipe = integral;
    recipe->mSize = size;
    mMaterials.AddRecipe(recipe);
  }

  // The server's item amount (7/2) through the connection.
  void Hold(Material material, float amount)
  {
    InventoryObject item(eMaterial);
    item.mTypeID.mID = material;
    item.mCount = amount;
    item.mInvID = 100 + material;
    Receive(PlayerMessages::Item(item));
  }

  // Selects the recipe's row and activates it as the tree does.
  void ActivateRecipe(const std::string& name)
  {
    CraftingMenu& page = *mWindow.mCrafting;
    TreeNode* row = FindRowWithText(page.mTree.ShownRoot(), name);
    ASSERT_NE(row, nullptr) << name;
    page.mTree.ShownRoot().ClearSelection();
    row->mSelected = true;
    page.mTree.mActivateCallback(page.mTree, row);
  }

  // What the server received after the first `from` messages.
  std::vector<std::vector<uint8_t>> SentSince(size_t from)
  {
    Pump();
    PumpUntil([&] { return mServer.mReceived.size() > from; });
    return {mServer.mReceived.begin() + std::ptrdiff_t(std::min(from, mServer.mReceived.size())), mServer.mReceived.end()};
  }

  GUIGlass mGlass;
  LocalPlayer mPlayer;
  InventoryMenu mWindow{mInterface.mInput, mPlayer, mConnection.mWindows.mCrafting};
};

TEST(InventoryTextTest, MoneyHasTwoDecimalsBelowAThousandAndNoneFromThere)
{
  EXPECT_EQ(FormatMoney(12.5f), "12.50");
  EXPECT_EQ(FormatMoney(999.999f), "1000.00");
  EXPECT_EQ(FormatMoney(1000.0f), "1000");
  EXPECT_EQ(FormatMoney(1234.5f), "1235");
}

TEST_F(InventoryWindowTest, TheMoneyRowShowsAtTheTopOnlyWhenAsked)
{
  Hold(eStone, 3.0f);
  InventoryObject money(eProduct);
  money.mTypeID.mID = 0;
  money.mCount = 12.5f;
  money.mInvID = 7;
  Receive(PlayerMessages::Item(money));
  ASSERT_EQ(mWindow.mMoney, ObjectID(eProduct, 0));

  TreeList& tree = mWindow.mMaterials->mTree;
  InventoryTrees::FillMaterialTree(mPlayer.mInventory, tree, false, mWindow.mMoney);
  tree.Commit();
  EXPECT_EQ(FindRowWithText(tree.ShownRoot(), "Money x $12.50"), nullptr);
  EXPECT_NE(FindRowWithText(tree.ShownRoot(), "Stone x 3"), nullptr);
  InventoryTrees::FillMaterialTree(mPlayer.mInventory, tree, true, mWindow.mMoney);
  tree.Commit();
  ASSERT_NE(FindRowWithText(tree.ShownRoot(), "Money x $12.50"), nullptr);
  EXPECT_EQ(tree.ShownRoot().mChildren.front().mChildren.front().mText, "Money x $12.50") << "sorted first";
}

TEST_F(InventoryWindowTest, RecipeRowsTakeTheirMarksFromWhatArrives)
{
  CraftingMenu& page = *mWindow.mCrafting;
  page.Update(0.0);
  TreeNode& root = page.mTree.ShownRoot();
  ASSERT_NE(FindRowWithText(root, "Single"), nullptr);
  EXPECT_EQ(FindRowWithText(root, "Single")->mState, InventoryTrees::eUnavailable);

  // Wood for one half (fraction 1), half of one, then 0.005 of one.
  Hold(eWood, 2.0f);
  EXPECT_EQ(FindRowWithText(root, "Half")->mState, InventoryTrees::eAvailable) << "marked as the wood arrives";
  Hold(eWood, 1.0f);
  EXPECT_EQ(FindRowWithText(root, "Half")->mState, InventoryTrees::ePartlyAvailable);
  EXPECT_EQ(FindRowWithText(root, "Furniture")->mState, InventoryTrees::ePartlyAvailable);
  Hold(eWood, 0.01f);
  EXPECT_EQ(FindRowWithText(root, "Half")->mState, InventoryTrees::eUnavailable);

  // One stone: no single (integral, half of one), but a pair; the category takes the best.
  Hold(eStone, 1.0f);
  EXPECT_EQ(FindRowWithText(root, "Single")->mState, InventoryTrees::eUnavailable);
  EXPECT_EQ(FindRowWithText(root, "Pair")->mState, InventoryTrees::eAvailable);
  EXPECT_EQ(FindRowWithText(root, "Tools")->mState, InventoryTrees::eAvailable);
}

TEST_F(InventoryWindowTest, ActivatingARecipeStartsItOrAsksHowMany)
{
  CraftingMenu& page = *mWindow.mCrafting;
  page.Update(0.0);
  size_t sent = mServer.mReceived.size();

  // One single can be made: it starts without a prompt.
  Hold(eStone, 2.0f);
  ActivateRecipe("Single");
  EXPECT_FALSE(page.mPrompt.IsOpen());
  EXPECT_EQ(SentSince(sent), (std::vector<std::vector<uint8_t>>{StartCrafting(eSingle, 1.0f)}));

  // Two pairs: the prompt says so; 0 sends nothing.
  sent = mServer.mReceived.size();
  ActivateRecipe("Pair");
  ASSERT_TRUE(page.mPrompt.IsOpen());
  EXPECT_TRUE(page.mPrompt.mEdit.mIntegerOnly);
  EXPECT_EQ(page.mPrompt.Maximum(), 2.0f);
  ActivateRecipe("Single");
  EXPECT_EQ(page.mPrompt.Maximum(), 2.0f) << "nothing while the prompt is open";
  page.mPrompt.mEdit.mText = "0";
  page.mPrompt.OnButton(page.mPrompt.mOk);
  EXPECT_FALSE(page.mPrompt.IsOpen());

  // 1.5 halves (three wood at two a piece): "All" sends 1.5.
  Hold(eWood, 3.0f);
  ActivateRecipe("Half");
  ASSERT_TRUE(page.mPrompt.IsOpen());
  EXPECT_FALSE(page.mPrompt.mEdit.mIntegerOnly);
  page.mPrompt.OnButton(page.mPrompt.mAll);
  EXPECT_EQ(SentSince(sent), (std::vector<std::vector<uint8_t>>{StartCrafting(eHalf, 1.5f)}));

  // While the server reports crafting, activating is refused with a console line.
  Receive(PlayerMessages::CraftingProgress(eHalf, 1.5f, 0.25f));
  page.Update(0.0);
  EXPECT_TRUE(page.IsStopShown());
  EXPECT_EQ(page.mProgress.mValue, 0.25f);
  sent = mServer.mReceived.size();
  ActivateRecipe("Single");
  EXPECT_EQ(mLog.Count("Console: Already crafting"), 1u);
  page.OnStopButton(page.mStop);
  EXPECT_EQ(SentSince(sent), (std::vector<std::vector<uint8_t>>{{eCrafting, eCancelCrafting}}));
  Receive(PlayerMessages::CraftingProgress(-1, 0.0f, 0.0f));
  page.Update(0.0);
  EXPECT_FALSE(page.IsStopShown());
}

TEST_F(InventoryWindowTest, ProgressForARecipeTheContentDoesNotHaveShowsAsNotCrafting)
{
  CraftingMenu& page = *mWindow.mCrafting;
  Receive(PlayerMessages::CraftingProgress(99, 1.0f, 0.5f));
  for (int frame = 0; frame < 3; ++frame)
    page.Update(0.0);
  EXPECT_FALSE(page.IsStopShown());
  EXPECT_EQ(page.CraftingRecipe(), -1);
  EXPECT_EQ(mLog.Count("The server reports crafting recipe 99"), 1u) << "logged once, not every frame";
}

TEST_F(InventoryWindowTest, TheRecipeTextMarksWhatIsShortAndLinksTheIngredients)
{
  Hold(eStone, 1.0f);
  ItemLinkText text;
  WriteRecipeText(mPlayer.mInventory, *mMaterials.GetRecipe(eSingle), text, {}, {}, 1.0f);
  std::vector<std::string> lines;
  for (const auto& line : text.Lines())
  {
    std::string joined;
    for (const auto& span : line)
      joined += span.mText;
    lines.push_back(joined);
  }
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Can make: 0");
  EXPECT_EQ(lines[1], "Time: 1m00s");
  EXPECT_EQ(lines[2], "Input: ");
  EXPECT_EQ(lines[3], "Stone:%ff3333ff2(1)");
  EXPECT_TRUE(text.Lines()[3][0].mLinked);
  EXPECT_EQ(text.Lines()[3][0].mId, ObjectID(eMaterial, eStone));
}

} // namespace InventoryWindowTests
