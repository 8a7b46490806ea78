// Blocks a hostile server can send, meshed under the address sanitizer: the mesher reads and
// writes only inside its buffers, and a result too large for them is refused with the overflow
// line instead of being written past a reservation.

#include "Client/Mesher/BufferPool.h"
#include "Client/Mesher/TerrainMesher.h"
#include "Support/LogCapture.h"
#include "Support/TerrainBlocks.h"

#include <random>

#include <gtest/gtest.h>

namespace
{
const char kOverflow[] = "Buffer overflow: new size exceeds reserved size";

bool Mesh(BufferPool& pool, const TerrainBlockBytes& block)
{
  TerrainMesh mesh(pool);
  return MeshTerrainBlock(block.data(), Fpt3(-24.0f, -24.0f, -24.0f), mesh);
}

TEST(HostileBlockTest, CheckerboardIsRefusedWithTheOverflowLine)
{
  LogCapture log;
  BufferPool pool;
  EXPECT_FALSE(Mesh(pool, CheckerboardBlock()));
  EXPECT_TRUE(log.Contains(kOverflow));
  // The worker's buffers are whole again and serve the next region.
  EXPECT_TRUE(Mesh(pool, FlatGroundBlock(20)));
}

TEST(HostileBlockTest, WaterAndNoiseMeshWithinTheBuffers)
{
  BufferPool pool;
  for (int level = 1; level <= 4; ++level)
    EXPECT_TRUE(Mesh(pool, MakeTerrainBlock([=](int, int, int) { return level; }))) << level;
  // Water everywhere over a floor, levels mixed.
  EXPECT_TRUE(Mesh(pool, MakeTerrainBlock([](int x, int y, int z) { return z < 10 ? 6 : 1 + (x + y + z) % 4; })));
  EXPECT_TRUE(Mesh(pool, RollingGroundBlock(5)));
  // Every byte value at random: refused or meshed, never outside the buffers.
  std::mt19937 generator(11);
  std::uniform_int_distribution<int> value(0, 255);
  Mesh(pool, MakeTerrainBlock([&](int, int, int) { return value(generator); }));
}
} // namespace
