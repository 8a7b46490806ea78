// New single-player games of the default world, one after another as a newcomer starts them, each
// started as the client's New Game starts one and joined by a headless player who only stands at
// its spawn. Each world places its spawn anew and the base mod brings creatures to the player a
// few seconds in. In each game: the player starts far from the map's edge, where stepping over
// means death in the void; every NPC update it hears names an NPC it was told of (the game client
// complains of an "invalid ID" for any other); and the server's log holds no error. A game ends as
// soon as the first creature has been heard moving after its creation (or an update of an unknown
// NPC came). Every other player joins over a link that drops every fourth datagram to it, as a
// loopback socket that the map's stream overfills does: the server then sends a creation again
// while the moves after it are under way. Each game is a test case of its own, so CTest runs them
// side by side.
#include "NewPlayerHearing.h"
#include "NewSinglePlayerGame.h"

#include <gtest/gtest.h>

#include <string>

namespace NewGamesProgramTests
{

namespace
{
using namespace NewPlayerHearing;

constexpr int kGames = 20;
// A player must not start nearer the map's edge than this (units): a short walk from the void.
constexpr float kEdgeDistance = 300.0f;
} // namespace

class NewGamesProgramTest : public testing::TestWithParam<int>
{
};

TEST_P(NewGamesProgramTest, StartsItsPlayerFarFromTheEdgeAndTellsItOfEveryNPCBeforeAnyUpdate)
{
  NewSinglePlayerGame game("New " + std::to_string(GetParam()) + ".dat");
  ASSERT_EQ(game.Enter(GetParam() % 2 == 1), "") << game.Log();
  const bool settled = game.WaitFor([&] {
    const Heard heard = Listen(game.Client());
    return !heard.mUnknown.empty() || !heard.mMoved.empty();
  });
  const Heard heard = Listen(game.Client());
  const std::string log = game.Log();
  EXPECT_TRUE(settled) << "the player never heard a creature move\n" << log;

  ASSERT_TRUE(heard.mMap.has_value());
  ASSERT_TRUE(heard.mFirstPlace.has_value());
  const Fpt3 place = *heard.mFirstPlace;
  EXPECT_GE(DistanceToEdge(*heard.mMap, place), kEdgeDistance)
    << "the player starts at " << place.mX << ", " << place.mY << " in a map of " << heard.mMap->mBoundsMin.mX << ", "
    << heard.mMap->mBoundsMin.mY << " to " << heard.mMap->mBoundsMax.mX << ", " << heard.mMap->mBoundsMax.mY;
  EXPECT_TRUE(heard.mUnknown.empty()) << "updates of NPCs the player was not told of: " << heard.UnknownText();
  for (const char* failure : {"Error: ", "invalid ID", "Could not find NPC"})
    EXPECT_EQ(log.find(failure), std::string::npos) << failure << "\n" << log;
}

INSTANTIATE_TEST_SUITE_P(TwentyInARow, NewGamesProgramTest, testing::Range(0, kGames));

} // namespace NewGamesProgramTests
