// Trades between players (message 8/6) and the vendor window (message 8/8, and the script's
// OpenVendor).

#include "Server/Players/Player.h"
#include "Server/Trade/ItemTransfer.h"
#include "Server/Trade/ItemValueTable.h"
#include "Server/Trade/Trade.h"
#include "Server/Trade/VendorInstance.h"
#include "Server/Users/User.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/InteractMessages.h"

namespace
{
// Runs trades between two players and the deals of a user with a vendor. In a trade each side
// moves its own offer from open to locked to accepted, and the second acceptance completes it. At
// a vendor, goods wait in a sell and a buy offer until the deal is confirmed and paid or the
// offers are returned. Items leave their owner as soon as they are offered, so each way out of a
// window has to put them back or pass them on.
enum VendorDirection : uint8_t
{
  eSell = 0,      // the player's item into the sell offer
  eBuy = 1,       // the vendor's goods into the buy offer
  eUnsell = 2,    // from the sell offer back to the player
  eUnbuy = 3,     // from the buy offer back to the vendor
};

enum VendorAction : uint8_t
{
  eClose = 0,
  eConfirm = 1,
};

// What the items are worth at the price the table gives each.
double Worth(const ObjectArray& items, double (ItemValueTable::*price)(ObjectID) const)
{
  // The price argument selects the buy or the sell list. Three items at 2.5 add 7.5 to the sum.
  // The caller must have checked gItemValues, as it is used here without a test.
  double sum = 0.0;
  for (uint32_t i = 0; i < items.GetObjectCount(); ++i)
  {
    const UniversalObject& item = *items.GetObjectAt(i);
    sum += (gItemValues->*price)(item.mTypeID) * item.GetAmountFloat();
  }
  return sum;
}
} // namespace

void User::InteractTradeMenu(PacketData& message)
{
  TradePacket packet;
  Decode(message, packet);
  if (!mTrade || mPlayer == nullptr)
    return;
  // The local copy keeps the trade alive to the end of the handler, even if mTrade is reset on the
  // way.
  std::shared_ptr<Trade> trade = mTrade;
  int side = trade->SideOf(*this);
  int other = 1 - side;
  if (packet.mSub == 0)
  {
    // Only the user's own side has to be open. A change while the other side is locked is allowed
    // and reopens that side in TradeTransfer.
    if (trade->mStates[size_t(side)] != Trade::eOpen)
    {
      SendMessage("Can not add/remove items once trade is locked");
      return;
    }
    TradeTransfer(*trade, side, packet.mTransfer.mDirection, packet.mTransfer.mInvID, packet.mTransfer.mAmount);
    return;
  }
  uint8_t wanted = packet.mState;
  // Only the state directly above the current one is accepted, so a step can be neither skipped
  // nor repeated.
  if (trade->mStates[size_t(side)] != wanted - 1)
    return;
  trade->mStates[size_t(side)] = wanted;
  std::string text = mName + (wanted == Trade::eLocked ? " locked trade in" : " accepted trade");
  for (int trader = 0; trader < 2; ++trader)
    if (User* user = trade->Trader(trader))
      user->SendMessage(text);
  if (wanted == Trade::eAccepted && trade->mStates[size_t(other)] == Trade::eAccepted)
  {
    Trade::Complete(trade);
    return;
  }
  SendTradeState();
}

// A direction other than 0 moves items from the player into the offer, and 0 takes them back.
void User::TradeTransfer(Trade& trade, int side, uint8_t direction, uint32_t invID, float amount)
{
  ObjectArray& offer = trade.Offer(side);
  ItemTransfer::Result result = direction != 0 ? ItemTransfer::PlayerToArray(*mPlayer, invID, amount, offer)
                                               : ItemTransfer::ArrayToPlayer(offer, invID, amount, *mPlayer, false);
  if (result != ItemTransfer::eMoved)
    return;
  int other = 1 - side;
  User* otherTrader = trade.Trader(other);
  // The other trader locked or accepted on the strength of the old offer, so any change to it
  // withdraws that consent.
  if (trade.mStates[size_t(other)] != Trade::eOpen && otherTrader != nullptr)
  {
    otherTrader->SendMessage(mName + " changed trade. Trade unlocked.");
    trade.mStates[size_t(other)] = Trade::eOpen;
  }
  SendTradeState();
}

void User::SendTradeState()
{
  if (!mTrade)
    return;
  int side = mTrade->SideOf(*this);
  Send(InteractMessages::TradeState(mTrade->Offer(side), mTrade->Offer(1 - side), mTrade->mStates[size_t(side)],
                                    mTrade->mStates[size_t(1 - side)]));
}

// A window already open is closed first, which returns its offers. Passing nullptr therefore just
// closes. mVendor must be set before the inventory is sent, because SendVendorInventory sends
// nothing without it.
void User::OpenVendor(VendorInstance* vendor)
{
  CloseVendor();
  if (vendor == nullptr)
    return;
  vendor->AddWindow(*this);
  mVendorWindow.mVendor = vendor;
  SendVendorInventory();
  Send(InteractMessages::VendorOpen());
}

// The order matters: ReturnVendorOffers still needs mVendor, and Release comes last because the
// vendor is not used after it.
void User::CloseVendor()
{
  VendorInstance* vendor = mVendorWindow.mVendor;
  if (vendor == nullptr)
    return;
  ReturnVendorOffers();
  vendor->RemoveWindow(*this);
  mVendorWindow.mVendor = nullptr;
  vendor->Release();
}

