/*
 * Starts the real server as a child process for each case and judges it from outside: by its log,
 * its standard output and error, its exit code and, for single player, the messages on a process
 * link. Each test gets a fresh folder holding settings and a small world, may overwrite or remove
 * Server.cfg, and only then starts the process. It waits for a log or output line before typing or
 * signalling, so that the server is known to be up. Link messages are read after the exit, when
 * the list is complete.
 */
#include "ServerProcess.h"
#include "Support/ServerTestWorld.h"

#include "Platform/ProcessLink/ProcessLink.h"
#include "Shared/Network/Network.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
// Port 0 lets the system pick a free port, so tests do not depend on a fixed one being unused.
constexpr const char* kSettings = "Server Name=Test Server\n"
                                  "Port=0\n"
                                  "Frame Time=10\n";

class ServerProgramTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mFolder.Write("Server.cfg", kSettings);
    ServerTestWorld::Write(mFolder.Path());
  }

  // The fixture outlives the test body, so a ServerProcess declared in a test is killed before
  // this folder object goes.
  TempFolder mFolder;
};

// Drains the link until Receive returns false, keeping the order of arrival. The tests call it
// after WaitForExit, so no later message can be missed.
std::vector<ProcessLinkMessage> ReceiveAll(ProcessLinkListener& listener)
{
  std::vector<ProcessLinkMessage> messages;
  ProcessLinkMessage message;
  while (listener.Receive(message))
    messages.push_back(message);
  return messages;
}
} // namespace

TEST_F(ServerProgramTest, StartsLogsVersionAndStopsCleanlyOnInterrupt)
{
  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(server.Started());
  ASSERT_TRUE(server.WaitForLog("Vostrel Server version 0.68"));
  // No wait is needed here: the start line is expected to be in the log before the version line
  // that was just waited for.
  EXPECT_NE(server.Log().find("Program start: "), std::string::npos);
  server.Signal(SIGINT);
  // WaitForExit gives an empty optional while the process still runs, and that is not equal to 0,
  // so a hang fails here just as an error code does.
  EXPECT_EQ(server.WaitForExit(), 0);
  EXPECT_NE(server.Log().find("Program end: "), std::string::npos);
}

TEST_F(ServerProgramTest, TerminateStopsCleanlyToo)
{
  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(server.WaitForLog("Vostrel Server version"));
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitForExit(), 0);
  EXPECT_NE(server.Log().find("Program end: "), std::string::npos);
}

TEST_F(ServerProgramTest, StatusCommandPrintsTheStatusLinesAndExitStops)
{
  ServerProcess server(mFolder.Path());
  // While the world is generated, Status reports the generation instead of the users.
  ASSERT_TRUE(server.WaitForOutput("Server ready on port "));
  server.Type("Status\n");
  ASSERT_TRUE(server.WaitForOutput("Current Users: 0\n")) << server.Output();
  server.Type("nonsense\n");
  ASSERT_TRUE(server.WaitForOutput("Unknown command: nonsense\nCommands: Status, Exit\n"));
  EXPECT_TRUE(server.Running());
  // Commands are matched without regard to case: the help text lists "Exit", this types "EXIT",
  // and another test types "status".
  server.Type("EXIT\n");
  EXPECT_EQ(server.WaitForExit(), 0);
}

TEST_F(ServerProgramTest, EndOfInputKeepsAServiceRunning)
{
  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(server.WaitForLog("Vostrel Server version"));
  server.CloseInput();
  ASSERT_TRUE(server.WaitForLog("Console input closed"));
  // An empty result after 200 ms means that the server outlived the end of its input; only the
  // signal below ends it.
  EXPECT_FALSE(server.WaitForExit(200ms).has_value());
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitForExit(), 0);
}

TEST_F(ServerProgramTest, SessionEndIsLoggedAndSavesBeforeEnding)
{
  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(server.WaitForLog("Vostrel Server version"));
  server.Signal(SIGHUP);
  EXPECT_EQ(server.WaitForExit(), 0);
  EXPECT_NE(server.Log().find("Computer session end detected. Saving world"), std::string::npos);
  EXPECT_NE(server.Log().find("Program end: "), std::string::npos);
}

TEST_F(ServerProgramTest, SecondServerInTheSameFolderIsRefused)
{
  ServerProcess first(mFolder.Path());
  ASSERT_TRUE(first.WaitForLog("Vostrel Server version"));
  ServerProcess second(mFolder.Path());
  EXPECT_NE(second.WaitForExit(), 0);
  // The whole error text is compared, so the sentence must come twice: once when the log cannot be
  // opened, and once inside the initialization error block.
  EXPECT_EQ(second.Errors(), "Could not open Server.log for writing. Check if server is already running\n"
                             "Program initialization error:\n"
                             "Could not open Server.log for writing. Check if server is already running\n"
                             "See Server.log for more details\n");
  // The refusal must not disturb the server that already holds the folder.
  EXPECT_TRUE(first.Running());
  first.Signal(SIGINT);
  EXPECT_EQ(first.WaitForExit(), 0);
}

