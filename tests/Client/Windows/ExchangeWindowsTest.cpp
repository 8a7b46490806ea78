// The vendor and trade windows by numbers, with the connection, the glass and the content
// managers as start-up makes them (no window, no renderer): the server's 12/10 and 12/9 messages
// go through the connection's dispatch, the windows' requests come out of it.
#include "Client/Windows/BarterMenu.h"
#include "Client/Windows/TradeMenu.h"

#include "Support/ClientConnectionFixture.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/State/ClientState.h"
#include "Shared/Content/AmmoRef.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/InteractMessages.h"
#include "Shared/Protocol/PlayerMessages.h"

#include <cmath>
#include <limits>

namespace
{
using Bytes = std::vector<uint8_t>;

// Builds an offer or stock entry of the given type. The amount goes wherever the created object
// keeps its count, and for ammunition it is cut to a whole number. An object that is neither of
// the two classes below ignores it.
std::unique_ptr<UniversalObject> Entry(ObjectType type, uint32_t id, float amount, uint32_t invID)
{
  std::unique_ptr<UniversalObject> entry = UniversalObject::Create(type);
  entry->mTypeID.mID = id;
  entry->mInvID = invID;
  if (auto* item = dynamic_cast<InventoryObject*>(entry.get()))
    item->mCount = amount;
  if (auto* ammo = dynamic_cast<AmmoObject*>(entry.get()))
    ammo->mCount = uint32_t(amount);
  return entry;
}

// Prices: stone 2.5, wood 1; weapon type 0 at 30; ammunition type 0 with one sub-type at 0.5.
InteractMessages::ItemValueLists Prices()
{
  // Flat lists are indexed by object type and then by type id, so stone is entry 0 of the material
  // list. Ammunition is indexed by type and then by sub-type.
  InteractMessages::ItemValueLists lists;
  lists.mFlat[eMaterial] = {2.5f, 1.0f};
  lists.mFlat[eWeapon] = {30.0f};
  lists.mAmmo = {{0.5f}};
  return lists;
}

// Puts the two header bytes of a vendor message in front of the tail, so a test can write
// malformed contents by hand.
Bytes Vendor(std::initializer_list<uint8_t> tail)
{
  Bytes bytes{UserMessages::eWindow, InteractMessages::eVendor};
  for (uint8_t byte : tail)
    bytes.push_back(byte);
  return bytes;
}

// A trade state whose offers hold that many stone entries each.
Bytes TradeState(uint8_t own, uint8_t other, uint32_t ownItems = 0, uint32_t otherItems = 0)
{
  // Inventory ids start at 10 for the own offer and at 20 for the other, so the two sides do not
  // share an id as long as the own offer stays at ten entries or fewer.
  ObjectArray ownOffer;
  ObjectArray otherOffer;
  for (uint32_t i = 0; i < ownItems; ++i)
    ownOffer.Append(Entry(eMaterial, 0, 1.0f, 10 + i));
  for (uint32_t i = 0; i < otherItems; ++i)
    otherOffer.Append(Entry(eMaterial, 0, 2.0f, 20 + i));
  PacketData message = InteractMessages::TradeState(ownOffer, otherOffer, own, other);
  // Only the first Size() bytes of the buffer belong to the message.
  return {message.mData.begin(), message.mData.begin() + message.Size()};
}
} // namespace

// Joins a test server with both windows hooked into the connection. Tests feed server messages
// through Receive, operate the windows directly, and compare the bytes the server got with the
// ones they expect. Each test notes the number of messages received before it acts, which leaves
// the joining traffic out of the comparison.
class ExchangeWindowsTest : public ConnectionFixture
{
protected:
  ExchangeWindowsTest()
  {
    gGlass = &mGlass;
    mGlass.mLockCount = 0;
    gLocalPlayer = &mPlayer;
    // The order matters: stone becomes material 0 and wood material 1, the indexes that Prices()
    // and the tests use.
    for (const char* name : {"Stone", "Wood"})
    {
      auto* material = new MaterialData();
      material->mName = material->mEditorName = name;
      material->mCategory = "Raw";
      mMaterials.AddMaterial(material);
    }
    // As the program wires the windows when the player enters a game.
    const auto send = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(&mConnection);
    mBarter.mSend = send;
    mTrade.mSend = send;
    // Incoming vendor and trade state messages reach the windows through these hooks, so the tests
    // exercise the dispatch as well as the windows.
    mConnection.mHooks.mVendor = Callback<void(PacketData&)>::Bind<&BarterMenu::Receive>(&mBarter);
    mConnection.mHooks.mTradeState = Callback<void(PacketData&)>::Bind<&TradeMenu::ReceiveState>(&mTrade);
    Join();
    gGameState = eInGame;
  }
  ~ExchangeWindowsTest() override
  {
    // Both globals point at members of this fixture and are cleared before those members go.
    gLocalPlayer = nullptr;
    gGlass = nullptr;
  }

