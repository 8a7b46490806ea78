// The party window in a game of the real Server, through the client's own wiring: "Party Menu"
// shows it, a party needs a name, and creating, renaming and leaving reach the server, whose
// answers the window then lists. With two game clients: an invitation from one asks the other in
// its request window, a second invitation meanwhile is answered as busy, and "Yes" joins the
// inviter's party, which both party windows list.
#include "TwoPlayerGameTest.h"
#include "WindowPicture.h"

#include "Support/HeadlessClient.h"
#include "Support/WindowGame.h"

#include "Client/Console/Console.h"
#include "Client/FrontEnd/Login.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/Windows/PartyMenu.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/InteractMessages.h"
#include "Shared/Protocol/UserMessages.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
std::string PartyName()
{
  const PartyEntry* party = gEntities->FindParty(gLocalPlayer->mPartyId);
  return party != nullptr ? party->mName : std::string();
}

class PartyGameTest : public WindowGameTest
{
protected:
  void SetUp() override { StartAndJoin("Leader"); }
};

class PartyInvitationGameTest : public TwoPlayerGameTest
{
protected:
  // A third player, a raw test client, flies to seat 2 beside Ann and asks her to join its party.
  void InviteFromAThirdPlayer(HeadlessClient& third)
  {
    auto frame = [this] { mHarness.RunUntil([] { return true; }); };
    ASSERT_TRUE(third.LogInToService("127.0.0.1", mGame.Service().Port(), mGame.Service().Key(), "Cid", "secret", true,
                                     int(kStateWait.count()), frame));
    ASSERT_TRUE(third.JoinListed(uint16_t(third.Service().GetServers().front().mPort)));
    ASSERT_TRUE(third.EnterGame(0, int(kStateWait.count()), frame)) << mGame.Server().Log();
    ASSERT_TRUE(RunUntil([&] {
      third.Calc();
      return third.LastCorrection().has_value();
    }));
    third.AcknowledgeCorrections();
    third.Send(Encode(ePlayerInfo, eNoclip, FlagPacket{true}));
    const Fpt3 feet = TwoPlayers::SeatEye(2) - Fpt3(0.0f, 0.0f, LocalPlayer::kEyeHeight);
    const Entity* seen = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      third.Calc();
      third.Move(feet);
      seen = TwoPlayers::PlayerNamed("Cid");
      return seen != nullptr && (seen->Position() - feet).Length() < 1.0f;
    })) << mGame.Server().Log();
    third.Send(Encode(InteractTargetPacket{1, gLogin->mAccountId, 0}));
    ASSERT_TRUE(RunUntil([&] {
      third.Calc();
      return third.Count(UserMessages::eWindow, InteractMessages::ePlayerMenu) == 1;
    })) << mGame.Server().Log();
    third.Send(Encode(InteractRequestPacket{Interact::eInviteParty, 0, 0, {}}));
  }
};
} // namespace

TEST_F(PartyGameTest, APartyIsCreatedRenamedAndLeftThroughTheWindow)
{
  gInput->GetAction("Party Menu").Fire(eInputPress);
  PartyMenu* party = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (party = ShownInGlass<PartyMenu>()) != nullptr; })) << ClientLog();
  ASSERT_TRUE(RunUntil([&] { return party->MemberText() == "Party Members:\nNot in a party"; }));
  EXPECT_EQ(party->mPartyButton.mLabel, "Create Party");

  const size_t sent = mHarness.SentMessages().size();
  party->OnButton(party->mPartyButton);
  const auto& history = gConsole->History();
  EXPECT_NE(std::find(history.begin(), history.end(), "New party needs a name"), history.end());
  for (size_t i = sent; i < mHarness.SentMessages().size(); ++i)
    EXPECT_NE(mHarness.SentMessages()[i][0], eInteract) << "the empty name sent nothing";

  party->mName.mText = "Diggers";
  party->OnButton(party->mPartyButton);
  ASSERT_TRUE(RunUntil([&] { return PartyName() == "Diggers"; })) << mGame.Server().Log();
  ASSERT_TRUE(RunUntil([&] { return party->MemberText() == "Party Members:\nLeader\n"; })) << party->MemberText();
  EXPECT_EQ(party->mPartyButton.mLabel, "Leave Party");
  EXPECT_FALSE(party->ChangeNameOffered());

  party->mName.mText = "Miners";
  ASSERT_TRUE(RunUntil([&] { return party->ChangeNameOffered(); }));
  party->OnButton(party->mChangeName);
  ASSERT_TRUE(RunUntil([&] { return PartyName() == "Miners" && !party->ChangeNameOffered(); })) << mGame.Server().Log();

  party->OnButton(party->mPartyButton);
  ASSERT_TRUE(RunUntil([&] { return gLocalPlayer->mPartyId == 0; })) << mGame.Server().Log();
  ASSERT_TRUE(RunUntil([&] { return party->mPartyButton.mLabel == "Create Party"; }));
  EXPECT_TRUE(party->mName.mText.empty()) << "leaving empties the name box";
}

TEST_F(PartyInvitationGameTest, AnInvitationAsksTheOtherPlayerWhoseYesJoinsTheParty)
{
  ASSERT_EQ(mPartner->Ask("invite party Ann"), "ok") << mPartner->Log() << mGame.Server().Log();
  RequestWindow& request = gInteract->mRequestWindow;
  ASSERT_TRUE(RunUntil([&] { return request.IsPending(); })) << mGame.Server().Log();
  EXPECT_EQ(request.Text(), "Request from Bea\nWill you join my party?");

  // A second invitation while the first shows: answered as busy with its sender's id, the first
  // stays.
  HeadlessClient third(HeadlessClient::LoopbackAddress(1));
  InviteFromAThirdPlayer(third);
  ASSERT_FALSE(HasFatalFailure());
  const int32_t thirdId = third.Service().GetAccount().mAccountId;
  const PacketData busy = Encode(InteractRequestPacket{Interact::eBusy, thirdId, 0, {}});
  const std::vector<uint8_t> busyBytes(busy.mData.begin(), busy.mData.end());
  ASSERT_TRUE(RunUntil([&] {
    third.Calc();
    const auto& sent = mHarness.SentMessages();
    return std::find(sent.begin(), sent.end(), busyBytes) != sent.end();
  })) << mGame.Server().Log();
  EXPECT_EQ(request.Text(), "Request from Bea\nWill you join my party?");
  EXPECT_TRUE(RunUntil([&] {
    third.Calc();
    const std::vector<std::string> said = third.ConsoleTexts();
    return std::find(said.begin(), said.end(), "Ann is busy.") != said.end();
  }));

  // "Yes" joins Bea's party: both party windows list both players.
  request.mYes.mCallback(request.mYes);
  ASSERT_TRUE(RunUntil([] { return gLocalPlayer->mPartyId != 0; })) << mGame.Server().Log();
  gInput->GetAction("Party Menu").Fire(eInputPress);
  EXPECT_TRUE(RunUntil([] { return TwoPlayers::PartySummary() == "Party Members:|Ann|Bea|"; }))
    << TwoPlayers::PartySummary();
  TwoPlayers::LookDown(0);
  WindowPicture::ExpectSettledWindow(mHarness, "PartyWindow.png", {340.0f, 100.0f}, {1100.0f, 830.0f});
  ASSERT_EQ(mPartner->Ask("party-menu"), "ok");
  EXPECT_TRUE(mPartner->Shows("party", "Party Members:|Bea|Ann|")) << mPartner->LastAnswer();
  third.Disconnect();
}