// The sell offer goes back to the player and the buy offer to the vendor's stock. The window keeps
// its vendor, so this also serves to cancel a deal without closing.
void User::ReturnVendorOffers()
{
  VendorInstance* vendor = mVendorWindow.mVendor;
  if (vendor == nullptr)
    return;
  if (mPlayer != nullptr)
    mVendorWindow.mSellOffer.GiveAllToUser(*mPlayer, false);
  else if (mVendorWindow.mSellOffer.GetObjectCount() != 0)
    LOG_ERROR("The vendor sell offer of " + mName + " has no player to go back to");
  mVendorWindow.mSellOffer.Clear();
  mVendorWindow.mBuyOffer.MoveAllTo(vendor->mVendorInventory);
}

void User::SendVendorInventory()
{
  // The values go out ahead of the goods, so the client has the prices when the items arrive.
  SendItemValues();
  if (mPlayer != nullptr && mVendorWindow.mVendor != nullptr)
    Send(InteractMessages::VendorInventory(mVendorWindow.mSellOffer, mVendorWindow.mBuyOffer,
                                           mVendorWindow.mVendor->mVendorInventory));
}

void User::SendItemValues()
{
  if (gItemValues != nullptr)
    Send(InteractMessages::ItemValues(gItemValues->Lists()));
}

void User::InteractVendorMenu(PacketData& message)
{
  VendorPacket packet;
  Decode(message, packet);
  if (mPlayer == nullptr || mVendorWindow.mVendor == nullptr)
    return;
  if (packet.mSub == eVendorTransfer)
  {
    if (!VendorTransfer(packet.mTransfer.mDirection, packet.mTransfer.mInvID, packet.mTransfer.mAmount))
      return;
  }
  else if (packet.mSub == eVendorEndDeal && packet.mAction == eClose)
    ReturnVendorOffers();
  else if (packet.mSub == eVendorEndDeal && !ConfirmVendorDeal())
    return;
  SendVendorInventory();
}

bool User::VendorTransfer(uint8_t direction, uint32_t invID, float amount)
{
  ObjectArray& goods = mVendorWindow.mVendor->mVendorInventory;
  ObjectArray& sell = mVendorWindow.mSellOffer;
  ObjectArray& buy = mVendorWindow.mBuyOffer;
  // Starting from eMissing makes an unknown direction end like a missing item: nothing moves and
  // the client gets a fresh inventory.
  ItemTransfer::Result result = ItemTransfer::eMissing;
  switch (direction)
  {
  case eSell:
    result = ItemTransfer::PlayerToArray(*mPlayer, invID, amount, sell);
    break;
  case eBuy:
    result = ItemTransfer::ArrayToArray(goods, invID, amount, buy);
    break;
  case eUnsell:
    result = ItemTransfer::ArrayToPlayer(sell, invID, amount, *mPlayer, true);
    break;
  case eUnbuy:
    result = ItemTransfer::ArrayToArray(buy, invID, amount, goods);
    break;
  default:
    break;
  }
  // The client asked for something that is not there, so its view is out of date and is sent
  // again. The false result keeps the caller from sending it twice.
  if (result == ItemTransfer::eMissing)
  {
    SendVendorInventory();
    return false;
  }
  return result == ItemTransfer::eMoved;
}

// Checks everything before the first change, so a refused deal leaves both offers as they were.
bool User::ConfirmVendorDeal()
{
  ObjectID money = gMaterials != nullptr ? gMaterials->GetObjectByName("Money") : ObjectID();
  if (gItemValues == nullptr || !IsObjectType(money.mType))
  {
    LOG_ERROR("A vendor deal of " + mName + " is refused: the content has no item \"Money\"");
    return false;
  }
  // Positive means the player pays. Buying for 30 and selling for 12 gives 18 to pay; buying for
  // 30 and selling for 50 gives -20, which is paid out to the player below.
  double sum = Worth(mVendorWindow.mBuyOffer, &ItemValueTable::GetBuyValue) -
               Worth(mVendorWindow.mSellOffer, &ItemValueTable::GetSellValue);
  if (sum > mPlayer->GetInventoryQuantity(money))
  {
    SendMessage("Insufficent money to complete trade.");
    return false;
  }
  if (sum != 0.0)
    mPlayer->ChangeInventory(money, float(-sum));
  mVendorWindow.mBuyOffer.GiveAllToUser(*mPlayer, false);
  mVendorWindow.mBuyOffer.Clear();
  // What the player sold joins the vendor's stock and can be bought from there.
  mVendorWindow.mSellOffer.MoveAllTo(mVendorWindow.mVendor->mVendorInventory);
  return true;
}

// Lists the offers holding items that came from this user. The vendor's buy offer is left out,
// since those goods are not the player's until the deal is confirmed. The pointers lead into the
// trade and the vendor window, so they must not be kept beyond either.
std::vector<const ObjectArray*> User::OpenExchanges() const
{
  std::vector<const ObjectArray*> exchanges;
  if (mTrade)
    exchanges.push_back(&mTrade->Offer(mTrade->SideOf(*this)));
  if (mVendorWindow.mVendor != nullptr)
    exchanges.push_back(&mVendorWindow.mSellOffer);
  return exchanges;
}