  // Gives the player the item by a server message instead of writing to the inventory, so it
  // arrives the way it does in a game.
  void Hold(uint32_t material, float amount, uint32_t invID)
  {
    InventoryObject item(eMaterial);
    item.mTypeID.mID = material;
    item.mCount = amount;
    item.mInvID = invID;
    Receive(PlayerMessages::Item(item));
  }

  // What the server received after the first `from` messages, once it holds `count` more.
  std::vector<Bytes> SentSince(size_t from, size_t count)
  {
    // Waits for the expected number, then pumps once more so that a surplus message has a chance
    // to arrive and spoil the comparison.
    PumpUntil([&] { return mServer.mReceived.size() >= from + count; });
    Pump();
    // The start is clamped to what has arrived: if too little came, the result is short or empty
    // and the comparison fails, with no iterator past the end.
    return {mServer.mReceived.begin() + std::ptrdiff_t(std::min(from, mServer.mReceived.size())),
            mServer.mReceived.end()};
  }

  // Activates the row of that inventory id as the tree does.
  static void Activate(TreeList& tree, int invID)
  {
    // The row is a temporary that carries nothing but the id, so the windows have to find the item
    // by its id alone.
    TreeNode row;
    row.mId = invID;
    tree.mActivateCallback(tree, &row);
  }

  size_t Occurrences(const std::string& text) const
  {
    const std::string log = mLog.Text();
    size_t count = 0;
    // Resumes one character after the last match, so overlapping matches count too.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
      ++count;
    return count;
  }

  GUIGlass mGlass;
  LocalPlayer mPlayer;
  BarterMenu mBarter;
  TradeMenu mTrade{mInterface.mInput};
};

TEST_F(ExchangeWindowsTest, TheBalanceCountsSalesAtHalfPriceAndShowsCostOrProfit)
{
  mBarter.mPrices.mLists = Prices();
  ObjectArray sell;
  ObjectArray buy;
  sell.Append(Entry(eMaterial, 0, 4.0f, 1));
  buy.Append(Entry(eWeapon, 0, 1.0f, 2));
  // Selling 4 stone at 2.5 brings 10, halved to 5; the weapon costs 30, which leaves 25 to pay. A
  // positive balance is a cost and a negative one a profit, shown without its sign. Zero reads as
  // a cost.
  const float balance = BarterMenu::Balance(sell, buy, mBarter.mPrices);
  EXPECT_FLOAT_EQ(balance, 25.0f);
  EXPECT_EQ(BarterMenu::BalanceText(balance), "Cost: $25");
  ObjectArray none;
  EXPECT_EQ(BarterMenu::BalanceText(BarterMenu::Balance(sell, none, mBarter.mPrices)), "Profit: $5");
  EXPECT_EQ(BarterMenu::BalanceText(0.0f), "Cost: $0");

  struct Case
  {
    ObjectID mId;
    bool mHalf;
    float mPrice;
  };
  // Whatever has no price is worth 0: a material past the end of its list, a type whose list is
  // empty, an ammunition type or sub-type that is not listed, and an object without a type.
  for (const Case& c : {Case{{eMaterial, 1}, false, 1.0f}, Case{{eMaterial, 1}, true, 0.5f},
                        Case{{eMaterial, 2}, false, 0.0f}, Case{{eProduct, 0}, false, 0.0f},
                        Case{{eAmmo, AmmoRef(0, 0).Packed()}, false, 0.5f},
                        Case{{eAmmo, AmmoRef(0, 1).Packed()}, false, 0.0f},
                        Case{{eAmmo, AmmoRef(3, 0).Packed()}, false, 0.0f}, Case{{eNoObjectType, 0}, false, 0.0f}})
    EXPECT_FLOAT_EQ(mBarter.GetPrice(c.mId, c.mHalf), c.mPrice) << c.mId.mType << "/" << c.mId.mID;
}

