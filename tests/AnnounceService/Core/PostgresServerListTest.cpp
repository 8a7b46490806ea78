// The punchthrough notifications instances pass each other through the shared database: an
// introduction comes back as it was written, and a payload that is not exactly five decimal
// fields in range is ignored with a log line.
#include "AnnounceService/Core/PostgresServerList.h"

#include "Support/LogCapture.h"

#include <gtest/gtest.h>

TEST(PostgresServerListTest, AnIntroductionComesBackAsItWasPassedOn)
{
  PostgresServerList::Introduction sent;
  sent.mTarget = 0xFEDCBA9876543210ull;
  sent.mAsker = 42;
  sent.mAskerAddress.SetHost("192.0.2.7");
  sent.mAskerAddress.mPort = 65535;
  sent.mNonce = ~uint64_t(0);
  std::optional<PostgresServerList::Introduction> read = PostgresServerList::ReadPayload(PostgresServerList::Payload(sent));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->mTarget, sent.mTarget);
  EXPECT_EQ(read->mAsker, sent.mAsker);
  EXPECT_EQ(read->mAskerAddress, sent.mAskerAddress);
  EXPECT_EQ(read->mNonce, sent.mNonce);
}

TEST(PostgresServerListTest, AMalformedPayloadIsIgnoredWithALogLine)
{
  const char* payloads[] = {
    "",
    "1 2 3 4",                              // a field short
    "1 2 3 4 5 6",                          // a field more
    "1 2 3 65536 5",                        // a port out of range
    "1 2 4294967296 4 5",                   // an address out of range
    "1 2 3 4 18446744073709551616",         // a nonce out of range
    "1 -2 3 4 5",                           // a sign
    "1 2 3 4 5x",                           // trailing text
    "1 2 3 4 5 ",                           // a trailing space
    " 1 2 3 4 5",                           // a leading space
    "1  2 3 4 5",                           // an empty field
    "0x1 2 3 4 5",                          // not decimal
  };
  for (const char* payload : payloads)
  {
    LogCapture log;
    EXPECT_FALSE(PostgresServerList::ReadPayload(payload).has_value()) << payload;
    EXPECT_TRUE(log.Contains("Ignored a malformed punchthrough notification")) << payload;
  }
}
