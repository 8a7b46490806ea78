// A vendor that a server script opens for a new player, through the client's own wiring: the
// "Barter" panel shows, asks the server for the lists, prices the rows and the deal, and the
// confirmation buys the goods with the player's money, or is refused when the money is short;
// Return activates the row selected in the vendor's list; the categories the player opened and
// closed stay so through the moves.
#include "WindowPicture.h"

#include "Support/SdlInput.h"
#include "Support/WindowGame.h"

#include "Client/Console/Console.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Windows/BarterMenu.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace VendorGameTests
{

namespace
{
constexpr float kStartingMoney = 100.0f;
constexpr float kOrePrice = 6.0f;

// A material of that category and price, for the shops below.
const std::string kPricedMaterial = R"(
void AddPriced(const string &in name, const string &in category, float price)
{
  MaterialData m;
  m.mName = name;
  m.mEditorName = name;
  m.mCategory = category;
  m.mTopTexture = "Textures\\Terrain\\Stone.dds";
  m.mSideTexture = m.mTopTexture;
  m.mBottomTexture = m.mTopTexture;
  m.mBasePrice = price;
  gMaterials.AddMaterial(m);
}
)";

// Every new player gets money and the shop's window; the shop sells ore.
const std::string kShop = kPricedMaterial + R"(
#if SERVER
Vendor@ gShop;

int OpenShop(User@ user)
{
  user.AddMaterial("Money", 100.0f);
  if (gShop is null)
  {
    @gShop = Vendor();
    gShop.mVendorInventory.AddInventory(ObjectID(eMaterial, gMaterials.GetMaterialID("Ore")), 50.0f);
  }
  user.OpenVendor(gShop);
  return 0;
}
#endif

int InstallScript()
{
  AddPriced("Ore", "", 6.0f);
  AddPriced("Money", "", 1.0f);
#if SERVER
  gUsers.AddFirstSpawnScript(OpenShop);
#endif
  return 0;
}
)";

// A shop whose stock fills two categories of two materials each.
const std::string kAisleShop = kPricedMaterial + R"(
#if SERVER
Vendor@ gShop;

void Stock(const string &in name)
{
  gShop.mVendorInventory.AddInventory(ObjectID(eMaterial, gMaterials.GetMaterialID(name)), 50.0f);
}

int OpenShop(User@ user)
{
  user.AddMaterial("Money", 100.0f);
  if (gShop is null)
  {
    @gShop = Vendor();
    Stock("Ore");
    Stock("Iron");
    Stock("Coal");
    Stock("Peat");
  }
  user.OpenVendor(gShop);
  return 0;
}
#endif

int InstallScript()
{
  AddPriced("Ore", "Metal", 6.0f);
  AddPriced("Iron", "Metal", 9.0f);
  AddPriced("Coal", "Fuel", 2.0f);
  AddPriced("Peat", "Fuel", 1.0f);
  AddPriced("Money", "Money", 1.0f);
#if SERVER
  gUsers.AddFirstSpawnScript(OpenShop);
#endif
  return 0;
}
)";

bool ConsoleShows(const std::string& line)
{
  const auto& history = gConsole->History();
  return std::find(history.begin(), history.end(), line) != history.end();
}

// The item row of that inventory id in the tree, depth first; null when there is none.
TreeNode* FindItemRow(TreeNode& node, uint32_t invID)
{
  for (TreeNode& child : node.mChildren)
  {
    if (!child.mCategory && child.mId == int(invID))
      return &child;
    if (TreeNode* found = FindItemRow(child, invID))
      return found;
  }
  return nullptr;
}

// The category row of that text in the tree, depth first; null when there is none.
TreeNode* FindCategory(TreeNode& node, const std::string& text)
{
  for (TreeNode& child : node.mChildren)
  {
    if (child.mCategory && child.mText == text)
      return &child;
    if (TreeNode* found = FindCategory(child, text))
      return found;
  }
  return nullptr;
}

float Held(const char* name)
{
  return gLocalPlayer->mInventory.GetItemAmount(gMaterials->FindObjectByName(name));
}

class VendorGameTest : public WindowGameTest
{
protected:
  void SetUp() override { StartAndJoin("Shopper", "shop", kShop); }

  // How many of the messages the client sent are exactly these bytes.
  size_t SentCount(const std::vector<uint8_t>& bytes) const
  {
    return size_t(std::count(mHarness.SentMessages().begin(), mHarness.SentMessages().end(), bytes));
  }

  // Buys from the shop's stock by activating its row, as a double click does.
  void Buy(BarterMenu& barter, float amount)
  {
    const UniversalObject* ore = barter.mStock.GetObjectAt(0);
    ASSERT_NE(ore, nullptr);
    TreeNode row;
    row.mId = int(ore->mInvID);
    barter.mVendorTree.mActivateCallback(barter.mVendorTree, &row);
    ASSERT_TRUE(barter.mMover.IsOpen());
    barter.mMover.mPrompt.mEdit.mText = FloatToShortString(amount);
    barter.mMover.OnPromptOk(barter.mMover.mPrompt);
    barter.mMover.Close();
  }
};