TEST_F(ExchangeWindowsTest, TheServersPricesArriveWholeOrNotAtAll)
{
  Receive(InteractMessages::ItemValues(Prices()));
  EXPECT_FLOAT_EQ(mBarter.GetPrice({eMaterial, 0}, false), 2.5f);
  EXPECT_FLOAT_EQ(mBarter.GetPrice({eWeapon, 0}, true), 15.0f);

  PacketData whole = InteractMessages::ItemValues(Prices());
  const Bytes full(whole.mData.begin(), whole.mData.begin() + whole.Size());
  // Announces 0x7fffffff entries, low byte first, with no values behind the count.
  Bytes absurd = Vendor({1, 0xff, 0xff, 0xff, 0x7f});
  // Cuts the last float in half, after everything before it could be read.
  Bytes truncated(full.begin(), full.end() - 2);
  Bytes manyAmmoTypes = full;
  // The ammunition list count, after seven flat lists of 2, 0, 0, 1, 0, 0, 0 floats.
  const size_t ammoCount = 3 + 7 * 4 + 3 * 4;
  // Byte 46 is the count's highest, so one ammunition type becomes 0x40000001 of them.
  manyAmmoTypes[ammoCount + 3] = 0x40;
  size_t logged = 0;
  for (const Bytes& bad : {absurd, truncated, manyAmmoTypes})
  {
    EXPECT_EQ(Receive(bad), 0);
    // Each damaged message adds exactly one line to the log.
    EXPECT_EQ(Occurrences("item values are damaged"), ++logged) << mLog.Text();
    // The ammunition price is checked as well as the flat one, because in two of the messages the
    // flat lists are intact and could have been taken over before the damage was found.
    EXPECT_FLOAT_EQ(mBarter.GetPrice({eMaterial, 0}, false), 2.5f) << "the table stays as it was";
    EXPECT_FLOAT_EQ(mBarter.GetPrice({eAmmo, AmmoRef(0, 0).Packed()}, false), 0.5f);
  }
}

TEST_F(ExchangeWindowsTest, AVendorOpensOneBarterPanelAndConfirmingSendsTheConfirmationThenTheCancel)
{
  // Taken after the fixture joined, so only the messages of this test are compared.
  const size_t before = mServer.mReceived.size();
  Receive(Vendor({InteractMessages::eVendorOpen}));
  ASSERT_NE(mBarter.Panel(), nullptr);
  EXPECT_TRUE(mBarter.IsShown());
  EXPECT_EQ(mBarter.Parent(), &mGlass);
  GlassPanel* panel = mBarter.Panel();
  Receive(Vendor({InteractMessages::eVendorOpen}));
  EXPECT_EQ(mBarter.Panel(), panel) << "a second open reuses the registered panel";
  EXPECT_FALSE(mLog.Contains("already registered")) << mLog.Text();

  mBarter.OnConfirm(mBarter.mConfirm);
  EXPECT_EQ(mBarter.Panel(), nullptr) << "the glass closed and took the panel";
  EXPECT_FALSE(mBarter.IsShown());
  const Bytes lists{eInteract, eVendor, eVendorSendLists};
  const Bytes confirm{eInteract, eVendor, 1, 1};
  const Bytes cancel{eInteract, eVendor, 1, 0};
  // Each of the two opens asks for the lists. Confirming sends the confirmation first, and the
  // cancel follows as the window closes; the order is part of the check.
  EXPECT_EQ(SentSince(before, 4), (std::vector<Bytes>{lists, lists, confirm, cancel}));
}

