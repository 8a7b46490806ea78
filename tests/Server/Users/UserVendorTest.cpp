// The vendor window as the user receives its messages (8/8): offers built from the player's
// items and the vendor's goods, the deal paid in "Money" at the item value table's prices, the
// window's lists on request; and open trades and vendor offers written with the save and given
// back when it is read.

#include "UserInteractFixture.h"

#include "Server/Save/SaveTranslation.h"
#include "Shared/Protocol/UserMessages.h"

namespace
{
// Opens one vendor window for client A before each test. The vendor is reference counted: the test
// holds the reference from construction and the window holds a second one, so mVendor can still be
// inspected after the window has let go.
class UserVendorTest : public UserInteractFixture
{
protected:
  void SetUp() override
  {
    UserInteractFixture::SetUp();
    mVendor = NewVendor();
    A().OpenVendor(Shared(mVendor));
  }
  void TearDown() override
  {
    // A window may still be bound to mVendor while the base class tears down, so the test's own
    // reference is dropped last.
    UserInteractFixture::TearDown();
    mVendor->Release();
  }
  // A vendor selling 10 ore; the test keeps the reference the factory gave.
  VendorInstance* NewVendor()
  {
    auto* vendor = new VendorInstance();
    vendor->mVendorInventory.AddInv(Item("Ore"), 10.0f);
    return vendor;
  }
  // One more reference, as a script passing its handle gives one.
  static VendorInstance* Shared(VendorInstance* vendor)
  {
    vendor->AddRef();
    return vendor;
  }
  // Direction 0 moves the player's items into the sell offer, direction 1 moves the vendor's goods
  // into the buy offer. The invID has to belong to that source.
  void Move(uint8_t direction, uint32_t invID, float amount)
  {
    Send(A(), Encode(VendorPacket{0, {direction, invID, amount}, 0}));
  }
  // Action 1 confirms the deal, action 0 gives both offers back.
  void Act(uint8_t action) { Send(A(), Encode(VendorPacket{1, {}, action})); }
  // Reads the first object, so the vendor must still hold at least one.
  uint32_t GoodsID() const { return mVendor->mVendorInventory.GetObjectAt(0)->mInvID; }
  // Adds up all objects of the type, so the result does not depend on how the goods are split into
  // stacks.
  float Goods(const std::string& name) const
  {
    float amount = 0.0f;
    for (uint32_t i = 0; i < mVendor->mVendorInventory.GetObjectCount(); ++i)
      if (mVendor->mVendorInventory.GetObjectAt(i)->mTypeID == Item(name))
        amount += mVendor->mVendorInventory.GetObjectAt(i)->GetAmountFloat();
    return amount;
  }
  // A running count of the lists A has received; callers compare it with an earlier count to see a
  // new one arrive.
  size_t Lists()
  {
    return Received(A(), UserMessages::eWindow, InteractMessages::eVendor, InteractMessages::eVendorInventory);
  }

