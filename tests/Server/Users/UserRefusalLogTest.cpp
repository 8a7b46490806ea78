// A player cannot fill the disk through the log: every refused message counts toward closing the
// connection, and the lines one connection causes are logged at most once a second each.
#include "Server/Players/Player.h"
#include "Shared/Protocol/ClientMessages.h"
#include "UserTestFixture.h"

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace
{
// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part)
{
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A user who is already in the game may not send this again, which makes it a cheap message to
// have refused.
const std::vector<uint8_t> kLoaded = {ePlayerInfo, eLoaded};
} // namespace

class UserRefusalLogTest : public UserServerTest
{
};

// Each refused message counts, so a flood of them ends in a closed connection after a few lines.
TEST_F(UserRefusalLogTest, FloodsOfRefusedMessagesGetTheSenderClosed)
{
  struct Case
  {
    const char* mWhat;
    int32_t mAccount;
    std::vector<uint8_t> mMessage;
    const char* mLine;
  };
  // The recipe number is sent low byte first: E7 03 00 00 is 999.
  const Case cases[] = {
    {"loaded in the game", 7, kLoaded, "User sent loaded packet at wrong time: user7\n"},
    {"crafting an unknown recipe", 8, {eCrafting, eStartCrafting, 0xE7, 0x03, 0, 0, 0, 0, 0x80, 0x3F},
     "Invalid recipeID used for crafting from: user8\n"},
  };
  Start("Max Users=8\n");
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mWhat);
    HeadlessClient& client = Connected();
    User* user = InGame(c.mAccount);
    Player& player = mUsers->AddPlayer(std::make_unique<Player>(c.mAccount, 0));
    user->AttachPlayer(player);
    // Both cases run on one server and one log, so each measures only what is added after this
    // point.
    const size_t logBefore = mLog.Text().size();
    const uint32_t closedBefore = mUsers->mRefusingConnectionsClosed;
    int sent = 0;
    // The disconnect is looked for only after a whole batch, so at least 1000 messages go out. The
    // cap of 100000 ends the loop if the connection is never closed.
    while (sent < 100000 && client.Disconnects() == 0)
    {
      for (int i = 0; i < 1000; ++i)
        client.Send(c.mMessage);
      sent += 1000;
      Poll();
    }
    ASSERT_TRUE(PollUntil([&] { return client.Disconnects() == 1; }));
    EXPECT_TRUE(mUsers->GetInGameUsers().empty());
    EXPECT_EQ(mUsers->mRefusingConnectionsClosed, closedBefore + 1);
    std::string log = mLog.Text().substr(logBefore);
    EXPECT_NE(log.find(c.mLine), std::string::npos) << log;
    EXPECT_NE(log.find("Closing connection of user" + std::to_string(c.mAccount) + ": 32 refused messages"),
              std::string::npos) << log;
    // With at least 1000 messages sent, a 45-byte line for each would come to 45000 bytes.
    EXPECT_LT(log.size(), 2048u) << log;
  }
}

TEST_F(UserRefusalLogTest, SendersUnderTheClosingCountLogOneLineASecondEachThenASummary)
{
  constexpr int kSenders = 64;
  constexpr int kMessagesASecond = 6;
  constexpr int kSeconds = 5;
  // 6 x 5 = 30 messages per sender stay below the closing count, so the log limit is tested
  // without any connection being closed.
  static_assert(kMessagesASecond * kSeconds < User::kRefusedMessageLimit);
  Start("Max Users=64\n");
  std::vector<HeadlessClient*> senders;
  for (int i = 0; i < kSenders; ++i)
  {
    senders.push_back(&Connected());
    InGame(100 + i);
  }
  const size_t logBefore = mLog.Text().size();
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kMessagesASecond * kSeconds; ++round)
  {
    for (HeadlessClient* sender : senders)
      sender->Send(kLoaded);
    // Each deadline is computed from the start, so delays don't add up: round 1 is due at 166 ms,
    // round 6 at 1000 ms.
    const auto next = start + round * 1000ms / kMessagesASecond;
    while (std::chrono::steady_clock::now() < next)
    {
      // Polling during the wait lets the server handle the messages spread over real time and not
      // in one burst.
      Poll();
      std::this_thread::sleep_for(1ms);
    }
  }
  ASSERT_TRUE(PollUntil([&] { return mUsers->mMessagesRefused >= uint32_t(kSenders * kMessagesASecond * kSeconds); }));
  // The line limit below follows the measured time, so a slow machine raises it: 4.9 seconds allow
  // 4 + 1 = 5 lines.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (HeadlessClient* sender : senders)
    EXPECT_EQ(sender->Disconnects(), 0);
  ASSERT_EQ(mUsers->GetInGameUsers().size(), size_t(kSenders));

  // The senders go; each one's held-back lines are summed up in one line.
  mUsers->KickAll();
  std::string log = mLog.Text().substr(logBefore);
  for (int i = 0; i < kSenders; ++i)
  {
    const std::string name = "user" + std::to_string(100 + i);
    size_t lines = Count(log, "User sent loaded packet at wrong time: " + name + "\n");
    EXPECT_GE(lines, 1u) << name;
    EXPECT_LE(lines, size_t(seconds) + 1) << name;
  }
  EXPECT_EQ(Count(log, " repeated log lines caused by "), size_t(kSenders));
  // Refusals, summaries and disconnects must account for every line break, so a line of any other
  // kind fails here.
  EXPECT_EQ(Count(log, "\n"), Count(log, "User sent loaded packet at wrong time: ") +
                                  Count(log, " repeated log lines caused by ") + Count(log, "User Disconnected: "))
      << log;
}
