/*
 * Starts a local server process from the login screen and checks how the login reacts to the
 * messages it sends over its link. A bash script written into the test's log folder stands in the
 * server's place, so WriteServer comes before StartNewGame or ContinueGame, and Messages then
 * polls what the process sent. The later tests start no process and hand message codes straight to
 * OnSinglePlayerMessage.
 */
#include "Client/FrontEnd/Login.h"
#include "Client/FrontEnd/SinglePlayerServer.h"

#include "Support/ClientConnectionFixture.h"
#include "Support/StateWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace
{
// The link message of a code and value as the server writes it, in printf's octal escapes.
std::string LinkBytes(int code, int value)
{
  std::string text;
  // Code goes before value and each word low byte first, so code 3 with value 42 becomes
  // \003\000\000\000\052\000\000\000. The octal text lets zero bytes pass through the script, as
  // printf makes them only when it runs.
  for (uint32_t word : {uint32_t(code), uint32_t(value)})
    for (int i = 0; i < 4; ++i)
    {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\%03o", (word >> (8 * i)) & 0xFF);
      text += escape;
    }
  return text;
}

using Message = std::pair<int32_t, int32_t>;
} // namespace

// The single-player server of these tests: a script that notes how it was started and writes
// the link messages it is given.
class SinglePlayerTest : public ConnectionFixture
{
protected:
  SinglePlayerTest()
  {
    ::setenv("VOSTREL_HOME", mLog.Folder().Path().c_str(), 1);
    mLogin.mSinglePlayer.mServerProgram = mLog.Folder().File("FakeServer");
  }
  // The environment belongs to the whole process, so a variable left set would point later tests
  // at this test's folder.
  ~SinglePlayerTest() override { ::unsetenv("VOSTREL_HOME"); }

  // The script notes its arguments, home and working directory before it sends anything, then ends
  // after the last message. With no messages it ends at once.
  void WriteServer(const std::vector<Message>& messages)
  {
    // bash, not sh: the link's descriptor may be 10 or above, which dash cannot name in a redirection.
    std::string script = "#!/bin/bash\nprintf '%s|%s|%s' \"$*\" \"$VOSTREL_HOME\" \"$(pwd -P)\" > started\n";
    for (const auto& [code, value] : messages)
      script += "printf '" + LinkBytes(code, value) + "' >&$VOSTREL_LINK_FD\n";
    mLog.Folder().Write("FakeServer", script);
    // The file is started as a program, so it needs the execute permission.
    std::filesystem::permissions(mLog.Folder().File("FakeServer"), std::filesystem::perms::owner_all);
  }

  // Every message the front end gets until the failure message or the time is up.
  std::vector<Message> Messages(size_t count)
  {
    std::vector<Message> received;
    auto until = std::chrono::steady_clock::now() + kStateWait;
    // On a timeout the list comes back short, so the caller's comparison fails instead of the test
    // hanging.
    while (received.size() < count && std::chrono::steady_clock::now() < until)
    {
      int32_t code = 0, value = 0;
      if (mLogin.mSinglePlayer.Receive(code, value))
        received.emplace_back(code, value);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return received;
  }

  // Waits a moment for anything more.
  bool AnyMore()
  {
    // A false result takes 100 polls, 2 ms apart, so about 200 ms at least. A true result has
    // consumed the message it found.
    int32_t code = 0, value = 0;
    for (int i = 0; i < 100; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(2)))
      if (mLogin.mSinglePlayer.Receive(code, value))
        return true;
    return false;
  }
};

TEST_F(SinglePlayerTest, NewGameWritesItsSettingsAndStartsTheServerInTheProgramFolder)
{
  WriteServer({});
  mLogin.StartNewGame("Utopia", true, false);
  // The two flags are passed with different values, so swapping them would show in the file.
  EXPECT_EQ(mLog.Folder().Read("Single Player Settings.cfg"),
            "New Game=True\nSave on exit=False\nAutosave=True\nSave Name=Utopia.dat\n");
  EXPECT_EQ(mLogin.mState, Login::eSinglePlayerStart);
  EXPECT_EQ(mLogin.mStatus, "Server startup");
  EXPECT_TRUE(GameRules::Instance().mSinglePlayer);
  // The script's end arrives as a failure message, and by then "started" has been written. The
  // result itself is not needed.
  Messages(1);
  // pwd -P prints the path with symbolic links resolved, so the expected folder has to be resolved
  // too.
  std::string folder = std::filesystem::canonical(mLog.Folder().Path()).string();
  EXPECT_EQ(mLog.Folder().Read("started"), "-SinglePlayer|" + mLog.Folder().Path().string() + "/|" + folder);
}

