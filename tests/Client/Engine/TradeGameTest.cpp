// A trade between two players, each in a game client of their own, on the real Server: one looks
// at the other and invites through the interaction menu, the other's request window asks and the
// "Yes" opens the trade window on both sides. Each side's moves show in both offers; "Lock Trade"
// and "Accept Trade" come and go with the statuses the server sends (a change to an offer unlocks
// the other side); once both accepted the items change hands. "Cancel" or "Exit Menu" on either
// side ends the trade in both windows and gives the offers back.
#include "TwoPlayerGameTest.h"
#include "WindowPicture.h"

#include "Client/Console/Console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace
{
using TwoPlayers::Held;
using TwoPlayers::TradeSummary;

class TradeGameTest : public TwoPlayerGameTest
{
protected:
  // Ann invites Bea to trade; Bea says yes: both trade windows open, empty.
  void OpenTrade()
  {
    ASSERT_EQ(TwoPlayers::Invite(mHarness, 0, "Bea", true), "ok") << mGame.Server().Log();
    const auto& history = gConsole->History();
    EXPECT_NE(std::find(history.begin(), history.end(), "Trade request sent"), history.end());
    ASSERT_TRUE(mPartner->Shows("request", "Request from Ann|Will you trade with me?")) << mPartner->LastAnswer();
    ASSERT_EQ(mPartner->Ask("answer yes"), "ok");
    ExpectBoth("0/0 Lock Trade, Cancel own{} other{}", "0/0 Lock Trade, Cancel own{} other{}");
  }

  // Ann's window, then Bea's, come to show these summaries.
  void ExpectBoth(const std::string& ann, const std::string& bea)
  {
    EXPECT_TRUE(RunUntil([&] { return TradeSummary() == ann; })) << TradeSummary() << "\n" << mGame.Server().Log();
    EXPECT_TRUE(mPartner->Shows("trade", bea)) << mPartner->LastAnswer() << "\n" << mPartner->Log();
  }

  static void Press(Button& button) { button.mCallback(button); }
  static TradeMenu& Trade() { return *ShownInGlass<TradeMenu>(); }
};
} // namespace

TEST_F(TradeGameTest, BothAcceptAndTheOffersChangeHands)
{
  OpenTrade();
  ASSERT_FALSE(HasFailure());

  ASSERT_TRUE(TwoPlayers::Offer("Stone", 2.0f));
  ExpectBoth("0/0 Lock Trade, Cancel own{Stone 2} other{}", "0/0 Lock Trade, Cancel own{} other{Stone 2}");
  // Ann locks: her "Lock Trade" goes, and "Accept Trade" waits for Bea.
  Press(Trade().mLock);
  ExpectBoth("1/0 Cancel own{Stone 2} other{}", "0/1 Lock Trade, Cancel own{} other{Stone 2}");
  // Bea's move changes her offer: the server unlocks Ann.
  ASSERT_EQ(mPartner->Ask("offer Stone 1"), "ok");
  ExpectBoth("0/0 Lock Trade, Cancel own{Stone 2} other{Stone 1}",
             "0/0 Lock Trade, Cancel own{Stone 1} other{Stone 2}");
  // Both lock: "Accept Trade" shows on both sides.
  Press(Trade().mLock);
  ASSERT_EQ(mPartner->Ask("press lock"), "ok");
  ExpectBoth("1/1 Accept Trade, Cancel own{Stone 2} other{Stone 1}",
             "1/1 Accept Trade, Cancel own{Stone 1} other{Stone 2}");
  TwoPlayers::LookDown(0);
  WindowPicture::ExpectSettledWindow(mHarness, "TradeWindow.png", {300.0f, 90.0f}, {1570.0f, 835.0f});
  // Ann accepts: neither button is left on her side.
  Press(Trade().mAccept);
  ExpectBoth("2/1 Cancel own{Stone 2} other{Stone 1}", "1/2 Accept Trade, Cancel own{Stone 1} other{Stone 2}");
  // Bea accepts: the server swaps the offers and ends the trade on both sides.
  ASSERT_EQ(mPartner->Ask("press accept"), "ok");
  ExpectBoth("closed", "closed");
  EXPECT_TRUE(RunUntil([] { return Held("Stone") == 4.0f; })) << Held("Stone");
  EXPECT_TRUE(mPartner->Shows("held Stone", "6")) << mPartner->LastAnswer();
}

TEST_F(TradeGameTest, CancelOrExitMenuOnEitherSideEndsTheTradeForBoth)
{
  struct Ending
  {
    const char* mWhat;
    std::function<void()> mEnd;
  };
  const Ending endings[] = {
    {"Bea's Cancel", [this] { ASSERT_EQ(mPartner->Ask("press cancel"), "ok"); }},
    {"Ann's Exit Menu", [] { gInput->GetAction("Exit Menu").Fire(eInputPress); }},
    {"Ann's Cancel", [] { Press(Trade().mCancel); }},
    {"Bea's Exit Menu", [this] { ASSERT_EQ(mPartner->Ask("exit-menu"), "ok"); }},
  };
  for (const Ending& ending : endings)
  {
    SCOPED_TRACE(ending.mWhat);
    OpenTrade();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(TwoPlayers::Offer("Stone", 1.0f));
    ASSERT_EQ(mPartner->Ask("offer Stone 3"), "ok");
    ExpectBoth("0/0 Lock Trade, Cancel own{Stone 1} other{Stone 3}",
               "0/0 Lock Trade, Cancel own{Stone 3} other{Stone 1}");
    ending.mEnd();
    ExpectBoth("closed", "closed");
    EXPECT_TRUE(RunUntil([] { return Held("Stone") == AnnouncedServer::kStarterStones; })) << Held("Stone");
    EXPECT_TRUE(mPartner->Shows("held Stone", "5")) << mPartner->LastAnswer();
  }
}