TEST_F(ServerProgramTest, MissingSettingsStopWithAClearMessage)
{
  std::filesystem::remove(mFolder.Path() / "Server.cfg");
  ServerProcess server(mFolder.Path());
  EXPECT_NE(server.WaitForExit(), 0);
  // The log is opened before the settings are read, so a missing Server.cfg can still be reported
  // there.
  EXPECT_NE(server.Log().find("Error: Could not open Server.cfg"), std::string::npos);
  EXPECT_NE(server.Errors().find("Program initialization error:\n"), std::string::npos);
  EXPECT_NE(server.Errors().find("Could not open Server.cfg\n"), std::string::npos);
  EXPECT_NE(server.Log().find("Program end: "), std::string::npos);
}

TEST_F(ServerProgramTest, DamagedSettingsAndNonsenseValuesStillGiveARunningServer)
{
  std::string damaged = "\x01\xff\xfe garbage without a key\n=\n==\n\0\0\r\n";
  // A 5000-character line without a key, then values that parse but make no sense: -5 comes back
  // in the log as "-5.000", and a day length of 0 gets a warning. Neither may stop the server.
  damaged += std::string(5000, 'x') + "\nFrame Time=-5\nDay Length=0\nTime Progress=true\n";
  mFolder.Write("Server.cfg", damaged);
  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(server.WaitForLog("Frame Time -5.000 is not a time")) << server.Log();
  EXPECT_NE(server.Log().find("Warning: Day Length must be above 0 seconds"), std::string::npos);
  server.Type("status\n");
  ASSERT_TRUE(server.WaitForOutput("Current Users: 0\n"));
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitForExit(), 0);
  EXPECT_NE(server.Log().find("Program end: "), std::string::npos);
}

TEST_F(ServerProgramTest, SinglePlayerServerWithNoClientStopsAfterTheJoinWait)
{
  ProcessLinkListener link;
  ASSERT_EQ(link.Create(), 0);
  // The join wait is cut to half a second to keep the test short; the logged sentence still says
  // 15 seconds.
  ServerProcess server(mFolder.Path(), {"-SinglePlayer"}, {link.EnvironmentEntry(), "VOSTREL_TEST_JOIN_SECONDS=0.5"});
  link.CloseServerEnd();
  EXPECT_EQ(server.WaitForExit(), 0);
  EXPECT_NE(server.Log().find("Player did not join server within 15 seconds. Shutting down."), std::string::npos);
  // Starting, a new world with its progress up to 90 percent, ready.
  std::vector<ProcessLinkMessage> messages = ReceiveAll(link);
  ASSERT_GE(messages.size(), 4u);
  EXPECT_EQ(messages[0].mCode, 0u);
  EXPECT_EQ(messages[1].mCode, 2u);
  // Checks the progress messages between the two opening ones and the closing one. With the
  // minimum of four messages only index 2 is looked at.
  for (size_t i = 2; i + 1 < messages.size(); ++i)
  {
    EXPECT_EQ(messages[i].mCode, 3u);
    // Progress may repeat but not fall. For the first progress message the one before has code 2,
    // so 0 is taken as the earlier value.
    EXPECT_LE(messages[i - 1].mCode == 3u ? messages[i - 1].mValue : 0, messages[i].mValue);
  }
  EXPECT_EQ(messages[messages.size() - 2].mValue, 90);
  EXPECT_EQ(messages.back().mCode, 1u);
  EXPECT_EQ(messages.back().mValue, 0);
  EXPECT_TRUE(link.IsClosed());
}

TEST_F(ServerProgramTest, SinglePlayerFailureIsReportedToTheClient)
{
  std::filesystem::remove(mFolder.Path() / "Server.cfg");
  ProcessLinkListener link;
  ASSERT_EQ(link.Create(), 0);
  ServerProcess server(mFolder.Path(), {"-singleplayer"}, {link.EnvironmentEntry()});
  link.CloseServerEnd();
  EXPECT_NE(server.WaitForExit(), 0);
  std::vector<ProcessLinkMessage> messages = ReceiveAll(link);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().mCode, 4u);
  // In single player the failure goes over the link, and standard error stays empty.
  EXPECT_EQ(server.Errors(), "");
}

TEST_F(ServerProgramTest, SwitchWithMoreTextIsMultiplayer)
{
  ProcessLinkListener link;
  ASSERT_EQ(link.Create(), 0);
  // With a join wait of 0 a single-player server would stop at once. Still running after 300 ms,
  // and sending nothing on the link, shows that the extra word made it multiplayer.
  ServerProcess server(mFolder.Path(), {"-singleplayer", "now"}, {link.EnvironmentEntry(), "VOSTREL_TEST_JOIN_SECONDS=0"});
  link.CloseServerEnd();
  ASSERT_TRUE(server.WaitForLog("Vostrel Server version"));
  EXPECT_FALSE(server.WaitForExit(300ms).has_value());
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitForExit(), 0);
  EXPECT_TRUE(ReceiveAll(link).empty());
}

