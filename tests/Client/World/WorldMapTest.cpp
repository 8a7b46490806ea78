#include "Client/World/WorldMap.h"

#include "Shared/Protocol/UserMessages.h"

#include <gtest/gtest.h>

namespace
{
// A 128-unit map as the server sends it: map bounds +-64, outer bounds +-96, and a grid of 6 x 6
// columns of 32 units counted from the outer corner, each as high as 10 x its column + 100 x its
// row.
WorldMap ReceivedMap()
{
  std::vector<int32_t> heights;
  for (int32_t row = 0; row < 6; ++row)
    for (int32_t column = 0; column < 6; ++column)
      heights.push_back(10 * column + 100 * row);
  UserMessages::WorldMapView view{6, 6, Fpt3(64, 64, 512), Fpt3(-64, -64, -512), Fpt3(96, 96, 544),
                                  Fpt3(-96, -96, -544), &heights};
  PacketData message = UserMessages::WorldMap(view);
  message.mPosition = 2;
  UserMessages::WorldMapPacket packet;
  EXPECT_EQ(UserMessages::Decode(message, packet), 0);
  WorldMap map;
  map.Store(std::move(packet));
  return map;
}
} // namespace

// Terrain that has not arrived is judged by this grid: a column read one step off puts a
// neighbour's ground (solid stone up to its height) where this column has sky.
TEST(WorldMapTest, ColumnHeightsAreReadWhereTheServerLaidThemOut)
{
  const WorldMap map = ReceivedMap();
  struct Case
  {
    int32_t mX;
    int32_t mY;
    int32_t mHeight;
  };
  const Case cases[] = {
    {-96, -96, 0},     // the outer corner: the grid's first column
    {-65, -96, 0},     // still the first column, beyond the map's edge
    {-64, -96, 10},    // the map's edge starts the second column
    {0, 0, 330},       // the middle: column 3, row 3
    {-1, 31, 320},     // column 2, row 3
    {95, 95, 550},     // the last column inside the outer bounds
    {500, -500, 50},   // beyond the outer bounds: the edge columns
    {-500, 500, 500},
  };
  for (const Case& each : cases)
    EXPECT_EQ(map.GetColumnHeight(each.mX, each.mY), each.mHeight) << each.mX << ", " << each.mY;
}
