/*
 * Checks the catalogue's decoders from both sides: well-formed messages must be accepted, and cut,
 * unknown or out-of-range ones refused. Most tests build a packet from a shared sample or a
 * hand-written field list and pass it to CheckClientMessage, which finds the entry by the header
 * and returns null on refusal. The others call Decode or DecodeInit directly to look at the
 * decoded fields, and must first move the read position past the header. The last test feeds
 * randomly changed samples through the same check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Shared/Protocol/ClientMessageTable.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Foundation/PacketData.h"

#include "ClientMessageSamples.h"

namespace
{
using namespace ClientMessageSamples;

// The packet is taken by value, so a temporary can be passed and the check works on a copy of the
// caller's packet.
bool Accepted(PacketData packet)
{
  return CheckClientMessage(packet) != nullptr;
}

TEST(ClientMessageTable, EveryEntryHasOneWellFormedSampleThatDecodes)
{
  std::set<std::pair<int, int>> seen;
  for (const ClientMessageInfo& info : ClientMessages())
  {
    std::pair<int, int> key{info.mId, info.mSubType};
    EXPECT_TRUE(seen.insert(key).second) << "listed twice: " << info.mName;
    // This has to be an ASSERT, because the at call below would throw for a missing key.
    ASSERT_TRUE(Samples().count(key)) << info.mName;
    PacketData packet = Build(info.mId, info.mSubType, Samples().at(key));
    EXPECT_EQ(CheckClientMessage(packet), &info) << info.mName;
    // An id either has sub-types in all its entries or in none; HasSubType knows just the id, so a
    // mix would fail here.
    EXPECT_EQ(HasSubType(info.mId), info.mSubType != kNoSubType) << info.mName;
  }
  // Each catalogue key was found among the samples and none came twice, so equal sizes mean that
  // no sample is left without an entry.
  EXPECT_EQ(seen.size(), Samples().size());
}

TEST(ClientMessageTable, EveryTruncationIsRefused)
{
  for (const auto& [key, writer] : Samples())
  {
    if (key.first == eFileTransfer)
      continue; // read by the file-transfer manager
    PacketData whole = Build(uint8_t(key.first), int16_t(key.second), writer);
    uint32_t head = key.second == kNoSubType ? 1 : 2;
    // A message with fields is cut down to its bare header: eWireRemove has 10 bytes and is tried
    // at 2 to 9. One without fields is valid as a bare header, so the cut must go into the header
    // itself: eCancelCrafting has 2 bytes and is tried at 1.
    uint32_t shortest = whole.Size() == head ? 1 : head;
    for (uint32_t size = shortest; size < whole.Size(); ++size)
      EXPECT_FALSE(Accepted(PacketData(whole.mData.data(), size))) << key.first << "/" << key.second << " cut at " << size;
  }
}

TEST(ClientMessageTable, TrailingBytesAreIgnored)
{
  for (const auto& [key, writer] : Samples())
  {
    PacketData packet = Build(uint8_t(key.first), int16_t(key.second), writer);
    // Decoders must therefore not insist on ending exactly at the last byte; even a two-byte
    // message such as eCancelCrafting is still accepted at six.
    packet.AddUInt(0xDEADBEEF);
    EXPECT_TRUE(Accepted(packet)) << key.first << "/" << key.second;
  }
}

TEST(ClientMessageTable, UnknownIdsAndSubTypesFindNothing)
{
  std::set<std::pair<int, int>> known;
  for (const ClientMessageInfo& info : ClientMessages())
    known.insert({info.mId, info.mSubType});
  for (int id = 0; id < 256; ++id)
    for (int sub = 0; sub < 256; ++sub)
    {
      // For an id without sub-types the second byte is not part of the key, so the pair is looked
      // up as kNoSubType whatever sub holds.
      int16_t subType = HasSubType(uint8_t(id)) ? int16_t(sub) : kNoSubType;
      if (known.count({id, subType}))
        continue;
      PacketData packet;
      packet.AddByte(uint8_t(id));
      packet.AddByte(uint8_t(sub));
      // Eight zero bytes follow the header, so an unknown pair is not refused merely because the
      // packet ends there.
      packet.AddUInt(0);
      packet.AddUInt(0);
      EXPECT_FALSE(Accepted(packet)) << id << "/" << sub;
      // Other values of the second byte would repeat the same lookup, so one try is enough for
      // such an id.
      if (subType == kNoSubType)
        break;
    }
}

TEST(ClientMessageTable, EmptyMessageFindsNothing)
{
  PacketData empty;
  EXPECT_EQ(CheckClientMessage(empty), nullptr);
}

// One message that must be refused. The Writer gives the fields alone, since Build adds the
// header, and mWhat names the case when the test fails.
struct BadCase
{
  const char* mWhat;
  uint8_t mId;
  int16_t mSubType;
  Writer mFields;
};

// Every ordered comparison with NaN is false, so a check written as "refuse if below zero" lets it
// through; these cases call for a real test for finite numbers.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Infinity passes a plain "greater than zero" check, so it needs a case of its own.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Many cases supply enough bytes for what they claim, so that the value and not a short packet
// causes the refusal: the corner limit plus one comes with all its floats. To keep that true,
// change the data along with the count when editing a case.
TEST(ClientMessageTable, OutOfRangeFieldsAreRefused)
{
  // Some values sit right at a limit. A hotkey slot equal to kMaxHotkeySlots is already too high,
  // and 17 answers do not fit a bitmap of 2 * 8 = 16 bits. The huge cube grid is 2^30 * 2 * 2 =
  // 2^32, which wraps to 0 in 32 bits, so a limit on a 32-bit product would miss it. A corner
  // count of -1 reads as 4294967295 when taken as unsigned.
  const std::vector<BadCase> cases = {
    {"huge file count", eUserOptions, eFileRequest, [](PacketData& p) { p.AddUInt(0xFFFFFFFF); p.AddString("a"); }},
    {"file count past the strings", eUserOptions, eFileRequest, [](PacketData& p) { p.AddUInt(3); p.AddString("a"); p.AddString("b"); }},
    {"file name without terminator", eUserOptions, eFileRequest, [](PacketData& p) { p.AddUInt(1); p.AddBytes("abc", 3); }},
    {"too many corners", eMining, eMineVoxels, [](PacketData& p) { p.AddByte(3); Ints(p, 3); p.AddUInt(kMaxMiningCorners + 1); Floats(p, 3 * (kMaxMiningCorners + 1)); }},
    {"negative corner count", eMining, eMineVoxels, [](PacketData& p) { p.AddByte(3); Ints(p, 3); p.AddInt(-1); Floats(p, 24); }},
    {"unknown mining shape", eMining, eMineVoxels, [](PacketData& p) { p.AddByte(4); Floats(p, 8); }},
    {"NaN corner", eMining, eMineVoxels, [](PacketData& p) { p.AddByte(3); Ints(p, 3); p.AddUInt(1); p.AddFloat(kNaN); Floats(p, 2); }},
    {"negative cube grid", eMining, eAddCubes, [](PacketData& p) { p.AddByte(1); p.AddInt(6); Floats(p, 4); p.AddInt(-1); Ints(p, 2); }},
    {"huge cube grid", eMining, eRemoveCubes, [](PacketData& p) { p.AddByte(1); Floats(p, 4); p.AddInt(1 << 30); Ints(p, 2); }},
    {"NaN wire end", eMining, eWireConnect, [](PacketData& p) { Floats(p, 3); p.AddInt(0); p.AddFloat(kNaN); Floats(p, 2); p.AddInt(0); }},
    {"wire removal without segment", eMining, eWireRemove, [](PacketData& p) { Ints(p, 1); }},
    {"zero cube size", eMining, eRemoveCubes, [](PacketData& p) { p.AddByte(0); p.AddFloat(0); Floats(p, 3); }},
    {"zero crafting amount", eCrafting, eStartCrafting, [](PacketData& p) { p.AddInt(0); p.AddFloat(0); }},
    {"negative crafting amount", eCrafting, eStartCrafting, [](PacketData& p) { p.AddInt(0); p.AddFloat(-3); }},
    {"infinite crafting amount", eCrafting, eStartCrafting, [](PacketData& p) { p.AddInt(0); p.AddFloat(kInfinity); }},
    {"negative recipe", eCrafting, eStartCrafting, [](PacketData& p) { p.AddInt(-2); p.AddFloat(1); }},
    {"NaN position", ePosition, kNoSubType, [](PacketData& p) { p.AddFloat(kNaN); Floats(p, 7); p.AddByte(0); Floats(p, 1); }},
    {"impact flag without impact", ePosition, kNoSubType, [](PacketData& p) { Floats(p, 8); p.AddByte(2); Floats(p, 1); }},
    {"unknown melee hit kind", eWeaponFire, eMeleeAttack, [](PacketData& p) { p.AddInt(5); Floats(p, 6); p.AddByte(1); p.AddByte(4); Floats(p, 3); Ints(p, 4); }},
    {"unknown interaction target", eInteract, eInteractTarget, [](PacketData& p) { p.AddByte(3); Ints(p, 2); }},
    {"unknown interaction request", eInteract, eInteractRequest, [](PacketData& p) { p.AddByte(14); Ints(p, 2); }},
    {"party name without terminator", eInteract, eInteractRequest, [](PacketData& p) { p.AddByte(6); p.AddBytes("team", 4); }},
    {"negative fuel amount", eInteract, eSmelter, [](PacketData& p) { p.AddByte(0); Ints(p, 2, 0); p.AddFloat(-1); }},
    {"fuel of no kind", eInteract, eSmelter, [](PacketData& p) { p.AddByte(0); p.AddInt(9); p.AddInt(0); p.AddFloat(1); }},
    {"smelter recipe below -1", eInteract, eSmelter, [](PacketData& p) { p.AddByte(1); p.AddInt(-5); p.AddFloat(1); }},
    {"smelter run amount zero", eInteract, eSmelter, [](PacketData& p) { p.AddByte(1); p.AddInt(2); p.AddFloat(0); }},
    {"unknown smelter sub-type", eInteract, eSmelter, [](PacketData& p) { p.AddByte(5); }},
    {"NaN generator amount", eInteract, eGenerator, [](PacketData& p) { p.AddByte(1); p.AddInt(1); p.AddFloat(kNaN); }},
    {"unknown generator sub-type", eInteract, eGenerator, [](PacketData& p) { p.AddByte(3); }},
    {"unknown container sub-type", eInteract, eContainer, [](PacketData& p) { p.AddByte(1); p.AddByte(1); p.AddInt(77); p.AddFloat(1); }},
    {"zero container amount", eInteract, eContainer, [](PacketData& p) { p.AddByte(0); p.AddByte(1); p.AddInt(77); p.AddFloat(0); }},
    {"negative trade amount", eInteract, eTrade, [](PacketData& p) { p.AddByte(0); p.AddByte(1); p.AddInt(77); p.AddFloat(-1); }},
    {"unknown trade state", eInteract, eTrade, [](PacketData& p) { p.AddByte(1); p.AddByte(3); }},
    {"unknown vendor direction", eInteract, eVendor, [](PacketData& p) { p.AddByte(0); p.AddByte(4); p.AddInt(77); p.AddFloat(1); }},
    {"unknown vendor action", eInteract, eVendor, [](PacketData& p) { p.AddByte(1); p.AddByte(3); }},
    {"vendor lists asked as an action", eInteract, eVendor, [](PacketData& p) { p.AddByte(1); p.AddByte(2); }},
    {"unknown vendor code", eInteract, eVendor, [](PacketData& p) { p.AddByte(3); }},
    {"NaN amount of fuel taken out", eInteract, eSmelter, [](PacketData& p) { p.AddByte(0); Ints(p, 2, -1); p.AddFloat(kNaN); }},
    {"zero eaten", eInventory, eUseItem, [](PacketData& p) { p.AddInt(1); p.AddFloat(0); }},
    {"negative usable item", eInventory, eUseItem, [](PacketData& p) { p.AddInt(-1); p.AddFloat(1); }},
    {"negative drop amount", eInventory, eDropItem, [](PacketData& p) { p.AddByte(0); p.AddInt(1); p.AddFloat(-2); }},
    {"zero dropped rounds", eInventory, eDropItem, [](PacketData& p) { p.AddByte(5); p.AddInt(1); p.AddInt(0); }},
    {"negative dropped rounds", eInventory, eDropItem, [](PacketData& p) { p.AddByte(5); p.AddInt(1); p.AddInt(-30); }},
    {"unknown drop kind", eInventory, eDropItem, [](PacketData& p) { p.AddByte(6); Ints(p, 2); }},
    {"infinite placing yaw", eInventory, ePlaceObject, [](PacketData& p) { p.AddByte(1); Floats(p, 6); p.AddFloat(kInfinity); }},
    {"negative hotkey slot", ePlayerInfo, eHotkey, [](PacketData& p) { p.AddInt(-1); p.AddByte(1); p.AddInt(3); }},
    {"huge hotkey slot", ePlayerInfo, eHotkey, [](PacketData& p) { p.AddInt(kMaxHotkeySlots); p.AddByte(1); p.AddInt(3); }},
    {"negative avatar", ePlayerInfo, eCreatePlayer, [](PacketData& p) { p.AddInt(-1); }},
    {"slay reason missing", eAdminCommand, eAdminSlay, [](PacketData& p) { p.AddString("Bob"); }},
    {"chunk answers beyond the bitmap", eObjectRequest, eChunkCacheHits, [](PacketData& p) { p.AddUInt(17); p.AddUInt(2); p.AddByte(0); p.AddByte(0); }},
    {"huge chunk answer count", eObjectRequest, eChunkCacheHits, [](PacketData& p) { p.AddUInt(0xFFFFFFFF); p.AddUInt(1); p.AddByte(0); }},
    {"bitmap length past the end", eObjectRequest, eChunkCacheHits, [](PacketData& p) { p.AddUInt(1); p.AddUInt(0x7FFFFFFF); p.AddByte(1); }},
  };
  for (const BadCase& bad : cases)
    EXPECT_FALSE(Accepted(Build(bad.mId, bad.mSubType, bad.mFields))) << bad.mWhat;
}

TEST(ClientMessages, OptionalFieldsFollowTheirFlags)
{
  // Flag byte 1 leaves out the impact, so the single float after it must land in mExertion. Flag
  // byte 2 with one float is among the refused cases above.
  PacketData moving = Build(ePosition, kNoSubType, [](PacketData& p) { Floats(p, 8); p.AddByte(1); p.AddFloat(0.25f); });
  moving.mPosition = 1;
  PositionPacket position;
  // The checks below read the decoded fields, which mean nothing after a failed decode, so the
  // test stops here in that case.
  ASSERT_EQ(Decode(moving, position), 0);
  EXPECT_FALSE(position.mHasImpact);
  EXPECT_EQ(position.mExertion, 0.25f);

  // The hit byte is 0 and the message ends there; the fields that the sample has after a hit must
  // not be asked for.
  PacketData miss = Build(eWeaponFire, eMeleeAttack, [](PacketData& p) { p.AddInt(5); Floats(p, 6); p.AddByte(0); });
  miss.mPosition = 2;
  MeleeAttackPacket melee;
  ASSERT_EQ(Decode(miss, melee), 0);
  EXPECT_FALSE(melee.mHit);

  // With the flag set, the seven floats end the message and no int follows.
  PacketData carried = Build(eInventory, ePlaceObject, [](PacketData& p) { p.AddByte(1); Floats(p, 7); });
  EXPECT_TRUE(Accepted(carried));
  // A recipe of -1 is allowed with an amount of zero, whereas recipe 2 with amount zero is refused
  // in the table above.
  PacketData clear = Build(eInteract, eSmelter, [](PacketData& p) { p.AddByte(1); p.AddInt(-1); p.AddFloat(0); });
  EXPECT_TRUE(Accepted(clear));
  // The smelter's "Remove" names no amount; the barter window asks for its lists when it shows.
  PacketData removeFuel = Build(eInteract, eSmelter, [](PacketData& p) { p.AddByte(0); Ints(p, 2, -1); p.AddFloat(0); });
  // Zero is accepted here because both ints are -1; NaN in the same place is still refused.
  EXPECT_TRUE(Accepted(removeFuel));
  // This code stands alone as the whole message, with no second byte or amount behind it.
  PacketData vendorShown = Build(eInteract, eVendor, [](PacketData& p) { p.AddByte(eVendorSendLists); });
  EXPECT_TRUE(Accepted(vendorShown));
  EXPECT_TRUE(Accepted(Build(eInteract, eGrappleDetach, [](PacketData&) {})));
}

TEST(ClientMessages, ChunkCacheAnswerBitsAndItsBound)
{
  // The sample holds 9 answers in the bytes 0xFF and 1. Answer 7 is the top bit of the first byte
  // and answer 8 the lowest bit of the second, so the checks below cover the step from one byte to
  // the next.
  PacketData packet = Build(eObjectRequest, eChunkCacheHits, Samples().at({eObjectRequest, eChunkCacheHits}));
  packet.mPosition = 2;
  ChunkCacheHitsPacket hits;
  ASSERT_EQ(Decode(packet, hits), 0);
  EXPECT_TRUE(hits.Has(0));
  EXPECT_TRUE(hits.Has(7));
  EXPECT_TRUE(hits.Has(8));
  EXPECT_FALSE(hits.Has(9)); // beyond n even though the bitmap has the bit
  // The first Decode moved the read position, so it goes back behind the header before the same
  // packet is read again.
  packet.mPosition = 2;
  // The third argument caps the number of answers: 9 is more than 8, so the message is refused
  // although it is well formed.
  EXPECT_EQ(Decode(packet, hits, 8), -1); // more answers than pending records
}

// DecodeInit reports how far it got instead of a plain failure, so each stage of the login has at
// least one case that stops there.
TEST(ClientMessages, LoginStopsWhereTheMessageEnds)
{
  struct Case
  {
    const char* mWhat;
    Writer mFields;
    InitDecode mExpected;
  };
  // Sixteen constant bytes are needed, so 15 give eShortConstant. A missing or non-zero marker and
  // an unterminated name all count as eCutAfterConstant. Once the name is read, a missing account
  // gives eCutAfterVersion. Account -1 completes the login at once, while account 5 also needs the
  // token and both numbers, and stopping before the last of them gives eCutAfterAccount.
  const std::vector<Case> cases = {
    {"empty", [](PacketData&) {}, InitDecode::eShortConstant},
    {"15 constant bytes", [](PacketData& p) { p.AddBytes("0123456789abcde", 15); }, InitDecode::eShortConstant},
    {"no zero byte", [](PacketData& p) { p.AddBytes("0123456789abcdef", 16); }, InitDecode::eCutAfterConstant},
    {"non-zero marker", [](PacketData& p) { p.AddBytes("0123456789abcdef", 16); p.AddByte(1); p.AddInt(68); p.AddString("a"); p.AddInt(-1); }, InitDecode::eCutAfterConstant},
    {"name without terminator", [](PacketData& p) { p.AddBytes("0123456789abcdef", 16); p.AddByte(0); p.AddInt(68); p.AddBytes("Ann", 3); }, InitDecode::eCutAfterConstant},
    {"no account", [](PacketData& p) { LoginHead(p); }, InitDecode::eCutAfterVersion},
    {"single player", [](PacketData& p) { LoginHead(p); p.AddInt(-1); }, InitDecode::eComplete},
    {"no token", [](PacketData& p) { LoginHead(p); p.AddInt(5); }, InitDecode::eCutAfterAccount},
    {"no upload", [](PacketData& p) { LoginHead(p); p.AddInt(5); p.AddString("t"); p.AddUInt(1); }, InitDecode::eCutAfterAccount},
    {"multiplayer", [](PacketData& p) { LoginHead(p); p.AddInt(5); p.AddString("t"); p.AddUInt(1); p.AddUInt(2); }, InitDecode::eComplete},
  };
  for (const Case& c : cases)
  {
    PacketData packet = Build(eInit, kNoSubType, c.mFields);
    packet.mPosition = 1;
    InitPacket init;
    EXPECT_EQ(DecodeInit(packet, init), c.mExpected) << c.mWhat;
    // Only complete logins have their fields checked. Those cases all start with LoginHead, which
    // is where the name and version expected below come from; a new complete case has to use it
    // too.
    if (c.mExpected == InitDecode::eComplete)
    {
      EXPECT_EQ(init.mName, "Ann");
      EXPECT_EQ(init.mVersion, kProtocolVersion);
    }
  }
}
} // namespace

namespace
{
// A bounded, seeded run of the fuzz target's work: every sample with bytes flipped, inserted and
// cut. Nothing may crash or read past the message (the sanitizer build checks the latter).
TEST(ClientMessageTable, MutatedSamplesNeverCrash)
{
  // The fixed start value makes each run produce the same mutations, so a crash can be repeated.
  // The state runs on through all samples, so adding or reordering one changes the mutations of
  // those after it.
  uint32_t seed = 12345;
  auto next = [&seed] {
    // The arithmetic is unsigned, so overflow wraps in a defined way.
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after very few steps, and the small remainders taken
    // below would depend on them, so the lowest eight are dropped.
    return seed >> 8;
  };
  for (const auto& [key, writer] : Samples())
  {
    PacketData sample = Build(uint8_t(key.first), int16_t(key.second), writer);
    std::vector<uint8_t> bytes(sample.mData.begin(), sample.mData.end());
    for (int round = 0; round < 400; ++round)
    {
      // Each round starts again from the unchanged sample, so damage does not pile up beyond the
      // one to four edits of that round.
      std::vector<uint8_t> mutated = bytes;
      for (uint32_t edits = 1 + next() % 4; edits > 0; --edits)
      {
        // The extra one lets the position equal the size, which allows inserting at the end, and
        // keeps the divisor above zero once a cut has emptied the message.
        uint32_t at = next() % (mutated.size() + 1);
        switch (next() % 3)
        {
        case 0:
          // A position equal to the size has no byte to overwrite, so that edit does nothing.
          if (at < mutated.size())
            mutated[at] = uint8_t(next());
          break;
        case 1:
          mutated.insert(mutated.begin() + at, uint8_t(next()));
          break;
        default:
          // The position never exceeds the size, so this only shortens: 0 empties the message and
          // a position equal to the size leaves it as it was.
          mutated.resize(at);
        }
      }
      PacketData packet(mutated.data(), uint32_t(mutated.size()));
      // The result is not checked, because a changed message may still be valid. An edit can also
      // hit the header and so send the fields to another message's decoder.
      CheckClientMessage(packet);
    }
  }
}
} // namespace
