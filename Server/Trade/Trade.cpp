#include "Server/Trade/Trade.h"

#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Protocol/InteractMessages.h"

namespace
{
// The offer to the player, then emptied. An offer whose trader has no player (never so for a
// user in game) is logged and kept out of nobody's hands: it is cleared.
void Deliver(ObjectArray& offer, User* user, bool notify)
{
  Player* player = user != nullptr ? user->GetPlayer() : nullptr;
  if (player != nullptr)
    offer.GiveAllToUser(*player, notify);
  else if (offer.GetObjectCount() != 0)
    LOG_ERROR("A trade offer of " + std::to_string(offer.GetObjectCount()) + " items has no player to go to");
  offer.Clear();
}
} // namespace

std::shared_ptr<Trade> Trade::Open(User& first, User& second)
{
  auto trade = std::make_shared<Trade>();
  trade->mTraders = {&first, &second};
  first.Send(InteractMessages::TradeOpen(second.mName));
  second.Send(InteractMessages::TradeOpen(first.mName));
  first.mTrade = trade;
  second.mTrade = trade;
  return trade;
}

void Trade::Complete(std::shared_ptr<Trade> trade)
{
  for (User* trader : trade->mTraders)
    if (trader != nullptr)
      trader->SendMessage("Trade successful!");
  Deliver(trade->mOffers[0], trade->mTraders[1], true);
  Deliver(trade->mOffers[1], trade->mTraders[0], true);
  Cancel(std::move(trade));
}

void Trade::Cancel(std::shared_ptr<Trade> trade)
{
  Deliver(trade->mOffers[0], trade->mTraders[0], false);
  Deliver(trade->mOffers[1], trade->mTraders[1], false);
  for (User*& trader : trade->mTraders)
  {
    if (trader == nullptr)
      continue;
    trader->Send(InteractMessages::TradeClosed());
    trader->mTrade.reset();
    trader = nullptr;
  }
}
