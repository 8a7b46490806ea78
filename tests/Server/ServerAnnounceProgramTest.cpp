// The real Server program registering with an announce service run by the test on loopback, and
// its console status following the link.
#include "ServerProcess.h"
#include "Support/ServerTestWorld.h"

#include "AnnounceService/Core/AccountStore.h"
#include "AnnounceService/Core/AnnounceServer.h"
#include "Support/TempFolder.h"
#include "Support/StateWait.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Writes two lowercase digits per byte, high half first, so 0x3f becomes "3f". This is the form in
// which the settings file carries the service's key.
std::string Hex(const PeerPublicKey& key)
{
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : key)
    text += {kDigits[byte >> 4], kDigits[byte & 15]};
  return text;
}

class ServerAnnounceProgramTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ServerTestWorld::Write(mFolder.Path());
    ASSERT_EQ(mAccounts.Open(mFolder.File("accounts.db")), 0);
    ASSERT_EQ(mKeys.Generate(), 0);
    mService = std::make_unique<AnnounceServer>(mAccounts);
    // Port 0 lets the system pick a free port, so the real one is known only after Start.
    ASSERT_EQ(mService->Start(SocketDescriptor{0, "127.0.0.1"}, mKeys), 0);
  }
  // Needs the running service for its port, and has to come before the ServerProcess that reads
  // the file. An empty key leaves the setting present without a value.
  void WriteSettings(const std::string& key)
  {
    mFolder.Write("Server.cfg", "Server Name=Listed Server\nFrame Time=10\nPort=0\nServer Binding Address=127.0.0.2\n"
                                "Announce Server Address=127.0.0.1\nAnnounce Server Port=" +
                                    std::to_string(mService->GetNetwork().GetPeer()->GetBoundPort()) +
                                    "\nAnnounce Server Key=" + key + "\n");
  }
  // Serves the service and asks for the status every 50 ms until the output shows the text.
  bool StatusShows(ServerProcess& server, const std::string& text)
  {
    auto end = std::chrono::steady_clock::now() + kStateWait;
    auto nextStatus = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end)
    {
      // The service advances only when Calc is called, and this loop is the only caller here. The
      // pointer is null once a test has shut the service down.
      if (mService)
        mService->Calc();
      if (std::chrono::steady_clock::now() >= nextStatus)
      {
        // Looks before asking again, which gives the previous Status 50 ms to be answered.
        if (server.Output().find(text) != std::string::npos)
          return true;
        server.Type("Status\n");
        nextStatus += std::chrono::milliseconds(50);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look, for output that came after the last check in the loop.
    return server.Output().find(text) != std::string::npos;
  }

  TempFolder mFolder;
  AccountStore mAccounts;
  PeerKeyPair mKeys;
  // Declared last, so it is destroyed before the accounts it refers to; a pointer, so that a test
  // can end the service midway.
  std::unique_ptr<AnnounceServer> mService;
};
} // namespace

TEST_F(ServerAnnounceProgramTest, ServerIsListedAndItsStatusFollowsTheLink)
{
  WriteSettings(Hex(mKeys.GetPublicKey()));
  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(StatusShows(server, "Connected to Announce Server\nCurrent Users: 0\n")) << server.Output();
  auto list = mService->GetServerList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].mName, "Listed Server");
  // The settings ask for port 0, so a nonzero entry shows that the server announced the port it
  // really got.
  EXPECT_NE(list[0].mPort, 0);
  EXPECT_TRUE(server.WaitForLog("Connected to Announce server"));

  // Destroying the service cuts the link from the far side; the server has to notice and keep
  // running.
  mService.reset();
  ASSERT_TRUE(StatusShows(server, "Failed to connect to Announce Server\nCurrent Users: 0\n")) << server.Output();
  EXPECT_TRUE(server.WaitForLog("Lost connection to Announce server"));
  server.Type("Exit\n");
  EXPECT_EQ(server.WaitForExit(), 0);
  EXPECT_NE(server.Log().find("Program end: "), std::string::npos);
}

TEST_F(ServerAnnounceProgramTest, ServerWithoutTheServiceKeyRunsUnlisted)
{
  WriteSettings("");
  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(StatusShows(server, "Failed to connect to Announce Server\nCurrent Users: 0\n")) << server.Output();
  EXPECT_TRUE(server.WaitForLog("Announce Server Key is missing or damaged"));
  EXPECT_TRUE(server.WaitForLog("Could not connect to Announce server"));
  // The service was up and reachable throughout, so the missing key alone kept the server off the
  // list.
  EXPECT_TRUE(mService->GetServerList().empty());
  server.Type("Exit\n");
  EXPECT_EQ(server.WaitForExit(), 0);
}
