// The statistics window: the server's 13/1 through the connection's dispatch into the tables, the
// texts of each view, and the 10/1 requests that follow the panel, with the connection and the
// glass as start-up makes them (no window, no renderer).
#include "Client/Windows/PlayerStats.h"

#include "Support/ClientConnectionFixture.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/State/ClientState.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace PlayerStatsTests
{

namespace
{
using UserMessages::StatsBlock;

// Copies the raw bytes of value into the block. Field decides how many bytes are written, so
// callers must pass the exact wire type: a plain size_t would spill over the next counter. Nothing
// checks that offset plus the size stays inside the block.
template <class Field>
void Put(StatsBlock& block, size_t offset, Field value)
{
  std::memcpy(block.data() + offset, &value, sizeof(value));
}

// Builds a block whose contents reveal which offset a text was read from. The counters at 0 to 16
// run upwards from firstCounter, so 3 gives 3, 4, 5, 6, 7 and the table shows "3/4", "5/6", "7".
// From 32 on, each counter written holds its own offset.
StatsBlock Block(int32_t firstCounter, uint32_t mined, double seconds)
{
  StatsBlock block{};
  for (size_t offset : {0, 4, 8, 12, 16})
    Put(block, offset, firstCounter + int32_t(offset / 4));
  Put(block, 20, mined);
  Put(block, 24, seconds);
  // Offset 48 is left out and stays zero; 24 to 31 are taken by the double.
  for (size_t offset : {32, 36, 40, 44, 52, 56})
    Put(block, offset, int32_t(offset));
  return block;
}

std::vector<uint8_t> Bytes(const PacketData& message)
{
  // Size() marks the end of the message, not the length of mData, so only that many bytes are
  // taken.
  return {message.mData.begin(), message.mData.begin() + message.Size()};
}
} // namespace

class PlayerStatsTest : public ConnectionFixture
{
protected:
  PlayerStatsTest()
  {
    // The glass is in place before Register() runs, and the panel is later looked up on this same
    // glass.
    gGlass = &mGlass;
    mStats.mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(&mConnection);
    mConnection.mHooks.mPlayerStats =
      Callback<void(const UserMessages::PlayerStatsPacket&)>::Bind<&PlayerStats::Receive>(&mStats);
    mStats.Register();
  }
  // Runs before the members are destroyed, so the global never points at a dead glass.
  ~PlayerStatsTest() override { gGlass = nullptr; }

  // The grid's lines of a view as the window shows them.
  std::vector<std::vector<std::string>> View(int view)
  {
    mStats.mTabs.mList.mSelection = view;
    mStats.Update(0.0);
    std::vector<std::vector<std::string>> lines{mStats.mGrid.mHeader};
    lines.insert(lines.end(), mStats.mGrid.mRows.begin(), mStats.mGrid.mRows.end());
    return lines;
  }

  // Declared before mStats so that it is destroyed after it.
  GUIGlass mGlass;
  PlayerStats mStats;
};

TEST_F(PlayerStatsTest, TheServersStatisticsFillTheThreeTablesAndTheOwnBlock)
{
  // The first block of each player feeds the lifetime view and the second the round view, which is
  // why Ann's counters start at 3 and at 10.
  std::vector<UserMessages::PlayerStatsEntry> players{
    {"Ann", Block(3, 2500, 7259.5), Block(10, 999, 59.0), Block(20, 0, 0.0)},
    {"Bob", Block(0, 1000000, 0.0), Block(0, 0, 0.0), Block(0, 0, 0.0)},
  };
  Receive(Bytes(UserMessages::PlayerStats(players, Block(1, 0, 3599.0))));

  using Lines = std::vector<std::vector<std::string>>;
  const std::vector<std::string> header{"Name:", "Player K/D:", "NPC K/D:", "Other Deaths:", "Mined:", "Time Played:"};
  // Mined is cut to whole thousands: 2500 gives "2K" and 999 gives "0K". Time is not cut to whole
  // minutes: 7259.5 s is 2 h 0 min 59.5 s and shows as "2h01m", and 59 s shows as "1m".
  EXPECT_EQ(View(PlayerStats::eLifetime),
            (Lines{header, {"Ann", "3/4", "5/6", "7", "2K", "2h01m"}, {"Bob", "0/1", "2/3", "4", "1000K", "0m"}}));
  EXPECT_EQ(View(PlayerStats::eRound)[1], (std::vector<std::string>{"Ann", "10/11", "12/13", "14", "0K", "1m"}));
  EXPECT_EQ(View(PlayerStats::eLastRound)[2][0], "Bob");
  EXPECT_EQ(mStats.mGrid.mColumnWidths, std::vector<float>(6, 200.0f));

  Lines self = View(PlayerStats::eSelf);
  EXPECT_EQ(self[2][1], "Play time: 1h00m");
  EXPECT_EQ(self[4], (std::vector<std::string>{"Melee Kills: 32", "Projectile Kills: 36"}));
  EXPECT_EQ(self[5], (std::vector<std::string>{"Melee Deaths: 40", "Projectile Deaths: 44"}));
  EXPECT_EQ(self[6], (std::vector<std::string>{"Bullets Fired: 52", "Melee Swings: 56"}));
  // The widths belong to the view, so the switch from six columns to two must replace them as
  // well.
  EXPECT_EQ(mStats.mGrid.mColumnWidths, std::vector<float>(2, 500.0f));

  // A new message replaces the tables instead of adding to them, so Ann and Bob must both be gone.
  Receive(Bytes(UserMessages::PlayerStats({}, Block(0, 0, 0.0))));
  EXPECT_EQ(View(PlayerStats::eLifetime), (Lines{header})) << "no players leaves the header";
  EXPECT_EQ(View(PlayerStats::eSelf)[2][1], "Play time: 0m");
}

TEST_F(PlayerStatsTest, AShortOrOverlongStatisticsMessageIsLoggedAndChangesNoTable)
{
  // One good message first, so that each bad one below has something it could wrongly overwrite.
  Receive(Bytes(UserMessages::PlayerStats({{"Ann", {}, {}, {}}}, Block(0, 0, 0.0))));
  ASSERT_EQ(mStats.mTables[0].size(), 1u);

  std::vector<uint8_t> twoClaimed = Bytes(UserMessages::PlayerStats({{"Ann", {}, {}, {}}}, Block(0, 0, 0.0)));
  // The player count is the four bytes after the two message ids. Claiming two players with the
  // bytes of one makes the reader run out of data.
  twoClaimed[2] = 2;
  std::vector<uint8_t> absurd = twoClaimed;
  std::memset(absurd.data() + 2, 0xFF, 4);
  std::vector<uint8_t> noOwnBlock = Bytes(UserMessages::PlayerStats({{"Bob", {}, {}, {}}}, {}));
  // Bob's entry is complete and only the own block lacks its last byte. Ann must still stay, so
  // entries already read may not reach the tables before the whole message has proved good.
  noOwnBlock.resize(noOwnBlock.size() - 1);
  // Two ids and the count make six bytes, so the message ends where the first name should begin.
  std::vector<uint8_t> noName(twoClaimed.begin(), twoClaimed.begin() + 6);
  size_t dropped = 0;
  for (const std::vector<uint8_t>& bytes : {twoClaimed, absurd, noOwnBlock, noName})
  {
    Receive(bytes);
    // The log keeps its earlier lines, so the count must grow by exactly one for each message.
    EXPECT_EQ(mLog.Count("Dropped PlayerStatsPacket (message 13/1): malformed"), ++dropped) << bytes.size();
    ASSERT_EQ(mStats.mTables[0].size(), 1u);
    EXPECT_EQ(mStats.mTables[0][0].mName, "Ann");
  }
}

TEST_F(PlayerStatsTest, TheSelfViewComputesItsFigures)
{
  PlayerStats::SelfFigures self;
  self.mHealth = 87.4f;
  self.mFood = 50.0f;
  self.mMoney = 12.5f;
  self.mExperience = 160.5f;
  self.mResistance[0] = {12.0f, 0.0f};
  // Index 0 is the head, shown in row 8, and index 4 the feet, shown in row 12. The first value is
  // shown as it is, while a blunt value of 100 reads "50%".
  self.mResistance[4] = {3.0f, 100.0f};
  GridBox grid;
  PlayerStats::FillSelf(grid, self, Block(0, 0, 0.0));
  EXPECT_EQ(grid.mHeader, (std::vector<std::string>{"Health: 87", "Food:50"}));
  // Level 0 needs 321 experience, so 160.5 is exactly half; the number itself is shown cut to 160.
  EXPECT_EQ(grid.mRows[0], (std::vector<std::string>{"Level: 0", "Exp: 160/321(50%%)"}));
  EXPECT_EQ(grid.mRows[1][0], "Cash: 12.50");
  EXPECT_EQ(grid.mRows[2], (std::vector<std::string>{"Encumbrance: 0.0Kg"}));
  EXPECT_EQ(grid.mRows[6], (std::vector<std::string>{"Speed: 100%", "Movement Stamina: 100%"}));
  EXPECT_EQ(grid.mRows[7], (std::vector<std::string>{"Armor Encumbrance: 0.0Kg"}));
  EXPECT_EQ(grid.mRows[8], (std::vector<std::string>{"Head Peircing Resistance: 12", "Head Blunt Resistance: 0%"}));
  EXPECT_EQ(grid.mRows[12], (std::vector<std::string>{"Feet Peircing Resistance: 3", "Feet Blunt Resistance: 50%"}));
  ASSERT_EQ(grid.mRows.size(), 13u);

  self.mEncumbrance = 50.0f;
  self.mArmorEncumbrance = 2.25f;
  self.mArmorWeight = 10.0f;
  // Fills the same grid again; if the old rows were kept, row 6 would still read 100%.
  PlayerStats::FillSelf(grid, self, Block(0, 0, 0.0));
  EXPECT_EQ(grid.mRows[6], (std::vector<std::string>{"Speed: 75%", "Movement Stamina: 150%"}));
  // Weight and encumbrance add up to 12.25, a tie that binary holds exactly and that formatting
  // rounds to the even digit, 12.2.
  EXPECT_EQ(grid.mRows[7][0], "Armor Encumbrance: 12.2Kg");

  EXPECT_EQ(PlayerStats::ExperienceNeeded(0), 321);
  EXPECT_EQ(PlayerStats::ExperienceNeeded(9), 6000);
  // The highest level must not overflow: the result stops at 1e15, which needs 64 bits. A negative
  // level needs nothing.
  EXPECT_EQ(PlayerStats::ExperienceNeeded(std::numeric_limits<int32_t>::max()), int64_t(1e15));
  EXPECT_EQ(PlayerStats::ExperienceNeeded(-1), 0);
}

TEST_F(PlayerStatsTest, TimePlayedThatTheTextCannotHoldShowsItsNearestEnd)
{
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInfinity = std::numeric_limits<double>::infinity();
  // Converting any of these to an unsigned is undefined in C++, so they have to be limited before
  // the text is made.
  for (double seconds : {kNaN, -kInfinity, -5.0, kInfinity, 1e300})
  {
    Receive(Bytes(UserMessages::PlayerStats({{"Ann", Block(0, 0, seconds), {}, {}}}, Block(0, 0, seconds))));
    // Written as a negation so that NaN, which fails every comparison, counts as low.
    bool low = !(seconds > 0.0);
    std::string expected = low ? "0m" : FormatDurationLong(std::numeric_limits<unsigned>::max());
    EXPECT_EQ(View(PlayerStats::eLifetime)[1][5], expected) << seconds;
    EXPECT_EQ(View(PlayerStats::eSelf)[2][1], "Play time: " + expected) << seconds;
  }
}

TEST_F(PlayerStatsTest, ThePanelAsksForStatisticsWhileShownAndOnlyInAGame)
{
  Join();
  // Counted after Join(), so the traffic of joining is not taken for a request.
  size_t before = mServer.mReceived.size();
  GlassPanel* panel = mGlass.FindPanel(PlayerStats::kPanelId);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->mName, "Stats");
  panel->mOnShow(*panel);
  EXPECT_EQ(mStats.Parent(), &mGlass);
  panel->mOnHide(*panel);
  EXPECT_EQ(mStats.Parent(), nullptr);
  // Gives a wrongly sent request the chance to arrive before the count is compared.
  Pump();
  EXPECT_EQ(mServer.mReceived.size(), before) << "the front end sends no request";

  gGameState = eInGame;
  panel->mOnShow(*panel);
  ASSERT_TRUE(ServerHas(before + 1));
  // The last byte is 1 when the panel opens and 0 when it closes.
  EXPECT_EQ(mServer.mReceived.back(), (std::vector<uint8_t>{eStatusRequest, 1, 1}));
  panel->mOnHide(*panel);
  ASSERT_TRUE(ServerHas(before + 2));
  EXPECT_EQ(mServer.mReceived.back(), (std::vector<uint8_t>{eStatusRequest, 1, 0}));
  EXPECT_FALSE(mStats.IsShown());
}

} // namespace PlayerStatsTests
