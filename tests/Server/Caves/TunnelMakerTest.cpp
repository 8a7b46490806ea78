/*
 * Builds a small world from fixture sources, runs the cave pass on it and judges the result from
 * outside, by the node list, the chunk counters, the log and a hash of the whole voxel tree. The
 * world is made in a fixed order: sources on disk, map, region seeds, tree size, terrain, then
 * caves. The random generator is shared by everything that draws from it, so it is seeded again
 * before each step whose outcome must repeat. The pass runs with the engine lock held by its
 * caller. The link tests at the end need no world and work on hand-placed nodes.
 */
#include "Server/Caves/TunnelMaker.h"

#include "Server/Engine/EngineThread.h"
#include "Server/Save/SaveState.h"
#include "Server/Terrain/WorldTerrain.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/TestWorld.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Foundation/WorkerPool.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

namespace
{
// The text is appended to the map settings, so these keys reach the pass only through the settings
// file. Settings() below gives the same four values directly and skips the file.
std::string CaveKeys(int nodes, int surface, float depth, float chance)
{
  return "Cave Node Count=" + std::to_string(nodes) + "\nSurface Cave Count=" + std::to_string(surface) +
    "\nCave Depth=" + std::to_string(depth) + "\nCavern Chance=" + std::to_string(chance) + "\n";
}

CaveSettings Settings(int nodes, int surface, float depth, float chance)
{
  CaveSettings settings;
  settings.mNodeCount = nodes;
  settings.mSurfaceCount = surface;
  settings.mDepth = depth;
  settings.mCavernChance = chance;
  return settings;
}

// The fixture world (256 x 256 x 1024 units, 64 x 64 source images) with its terrain built.
class CaveWorld
{
public:
  // Terrain is generated with the engine lock held, as the cave pass is later; the lock is
  // released when the constructor ends, so a test can take it again.
  explicit CaveWorld(const std::filesystem::path& program, WorkerPool* workers = nullptr) : mTerrain(mMap, workers)
  {
    EXPECT_EQ(mMap.Initialize(program.string() + "/"), 0);
    TestWorld::AddRegions(mMap);
    // A fixed seed here gives worlds built one after another the same starting terrain, which is
    // what lets their digests be compared.
    Random::Seed(4242);
    mMap.PlaceRegionSeeds();
    EXPECT_EQ(mTree.SetWorldSize(mMap.mMaxMapSize), 0);
    std::lock_guard lock(mEngine.mLock);
    EXPECT_EQ(mTerrain.GenerateTerrain(mTree, mEngine, nullptr), 0);
  }
  // Members are destroyed in reverse order, so mTerrain goes before mTree. Clearing the source
  // first keeps the tree from holding a pointer to a terrain that is gone.
  ~CaveWorld() { mTree.SetTerrainSource(nullptr); }

  // Saves the map and the voxel tree as the server does, into the program folder; the file's
  // bytes.
  std::string Save(const std::filesystem::path& program)
  {
    SaveState save;
    EXPECT_EQ(save.Initialize(program.string() + "/", false), 0);
    // Each section is a pair of writer and reader. Only the writers matter for Save(), and the
    // lambdas capture this, so the local SaveState must not outlive the world.
    save.SetSection(SaveState::eWorldMapSection, {[this](PacketData& p) { mMap.Write(p); },
                                                  [this](PacketData& p, int32_t v) { return mMap.Read(p, v); }});
    save.SetSection(SaveState::eVoxelSection, {[this](PacketData& p) { mTree.Write(p); },
                                               [this](PacketData& p, int32_t) { return mTree.LoadOcttree(p); }});
    EXPECT_EQ(save.Save(), 0);
    std::ifstream file(save.CurrentFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // FNV-1a over every chunk record of the tree, in the save's order.
  uint64_t Digest() const
  {
    PacketData packet;
    mTree.Write(packet);
    // Writing has moved the position to the end of the packet, so it goes back to 0 for the bytes
    // to be read from the start.
    packet.mPosition = 0;
    std::vector<uint8_t> bytes(packet.Size());
    packet.GetBytes(bytes.data(), uint32_t(bytes.size()));
    // The products overflow 64 bits on purpose: unsigned arithmetic wraps, and the hash depends on
    // it. A change in one byte, or in the order of the chunks, gives a different digest.
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t b : bytes)
      hash = (hash ^ b) * 1099511628211ull;
    return hash;
  }

  // The order of declaration matters: mTerrain is constructed from mMap, so the map has to come
  // first.
  WorldMap mMap;
  ServerVoxelOctTree mTree;
  WorldTerrain mTerrain;
  EngineThread mEngine;
};

class TunnelMakerTest : public testing::Test
{
protected:
  // Twelve deep nodes and three entrances are the defaults on disk; a test that reads the settings
  // file gets these unless it writes its own.
  void SetUp() override { WriteSources(CaveKeys(12, 3, 40.0f, 0.5f)); }

