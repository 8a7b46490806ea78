#pragma once
// An exchange of items between two players. The player who accepted the request is the first
// trader. Each side puts items into its own offer, locks it, then accepts; when both have
// accepted the offers change hands. Changing an offer unlocks the other side. Both users point
// at the trade (User::mTrade) until it completes or is cancelled; while it lives the offered
// items belong to it, not to the players.
//
// Engine thread only.

#include "Shared/Content/ObjectArray.h"

#include <array>
#include <cstdint>
#include <memory>

class User;

class Trade
{
public:
  enum State : uint8_t
  {
    eOpen = 0,
    eLocked = 1,
    eAccepted = 2,
  };

  // Opens the trade: both users point at it, each hears the other's name (12/8).
  static std::shared_ptr<Trade> Open(User& first, User& second);
  // "Trade successful!" to both; each offer goes to the other trader's player with notices;
  // then Cancel, with both offers empty.
  static void Complete(std::shared_ptr<Trade> trade);
  // Each offer goes back to its trader's player without notices; each trader hears that the
  // trade closed (12/9/1) and loses its link. The trade is gone when the last link is.
  static void Cancel(std::shared_ptr<Trade> trade);

  // The side of a trader (0 first, 1 second); the other side is 1 - side.
  int SideOf(const User& user) const { return mTraders[1] == &user ? 1 : 0; }
  User* Trader(int side) const { return mTraders[size_t(side)]; }
  ObjectArray& Offer(int side) { return mOffers[size_t(side)]; }
  const ObjectArray& Offer(int side) const { return mOffers[size_t(side)]; }

  std::array<uint8_t, 2> mStates{eOpen, eOpen};

private:
  std::array<ObjectArray, 2> mOffers;
  std::array<User*, 2> mTraders{nullptr, nullptr};
};
