/*
 * Makes sample messages and hands inputs to CheckClientMessage, whose non-null result counts as
 * accepted. The two logins are built by hand; the rest come from the ClientMessages table, so a
 * message added there gets a sample without a change here. Feed keeps nothing between inputs.
 */
#include "fuzz/ClientMessageHarness.h"

#include "Shared/Protocol/ClientMessageTable.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/GameLoginConstant.h"

std::vector<FuzzInput> ClientMessageHarness::Samples()
{
  std::vector<FuzzInput> samples;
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
  // The single-player login: the account id -1 in place of the name.
  FuzzInput single(login.mData.begin(), login.mData.end());
  single.resize(1 + kGameLoginConstant.size() + 1 + 4 + 4);
  single.insert(single.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  samples.push_back(single);
  for (const ClientMessageInfo& info : ClientMessages())
  {
    // The logins above already stand for eInit, and the generic filler would lack its constant.
    if (info.mId == eInit)
      continue;
    FuzzInput bytes{info.mId};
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

FuzzResult ClientMessageHarness::Feed(const uint8_t* data, size_t size)
{
  PacketData packet(data, uint32_t(size));
  return {CheckClientMessage(packet) != nullptr, {}};
}