  // Must run before a CaveWorld is built on the folder, since the map reads its sources while it
  // initializes.
  void WriteSources(const std::string& caveKeys)
  {
    TestWorld::WriteSources(mProgram, TestWorld::MakeSources(), TestWorld::SettingsText(256, 256, 1024) + caveKeys);
  }

  // The cave pass with the given seed. The pauses do not sleep: the engine lock is the test's own.
  int Run(CaveWorld& world, const CaveSettings& settings, uint32_t seed, std::vector<TunnelNode>& nodes,
    TunnelMaker** maker = nullptr, WorkerPool* workers = nullptr)
  {
    // The maker is kept in the fixture so that the pointer handed back stays usable after Run()
    // returns, for reading the chunk counters. The next Run() replaces it and ends that pointer's
    // life.
    mMaker = std::make_unique<TunnelMaker>(world.mTree, world.mMap, world.mEngine, nullptr, workers);
    mMaker->SetPause([] {});
    if (maker)
      *maker = mMaker.get();
    // Seeding comes right before the pass, so the draws made while the world was built have no
    // influence on the caves.
    Random::Seed(seed);
    std::lock_guard lock(world.mEngine.mLock);
    return mMaker->MakeTunnels(settings, nodes);
  }

  // mProgram is initialized from mLog's folder, so mLog has to stay declared above it.
  LogCapture mLog;
  std::filesystem::path mProgram = mLog.Folder().Path() / "program";
  std::unique_ptr<TunnelMaker> mMaker;
};

// Nine is one short of the ten deep nodes the pass needs. The five entrances do not count towards
// it, although 9 + 5 = 14. Too few nodes is a normal outcome and returns 0.
TEST_F(TunnelMakerTest, FewerThanTenDeepNodesChangeNothing)
{
  WriteSources(CaveKeys(9, 5, 40.0f, 0.5f));
  CaveWorld world(mProgram);
  const uint64_t before = world.Digest();
  TunnelMaker maker(world.mTree, world.mMap, world.mEngine, nullptr);
  std::vector<TunnelNode> nodes;
  std::lock_guard lock(world.mEngine.mLock);
  EXPECT_EQ(maker.MakeTunnels(mProgram.string() + "/", nodes), 0);
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(world.Digest(), before);
}

TEST_F(TunnelMakerTest, CavesAppearAndTheSameSeedDigsTheSameWorld)
{
  std::vector<uint64_t> digests;
  uint64_t terrain = 0;
  // The repeated 77 shows that a seed fixes the caves; 78 shows that the seed matters at all.
  for (uint32_t seed : {77u, 77u, 78u})
  {
    CaveWorld world(mProgram);
    terrain = world.Digest();
    std::vector<TunnelNode> nodes;
    TunnelMaker* maker = nullptr;
    ASSERT_EQ(Run(world, Settings(10, 2, 20.0f, 0.5f), seed, nodes, &maker), 0);
    ASSERT_EQ(nodes.size(), 12u);
    EXPECT_GT(maker->TunnelChunks(), 0u);
    EXPECT_GT(maker->CaveChunks(), 0u);
    digests.push_back(world.Digest());
    // Progress stays at the value for the last node, index 11 of 12, which is about 0.833 and not
    // 0.9. The comparison is exact, so the expression has to be evaluated in the same order as in
    // the pass.
    EXPECT_EQ(world.mEngine.mProgress, 0.1f + 0.8f * 11.0f / 12.0f);
  }
  EXPECT_NE(digests[0], terrain);
  EXPECT_EQ(digests[0], digests[1]);
  EXPECT_NE(digests[0], digests[2]);
}

// Terrain worked out on the calling thread alone, on a pool of one and on a pool of eight makes
// the same bytes, and so do the caves dug into it (the pool's diggers work chunks out ahead) and
// the saved file of the whole world, from the same sources and the same seed.
TEST_F(TunnelMakerTest, TheNumberOfWorkerThreadsDoesNotChangeTheWorld)
{
  struct Case
  {
    unsigned mThreads = 0; // 0: no pool
    uint64_t mTerrain = 0;
    uint64_t mCaves = 0;
    uint64_t mChunks = 0;
    std::string mSaved;
  };
  std::vector<Case> cases(3);
  cases[1].mThreads = 1;
  cases[2].mThreads = 8;
  for (Case& c : cases)
  {
    // The pool is declared before the world, so it is destroyed after the terrain that was given a
    // pointer to it.
    std::unique_ptr<WorkerPool> pool = c.mThreads ? std::make_unique<WorkerPool>(c.mThreads) : nullptr;
    CaveWorld world(mProgram, pool.get());
    c.mTerrain = world.Digest();
    std::vector<TunnelNode> nodes;
    TunnelMaker* maker = nullptr;
    ASSERT_EQ(Run(world, Settings(12, 3, 40.0f, 0.5f), 91, nodes, &maker, pool.get()), 0);
    c.mChunks = maker->TunnelChunks() + maker->CaveChunks();
    c.mCaves = world.Digest();
    c.mSaved = world.Save(mProgram);
  }
  // The run without a pool is the reference for the other two.
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mThreads);
    EXPECT_EQ(c.mTerrain, cases[0].mTerrain);
    EXPECT_EQ(c.mCaves, cases[0].mCaves);
    EXPECT_EQ(c.mChunks, cases[0].mChunks);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole save files.
    EXPECT_TRUE(c.mSaved == cases[0].mSaved);
  }
  // Equal results would also come from a pass that dug nothing, so these checks make sure there
  // was something to compare.
  EXPECT_NE(cases[0].mCaves, cases[0].mTerrain);
  EXPECT_GT(cases[0].mChunks, 0u);
  EXPECT_FALSE(cases[0].mSaved.empty());
}