// Asking what the program is never starts a server: no log, no world, no port.
TEST_F(ServerProgramTest, HelpAndVersionPrintWithoutStarting)
{
  struct Case
  {
    std::vector<std::string> mArguments;
    std::vector<std::string> mPrinted;
  };
  const Case cases[] = {
    {{"--help"}, {"Usage: Server [-SinglePlayer]\n", "-h, --help", "VOSTREL_HOME", "Server.cfg", "Server.log"}},
    {{"-h"}, {"Usage: Server [-SinglePlayer]\n"}},
    {{"-SinglePlayer", "--help"}, {"Usage: Server [-SinglePlayer]\n"}},
    {{"--version"}, {"Vostrel Server version 0.68\n"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mArguments.back());
    ServerProcess server(mFolder.Path(), c.mArguments);
    EXPECT_EQ(server.WaitForExit(5s), 0);
    for (const std::string& text : c.mPrinted)
      EXPECT_NE(server.Output().find(text), std::string::npos) << server.Output();
    EXPECT_EQ(server.Errors(), "");
    // The cases share one folder, so a log left by any of them would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path() / "Server.log"));
  }
}

// A port another program holds: the server stops at once, naming it, on the console or on the
// single-player link.
TEST_F(ServerProgramTest, TakenGamePortStopsTheServerNamingThePort)
{
  // Declared outside the loop so that it holds the port through both runs.
  Network holder;
  ASSERT_EQ(holder.Init(SocketDescriptor{0, "127.0.0.1"}), 0);
  const std::string port = std::to_string(holder.GetPeer()->GetBoundPort());
  // The same address as the holder's, so that the two really collide on the port.
  mFolder.Write("Server.cfg", "Frame Time=10\nPort=" + port + "\nServer Binding Address=127.0.0.1\n");
  for (bool singlePlayer : {false, true})
  {
    SCOPED_TRACE(singlePlayer ? "single player" : "multiplayer");
    // The server appends to an existing log, so without this the second run could pass on lines
    // from the first.
    std::filesystem::remove(mFolder.Path() / "Server.log");
    ProcessLinkListener link;
    ASSERT_EQ(link.Create(), 0);
    std::vector<std::string> arguments;
    if (singlePlayer)
      arguments.push_back("-SinglePlayer");
    ServerProcess server(mFolder.Path(), arguments, {link.EnvironmentEntry()});
    link.CloseServerEnd();
    std::optional<int> exitCode = server.WaitForExit();
    // Must come before the dereference below, which is undefined for an empty optional.
    ASSERT_TRUE(exitCode.has_value()) << "still running";
    EXPECT_NE(*exitCode, 0);
    const std::string named = "cannot listen on its game port " + port + " (\"Port\" in Server.cfg)\n";
    EXPECT_NE(server.Log().find("Error: The server " + named), std::string::npos) << server.Log();
    EXPECT_EQ(server.Log().find("Generation"), std::string::npos);
    if (singlePlayer)
    {
      std::vector<ProcessLinkMessage> messages = ReceiveAll(link);
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages.back().mCode, 4u);
    }
    else
      EXPECT_NE(server.Errors().find("Program error:\n"), std::string::npos) << server.Errors();
    // One check for both modes: the port is named on standard error in multiplayer and must be
    // absent there in single player.
    EXPECT_EQ(server.Errors().find(named) != std::string::npos, !singlePlayer) << server.Errors();
  }
}

// A log past the "Log Size Limit" of Server.cfg moves to Server.log.1, replacing the one there.
TEST_F(ServerProgramTest, LogPastItsLimitMovesToDotOneKeepingOne)
{
  mFolder.Write("Server.cfg", std::string(kSettings) + "Log Size Limit=1\n");
  mFolder.Write("Server.log.1", "the oldest lines\n");
  std::string earlier;
  // Stops at the first whole line past 1.5 MiB: 71494 lines of 22 bytes, 1572868 bytes, well over
  // the limit set above.
  while (earlier.size() < 1536 * 1024)
    earlier += "an earlier run's line\n";
  mFolder.Write("Server.log", earlier);
  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(server.WaitForLog("Log continued; the lines before are in ")) << server.Log().substr(0, 200);
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitForExit(), 0);
  const std::string older = mFolder.Read("Server.log.1");
  // The old log must have moved whole and to the front of the file, which also proves that "the
  // oldest lines" were replaced.
  EXPECT_EQ(older.compare(0, earlier.size(), earlier), 0);
  // The new run wrote its first lines to the old log before the move, so the version line is found
  // in Server.log.1.
  EXPECT_NE(older.find("Vostrel Server version"), std::string::npos);
  EXPECT_LT(server.Log().size(), 1u << 20);
  EXPECT_NE(server.Log().find("Program end: "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(mFolder.Path() / "Server.log.2"));
}
