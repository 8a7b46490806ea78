// The view ranges between the client and the single-player server: the range the server streams
// the map in holds the client's server view range within 16 units, and the terrain's memory cuts
// of the viewing range reach the server through the client's connection.
#include "TerrainGame.h"

#include "Client/Console/Console.h"
#include "Shared/Protocol/ClientMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ViewRangeGameTests
{

namespace
{
void WriteViewingRange(SinglePlayerHarness& game, float range)
{
  SettingsFile settings;
  settings.LoadSettings(game.Home().File("Vostrel.cfg"));
  settings.SetFloat("Viewing Range", range);
  settings.SaveSettings(game.Home().File("Vostrel.cfg"));
}

// The viewing ranges of every view-range request (7/0) the client sent, in order.
std::vector<float> RequestedRanges(const SinglePlayerHarness& game)
{
  std::vector<float> ranges;
  for (const std::vector<uint8_t>& bytes : game.SentMessages())
    if (bytes.size() >= 10 && bytes[0] == eUserOptions && bytes[1] == eViewRange)
    {
      PacketData reader(bytes.data(), uint32_t(bytes.size()));
      reader.mPosition = 2;
      ranges.push_back(reader.GetFloat());
    }
  return ranges;
}

bool ConsoleShows(const std::string& text)
{
  const auto& lines = gConsole->History();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}
} // namespace

// The server streams to the 100 units the client asked for, and the server view range trails its
// growth 16 units behind; a server view range of 200 comes down to 116 with the server's next
// word, which the frustum, the draw limits and the object selection all read, while the player's
// own viewing range stays.
TEST(ViewRangeGameTest, TheServersWordHoldsTheServerViewRangeWithinSixteenUnits)
{
  SinglePlayerHarness game;
  WriteViewingRange(game, 100.0f);
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  ASSERT_EQ(RequestedRanges(game), std::vector<float>{100.0f});
  ASSERT_TRUE(game.RunUntil([] { return gGraphics->mServerViewRange == 84.0f; })) << gGraphics->mServerViewRange;
  gGraphics->mServerViewRange = 200.0f;
  gGraphics->mServerViewRangeSquared = 40000.0f;
  ASSERT_TRUE(game.RunUntil([] { return gGraphics->mServerViewRange != 200.0f; }));
  EXPECT_EQ(gGraphics->mServerViewRange, 116.0f);
  EXPECT_EQ(gGraphics->mServerViewRangeSquared, 13456.0f);
  EXPECT_EQ(gGraphics->mViewingRange, 100.0f);
}

// Video memory that runs out mid-game cuts the viewing range to its floor; the cut goes to the
// server (7/0), whose streaming range comes down to it, and its word (17/2) brings the server view
// range down too.
TEST(ViewRangeGameTest, AMemoryCutReachesTheServerAndItsStreamingRangeFollows)
{
  SinglePlayerHarness game;
  WriteViewingRange(game, 300.0f);
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  ASSERT_TRUE(game.RunUntil([] { return gGraphics->mServerViewRange == 284.0f; })) << gGraphics->mServerViewRange;
  EXPECT_FALSE(ConsoleShows("Viewing range reduced"));
  // One MiB: the textures alone are more.
  gGraphics->mVideoMemory = 1;
  ASSERT_TRUE(game.RunUntil([] { return gGraphics->mViewingRange == 50.0f; }));
  EXPECT_TRUE(ConsoleShows("Viewing range reduced to 50 due to lack of video ram"));
  const std::vector<float> requested = RequestedRanges(game);
  ASSERT_GE(requested.size(), 2u);
  EXPECT_EQ(requested.front(), 300.0f);
  EXPECT_EQ(requested.back(), 50.0f);
  ASSERT_TRUE(game.RunUntil([] { return gGraphics->mServerViewRange == 66.0f; })) << gGraphics->mServerViewRange;
  EXPECT_EQ(gGraphics->mViewingRange, 50.0f);
}

} // namespace ViewRangeGameTests