  VendorInstance* mVendor = nullptr;
};

TEST_F(UserVendorTest, AVendorSellsAtTheTablePriceAndBuysAtHalfOfIt)
{
  EXPECT_TRUE(WaitReceived(A(), UserMessages::eWindow, InteractMessages::eVendor, InteractMessages::eVendorOpen));
  EXPECT_TRUE(WaitReceived(A(), UserMessages::eWindow, InteractMessages::eVendor, InteractMessages::eItemValues));
  Give(A(), "Money", 24);
  Give(A(), "Berry", 6);
  // Offered goods leave their source at once: the vendor is down to 8 ore and A to no berries
  // before anything is paid.
  Move(1, GoodsID(), 2.0f);
  Move(0, InvID(A(), "Berry"), 6.0f);
  EXPECT_EQ(Goods("Ore"), 8.0f);
  EXPECT_EQ(Held(A(), "Berry"), 0.0f);
  // 24 held, plus 6 berries at 5 each, minus 2 ore at 10 each, leaves 34.
  Act(1);
  EXPECT_EQ(Held(A(), "Money"), 34.0f) << "selling 30 worth and buying 20 pays 10";
  EXPECT_EQ(Held(A(), "Ore"), 2.0f);
  EXPECT_EQ(Goods("Berry"), 6.0f);
  EXPECT_EQ(A().mVendorWindow.mBuyOffer.GetObjectCount(), 0u);
  EXPECT_EQ(A().mVendorWindow.mSellOffer.GetObjectCount(), 0u);
}

TEST_F(UserVendorTest, ADealBeyondThePlayersMoneyIsRefusedWhole)
{
  Give(A(), "Money", 24);
  // 2.5 ore at 10 each cost 25, one more than A holds. The refused offer stays in the window
  // unchanged.
  Move(1, GoodsID(), 2.5f);
  Act(1);
  EXPECT_TRUE(Heard(A(), "Insufficent money to complete trade."));
  EXPECT_EQ(Held(A(), "Money"), 24.0f);
  EXPECT_EQ(Held(A(), "Ore"), 0.0f);
  EXPECT_EQ(A().mVendorWindow.mBuyOffer.GetObjectAt(0)->GetAmountFloat(), 2.5f);

  // Closing gives the offers back; confirming empty offers then costs nothing.
  Act(0);
  EXPECT_EQ(Goods("Ore"), 10.0f);
  EXPECT_EQ(A().mVendorWindow.mVendor, mVendor) << "the window stays bound";
  Act(1);
  EXPECT_EQ(Held(A(), "Money"), 24.0f);
}

TEST_F(UserVendorTest, RequestsNamingWhatTheSourceLacksOnlyBringTheListsAgain)
{
  Give(A(), "Berry", 2);
  size_t lists = Lists();
  struct Case
  {
    uint8_t mDirection;
    uint32_t mInvID;
  };
  // An unknown ID in each direction, two directions outside 0 and 1, and a player's item named as
  // if it were the vendor's.
  const Case cases[] = {{0, 424242}, {1, 424242}, {2, GoodsID()}, {3, GoodsID()}, {1, InvID(A(), "Berry")}};
  for (const Case& c : cases)
  {
    Move(c.mDirection, c.mInvID, 1.0f);
    EXPECT_TRUE(PollUntil([&] { return Lists() > lists; })) << int(c.mDirection);
    // Takes the new count, so the next case has to bring a list of its own.
    lists = Lists();
  }
  EXPECT_EQ(Goods("Ore"), 10.0f);
  EXPECT_EQ(Held(A(), "Berry"), 2.0f);
  Send(A(), Encode(VendorPacket{eVendorSendLists, {}, 0}));
  EXPECT_TRUE(PollUntil([&] { return Lists() > lists; })) << "the barter window asks for its lists when it shows";
}

TEST_F(UserVendorTest, ContentWithoutMoneyRefusesTheDeal)
{
  Move(1, GoodsID(), 1.0f);
  MaterialManager noMoney;
  // Only the confirmation runs against the empty table. The global is pointed back before the
  // checks, and must be before noMoney goes out of scope.
  gMaterials = &noMoney;
  Act(1);
  gMaterials = &mMaterials;
  EXPECT_EQ(A().mVendorWindow.mBuyOffer.GetObjectCount(), 1u);
  EXPECT_EQ(Held(A(), "Ore"), 0.0f);
  EXPECT_TRUE(mLog.Contains("the content has no item \"Money\""));
}

TEST_F(UserVendorTest, ASecondVendorOrAClosedWindowReturnsTheOffers)
{
  Give(A(), "Berry", 3);
  Move(0, InvID(A(), "Berry"), 3.0f);
  Move(1, GoodsID(), 4.0f);
  VendorInstance* second = NewVendor();
  A().OpenVendor(Shared(second));
  EXPECT_EQ(Held(A(), "Berry"), 3.0f);
  EXPECT_EQ(Goods("Ore"), 10.0f);
  EXPECT_EQ(mVendor->WindowCount(), 0u);
  EXPECT_EQ(mVendor->RefCount(), 1) << "the first window let its reference go";
  A().CloseVendor();
  // Closing twice must not release twice: the count below stays at the test's one reference.
  A().CloseVendor();
  EXPECT_EQ(second->RefCount(), 1);
  EXPECT_EQ(A().mVendorWindow.mVendor, nullptr);
  second->Release();
}

TEST_F(UserVendorTest, OpenExchangesComeBackFromTheSaveAndPartiesKeepTheirIds)
{
  Give(A(), "Berry", 2);
  Give(A(), "Ore", 3);
  // The berries now sit in the vendor's sell offer and the ore will sit in a trade offer, so the
  // save has to carry both.
  Move(0, InvID(A(), "Berry"), 2.0f);
  Invite(A(), B(), 12);
  Ask(B(), 3, A().mAccountId, InteractMessages::eTradeRequest);
  Send(A(), Encode(TradePacket{0, {1, InvID(A(), "Ore"), 3.0f}, 0}));
  Ask(A(), 6, 0, 0, "Keepers");
  int32_t party = PlayerOf(A()).mParty->mId;
  ASSERT_EQ(A().OpenExchanges().size(), 2u);
  PacketData save;
  mUsers->SaveUsers(save);

  // A server that stopped without closing them: the next start reads the offers back.
  mUsersById.clear();
  mUsers.reset();
  Start("");
  // The old manager is destroyed, so the global has to follow the new one before users are loaded.
  gUsers = mUsers.get();
  // Rewinds the packet, since writing left the position past the data to be read.
  save.mPosition = 0;
  ASSERT_EQ(mUsers->LoadUsers(save, SaveTranslation()), 0);
  Player* player = mUsers->FindPlayerById(7);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->GetInventoryQuantity(Item("Berry")), 2.0f);
  EXPECT_EQ(player->GetInventoryQuantity(Item("Ore")), 3.0f);
  ASSERT_NE(mUsers->FindParty(party), nullptr);
  EXPECT_EQ(player->mParty, mUsers->FindParty(party));
  // A new party must not be given an ID that a loaded party already uses.
  EXPECT_NE(mUsers->CreateParty("Next").mId, party);
}
} // namespace
