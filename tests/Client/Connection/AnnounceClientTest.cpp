// The announce service's messages as the client's connection reads them: the list, the login
// answers and what a broken or unknown message leaves (a log line, a usable front end).
#include "Support/ClientConnectionFixture.h"

#include "Shared/Announce/AnnounceProtocol.h"

#include <functional>

namespace
{
// A message of the service, as the network hands it to the announce connection.
PacketData FromService(const std::function<void(PacketData&)>& write)
{
  PacketData message;
  write(message);
  // The connection reads from the message's position, so it goes back to the first field after
  // writing.
  message.mPosition = 0;
  return message;
}

// Builds a valid entry whose numbers all differ, so that two fields swapped in reading would show.
// Only the version is left to the caller.
AnnounceProtocol::ServerListEntry Entry(int32_t version)
{
  AnnounceProtocol::ServerListEntry entry;
  entry.mPort = 4000;
  entry.mAddress = "10.0.0.2";
  entry.mGuid = 77;
  entry.mName = "Hillside";
  entry.mUserCount = 3;
  entry.mMaxUsers = 16;
  entry.mVersion = version;
  entry.mServerNumber = 9;
  entry.mDescription = "Hills and caves";
  return entry;
}
} // namespace

// Adds to the shared fixture a short way to feed the connection: a message is written by the given
// function, rewound and handed straight to ReceiveAnnounce, with no announce service running.
class AnnounceClientTest : public ConnectionFixture
{
protected:
  int ServiceSends(const std::function<void(PacketData&)>& write)
  {
    PacketData message = FromService(write);
    return mConnection.ReceiveAnnounce(message);
  }
};

TEST_F(AnnounceClientTest, ListedServersKeepEveryFieldTheJoinNeeds)
{
  ServiceSends([](PacketData& m) { AnnounceProtocol::WriteServerListEntry(m, Entry(67)); });
  ASSERT_EQ(mLogin.mServerList.size(), 1u);
  const ServerListEntry& entry = mLogin.mServerList[0];
  EXPECT_EQ(entry.mAddress, "10.0.0.2");
  EXPECT_EQ(entry.mPort, 4000);
  EXPECT_EQ(entry.mGuid, 77u);
  EXPECT_EQ(entry.mName, "Hillside");
  EXPECT_EQ(entry.mUsers, 3);
  EXPECT_EQ(entry.mVersion, 67) << "listed, though it cannot be joined";
  EXPECT_EQ(entry.mServerNumber, 9);
  EXPECT_EQ(entry.mDescription, "Hills and caves");
  // The entry written above has no ping, so a listed server starts with 0.
  EXPECT_EQ(entry.mPing, 0);
  ServiceSends([](PacketData& m) { AnnounceProtocol::WriteType(m, AnnounceProtocol::eClearServerList); });
  EXPECT_TRUE(mLogin.mServerList.empty());
  // Clearing a list that is already empty must do no harm.
  ServiceSends([](PacketData& m) { AnnounceProtocol::WriteType(m, AnnounceProtocol::eClearServerList); });
  EXPECT_TRUE(mLogin.mServerList.empty());
}

TEST_F(AnnounceClientTest, BrokenAndUnknownMessagesAreLoggedAndChangeNothing)
{
  AnnounceProtocol::ServerListEntry overlong = Entry(68);
  // One character over the limit in an otherwise valid entry, so the length alone is the reason to
  // refuse it.
  overlong.mName = std::string(AnnounceProtocol::kMaxServerTextLength + 1, 'x');
  // The messages fail at different depths: one byte cannot hold the type, which is sent as an int;
  // 5 is no known type; the entry ends after one field; the name is too long. The last is well
  // formed, but no login is waiting for an answer.
  const std::vector<std::pair<const char*, std::function<void(PacketData&)>>> cases = {
    {"too short for its type", [](PacketData& m) { m.AddByte(0); }},
    {"unknown type 5", [](PacketData& m) { m.AddInt(5); }},
    {"entry cut short",
     [](PacketData& m) {
       m.AddInt(AnnounceProtocol::eServerListEntry);
       m.AddInt(4000);
     }},
    {"overlong name", [&](PacketData& m) { AnnounceProtocol::WriteServerListEntry(m, overlong); }},
    {"unasked answer", [](PacketData& m) { AnnounceProtocol::WriteLoginRefused(m, AnnounceProtocol::eInvalidPassword); }},
  };
  for (const auto& [what, write] : cases)
  {
    SCOPED_TRACE(what);
    // The log gathers the lines of all cases, so each case compares its length with the text from
    // just before.
    std::string before = mLog.Text();
    // A bad message is no failure of the connection: the result stays 0 and the client goes on.
    EXPECT_EQ(ServiceSends(write), 0);
    EXPECT_GT(mLog.Text().size(), before.size()) << "a line in the log";
    EXPECT_TRUE(mLogin.mServerList.empty());
    EXPECT_EQ(mLogin.mState, Login::eFront);
  }
}

