/*
 * Exercises a one-way message pipe from a server to a listening client, with both ends held by the
 * test process. The usual path is Create, PassToServer to publish a duplicate write end in the
 * environment, OpenFromEnvironment to pick it up, then CloseServerEnd to drop the listener's own
 * copy. That last step matters because a pipe reports its end only when no write end remains open.
 */
#include "Platform/ProcessLink/ProcessLink.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// The server process inherits its own copy of the write end; in one process a duplicate stands in.
void PassToServer(const ProcessLinkListener& listener)
{
  // The duplicate gives the link a descriptor of its own, so CloseServerEnd can close the
  // listener's copy without cutting the link off.
  int inherited = ::dup(listener.ServerEnd());
  ::setenv(ProcessLink::kEnvironmentName, std::to_string(inherited).c_str(), 1);
}

std::vector<ProcessLinkMessage> ReceiveAll(ProcessLinkListener& listener)
{
  std::vector<ProcessLinkMessage> messages;
  ProcessLinkMessage message;
  // Callers use this while the link is still open, so it relies on Receive returning false for an
  // empty pipe instead of waiting.
  while (listener.Receive(message))
    messages.push_back(message);
  return messages;
}
} // namespace

TEST(ProcessLinkTest, MessagesArriveInOrderWithTheirValues)
{
  ProcessLinkListener listener;
  ASSERT_EQ(listener.Create(), 0);
  EXPECT_EQ(listener.EnvironmentEntry(), "VOSTREL_LINK_FD=" + std::to_string(listener.ServerEnd()));
  PassToServer(listener);
  ProcessLink link;
  ASSERT_TRUE(link.OpenFromEnvironment());
  listener.CloseServerEnd(); // the server holds the only copy now, as after a real start
  // Opening removes the variable, so a child started later does not inherit a stale descriptor
  // number.
  EXPECT_EQ(std::getenv(ProcessLink::kEnvironmentName), nullptr);
  EXPECT_TRUE(link.IsConnected());

  EXPECT_TRUE(link.Post(0, 0));
  EXPECT_TRUE(link.Post(3, 90));
  EXPECT_TRUE(link.Post(4, -7));
  std::vector<ProcessLinkMessage> messages = ReceiveAll(listener);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].mCode, 0u);
  EXPECT_EQ(messages[1].mCode, 3u);
  EXPECT_EQ(messages[1].mValue, 90);
  EXPECT_EQ(messages[2].mValue, -7);
  EXPECT_FALSE(listener.IsClosed());
}

TEST(ProcessLinkTest, ListenerSeesTheServerEndClose)
{
  ProcessLinkListener listener;
  ASSERT_EQ(listener.Create(), 0);
  PassToServer(listener);
  {
    ProcessLink link;
    ASSERT_TRUE(link.OpenFromEnvironment());
    listener.CloseServerEnd();
    link.Post(1, 0);
  }
  ProcessLinkMessage message;
  ASSERT_TRUE(listener.Receive(message));
  EXPECT_EQ(message.mCode, 1u);
  // The link's destruction closed the last write end, but the message posted before it stayed
  // readable. Only after that message is drained does the listener see the end, unlike the empty
  // but open pipe in the previous test.
  EXPECT_FALSE(listener.Receive(message));
  EXPECT_TRUE(listener.IsClosed());
}

TEST(ProcessLinkTest, ClientGoneMakesPostsDoNothing)
{
  // Declared outside the block so that it outlives the listener, whose destruction takes the read
  // end away.
  ProcessLink link;
  {
    ProcessLinkListener listener;
    ASSERT_EQ(listener.Create(), 0);
    PassToServer(listener);
    ASSERT_TRUE(link.OpenFromEnvironment());
    listener.CloseServerEnd();
  }
  EXPECT_FALSE(link.IsConnected());
  EXPECT_FALSE(link.Post(1, 0)); // no SIGPIPE: the test process lives on
  EXPECT_FALSE(link.Post(3, 50));
}

TEST(ProcessLinkTest, NoLinkInTheEnvironmentMeansNoClient)
{
  ::unsetenv(ProcessLink::kEnvironmentName);
  ProcessLink link;
  EXPECT_FALSE(link.OpenFromEnvironment());
  EXPECT_FALSE(link.IsConnected());
  EXPECT_FALSE(link.Post(0, 0));
}

TEST(ProcessLinkTest, EnvironmentThatNamesNoWritablePipeIsRefused)
{
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  int file = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(file, 0);
  // The last two are open descriptors that fail for different reasons: ends[0] is a pipe but its
  // read end, and file is writable but not a pipe.
  const std::string cases[] = {"", "abc", "-1", "12x", "99999", std::to_string(ends[0]), std::to_string(file)};
  for (const std::string& value : cases)
  {
    ::setenv(ProcessLink::kEnvironmentName, value.c_str(), 1);
    ProcessLink link;
    EXPECT_FALSE(link.OpenFromEnvironment()) << value;
    EXPECT_FALSE(link.Post(0, 0)) << value;
  }
  // A refused descriptor is left alone, not closed.
  EXPECT_NE(::fcntl(ends[0], F_GETFD), -1);
  EXPECT_NE(::fcntl(file, F_GETFD), -1);
  ::close(ends[0]);
  ::close(ends[1]);
  ::close(file);
}

TEST(ProcessLinkTest, FullPipeDropsMessagesInsteadOfWaiting)
{
  ProcessLinkListener listener;
  ASSERT_EQ(listener.Create(), 0);
  PassToServer(listener);
  ProcessLink link;
  ASSERT_TRUE(link.OpenFromEnvironment());
  listener.CloseServerEnd();
  int sent = 0;
  // Nothing reads during this loop, so the pipe fills up and Post returns false. The limit ends
  // the loop should Post keep succeeding.
  while (link.Post(3, sent) && sent < 1000000)
    ++sent;
  EXPECT_LT(sent, 1000000);
  EXPECT_TRUE(link.IsConnected());
  std::vector<ProcessLinkMessage> messages = ReceiveAll(listener);
  ASSERT_EQ(messages.size(), size_t(sent));
  // Values count up from 0 and sent grows only on success, so three accepted posts would carry 0,
  // 1 and 2. The refused post must leave nothing behind in the pipe.
  EXPECT_EQ(messages.back().mValue, sent - 1);
}
