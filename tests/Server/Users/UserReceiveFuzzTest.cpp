// A bounded, seeded run of the user-receive fuzz target's work: a well-formed sample of every
// client message, mutated, to a live user in every login stage. Nothing may crash; the user
// manager stays consistent (no user left behind, none lost).
#include "Shared/Protocol/ClientMessageTable.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Network/GameLoginConstant.h"
#include "Support/LogCapture.h"
#include "fuzz/UserReceiveHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One sample per message group, enough for the mutations to reach every handler's fields.
std::vector<std::vector<uint8_t>> Samples()
{
  std::vector<std::vector<uint8_t>> samples;
  PacketData login;
  login.AddByte(eInit);
  login.AddBytes(kGameLoginConstant.data(), kGameLoginConstant.size());
  login.AddByte(0);
  login.AddInt(kProtocolVersion);
  login.AddString("Ann");
  login.AddInt(42);
  login.AddString("token");
  login.AddUInt(10000);
  login.AddUInt(500);
  samples.emplace_back(login.mData.begin(), login.mData.end());
  std::vector<uint8_t> single(login.mData.begin(), login.mData.end());
  single.resize(1 + kGameLoginConstant.size() + 1 + 4 + 4);
  single.insert(single.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  samples.push_back(single);
  for (const ClientMessageInfo& info : ClientMessages())
  {
    if (info.mId == eInit)
      continue;
    std::vector<uint8_t> bytes{info.mId};
    if (info.mSubType != kNoSubType)
      bytes.push_back(uint8_t(info.mSubType));
    // Room for the longest fields: counts and strings come out of the mutations.
    for (int i = 0; i < 12; ++i)
      bytes.insert(bytes.end(), {1, 0, 0, 0});
    bytes.push_back(0);
    samples.push_back(bytes);
  }
  return samples;
}
} // namespace

TEST(UserReceiveFuzz, MutatedMessagesInEveryStageNeverCrash)
{
  LogCapture log;
  UserReceiveHarness harness(log.Folder().File(""));
  uint32_t seed = 4242;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (const std::vector<uint8_t>& sample : Samples())
    for (int stage = 0; stage < UserReceiveHarness::kStages; ++stage)
      for (int round = 0; round < 40; ++round)
      {
        std::vector<uint8_t> input{uint8_t(stage)};
        input.insert(input.end(), sample.begin(), sample.end());
        for (uint32_t edits = round == 0 ? 0 : 1 + next() % 4; edits > 0; --edits)
        {
          uint32_t at = 1 + next() % input.size();
          switch (next() % 3)
          {
          case 0:
            if (at < input.size())
              input[at] = uint8_t(next());
            break;
          case 1:
            input.insert(input.begin() + at, uint8_t(next()));
            break;
          default:
            input.resize(at);
          }
        }
        harness.Feed(input.data(), input.size());
        ASSERT_TRUE(harness.IsEmpty()) << "stage " << stage << ", message " << int(sample[0]);
      }
  // The messages reached the login, the dispatcher and the handlers.
  for (const char* line : {"User rejected due to init authorization failure", "Announce connection invalid",
                           "Invalid packet recived from: fuzz", "Invalid PlayerInfo updateType recived from: fuzz",
                           "User has started game: fuzz"})
    EXPECT_TRUE(log.Contains(line)) << line;
}