TEST_F(SinglePlayerTest, ContinuingWritesOnlyTheNewGameFlagAndTheSaveName)
{
  WriteServer({});
  mLogin.ContinueGame("Utopia.dat");
  EXPECT_EQ(mLog.Folder().Read("Single Player Settings.cfg"), "New Game=False\nSave Name=Utopia.dat\n");
  EXPECT_EQ(mLogin.mState, Login::eSinglePlayerStart);
}

TEST_F(SinglePlayerTest, ServerMessagesArriveInOrder)
{
  WriteServer({{0, 0}, {2, 0}, {3, 42}, {1, 0}});
  mLogin.StartNewGame("World", true, true);
  // The script ends right after the ready message {1, 0}, and that end must not add a failure
  // message.
  EXPECT_EQ(Messages(4), (std::vector<Message>{{0, 0}, {2, 0}, {3, 42}, {1, 0}}));
  EXPECT_FALSE(AnyMore());
}

// A server that cannot start, or that ends before it is ready, reads as its failure message, once.
TEST_F(SinglePlayerTest, ServerThatNeverBecomesReadyFails)
{
  struct Case
  {
    const char* mWhat;
    std::optional<std::vector<Message>> mServer; // none: no program at all
    std::vector<Message> mExpected;
  };
  const Case cases[] = {
    {"no server program", std::nullopt, {{4, 0}}},
    {"ends silently", std::vector<Message>{}, {{4, 0}}},
    {"ends while loading", std::vector<Message>{{0, 0}}, {{0, 0}, {4, 0}}},
    {"reports its own failure", std::vector<Message>{{0, 0}, {4, 0}}, {{0, 0}, {4, 0}}},
  };
  for (const Case& each : cases)
  {
    // Takes away the script of the case before; removing a file that is not there is no error.
    std::filesystem::remove(mLog.Folder().File("FakeServer"));
    if (each.mServer)
      WriteServer(*each.mServer);
    mLogin.StartNewGame("World", true, true);
    EXPECT_EQ(Messages(each.mExpected.size()), each.mExpected) << each.mWhat;
    EXPECT_FALSE(AnyMore()) << each.mWhat;
  }
}

TEST_F(SinglePlayerTest, ProgressMessagesChangeOnlyTheStatus)
{
  struct Case
  {
    int32_t mCode;
    int32_t mValue;
    const char* mStatus;
  };
  // The order counts: code 9 leaves the status as the case before set it. The status really holds
  // two percent signs, since the texts are compared as they stand.
  const Case cases[] = {
    {0, 0, "Server loading..."},
    {2, 0, "Server generating map. Please wait..."},
    {3, 42, "Server generating map: 42%%"},
    {9, 0, "Server generating map: 42%%"},
  };
  mLogin.mState = Login::eSinglePlayerStart;
  for (const Case& each : cases)
  {
    mLogin.OnSinglePlayerMessage(each.mCode, each.mValue);
    EXPECT_EQ(mLogin.mStatus, each.mStatus);
    EXPECT_EQ(mLogin.mState, Login::eSinglePlayerStart);
  }
}

TEST_F(SinglePlayerTest, FailureShowsItsMessageAndTheMainMenu)
{
  mLogin.mState = Login::eSinglePlayerStart;
  mLogin.OnSinglePlayerMessage(4, 0);
  EXPECT_EQ(mLogin.mMessage, "Single player server failed to load\nMost common cause: Server already running");
  EXPECT_EQ(mLogin.mState, Login::eFront);
  EXPECT_EQ(mLogin.mStatus, "Welcome to Vostrel");
}

TEST_F(SinglePlayerTest, ReadyJoinsTheLocalServerWithTheNameBoxAndNoAccount)
{
  mSettings.SetInt("Single Player Port", mServer.Port());
  mLogin.mNameBox.mText = "";
  // An account id left from earlier must not be sent; the login packet has to carry -1.
  mLogin.mAccountId = 12;
  mLogin.OnSinglePlayerMessage(1, 0);
  EXPECT_EQ(mLogin.mState, Login::eConnecting);
  EXPECT_EQ(mLogin.mStatus, "Server running, Connecting...");
  ASSERT_TRUE(ServerHas(1));
  PacketData reader;
  InitPacket login = ReceivedLogin(reader);
  EXPECT_EQ(login.mName, "");
  EXPECT_EQ(login.mAccountId, -1);
  EXPECT_TRUE(GameRules::Instance().mSinglePlayer);
}

TEST_F(SinglePlayerTest, ReadyWithABadPortFailsTheConnection)
{
  // 70000 is above 65535, the highest port number.
  mSettings.SetInt("Single Player Port", 70000);
  mLogin.OnSinglePlayerMessage(1, 0);
  EXPECT_TRUE(mLog.Contains("Single Player Port 70000 is no port number"));
  EXPECT_EQ(mLogin.mState, Login::eLogin);
  EXPECT_EQ(mLogin.mStatus, "Failed to connect to server.");
}