class VendorAislesGameTest : public VendorGameTest
{
protected:
  void SetUp() override { StartAndJoin("Browser", "shop", kAisleShop); }
};
} // namespace

TEST_F(VendorGameTest, TheShopsWindowPricesTheDealAndTheConfirmationBuysWithThePlayersMoney)
{
  BarterMenu* barter = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (barter = ShownInGlass<BarterMenu>()) && Held("Money") == kStartingMoney; }))
    << ClientLog();
  const std::vector<uint8_t> lists{eInteract, eVendor, eVendorSendLists};
  ASSERT_TRUE(RunUntil([&] { return SentCount(lists) == 1 && barter->mStock.GetObjectCount() == 1; }));
  EXPECT_FLOAT_EQ(barter->GetPrice(gMaterials->FindObjectByName("Ore"), false), kOrePrice);
  EXPECT_FLOAT_EQ(barter->GetPrice(gMaterials->FindObjectByName("Ore"), true), kOrePrice / 2);

  Buy(*barter, 10.0f);
  ASSERT_TRUE(RunUntil([&] { return barter->mBuyList.GetObjectCount() == 1; })) << ClientLog();
  // The server takes its messages in order: the request for the lists went before the purchase.
  EXPECT_EQ(mGame.Server().Log().find("Refused message"), std::string::npos) << mGame.Server().Log();
  EXPECT_EQ(BarterMenu::BalanceText(BarterMenu::Balance(barter->mSellList, barter->mBuyList, barter->mPrices)),
            "Cost: $60");
  WindowPicture::ExpectSettledWindow(mHarness, "BarterWindow.png", {300.0f, 130.0f}, {1570.0f, 830.0f});
  barter->OnConfirm(barter->mConfirm);
  EXPECT_EQ(ShownInGlass<BarterMenu>(), nullptr) << "the glass closed";
  ASSERT_TRUE(RunUntil([] { return Held("Ore") == 10.0f && Held("Money") == kStartingMoney - 60.0f; }))
    << mGame.Server().Log();
  const std::vector<std::vector<uint8_t>>& sent = mHarness.SentMessages();
  const auto confirm = std::find(sent.begin(), sent.end(), std::vector<uint8_t>{eInteract, eVendor, 1, 1});
  ASSERT_NE(confirm, sent.end());
  EXPECT_NE(std::find(confirm, sent.end(), std::vector<uint8_t>{eInteract, eVendor, 1, 0}), sent.end())
    << "the cancel follows the confirmation as the glass closes";
}

TEST_F(VendorGameTest, ADealThePlayerCannotPayIsRefusedAndTheMoneyStays)
{
  BarterMenu* barter = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (barter = ShownInGlass<BarterMenu>()) && barter->mStock.GetObjectCount() == 1; }))
    << ClientLog();
  Buy(*barter, 20.0f);
  ASSERT_TRUE(RunUntil([&] { return barter->mBuyList.GetObjectCount() == 1; })) << ClientLog();
  EXPECT_EQ(BarterMenu::BalanceText(BarterMenu::Balance(barter->mSellList, barter->mBuyList, barter->mPrices)),
            "Cost: $120");
  barter->OnConfirm(barter->mConfirm);
  ASSERT_TRUE(RunUntil([] { return ConsoleShows("Insufficent money to complete trade."); })) << ClientLog();
  EXPECT_EQ(Held("Ore"), 0.0f);
  EXPECT_EQ(Held("Money"), kStartingMoney);
}

// A row of the vendor's list chosen, then Return, as the player's keyboard gives it: the amount
// prompt opens to buy that row, though the player's own list comes later in the window's key walk.
TEST_F(VendorGameTest, ReturnActivatesTheRowSelectedInTheVendorsList)
{
  BarterMenu* barter = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (barter = ShownInGlass<BarterMenu>()) && barter->mStock.GetObjectCount() == 1; }))
    << ClientLog();
  const uint32_t ore = barter->mStock.GetObjectAt(0)->mInvID;
  TreeNode* row = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (row = FindItemRow(barter->mVendorTree.ShownRoot(), ore)) != nullptr; }));
  row->mSelected = true;
  barter->mVendorTree.mSelectCallback(barter->mVendorTree, row);
  PushKeyPress(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([&] { return barter->mMover.IsOpen(); })) << "Return opened no prompt";
  // The prompt's amount goes into the deal as ore bought from the stock.
  barter->mMover.mPrompt.mEdit.mText = "1";
  barter->mMover.OnPromptOk(barter->mMover.mPrompt);
  barter->mMover.Close();
  ASSERT_TRUE(RunUntil([&] { return barter->mBuyList.GetObjectCount() == 1; })) << ClientLog();
  EXPECT_EQ(barter->mBuyList.GetObjectAt(0)->mTypeID, gMaterials->FindObjectByName("Ore"));
}