TEST_F(AnnounceClientTest, LoginAnswersLeadToTheListOrBackToTheLoginScreen)
{
  struct Case
  {
    std::function<void(PacketData&)> mAnswer;
    Login::LoginState mState;
    const char* mMessage;
  };
  AnnounceProtocol::AccountValues account{41, 42, 3600.0, {}};
  // The acceptance must come first: the account values checked after the loop are read from it and
  // have to survive the refusals and the broken acceptance that follow.
  const Case cases[] = {
    {[&](PacketData& m) { AnnounceProtocol::WriteLoginAccepted(m, account); }, Login::eListDownload, ""},
    {[](PacketData& m) { AnnounceProtocol::WriteLoginRefused(m, AnnounceProtocol::eInvalidUsername); }, Login::eLogin,
     "Invalid username"},
    {[](PacketData& m) { AnnounceProtocol::WriteLoginRefused(m, AnnounceProtocol::eInvalidPassword); }, Login::eLogin,
     "Invalid password for username"},
    {[](PacketData& m) { AnnounceProtocol::WriteLoginRefused(m, AnnounceProtocol::LoginAnswer(7)); }, Login::eLogin, ""},
    {[](PacketData& m) {
       // An acceptance that ends after the first account value. It must not open the server list,
       // so the state goes back to the login screen.
       m.AddInt(AnnounceProtocol::eLoginAnswer);
       m.AddInt(AnnounceProtocol::eLoginAccepted);
       m.AddInt(41);
     },
     Login::eLogin, ""},
  };
  for (const Case& c : cases)
  {
    // Cleared for each case, so that an empty expected text cannot be met or missed because of the
    // case before.
    mLogin.mMessage.clear();
    // An answer counts only while one is awaited; in the front state it is dropped, as the test
    // above shows.
    mLogin.mState = Login::eAwaitingAnswer;
    EXPECT_EQ(ServiceSends(c.mAnswer), 0);
    EXPECT_EQ(mLogin.mState, c.mState);
    EXPECT_EQ(mLogin.mMessage, c.mMessage);
  }
  EXPECT_EQ(mLogin.mAccountId, 41);
  EXPECT_EQ(mLogin.mAccountNumber, 42);
  EXPECT_EQ(mLogin.mPlayTime, 3600.0);
  // Answer 7 has no text for the player, so the number is found in the log alone.
  EXPECT_TRUE(mLog.Contains("The announce service answered the login with 7"));
}

TEST_F(AnnounceClientTest, TheServiceTextGoesToTheConsole)
{
  ServiceSends([](PacketData& m) { AnnounceProtocol::WriteText(m, "Maintenance at noon"); });
  EXPECT_EQ(LastConsoleLine(), "Maintenance at noon");
}

TEST_F(AnnounceClientTest, ADamagedKeyOrAddressFailsTheAttemptAtOnce)
{
  struct Case
  {
    const char* mAddress;
    const char* mPort;
    std::string mKey;
    const char* mLine;
  };
  // 70000 lies above 65535, the highest port. The two keys are equally long, and G is no
  // hexadecimal digit while A is one, yet both must be refused.
  for (const Case& c : {Case{"", "27900", "", "Announce Server Address is empty"},
                        Case{"127.0.0.1", "70000", "", "Announce Server Port 70000 is no port number"},
                        Case{"127.0.0.1", "27900", std::string(128, 'G'), "Announce Server Key is missing or damaged"},
                        Case{"127.0.0.1", "27900", std::string(128, 'A'), "Announce Server Key is missing or damaged"}})
  {
    SCOPED_TRACE(c.mLine);
    mSettings.SetString("Announce Server Address", c.mAddress);
    mSettings.SetString("Announce Server Port", c.mPort);
    mSettings.SetString("Announce Server Key", c.mKey);
    // Set anew for each case, so that the change to eLogin is seen to come from this attempt.
    mLogin.mState = Login::eLoggingIn;
    // The call returns true although the attempt fails; the failure is told through the login's
    // state and message instead.
    EXPECT_TRUE(mConnection.ConnectToAnnounce());
    EXPECT_TRUE(mLog.Contains(c.mLine));
    EXPECT_EQ(mLogin.mState, Login::eLogin);
    EXPECT_EQ(mLogin.mMessage, "Failed to connect to announce server");
  }
}