TEST_F(TunnelMakerTest, TheSettingsFileDrivesThePass)
{
  CaveWorld world(mProgram);
  const uint64_t before = world.Digest();
  TunnelMaker maker(world.mTree, world.mMap, world.mEngine, nullptr);
  std::vector<TunnelNode> nodes;
  Random::Seed(5);
  std::lock_guard lock(world.mEngine.mLock);
  EXPECT_EQ(maker.MakeTunnels(mProgram.string() + "/", nodes), 0);
  // The 12 deep nodes and 3 entrances written by SetUp().
  EXPECT_EQ(nodes.size(), 15u);
  EXPECT_NE(world.Digest(), before);
}

TEST_F(TunnelMakerTest, NodesLieInsideTheMarginsWithDeepNodesFarBelow)
{
  CaveWorld world(mProgram);
  std::vector<TunnelNode> nodes;
  ASSERT_EQ(Run(world, Settings(10, 4, 30.0f, 0.0f), 3, nodes), 0);
  ASSERT_EQ(nodes.size(), 14u);
  for (size_t i = 0; i < nodes.size(); ++i)
  {
    const TunnelNode& node = nodes[i];
    // Entrances come first in the list, so with four of them indices 0 to 3 are surface nodes and
    // 4 to 13 are deep.
    EXPECT_EQ(node.mSurface, i < 4);
    // Inside the outer bounds less a tenth on each side, in cells.
    EXPECT_GE(node.mPosition.mX, (-160.0f + 32.0f) / 2.0f - 1.0f);
    // The outer bounds are 320 units wide, a tenth is 32, and a cell is 2 units: (160 - 32) / 2 =
    // 64, plus one cell for rounding.
    EXPECT_LE(node.mPosition.mX, (160.0f - 32.0f) / 2.0f + 1.0f);
    if (!node.mSurface)
    {
      EXPECT_LT(node.mPosition.mZ, -100.0f + 30.0f);
    }
  }
}

TEST_F(TunnelMakerTest, CavernChanceDecidesTheDigger)
{
  struct Case
  {
    int mSurface;
    float mChance;
    bool mTunnels;
    bool mCaverns;
  };
  // At chance 1 tunnels are still dug while there are entrances, and none once there are no
  // entrances, so the entrances' links are tunnels whatever the chance is.
  for (const Case& test : {Case{3, 0.0f, true, false}, Case{3, 1.0f, true, true}, Case{0, 1.0f, false, true}})
  {
    SCOPED_TRACE(std::to_string(test.mSurface) + " entrances, chance " + std::to_string(test.mChance));
    CaveWorld world(mProgram);
    std::vector<TunnelNode> nodes;
    TunnelMaker* maker = nullptr;
    ASSERT_EQ(Run(world, Settings(10, test.mSurface, 20.0f, test.mChance), 21, nodes, &maker), 0);
    EXPECT_EQ(maker->TunnelChunks() > 0, test.mTunnels);
    EXPECT_EQ(maker->CaveChunks() > 0, test.mCaverns);
  }
}

