/*
 * Feeds a console through one pipe and reads what it prints from another, so typed lines, end of
 * input, signals and printing can be checked without a terminal. A test types bytes, polls with a
 * timeout in which the event must turn up, and compares the event's type or text. The pipe ends
 * belong to the fixture: a test that closes one early sets its number to -1, and the teardown
 * closes the rest.
 */
#include "Platform/ServerConsole/ServerConsole.h"

#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
// A console reading from one pipe and printing into another.
class ServerConsoleTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_EQ(::pipe2(mInput, O_CLOEXEC), 0);
    // Non-blocking, so reading back when nothing was printed returns at once and does not hang the
    // test.
    ASSERT_EQ(::pipe2(mOutput, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(mConsole.Initialize(mInput[0], mOutput[1]), 0);
  }
  void TearDown() override
  {
    for (int fd : {mInput[0], mInput[1], mOutput[0], mOutput[1]})
      if (fd >= 0)
        ::close(fd);
  }
  // A failed assertion here leaves only this helper; the test is marked as failed but its body
  // runs on.
  void Type(const std::string& text) { ASSERT_EQ(::write(mInput[1], text.data(), text.size()), ssize_t(text.size())); }
  void CloseInput()
  {
    ::close(mInput[1]);
    // The number may be given to another file after the close, so the teardown must not close it
    // again.
    mInput[1] = -1;
  }
  std::string Printed()
  {
    char bytes[4096];
    ssize_t got = ::read(mOutput[0], bytes, sizeof(bytes));
    return got > 0 ? std::string(bytes, size_t(got)) : "";
  }

  int mInput[2] = {-1, -1};
  int mOutput[2] = {-1, -1};
  ServerConsole mConsole;
};
} // namespace

TEST_F(ServerConsoleTest, MenuEntriesAreCommandsInAnyLetterCase)
{
  struct Case
  {
    const char* typed;
    ServerConsole::EventType expected;
  };
  const Case cases[] = {
    {"status\n", ServerConsole::eStatus}, {"STATUS\n", ServerConsole::eStatus},
    {"  Status \r\n", ServerConsole::eStatus}, {"exit\n", ServerConsole::eExit},
    {"Exit\r\n", ServerConsole::eExit}, {"quit now\n", ServerConsole::eUnknown},
    {"exit please\n", ServerConsole::eUnknown},
  };
  for (const Case& c : cases)
  {
    Type(c.typed);
    ServerConsole::Event event = mConsole.Poll(1000);
    EXPECT_EQ(event.mType, c.expected) << c.typed;
  }
}

TEST_F(ServerConsoleTest, UnknownLineKeepsItsText)
{
  Type("Frobnicate\n");
  ServerConsole::Event event = mConsole.Poll(1000);
  EXPECT_EQ(event.mType, ServerConsole::eUnknown);
  EXPECT_EQ(event.mText, "Frobnicate");
}

TEST_F(ServerConsoleTest, SeveralLinesInOneReadComeOneByOne)
{
  Type("status\n\nexit\n");
  EXPECT_EQ(mConsole.Poll(1000).mType, ServerConsole::eStatus);
  // The blank line gives no event, and the exit line must be there without any waiting.
  EXPECT_EQ(mConsole.Poll(0).mType, ServerConsole::eExit);
  EXPECT_EQ(mConsole.Poll(0).mType, ServerConsole::eNone);
}

TEST_F(ServerConsoleTest, HalfTypedLineWaitsForItsEnd)
{
  Type("sta");
  EXPECT_EQ(mConsole.Poll(50).mType, ServerConsole::eNone);
  Type("tus\n");
  EXPECT_EQ(mConsole.Poll(1000).mType, ServerConsole::eStatus);
}

TEST_F(ServerConsoleTest, EndOfInputIsNotExit)
{
  CloseInput();
  EXPECT_EQ(mConsole.Poll(100).mType, ServerConsole::eNone);
  EXPECT_EQ(mConsole.Poll(20).mType, ServerConsole::eNone);
  EXPECT_TRUE(mConsole.IsService());
}

TEST_F(ServerConsoleTest, LastLineWithoutLineBreakCountsAtEndOfInput)
{
  Type("exit");
  CloseInput();
  ServerConsole::Event event = mConsole.Poll(1000);
  // A first poll may come back empty before the end of input has completed the line, so one more
  // is allowed.
  if (event.mType == ServerConsole::eNone)
    event = mConsole.Poll(1000);
  EXPECT_EQ(event.mType, ServerConsole::eExit);
}

TEST_F(ServerConsoleTest, SignalsBecomeEvents)
{
  struct Case
  {
    int signal;
    ServerConsole::EventType expected;
  };
  for (Case c : {Case{SIGINT, ServerConsole::eExit}, Case{SIGTERM, ServerConsole::eExit},
                 Case{SIGHUP, ServerConsole::eSessionEnd}})
  {
    // The signal is handled before raise returns, so the poll finds it waiting. With the default
    // action the test process would end here.
    ASSERT_EQ(::raise(c.signal), 0);
    EXPECT_EQ(mConsole.Poll(1000).mType, c.expected) << c.signal;
  }
}

TEST_F(ServerConsoleTest, EndlessLineIsDroppedNotKept)
{
  Type(std::string(5000, 'a') + "\nstatus\n");
  bool sawStatus = false;
  // The dropped line may give events of its own before the status line, hence several polls.
  for (int i = 0; i < 20 && !sawStatus; ++i)
  {
    ServerConsole::Event event = mConsole.Poll(100);
    EXPECT_LT(event.mText.size(), 5000u);
    sawStatus = event.mType == ServerConsole::eStatus;
  }
  EXPECT_TRUE(sawStatus);
}

TEST_F(ServerConsoleTest, PrintWritesOneLineEach)
{
  mConsole.Print({"Single Player Server", "Current Users: 0"});
  EXPECT_EQ(Printed(), "Single Player Server\nCurrent Users: 0\n");
}

TEST_F(ServerConsoleTest, PrintToClosedReaderDoesNotKillTheProcess)
{
  ::close(mOutput[0]);
  // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default; getting
  // past Print is the check.
  mOutput[0] = -1;
  mConsole.Print({"nobody reads this"});
  SUCCEED();
}