TEST_F(ExchangeWindowsTest, BarterMovesAskForTheAmountAndSendOnlyAmountsAboveZero)
{
  Hold(0, 7.0f, 50);
  mBarter.mPrices.mLists = Prices();
  const size_t before = mServer.mReceived.size();
  Receive(Vendor({InteractMessages::eVendorOpen}));
  // The player has 3 wood marked for buying, under id 60, and the vendor has 9 in stock, under id
  // 61.
  ObjectArray sell;
  ObjectArray buy;
  ObjectArray stock;
  buy.Append(Entry(eMaterial, 1, 3.0f, 60));
  stock.Append(Entry(eMaterial, 1, 9.0f, 61));
  Receive(InteractMessages::VendorInventory(sell, buy, stock));

  // An item on the buy list is activated in the player's own tree, and moving it from there gives
  // it back.
  Activate(mBarter.mInventoryTree, 60);
  ASSERT_TRUE(mBarter.mMover.IsOpen()) << "a bought item goes back through the prompt";
  EXPECT_EQ(mBarter.mMover.mPrompt.Parent(), &mBarter);
  // Zero, an empty box and a lone minus sign all amount to nothing, so none of them may produce a
  // message.
  for (const char* typed : {"0", "", "-"})
  {
    mBarter.mMover.mPrompt.mEdit.mText = typed;
    mBarter.mMover.OnPromptOk(mBarter.mMover.mPrompt);
  }
  mBarter.mMover.mPrompt.mEdit.mText = "2.5";
  mBarter.mMover.OnPromptOk(mBarter.mMover.mPrompt);
  mBarter.mMover.Close();
  EXPECT_EQ(mBarter.mMover.mPrompt.Parent(), nullptr);

  mInterface.mInput.KeyDown(16); // Shift: the whole stack at once
  Activate(mBarter.mInventoryTree, 50);
  mInterface.mInput.KeyUp(16);
  // The stock holds 9, fewer than the ten Ctrl asks for, so 9 are bought.
  mInterface.mInput.KeyDown(17); // Ctrl: ten at most
  Activate(mBarter.mVendorTree, 61);
  mInterface.mInput.KeyUp(17);
  Activate(mBarter.mVendorTree, 99); // not listed: nothing

  PacketData giveBack = Encode(VendorPacket{0, {BarterMenu::eGiveBack, 60, 2.5f}, 0});
  PacketData sellAll = Encode(VendorPacket{0, {BarterMenu::eSell, 50, 7.0f}, 0});
  PacketData buyNine = Encode(VendorPacket{0, {BarterMenu::eBuy, 61, 9.0f}, 0});
  // One request for the lists from the opening, then the three moves in the order they were made.
  // A message from the rejected amounts or from the unlisted row would show up as an extra entry.
  std::vector<Bytes> expected{{eInteract, eVendor, eVendorSendLists}};
  for (const PacketData* message : {&giveBack, &sellAll, &buyNine})
    expected.emplace_back(message->mData.begin(), message->mData.begin() + message->Size());
  EXPECT_EQ(SentSince(before, 4), expected);
}

TEST_F(ExchangeWindowsTest, TradeButtonsFollowBothSidesStatuses)
{
  mTrade.Open("Bob");
  ASSERT_TRUE(mTrade.IsShown());
  struct Case
  {
    uint8_t mOwn;
    uint8_t mOther;
    bool mLock;
    bool mAccept;
  };
  // Status 0 is open, 1 locked and 2 accepted. Lock is offered while the own side is open,
  // whatever the other side does. Accept needs the own side locked and the other at least locked,
  // so 1/1 and 1/2 show it, while 1/0 is too early and 2/1 has already accepted.
  for (const Case& c : {Case{0, 0, true, false}, Case{1, 0, false, false}, Case{1, 1, false, true},
                        Case{1, 2, false, true}, Case{2, 1, false, false}, Case{2, 2, false, false},
                        Case{0, 2, true, false}})
  {
    Receive(TradeState(c.mOwn, c.mOther));
    mTrade.Update(0.0);
    EXPECT_EQ(mTrade.LockShown(), c.mLock) << int(c.mOwn) << "/" << int(c.mOther);
    EXPECT_EQ(mTrade.AcceptShown(), c.mAccept) << int(c.mOwn) << "/" << int(c.mOther);
    // A button that is not shown must also be detached from the window, and one that is shown must
    // be its child.
    EXPECT_EQ(mTrade.mLock.Parent() == &mTrade, c.mLock);
    EXPECT_EQ(mTrade.mAccept.Parent() == &mTrade, c.mAccept);
  }
  Receive(TradeState(1, 1));
  // 3 lies beyond the last status, accepted, so the state is refused.
  Receive(TradeState(1, 3));
  EXPECT_TRUE(mLog.Contains("trade's state is damaged")) << mLog.Text();
  EXPECT_EQ(mTrade.mOtherStatus, 1) << "the status stays as it was";
}

