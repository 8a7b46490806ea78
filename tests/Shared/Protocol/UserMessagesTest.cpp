/*
 * Compares the bytes built by the UserMessages functions with sequences put together by hand. Each
 * row of kCases pairs a function that builds a message with the bytes expected from it, which the
 * Bytes helper appends field by field. One test walks the table, turns each PacketData into a
 * plain vector through Of and compares the two. Layout knowledge is thus held twice, so a change
 * to a message's layout needs a matching change in its row. A second test covers the number
 * formatting of AmountToString.
 */
#include "Shared/Protocol/UserMessages.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace UserMessagesTests
{

using namespace UserMessages;

namespace
{
// Expected message bytes, written independently of PacketData.
class Bytes
{
public:
  Bytes& U8(uint8_t value)
  {
    mBytes.push_back(value);
    return *this;
  }
  Bytes& U32(uint32_t value)
  {
    // Shifting fixes the order at lowest byte first whatever the host's own order: 0x23456789 is
    // appended as 89 67 45 23.
    for (int shift = 0; shift < 32; shift += 8)
      mBytes.push_back(static_cast<uint8_t>(value >> shift));
    return *this;
  }
  Bytes& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
  Bytes& F32(float value)
  {
    uint32_t bits;
    // Copies the bit pattern rather than converting the number: 1.0f becomes 0x3F800000 and is
    // appended as 00 00 80 3F.
    std::memcpy(&bits, &value, 4);
    return U32(bits);
  }
  Bytes& Vec(float x, float y, float z) { return F32(x).F32(y).F32(z); }
  Bytes& Str(const std::string& text)
  {
    mBytes.insert(mBytes.end(), text.begin(), text.end());
    // A string ends with a zero byte and has no length in front, so "bo" takes three bytes.
    mBytes.push_back(0);
    return *this;
  }
  Bytes& Raw(const std::vector<uint8_t>& bytes)
  {
    mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  const std::vector<uint8_t>& Get() const { return mBytes; }

private:
  std::vector<uint8_t> mBytes;
};

std::vector<uint8_t> Of(const PacketData& message)
{
  return std::vector<uint8_t>(message.mData.begin(), message.mData.end());
}

const Motion kMotion{Fpt3(1.0f, -2.0f, 3.5f), Fpt3(0.25f, 0.0f, -9.0f), 1.5f, -0.75f};
// Three different bytes, so a dropped or reordered byte shows up in the rows that embed this
// record.
const ItemRecord kFuel = {0xAA, 0xBB, 0xCC};

StatsBlock Block(uint8_t fill)
{
  StatsBlock block;
  // One repeated value per block lets the player stats row detect blocks written in the wrong
  // order.
  block.fill(fill);
  return block;
}

struct Case
{
  const char* mName;
  // Called inside the test, so the message is built there, whereas mExpected is filled when the
  // table is initialized.
  std::function<PacketData()> mBuild;
  std::vector<uint8_t> mExpected;
};

std::vector<uint8_t> Blocks(std::initializer_list<uint8_t> fills)
{
  std::vector<uint8_t> bytes;
  for (uint8_t fill : fills)
    bytes.insert(bytes.end(), kStatsBlockSize, fill);
  return bytes;
}

// An expected message opens with a type byte, and in many rows a sub-type byte follows. Lists
// carry a 32-bit count that is written even when it is zero, then their entries with no
// separators: the container row expects 2, AA BB CC, 01. The constants kMotion and kFuel must stay
// defined above this table, because kFuel is read while the table is being initialized.
const std::vector<Case> kCases = {
    {"game clock keeps the low 32 bits", [] { return GameClock(0x1'2345'6789LL); },
     Bytes().U8(17).U8(0).U32(0x23456789).Get()},
    {"view range", [] { return ViewRange(50.0f); }, Bytes().U8(17).U8(2).F32(50.0f).Get()},
    {"time of day", [] { return TimeOfDay(0.3f); }, Bytes().U8(17).U8(3).F32(0.3f).Get()},
    {"vitals",
     [] { return VitalsMessage({100.0f, 1.0f, 80.0f, -0.05f, 50.0f, 10.0f, 30.0f, -1.0f}); },
     Bytes().U8(1).U8(1).F32(100.0f).F32(1.0f).F32(80.0f).F32(-0.05f).F32(50.0f).F32(10.0f).F32(30.0f).F32(-1.0f).Get()},
    {"position correction", [] { return PositionCorrection(kMotion); },
     Bytes().U8(1).U8(2).Vec(1.0f, -2.0f, 3.5f).Vec(0.25f, 0.0f, -9.0f).F32(1.5f).F32(-0.75f).Get()},
    {"experience", [] { return Experience(12.5f, 7); }, Bytes().U8(1).U8(8).F32(12.5f).U32(7).Get()},
    {"hotkeys", [] { return Hotkeys({{true, 3}, {false, -1}}); },
     Bytes().U8(0).U8(6).U32(2).U8(1).I32(3).U8(0).I32(-1).Get()},
    {"no hotkeys", [] { return Hotkeys({}); }, Bytes().U8(0).U8(6).U32(0).Get()},
    {"user state has no sub-type", [] { return UserState(-1, 42, kMotion, eAliveFlag | eOwnMovementFlag); },
     Bytes().U8(2).I32(-1).I32(42).Vec(1.0f, -2.0f, 3.5f).Vec(0.25f, 0.0f, -9.0f).F32(1.5f).F32(-0.75f).U8(6).Get()},
    {"user left", [] { return UserLeft(-1); }, Bytes().U8(3).U8(3).I32(-1).Get()},
    {"console on the system channel", [] { return Console("Round over!"); },
     Bytes().U8(4).I32(0).Str("Round over!").Get()},
    {"3D sound", [] { return Sound3D("Jump", Fpt3(1, 2, 3), Fpt3(4, 5, 6)); },
     Bytes().U8(9).Str("Jump").Vec(1, 2, 3).Vec(4, 5, 6).Get()},
    {"2D sound appends 2D", [] { return Sound2D("Jump"); }, Bytes().U8(10).Str("Jump2D").Get()},
    {"floating text", [] { return FloatingText("+3 Iron", Fpt3(1, 2, 3), Fpt3(0, 0, 1)); },
     Bytes().U8(11).U8(3).Str("+3 Iron").Vec(1, 2, 3).Vec(0, 0, 1).Get()},
    {"NPC window", [] { return NPCWindow(5, 3); }, Bytes().U8(12).U8(0).I32(5).I32(3).Get()},
    {"furnace state", [] { return FurnaceState(kFuel, -1, 2.5f, 0.5f, 9); },
     Bytes().U8(12).U8(4).Raw(kFuel).I32(-1).F32(2.5f).F32(0.5f).U32(9).Get()},
    {"NPC state", [] { return NPCState(2); }, Bytes().U8(12).U8(5).I32(2).Get()},
    {"generator state", [] { return GeneratorState(kFuel, 1, 4.25f); },
     Bytes().U8(12).U8(6).Raw(kFuel).U32(1).F32(4.25f).Get()},
    {"container contents", [] { return ContainerContents(4, {kFuel, {0x01}}); },
     Bytes().U8(12).U8(7).I32(4).U32(2).Raw(kFuel).U8(0x01).Get()},
    {"battery state", [] { return BatteryState(0.75f, 12.0f); }, Bytes().U8(12).U8(11).F32(0.75f).F32(12.0f).Get()},
    {"player stats",
     [] { return PlayerStats({{"ann", Block(1), Block(2), Block(3)}, {"bo", Block(4), Block(5), Block(6)}}, Block(7)); },
     Bytes().U8(13).U8(1).U32(2).Str("ann").Raw(Blocks({1, 2, 3})).Str("bo").Raw(Blocks({4, 5, 6})).Raw(Blocks({7})).Get()},
};
} // namespace

TEST(UserMessagesTest, EveryMessageHasItsExactBytes)
{
  for (const Case& each : kCases)
    EXPECT_EQ(Of(each.mBuild()), each.mExpected) << each.mName;
}

TEST(UserMessagesTest, AmountToStringDropsDecimalsAsTheAmountGrows)
{
  // Two decimals are expected at 9.5, one from 10 and none at 100.4. 99.94 rounds to 99.9 and so
  // stays clear of the next step, and -3 keeps two decimals like a small positive amount.
  const std::pair<float, const char*> cases[] = {
      {9.5f, "9.50"}, {10.0f, "10.0"}, {99.94f, "99.9"}, {100.4f, "100"}, {-3.0f, "-3.00"}, {0.0f, "0.00"}, {12345.0f, "12345"},
  };
  for (const auto& [amount, text] : cases)
    EXPECT_EQ(AmountToString(amount), text) << amount;
}

} // namespace UserMessagesTests