// The player opens "Metal" with a click and leaves "Fuel" closed; buying ore by a double click and
// the prompt's "OK", giving it back, and buying the whole row bring the lists back from the server
// each time with the categories as the player left them.
TEST_F(VendorAislesGameTest, TheCategoriesThePlayerOpenedAndClosedStaySoThroughTheMoves)
{
  BarterMenu* barter = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (barter = ShownInGlass<BarterMenu>()) && barter->mStock.GetObjectCount() == 4; }))
    << ClientLog();
  TreeNode& stock = barter->mVendorTree.ShownRoot();
  ASSERT_TRUE(RunUntil([&] { return FindCategory(stock, "Metal") != nullptr && FindCategory(stock, "Metal")->mShown; }));
  ASSERT_FALSE(FindCategory(stock, "Metal")->mExpanded) << "a category among others opens closed";
  ASSERT_FALSE(FindCategory(stock, "Fuel")->mExpanded);
  auto clickAt = [](GuiVector position, GuiVector size, int clicks) {
    gInput->mCursorX = position.mX + std::min(size.mX / 2, 5.0f);
    gInput->mCursorY = position.mY + size.mY / 2;
    for (int click = 0; click < clicks; ++click)
      PushClick(SDL_BUTTON_LEFT);
  };
  const TreeNode& metalRow = *FindCategory(stock, "Metal");
  clickAt(metalRow.mRowPosition, metalRow.mRowSize, 1);
  ASSERT_TRUE(RunUntil([&] { return FindCategory(stock, "Metal")->mExpanded; }));

  const ObjectID ore = gMaterials->FindObjectByName("Ore");
  auto entryOf = [&](const ObjectArray& from) -> const UniversalObject* {
    for (uint32_t i = 0; i < from.GetObjectCount(); ++i)
      if (from.GetObjectAt(i)->mTypeID == ore)
        return from.GetObjectAt(i);
    return nullptr;
  };
  auto oreInStock = [&] {
    const UniversalObject* entry = entryOf(barter->mStock);
    return entry != nullptr ? entry->GetAmountFloat() : 0.0f;
  };
  // The first move as the player makes it: a double click on the row, the amount, "OK".
  const uint32_t oreRowId = entryOf(barter->mStock)->mInvID;
  ASSERT_TRUE(RunUntil([&] { return FindItemRow(stock, oreRowId) != nullptr && FindItemRow(stock, oreRowId)->mShown; }));
  clickAt(FindItemRow(stock, oreRowId)->mRowPosition, FindItemRow(stock, oreRowId)->mRowSize, 2);
  ASSERT_TRUE(RunUntil([&] { return barter->mMover.IsOpen(); }));
  barter->mMover.mPrompt.mEdit.mText = "5";
  clickAt(barter->mMover.mPrompt.mOk.mPosition, barter->mMover.mPrompt.mOk.mSize, 1);

  struct Move
  {
    const char* mWhat;
    uint8_t mMode; // the later moves are sent as the prompt sends them
    float mAmount;
    float mStockAfter;
  };
  const Move moves[] = {
    {"a purchase", BarterMenu::eBuy, 5.0f, 45.0f},
    {"its return", BarterMenu::eGiveBack, 5.0f, 50.0f},
    {"the whole row bought", BarterMenu::eBuy, 50.0f, 0.0f},
  };
  for (const Move& move : moves)
  {
    SCOPED_TRACE(move.mWhat);
    if (&move != &moves[0])
    {
      const UniversalObject* entry = entryOf(move.mMode == BarterMenu::eBuy ? barter->mStock : barter->mBuyList);
      ASSERT_NE(entry, nullptr);
      barter->SendMove(move.mMode, entry->mInvID, move.mAmount);
    }
    ASSERT_TRUE(RunUntil([&] { return oreInStock() == move.mStockAfter; })) << ClientLog();
    const TreeNode* fuel = FindCategory(stock, "Fuel");
    ASSERT_NE(fuel, nullptr);
    EXPECT_FALSE(fuel->mExpanded) << "left closed by the player";
    if (const TreeNode* metal = FindCategory(stock, "Metal"); metal != nullptr && !metal->IsFlattened())
    {
      EXPECT_TRUE(metal->mExpanded) << "opened by the player";
    }
    // What the player sees: the metals' rows, not the fuels'.
    for (uint32_t i = 0; i < barter->mStock.GetObjectCount(); ++i)
    {
      const UniversalObject* item = barter->mStock.GetObjectAt(i);
      const TreeNode* row = FindItemRow(stock, item->mInvID);
      ASSERT_NE(row, nullptr);
      const bool isFuel = item->mTypeID == gMaterials->FindObjectByName("Coal") ||
                          item->mTypeID == gMaterials->FindObjectByName("Peat");
      EXPECT_EQ(row->mShown, !isFuel) << GetObjectName(item->mTypeID);
    }
  }
}

} // namespace VendorGameTests