TEST_F(ExchangeWindowsTest, TheLogKeepsEachTradeStateThatDiffersFromTheOneBefore)
{
  mTrade.Open("Bob");
  // The server repeats its state five times a second; a line is written only when the counts or
  // statuses differ from the state before, and a new trade's first state is written whatever it
  // holds.
  struct Case
  {
    uint8_t mOwn;
    uint8_t mOther;
    uint32_t mOwnItems;
    uint32_t mOtherItems;
    const char* mLine;
  };
  // Each case differs from the one before in a single count or status, which shows that any one of
  // the four is enough for a new line.
  for (const Case& c : {Case{0, 0, 0, 0, "own offer 0 items open, Bob's offer 0 items open"},
                        Case{0, 0, 0, 1, "own offer 0 items open, Bob's offer 1 items open"},
                        Case{0, 0, 2, 1, "own offer 2 items open, Bob's offer 1 items open"},
                        Case{1, 0, 2, 1, "own offer 2 items locked, Bob's offer 1 items open"},
                        Case{1, 2, 2, 1, "own offer 2 items locked, Bob's offer 1 items accepted"}})
  {
    for (int repeat = 0; repeat < 3; ++repeat)
      Receive(TradeState(c.mOwn, c.mOther, c.mOwnItems, c.mOtherItems));
    // The line break at the end makes the search match a whole line ending and not just the start
    // of a longer one.
    EXPECT_EQ(Occurrences(std::string("Trade state: ") + c.mLine + "\n"), 1u) << mLog.Text();
  }
  // Fifteen states were received, three per case, and five lines written.
  EXPECT_EQ(Occurrences("Trade state: "), 5u) << mLog.Text();

  Receive(Bytes{UserMessages::eWindow, InteractMessages::eTrade, InteractMessages::eTradeClosed});
  mTrade.Open("Cid");
  // The same counts and statuses as Bob's last state, so only the start of a new trade can account
  // for the new line.
  Receive(TradeState(1, 2, 2, 1));
  EXPECT_EQ(Occurrences("Trade state: own offer 2 items locked, Cid's offer 1 items accepted\n"), 1u) << mLog.Text();
}

TEST_F(ExchangeWindowsTest, ANewTradeStartsOpenOnBothSidesWhateverTheLastOneEndedWith)
{
  const size_t before = mServer.mReceived.size();
  mTrade.Open("Bob");
  // Leaves both sides accepted, the statuses that could most easily leak into the next trade.
  Receive(TradeState(TradeMenu::eAccepted, TradeMenu::eAccepted));
  Receive(Bytes{UserMessages::eWindow, InteractMessages::eTrade, InteractMessages::eTradeClosed});
  ASSERT_FALSE(mTrade.IsActive());

  mTrade.Open("Cid");
  mTrade.Update(0.0);
  EXPECT_EQ(mTrade.mOwnStatus, TradeMenu::eOpen);
  EXPECT_EQ(mTrade.mOtherStatus, TradeMenu::eOpen);
  EXPECT_TRUE(mTrade.LockShown()) << "the new trade can be locked before the server's first state";
  EXPECT_FALSE(mTrade.AcceptShown());
  // The own side is open again, so accepting sends nothing, while the lock after it does.
  mTrade.OnAccept(mTrade.mAccept);
  mTrade.OnLock(mTrade.mLock);
  const Bytes close{eInteract, eCloseMenu};
  const Bytes lock{eInteract, eTrade, 1, 1};
  // The close message is the client's answer to the server ending Bob's trade.
  EXPECT_EQ(SentSince(before, 2), (std::vector<Bytes>{close, lock})) << "no accept carried over from the last trade";
}

TEST_F(ExchangeWindowsTest, TheTradeEndsWithTheServersCloseOrTheExitKeyAndTellsTheServer)
{
  const size_t before = mServer.mReceived.size();
  mTrade.Open("Bob");
  // Put in directly so that there is something for the second Open to clear.
  mTrade.mOwnOffer.Append(Entry(eMaterial, 0, 1.0f, 5));
  mTrade.Open("Bob");
  EXPECT_EQ(mTrade.mOwnOffer.GetObjectCount(), 0u) << "showing the trade again empties the offers";
  mTrade.OnAccept(mTrade.mAccept);
  Receive(Bytes{UserMessages::eWindow, InteractMessages::eTrade, InteractMessages::eTradeClosed});
  EXPECT_FALSE(mTrade.IsActive());
  // Ending the trade also takes its panel out of the glass.
  EXPECT_EQ(mGlass.FindPanel(TradeMenu::kPanelId), nullptr);

  mTrade.Open("Bob");
  mTrade.OnLock(mTrade.mLock);
  // The held key is reported as handled although the trade stays open.
  EXPECT_TRUE(mTrade.OnKeyAction(mInterface.mInput.GetAction("Exit Menu"), eInputHeld));
  EXPECT_TRUE(mTrade.IsActive()) << "only a press closes";
  EXPECT_TRUE(mTrade.OnKeyAction(mInterface.mInput.GetAction("Exit Menu"), eInputPress));
  EXPECT_FALSE(mTrade.IsActive());
  const Bytes close{eInteract, eCloseMenu};
  const Bytes lock{eInteract, eTrade, 1, 1};
  // The first close answers the server's, then come the lock of the reopened trade and the close
  // from the exit key.
  EXPECT_EQ(SentSince(before, 3), (std::vector<Bytes>{close, lock, close}))
    << "accepting before both locked sends nothing";
}
