// The game client against a single-player server that sends what no server should. The client
// runs from a folder of its own whose "Server" is the correction relay: it starts the real server
// and relays between the two, and once the player is in the game it sends a position correction
// far outside the world and one that is not a number. The client refuses both with log lines,
// goes on with its frames (its position messages keep coming), and ends on SIGTERM with exit
// code 0.
#include "Support/PlayFolderTest.h"

#include "Client/Render/SoftwareRendererProfile.h"

#include <csignal>
#include <filesystem>
#include <fstream>

namespace
{
using namespace std::chrono_literals;


class HostileServerProgramTest : public PlayFolderTest
{
protected:
  HostileServerProgramTest()
  {
    if (!mPrepared)
      return;
    namespace fs = std::filesystem;
    const fs::path bin = fs::path(VOSTREL_BINARY_DIR) / "bin";
    fs::copy_file(bin / "Vostrel", mFolder.Path() / "Vostrel");
    SettingsFile client;
    client.LoadSettings(mFolder.File("Vostrel.cfg"));
    const int listen = client.GetInt("Single Player Port");
    // What this test shows is in the messages, not the pictures: the lighter start values of a
    // software renderer draw its frames sooner.
    client.SetBool(SoftwareRendererProfile::kFullQualityKey, false);
    client.SaveSettings(mFolder.File("Vostrel.cfg"));
    SettingsFile server;
    server.LoadSettings(mFolder.File("Server.cfg"));
    const int serverPort = FreeUdpPort();
    server.SetInt("Port", serverPort);
    server.SaveSettings(mFolder.File("Server.cfg"));
    {
      std::ofstream script(mFolder.Path() / "Server");
      script << "#!/bin/sh\nRELAY_LISTEN=" << listen << " RELAY_SERVER=" << serverPort << " exec '"
             << (bin / "CorrectionRelay").string() << "' '" << (bin / "Server").string() << "' \"$@\"\n";
    }
    fs::permissions(mFolder.Path() / "Server", fs::perms::owner_all);
  }
  std::string Relay() const { return ProgramProcess::ReadFile(mFolder.File("relay.txt")); }
};
} // namespace

TEST_F(HostileServerProgramTest, CorrectionsOutsideTheWorldAreRefusedAndTheGameRunsOnUntilTerminated)
{
  ASSERT_TRUE(mPrepared);
  ASSERT_TRUE(StartClient((mFolder.Path() / "Vostrel").string())) << mClient->Errors() << mClient->Log();
  ASSERT_NO_FATAL_FAILURE(EnterNewWorld()) << Relay();

  ASSERT_TRUE(mClient->WaitFor([&] { return Relay().find("relay: sent the corrections") != std::string::npos; },
                               kServerWait))
    << Relay() << mClient->Log();
  EXPECT_TRUE(mClient->WaitForLog("Dropped a position correction outside the world: ")) << mClient->Log();
  EXPECT_TRUE(mClient->WaitForLog("Dropped local player (message 1/2): malformed")) << "the one with NaN";
  EXPECT_TRUE(mClient->WaitFor(
    [&] { return Relay().find("relay: 40 position messages since the corrections") != std::string::npos; }, 120s))
    << "the frames go on: " << Relay() << mClient->Log();

  mClient->Signal(SIGTERM);
  EXPECT_EQ(mClient->WaitForExit(), 0) << mClient->Log();
  // The single-player server hears its client go and ends, as after any game.
  EXPECT_TRUE(mClient->WaitFor([&] { return Relay().find("relay: the server ended with 0") != std::string::npos; },
                               kServerWait))
    << Relay();
}
