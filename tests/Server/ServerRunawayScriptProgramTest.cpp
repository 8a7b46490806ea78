// A mod whose object script never returns, in the real Server program with players logged in
// through the real announce service: a burst of uses of that object stops the script once and
// refuses the rest with log lines, while the other player keeps moving and a new player can still
// log in through the service.
#include "AnnouncedServerTest.h"
#include "Support/FixtureScripts.h"

#include "Shared/Protocol/GameMessages.h"

namespace ServerRunawayScriptProgramTests
{

namespace
{
const std::string kContent = R"(
class Spinner
{
  void Interact(User@ user)
  {
    int turns = 0;
    while (true)
      turns++;
  }
}

)" + FixtureScripts::kMaterial + FixtureScripts::Region() + FixtureScripts::kObjectType +
                             FixtureScripts::Place() + FixtureScripts::kScout + R"(
int PlaceAll()
{
  Place("spinner", 3.0f, 3.0f);
  return 0;
}

int InstallScript()
{
  array<string> names = {"Air", "Water Level 1", "Water Level 2", "Water Level 3", "Water", "Stone", "Dirt", "Sand"};
  for (uint i = 0; i < names.length(); i++)
    AddMaterial(names[i], 0.0f, 1.0f);
  AddRegion();
  AddRegion();
  AddScout();
  ObjectData@ spinner = AddType("spinner", eNormal);
  spinner.SetObjectClass("testworld", "Spinner");
  gObjects.AddObjectData(spinner);
  gScript.AddWorldGenScript(PlaceAll);
  return 0;
}
)";

constexpr int32_t kSpinner = 0;
constexpr int kUses = 20;

class ServerRunawayScriptProgramTest : public AnnouncedServerTest
{
protected:
  void SetUp() override { WriteServer("Runaway Test", kContent); }

  // The newest place of the other player that this player was told of; false when none came.
  static bool LastStateOf(const AnnouncedPlayer& watcher, int32_t accountId, Fpt3& position)
  {
    const auto& messages = watcher.mClient->Messages();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
    {
      if (it->empty() || (*it)[0] != UserMessages::eUserState)
        continue;
      PacketData message(it->data(), uint32_t(it->size()));
      message.mPosition = 1;
      GameMessages::UserStatePacket state;
      if (GameMessages::Decode(message, state) == 0 && state.mUserId == accountId)
      {
        position = state.mMotion.mPosition;
        return true;
      }
    }
    return false;
  }
  size_t LogCount(const std::string& text) const
  {
    const std::string log = mServer->Log();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
      ++count;
    return count;
  }
};
} // namespace

TEST_F(ServerRunawayScriptProgramTest, AScriptThatNeverEndsIsStoppedOnceAndRefusedWhileOthersPlayOn)
{
  StartServer();
  AnnouncedPlayer& ann = Join("Ann");
  AnnouncedPlayer& bob = Join("Bob");
  WalkToObjects(ann, "Ann", 0.0f, kSpinner);
  const int32_t spinner = ann.ObjectOfType(kSpinner);
  ASSERT_NE(spinner, 0);

  for (int use = 0; use < kUses; ++use)
    ann.Target(2, spinner, 0);
  ASSERT_TRUE(WaitFor([&] { return LogCount("Script call refused: testworld void Spinner::Interact(User@)") > 0; }))
    << mServer->Log();
  // Its own limit and the frame's script time both end it after 2 s; either may say so.
  EXPECT_EQ(LogCount("Script stopped: "), 1u) << mServer->Log();
  EXPECT_EQ(LogCount("Calls of testworld void Spinner::Interact(User@) are refused for 60 s"), 1u);

  // Bob walks on, and Ann sees him arrive; more uses are refused without stopping anything.
  const Fpt3 spot = ann.mObjects.mObjects.at(spinner).mPosition + Fpt3(-6.0f, -6.0f, 1.0f);
  WalkTo(bob, "Bob", spot);
  EXPECT_TRUE(WaitFor([&] {
    Fpt3 seen;
    return LastStateOf(ann, bob.mAccountId, seen) && (seen - spot).Scaler() < 1.0f;
  })) << mServer->Log();
  for (int use = 0; use < kUses; ++use)
    ann.Target(2, spinner, 0);
  WalkTo(bob, "Bob", spot + Fpt3(2.0f, 0.0f, 0.0f));
  EXPECT_EQ(LogCount("Script stopped:"), 1u) << mServer->Log();

  // The announce link held: the service still verifies a new player's login with the server.
  AnnouncedPlayer& cy = Join("Cy");
  EXPECT_NE(cy.mAccountId, 0);
  EXPECT_EQ(LogCount("Lost connection to Announce server"), 0u) << mServer->Log();
  StopServer();
}

} // namespace ServerRunawayScriptProgramTests
