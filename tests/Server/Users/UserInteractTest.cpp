// Interaction as the user receives it (message 8): targets within reach, party and trade
// invitations and their answers, trades, the windows of smelters, generators and containers,
// harvesting and pickups, and the vendor window. Two players stand at the origin of a flat world
// of the object tests, their clients on loopback.

#include "UserInteractFixture.h"
#include "Shared/Protocol/UserMessages.h"

#include <algorithm>

namespace
{
// Adds nothing to the fixture. It gives the tests here their suite name and serves as the base of
// UserTradeTest.
class UserInteractTest : public UserInteractFixture
{
};

// Parties ---------------------------------------------------------------------------------------

TEST_F(UserInteractTest, AnAcceptedInvitationMakesTheNoobsWithTheInviterFirst)
{
  // The number given to Invite and Ask selects the interaction: 2 invites to a party and 12 to a
  // trade, while 3 accepts, 4 refuses and 9 says busy. An answer names the inviter by account.
  Invite(A(), B(), 2);
  ASSERT_TRUE(WaitReceived(B(), UserMessages::eWindow, InteractMessages::eRequest));
  Ask(B(), 3, A().mAccountId, InteractMessages::ePartyRequest);

  // An assertion, because front() on an empty list would be undefined.
  ASSERT_EQ(mUsers->GetParties().size(), 1u);
  const Party& party = *mUsers->GetParties().front();
  EXPECT_EQ(party.mName, "The Noobs");
  ASSERT_EQ(party.mMembers.size(), 2u);
  EXPECT_EQ(party.mMembers[0], &PlayerOf(A()));
  EXPECT_EQ(party.mMembers[1], &PlayerOf(B()));
  EXPECT_TRUE(Heard(A(), "You have joined party: The Noobs"));
  EXPECT_TRUE(Heard(A(), "user8 has joined your party!"));
  EXPECT_TRUE(Heard(B(), "You have joined party: The Noobs"));
  // Heard can only show that a text arrived, so the absence of one is checked by counting the
  // texts B has received.
  std::vector<std::string> newcomer = Texts(B());
  EXPECT_EQ(std::count(newcomer.begin(), newcomer.end(), "user8 has joined your party!"), 0)
    << "a newcomer hears no text of itself";
  for (User* user : {&A(), &B()})
  {
    EXPECT_TRUE(WaitReceived(*user, UserMessages::eUserEvent, InteractMessages::ePartyInfo));
    EXPECT_TRUE(WaitReceived(*user, UserMessages::ePlayerStatus, InteractMessages::ePartyId));
  }
  EXPECT_TRUE(WaitReceived(A(), UserMessages::eUserEvent, InteractMessages::eUserParty)) << "the others learn the newcomer's party";
}

// Each case leaves B without a live party invitation from A, then lets B accept one. An answer has
// to match the inviter, the invited user and the kind, so a trade invitation from A or a party
// invitation from B to A does not help.
TEST_F(UserInteractTest, AnswersWithoutAnInvitationChangeNothing)
{
  struct Case
  {
    // Names the case in a failure message, since the loop runs all of them in one test.
    const char* mWhat;
    std::function<void()> mPrepare;
  };
  const Case cases[] = {
    {"never invited", [] {}},
    {"invited to the other kind", [&] { Invite(A(), B(), 12); }},
    {"invited by someone else", [&] { Invite(B(), A(), 2); }},
    {"the invitation expired", [&] { Invite(A(), B(), 2); mUsers->mInvitations.Calc(InvitationList::kLifetime + 1); }},
    {"already answered", [&] {
       Invite(A(), B(), 2);
       Ask(B(), 4, A().mAccountId, InteractMessages::ePartyRequest);
     }},
  };
  for (const Case& c : cases)
  {
    c.mPrepare();
    Ask(B(), 3, A().mAccountId, InteractMessages::ePartyRequest);
    EXPECT_TRUE(mUsers->GetParties().empty()) << c.mWhat;
    EXPECT_EQ(PlayerOf(B()).mParty, nullptr) << c.mWhat;
    // Clears what a case left behind, such as the unanswered trade invitation of the second one,
    // so that it cannot influence the next.
    mUsers->mInvitations.DropAccount(A().mAccountId);
  }
}

TEST_F(UserInteractTest, NobodyInvitesOrTradesWithThemselves)
{
  Invite(A(), A(), 2);
  Invite(A(), A(), 12);
  // The list itself is checked: nothing may wait there, or the acceptance that follows would find
  // an invitation to act on.
  EXPECT_EQ(mUsers->mInvitations.Count(), 0u);
  Ask(A(), 3, A().mAccountId, InteractMessages::eTradeRequest);
  EXPECT_FALSE(A().mTrade);
}

TEST_F(UserInteractTest, RefusalsAndBusyAnswersReachTheInviterOnce)
{
  Invite(A(), B(), 2);
  Ask(B(), 4, A().mAccountId, InteractMessages::ePartyRequest);
  EXPECT_TRUE(Heard(A(), "user8 has refused to join your party."));
  Invite(A(), B(), 12);
  Ask(B(), 4, A().mAccountId, InteractMessages::eTradeRequest);
  EXPECT_TRUE(Heard(A(), "user8 has refused to trade with you."));
  Invite(A(), B(), 12);
  // The busy answer carries no kind, unlike 3 and 4, and still finds the waiting trade invitation.
  Ask(B(), 9, A().mAccountId);
  EXPECT_TRUE(Heard(A(), "user8 is busy."));
  // Taken after the busy answer used up the last invitation, so another busy answer or a late
  // refusal must leave this count as it is.
  size_t texts = Texts(A()).size();
  Ask(B(), 9, A().mAccountId);
  Ask(B(), 4, A().mAccountId, InteractMessages::ePartyRequest);
  EXPECT_EQ(Texts(A()).size(), texts) << "answers without a waiting invitation are dropped";
}

TEST_F(UserInteractTest, PartiesAreNamedCleanlyAndGoWithTheirLastMember)
{
  // The leading %ff0000ff is dropped before the name is cut. What remains begins with the 32 bytes
  // of the literal expected below, its trailing space included.
  Ask(A(), 6, 0, 0, "%ff0000ffRed Team with a name far longer than thirty-two bytes");
  ASSERT_EQ(mUsers->GetParties().size(), 1u);
  // This reference is good only while the party has a member, so nothing reads it after B leaves
  // as the last one.
  Party& party = *PlayerOf(A()).mParty;
  EXPECT_EQ(party.mName, std::string("Red Team with a name far longer ").substr(0, Party::kMaxNameBytes));
  // Copied because the party is gone by the time its id is checked.
  int32_t id = party.mId;
  Ask(A(), 10, 0, 0, "Blue");
  EXPECT_EQ(party.mName, "Blue");
  EXPECT_TRUE(WaitReceived(B(), UserMessages::eUserEvent, InteractMessages::ePartyRenamed));
  Ask(A(), 6, 0, 0, "Second");
  EXPECT_EQ(mUsers->GetParties().size(), 1u) << "a member cannot make another party";

  // B joins, A leaves: the party stays; B leaves too: it goes, and its id is free again.
  Invite(A(), B(), 2);
  Ask(B(), 3, A().mAccountId, InteractMessages::ePartyRequest);
  ASSERT_EQ(party.mMembers.size(), 2u);
  Ask(A(), 5);
  EXPECT_TRUE(Heard(B(), "user7 has left your party!"));
  EXPECT_TRUE(Heard(A(), "You have left party: Blue"));
  EXPECT_EQ(mUsers->GetParties().size(), 1u);
  Ask(B(), 5);
  EXPECT_TRUE(mUsers->GetParties().empty());
  // A result of 0 means that there was nothing to release, which shows that the id was given back
  // together with the party.
  EXPECT_EQ(mUsers->mPartyIds.ReleaseID(id), 0) << "released already";
}

TEST_F(UserInteractTest, JoiningAnotherPartyLeavesTheOldOne)
{
  Ask(B(), 6, 0, 0, "Old");
  Ask(A(), 6, 0, 0, "New");
  // B is the only member of Old, so accepting must both move B and remove the party left empty.
  Invite(A(), B(), 2);
  Ask(B(), 3, A().mAccountId, InteractMessages::ePartyRequest);
  ASSERT_EQ(mUsers->GetParties().size(), 1u) << "the old party lost its only member";
  EXPECT_EQ(PlayerOf(B()).mParty->mName, "New");
  EXPECT_TRUE(Heard(B(), "You have left party: Old"));
  // Inviting a member again is answered, not sent.
  Invite(A(), B(), 2);
  EXPECT_TRUE(Heard(A(), "user8 is already a member of your party"));
}

// Trades ----------------------------------------------------------------------------------------

class UserTradeTest : public UserInteractTest
{
protected:
  // Leaves A and B sharing one Trade object. A failed assertion in here returns from this helper
  // only, and the calling test goes on.
  void OpenTrade()
  {
    Invite(A(), B(), 12);
    Ask(B(), 3, A().mAccountId, InteractMessages::eTradeRequest);
    ASSERT_TRUE(A().mTrade);
    ASSERT_EQ(A().mTrade, B().mTrade);
  }
  // The leading 0 marks an item transfer and the 1 moves the amount from the inventory into the
  // offer. The item is looked up by name in the user's inventory, so the user must still hold some
  // of it.
  void Offer(User& user, const std::string& name, float amount)
  {
    Send(user, Encode(TradePacket{0, {1, InvID(user, name), amount}, 0}));
  }
  // The leading 1 marks a change of state, and the transfer part stays empty.
  void SetState(User& user, uint8_t state) { Send(user, Encode(TradePacket{1, {}, state})); }
};

// B starts with 30 Money and offers 20, leaving 10. The 5 offered while locked are refused, and
// the 5 offered once open bring the offer to 25. A therefore ends with 25 Money and B with 5.
TEST_F(UserTradeTest, BothLockAndAcceptAgainAfterAChangeThenTheOffersSwap)
{
  Give(A(), "Ore", 5);
  Give(B(), "Money", 30);
  OpenTrade();
  EXPECT_EQ(A().mTrade->SideOf(B()), 0) << "the one who accepted is the first trader";
  Offer(A(), "Ore", 5);
  Offer(B(), "Money", 20);
  // Offered goods leave the inventory at once, so they cannot be offered or used twice.
  EXPECT_EQ(Held(A(), "Ore"), 0.0f);
  SetState(A(), Trade::eLocked);
  SetState(A(), Trade::eAccepted);
  SetState(B(), Trade::eLocked);
  EXPECT_TRUE(Heard(A(), "user7 locked trade in"));
  EXPECT_TRUE(Heard(B(), "user7 accepted trade"));

  // A locked trader cannot change its offer; B, once open again, can, and unlocks A.
  Offer(B(), "Money", 5);
  EXPECT_TRUE(Heard(B(), "Can not add/remove items once trade is locked"));
  EXPECT_EQ(Held(B(), "Money"), 10.0f);
  std::shared_ptr<Trade> trade = A().mTrade;
  // Written straight into the shared trade, which reopens B's side without a packet and leaves A
  // accepted, so that the next offer has something to unlock.
  trade->mStates[size_t(trade->SideOf(B()))] = Trade::eOpen;
  Offer(B(), "Money", 5);
  EXPECT_TRUE(Heard(A(), "user8 changed trade. Trade unlocked."));
  EXPECT_EQ(trade->mStates[size_t(trade->SideOf(A()))], Trade::eOpen);

  SetState(B(), Trade::eLocked);
  SetState(B(), Trade::eAccepted);
  EXPECT_EQ(Held(A(), "Money"), 0.0f) << "one acceptance only marks its side";
  // A's side went back to open when B changed the offer, so this acceptance is ignored until A
  // locks again.
  SetState(A(), Trade::eAccepted);
  EXPECT_EQ(Held(A(), "Money"), 0.0f) << "accepting needs a lock first";
  SetState(A(), Trade::eLocked);
  SetState(A(), Trade::eAccepted);
  EXPECT_EQ(Held(A(), "Money"), 25.0f);
  EXPECT_EQ(Held(B(), "Ore"), 5.0f);
  EXPECT_EQ(Held(B(), "Money"), 5.0f);
  EXPECT_FALSE(A().mTrade);
  EXPECT_FALSE(B().mTrade);
  EXPECT_TRUE(Heard(B(), "Trade successful!"));
  EXPECT_TRUE(WaitReceived(A(), UserMessages::eWindow, InteractMessages::eTrade, InteractMessages::eTradeClosed));
}

TEST_F(UserTradeTest, AnOpenTradeEndsWithItsOffersGoingBack)
{
  struct Case
  {
    const char* mWhat;
    std::function<void()> mEnd;
  };
  // The vector in the first case is a temporary, but it lives until the end of the whole
  // expression, so its bytes stay valid during Send.
  const Case cases[] = {
    {"stop interacting", [&] { Send(B(), PacketData(std::vector<uint8_t>{eInteract, eCloseMenu}.data(), 2)); }},
    {"death", [&] { B().Die(0); }},
  };
  for (const Case& c : cases)
  {
    Give(A(), "Ore", 3);
    Give(B(), "Log", 2);
    OpenTrade();
    Offer(A(), "Ore", 3);
    Offer(B(), "Log", 2);
    c.mEnd();
    EXPECT_FALSE(A().mTrade) << c.mWhat;
    EXPECT_EQ(Held(A(), "Ore"), 3.0f) << c.mWhat;
    EXPECT_EQ(Held(B(), "Log"), 2.0f) << c.mWhat;
    // Brings B back after the death case, so that every round ends with a living player.
    PlayerOf(B()).Revive();
    // Negative amounts take the goods away again. Without this the second round would start with 3
    // Ore, rise to 6 and fail the comparison with 3.
    Give(A(), "Ore", -3);
    Give(B(), "Log", -2);
  }
}

TEST_F(UserTradeTest, TransfersNameOnlyWhatTheTraderHolds)
{
  // With a stack of 2 the limit is 3: asking for 3.5 moves nothing, while 2.5 is accepted and
  // reduced to the 2 that are there.
  Give(A(), "Ore", 2);
  OpenTrade();
  Offer(A(), "Ore", 3.5f);
  EXPECT_EQ(Held(A(), "Ore"), 2.0f) << "more than the stack and one: cancelled";
  Offer(A(), "Ore", 2.5f);
  EXPECT_EQ(Held(A(), "Ore"), 0.0f) << "up to one more than the stack: all of it";
  // An id that neither the inventory nor the offer holds is tried in both directions. The offer
  // must still contain just the Ore.
  Send(A(), Encode(TradePacket{0, {1, 424242, 1.0f}, 0}));
  Send(A(), Encode(TradePacket{0, {0, 424242, 1.0f}, 0}));
  EXPECT_EQ(A().mTrade->Offer(A().mTrade->SideOf(A())).GetObjectCount(), 1u);
}

TEST_F(UserTradeTest, ATradeAnswerWhileEitherSideTradesDoesNothing)
{
  OpenTrade();
  // Kept so that the comparisons below test for the same object. A new trade in its place would
  // lose the offers of the first.
  std::shared_ptr<Trade> first = A().mTrade;
  Invite(A(), B(), 12);
  Ask(B(), 3, A().mAccountId, InteractMessages::eTradeRequest);
  EXPECT_EQ(A().mTrade, first);
  EXPECT_EQ(B().mTrade, first);
}
} // namespace