TEST_F(TunnelMakerTest, AQuitDuringThePassStopsAtTheNextPause)
{
  CaveWorld world(mProgram);
  std::vector<TunnelNode> nodes;
  TunnelMaker maker(world.mTree, world.mMap, world.mEngine, nullptr);
  int pauses = 0;
  uint64_t chunksAtQuit = 0;
  // The hook runs inside the pass, so it can note the counters at the very moment the quit is
  // requested.
  maker.SetPause([&] {
    if (++pauses == 4)
    {
      chunksAtQuit = maker.TunnelChunks() + maker.CaveChunks();
      world.mEngine.RequestQuit();
    }
  });
  Random::Seed(77);
  std::lock_guard lock(world.mEngine.mLock);
  EXPECT_EQ(maker.MakeTunnels(Settings(12, 3, 40.0f, 0.5f), nodes), -1);
  EXPECT_EQ(pauses, 4);
  EXPECT_EQ(maker.TunnelChunks() + maker.CaveChunks(), chunksAtQuit);
  // Tunnel and cave chunks share one count towards the next pause, and nothing is dug between the
  // quit and the return of -1.
  EXPECT_EQ(chunksAtQuit, 4 * ChunkFlood::kChunksPerPause);
}

TEST_F(TunnelMakerTest, AQuitBeforeThePassChangesNothing)
{
  CaveWorld world(mProgram);
  const uint64_t before = world.Digest();
  world.mEngine.RequestQuit();
  std::vector<TunnelNode> nodes;
  EXPECT_EQ(Run(world, Settings(12, 3, 40.0f, 0.5f), 77, nodes), -1);
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(world.Digest(), before);
}

TEST_F(TunnelMakerTest, BadSettingsMakeNoCaves)
{
  CaveWorld world(mProgram);
  const uint64_t before = world.Digest();
  std::vector<TunnelNode> nodes;
  // NaN compares false with both ends of the range, so it has to be refused as surely as a depth
  // that is too large. Bad settings give 0, since a world without caves is still usable; -1 is
  // left for a quit.
  EXPECT_EQ(Run(world, Settings(12, 3, std::numeric_limits<float>::quiet_NaN(), 0.5f), 1, nodes), 0);
  EXPECT_EQ(Run(world, Settings(12, 3, 2.0e6f, 0.5f), 1, nodes), 0);
  EXPECT_EQ(Run(world, Settings(-3, 3, 10.0f, 0.5f), 1, nodes), 0);
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(world.Digest(), before);
  EXPECT_TRUE(mLog.Contains("\"Cave Depth\" must be a number from -1000000 to 1000000; no caves are made"));

  // The file can go only now, because building the world needed it. The lock below is likewise
  // taken after the last Run(), which takes the same lock itself.
  std::filesystem::remove(mProgram / WorldMap::kSourceFolder / WorldMap::kSettingsName);
  TunnelMaker maker(world.mTree, world.mMap, world.mEngine, nullptr);
  std::lock_guard lock(world.mEngine.mLock);
  EXPECT_EQ(maker.MakeTunnels(mProgram.string() + "/", nodes), 0);
  EXPECT_TRUE(mLog.Contains("Could not open data/private/noise sources/Map Settings.cfg"));
  EXPECT_EQ(world.Digest(), before);
}

// The tree has a size but no terrain source, so no try can succeed. Each search is bounded and
// logs when it gives up, and the pass still returns 0.
TEST_F(TunnelMakerTest, AWorldWithoutGroundGivesUpEveryPlace)
{
  WorldMap map;
  ASSERT_TRUE(map.SetMapSize(256, 256, 256));
  ServerVoxelOctTree tree;
  ASSERT_EQ(tree.SetWorldSize(256), 0);
  EngineThread engine;
  TunnelMaker maker(tree, map, engine, nullptr);
  std::vector<TunnelNode> nodes;
  std::lock_guard lock(engine.mLock);
  EXPECT_EQ(maker.MakeTunnels(Settings(10, 2, 10.0f, 0.5f), nodes), 0);
  EXPECT_TRUE(nodes.empty());
  EXPECT_TRUE(mLog.Contains("No place found for a cave entrance in 10000 tries; it is left out"));
  EXPECT_TRUE(mLog.Contains("No place found for a deep cave node in 10000 tries; it is left out"));
}

