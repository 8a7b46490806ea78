#pragma once
// The fixture of the two-player game tests: the test's own game client (the main loop in the test)
// as "Ann" at seat 0 and the partner's (PartnerClient) as "Bea" at seat 1, hovering above the
// world's middle in one multiplayer game of the real Server, logged in through the real announce
// service.

#include "PartnerProcess.h"
#include "TwoPlayers.h"

#include "Support/WindowGame.h"

#include <gtest/gtest.h>

#include <memory>

class TwoPlayerGameTest : public WindowGameTest
{
protected:
  void SetUp() override
  {
    mGame.mServerSettings = TwoPlayers::kFlightSettings;
    StartAndJoin("Ann", {}, {}, TwoPlayers::ModelledContent(mGame.ServerHome()));
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(RunUntil([] { return TwoPlayers::Held("Stone") == AnnouncedServer::kStarterStones; }))
      << ClientLog();
    ASSERT_TRUE(TwoPlayers::TakeSeat(mHarness, 0)) << ClientLog();
    mPartner = std::make_unique<PartnerProcess>(mGame, "Bea", mHarness);
    ASSERT_TRUE(mPartner->Ready()) << mPartner->Log();
    ASSERT_EQ(mPartner->Ask("seat 1"), "ok") << mPartner->Log();
    ASSERT_TRUE(mPartner->Shows("held Stone", "5")) << mPartner->Log();
  }

  std::unique_ptr<PartnerProcess> mPartner;
};
