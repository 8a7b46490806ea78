// The party window in a game of the real Server, through the client's own wiring: "Party Menu"
// shows it, a party needs a name, and creating, renaming and leaving reach the server, whose
// answers the window then lists.
#include "Support/WindowGame.h"

#include "Client/Console/Console.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/Windows/PartyMenu.h"
#include "Shared/Protocol/ClientMessages.h"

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