// Nodes on a line at x = 0, 10, 20, ...: the nearest deep nodes are the neighbours.
std::vector<TunnelNode> LineOfNodes(int surface, int deep)
{
  std::vector<TunnelNode> nodes;
  for (int i = 0; i < surface + deep; ++i)
  {
    TunnelNode node;
    node.mSurface = i < surface;
    // The small offsets in y and z never upset the order along x. From node 0 with deep nodes
    // only, the weights are 105 for node 1, 420 for node 2 and 936 for node 3.
    node.mPosition = Fpt3(float(i * 10), float(i % 3), node.mSurface ? 50.0f : -float(i));
    nodes.push_back(node);
  }
  return nodes;
}

TEST(TunnelLinkTest, EntrancesGetOneLinkAndLinksEndAtDeepNodes)
{
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u})
  {
    std::vector<TunnelNode> nodes = LineOfNodes(4, 12);
    Random::Seed(seed);
    TunnelMaker::LinkNodes(nodes);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
      const std::vector<TunnelLink>& links = nodes[i].mLinks;
      if (nodes[i].mSurface)
      {
        EXPECT_EQ(links.size(), 1u);
      }
      // Five candidates are considered for a deep node, which sets the upper limit; the fallback
      // to the nearest sets the lower one.
      EXPECT_GE(links.size(), 1u);
      EXPECT_LE(links.size(), 5u);
      for (size_t k = 0; k < links.size(); ++k)
      {
        EXPECT_FALSE(nodes[links[k].mNode].mSurface);
        EXPECT_NE(links[k].mNode, i);
        if (k > 0)
        {
          EXPECT_LE(links[k - 1].mWeight, links[k].mWeight);
        }
      }
    }
  }
}

TEST(TunnelLinkTest, TheKthNearestIsKeptByItsDraw)
{
  // Draws that keep only the third nearest (rand() % 100 >= 65, >= 55, < 45, >= 35, >= 25), and
  // draws that keep nothing, which falls back to the nearest.
  for (bool keepThird : {true, false})
  {
    std::vector<TunnelNode> nodes = LineOfNodes(0, 12);
    uint32_t seed = 0;
    // Looks for a seed whose first five draws fit, since node 0 is linked first and uses exactly
    // those. With even draws about one seed in 29 keeps the third and one in 24 keeps nothing, so
    // the search ends quickly.
    for (;; ++seed)
    {
      Random::Seed(seed);
      int draws[5];
      for (int& d : draws)
        d = Random::Next() % 100;
      bool third = draws[2] < 45;
      if (draws[0] >= 65 && draws[1] >= 55 && third == keepThird && draws[3] >= 35 && draws[4] >= 25)
        break;
    }
    // The search has used up the draws, so the generator is set back before linking.
    Random::Seed(seed);
    TunnelMaker::LinkNodes(nodes);
    ASSERT_EQ(nodes[0].mLinks.size(), 1u);
    EXPECT_EQ(nodes[0].mLinks[0].mNode, keepThird ? 3u : 1u);
  }
}

// The height difference is doubled before squaring. By plain distance b would be nearer, 13
// against 17; by weight c is, 20 against 25.
TEST(TunnelLinkTest, WeightsCountHeightTwice)
{
  TunnelNode a;
  a.mPosition = Fpt3(0, 0, 0);
  TunnelNode b;
  b.mPosition = Fpt3(3, 0, 2); // 9 + 16 = 25
  TunnelNode c;
  c.mPosition = Fpt3(0, 4, 1); // 16 + 4 = 20
  std::vector<TunnelNode> nodes = {a, b, c};
  Random::Seed(0);
  TunnelMaker::LinkNodes(nodes);
  std::vector<TunnelLink> links = {{1, 25.0f}, {2, 20.0f}, {0, 30.0f}};
  TunnelMaker::SortByDistance(links);
  EXPECT_EQ(links[0].mNode, 2u);
  EXPECT_EQ(links[2].mNode, 0u);
  ASSERT_FALSE(nodes[0].mLinks.empty());
  // The draws decide which links survive, so only those present are checked.
  for (const TunnelLink& link : nodes[0].mLinks)
    EXPECT_FLOAT_EQ(link.mWeight, link.mNode == 1 ? 25.0f : 20.0f);
}
} // namespace
