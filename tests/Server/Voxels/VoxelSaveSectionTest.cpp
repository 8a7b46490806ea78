/*
 * Checks the byte layout of a saved voxel tree and how loading treats sound, empty, repeated and
 * damaged data. Write turns a tree into a packet and LoadOcttree reads it into a second tree,
 * which is compared by its voxels or by saving it again. The layout is a 12-byte header of extent,
 * root level and chunk count, then a centre and a chunk record per leaf. Reading starts at
 * mPosition, so the tests set it to 0 before loading.
 */
#include "VoxelTestWorld.h"

#include "Server/Engine/GameClock.h"
#include "Shared/Foundation/PacketData.h"
#include "Support/LogCapture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
class VoxelSaveSectionTest : public VoxelTestWorld
{
protected:
  void TearDown() override { gGameClock = 0; }

  PacketData Save(const ServerVoxelOctTree& tree)
  {
    PacketData packet;
    tree.Write(packet);
    return packet;
  }

  // A few chunks of different widths spread over several octants of the root.
  void BuildWorld()
  {
    // A clock other than 0 gives the later check for stamps of 0 a meaning: a stamp taken from the
    // clock while loading would read 777.
    gGameClock = 777;
    Put(Ipt3(0, 0, 0), 6);
    Put(Ipt3(-100, 40, -2), 7);
    Put(Ipt3(200, -200, 100), 9);
    // World x 2 to 20 is cells 1 to 10 of the first chunk, which now holds twelve different values
    // against two in the others.
    for (uint32_t v = 10; v < 20; ++v)
      mTree.SetVoxelAt(Ipt3(int32_t(v - 9) * 2, 2, 0), v);
  }

  void SetInt(PacketData& packet, uint32_t at, int32_t value) { std::memcpy(packet.mData.data() + at, &value, 4); }

  LogCapture mLog;
};

// Recurses down to level 1, where the chunks sit, and skips null children. A root that is itself
// level 1 is visited directly.
void ForEachLeaf(ServerVoxelOctTreeBranch& branch, const std::function<void(ServerVoxelOctTreeBranch&)>& visit)
{
  if (branch.mLevel == 1)
  {
    visit(branch);
    return;
  }
  for (ServerVoxelOctTreeBranch* child : branch.mChildren)
    if (child)
      ForEachLeaf(*child, visit);
}
} // namespace

TEST_F(VoxelSaveSectionTest, SectionRoundTripsByteForByte)
{
  BuildWorld();
  PacketData first = Save(mTree);
  int32_t header[3];
  std::memcpy(header, first.mData.data(), sizeof(header));
  EXPECT_EQ(header[0], kMapSize);
  EXPECT_EQ(header[1], 5);
  EXPECT_EQ(header[2], 3);

  ServerVoxelOctTree loaded;
  first.mPosition = 0;
  ASSERT_EQ(loaded.LoadOcttree(first), 0);
  // The load must consume the whole section, or whatever is read next from the packet would start
  // at the wrong byte.
  EXPECT_EQ(first.mPosition, first.Size());
  EXPECT_EQ(loaded.mExtent, kMapSize);
  EXPECT_EQ(loaded.mRoot.mLevel, 5);
  PacketData second = Save(loaded);
  EXPECT_TRUE(first.mData == second.mData);

  // Stamps start at 0, digests are taken afresh and equal the saved chunks', masks are rebuilt.
  int leaves = 0;
  ForEachLeaf(loaded.mRoot, [&](ServerVoxelOctTreeBranch& leaf) {
    ++leaves;
    EXPECT_EQ(leaf.mChangeStamp, 0);
    ASSERT_NE(leaf.mChunk, nullptr);
    EXPECT_FALSE(leaf.mChunk->mHashValid);
    ServerVoxelOctTreeBranch* original = mTree.FindLeaf(leaf.mCentre);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(leaf.mChunk->GetHash(), original->mChunk->GetHash());
    EXPECT_EQ(leaf.mNeighbourMask, original->mNeighbourMask);
  });
  EXPECT_EQ(leaves, 3);
  EXPECT_EQ(loaded.mRoot.mChangeStamp, 0);
  EXPECT_EQ(loaded.GetVoxelAt(Ipt3(-100, 40, -2)), 7u);
  EXPECT_EQ(loaded.GetVoxelAt(Ipt3(20, 2, 0)), 19u);
}

// The chunks are put in octant order 7, 0, 1 and must come out as 0, 1, 7, so the tree decides the
// order, not the edits. World 100 is cell 50, in the chunk of cells 48 to 63 with centre 56.
TEST_F(VoxelSaveSectionTest, LeavesAreWrittenInOctantOrderDepthFirst)
{
  Put(Ipt3(100, 100, 100), 6);  // octant 7
  Put(Ipt3(-100, -100, -100), 6); // octant 0
  Put(Ipt3(100, -100, -100), 6);  // octant 1
  PacketData packet = Save(mTree);
  std::vector<Ipt3> centres;
  packet.mPosition = 12;
  for (int i = 0; i < 3; ++i)
  {
    Ipt3 centre;
    centre.mX = packet.GetInt();
    centre.mY = packet.GetInt();
    centre.mZ = packet.GetInt();
    centres.push_back(centre);
    VoxelChunk chunk;
    ASSERT_EQ(chunk.Read(packet), 0);
    EXPECT_EQ(chunk.mOrigin, centre - Ipt3(8, 8, 8));
  }
  EXPECT_EQ(centres, (std::vector<Ipt3>{Ipt3(-56, -56, -56), Ipt3(56, -56, -56), Ipt3(56, 56, 56)}));
}

TEST_F(VoxelSaveSectionTest, EmptyTreeWritesTwelveBytesAndLoadsBackEmpty)
{
  PacketData packet = Save(mTree);
  ASSERT_EQ(packet.Size(), 12u);
  // No SetWorldSize here: the level 5 checked below has to come from the header.
  ServerVoxelOctTree loaded;
  packet.mPosition = 0;
  ASSERT_EQ(loaded.LoadOcttree(packet), 0);
  for (ServerVoxelOctTreeBranch* child : loaded.mRoot.mChildren)
    EXPECT_EQ(child, nullptr);
  EXPECT_EQ(loaded.mRoot.mLevel, 5);
}

// A 20-unit world fits one chunk, so the root is itself the leaf at level 1 and its centre is
// written as (0, 0, 0).
TEST_F(VoxelSaveSectionTest, OneChunkWorldStoresTheRootChunk)
{
  ServerVoxelOctTree tiny;
  ASSERT_EQ(tiny.SetWorldSize(20), 0);
  ASSERT_EQ(tiny.UpdateRegion(Ipt3(0, 0, 0), Ipt3(0, 0, 0)), 0);
  tiny.SetVoxelAt(Ipt3(2, 2, 2), 8);
  PacketData packet = Save(tiny);
  packet.mPosition = 0;
  EXPECT_EQ(packet.GetInt(), 20);
  EXPECT_EQ(packet.GetInt(), 1);
  EXPECT_EQ(packet.GetInt(), 1);
  for (int axis = 0; axis < 3; ++axis)
    EXPECT_EQ(packet.GetInt(), 0);

  ServerVoxelOctTree loaded;
  packet.mPosition = 0;
  ASSERT_EQ(loaded.LoadOcttree(packet), 0);
  EXPECT_EQ(loaded.GetVoxelAt(Ipt3(2, 2, 2)), 8u);
  EXPECT_TRUE(Save(loaded).mData == packet.mData);
}

// A chunk has 16 x 16 x 16 = 4096 voxels: 250 chunks make 1,024,000 and log 1 million, 200 make
// 819,200 and log 0, as the remainder is dropped.
TEST_F(VoxelSaveSectionTest, LoadLogsTheMillionsOfVoxels)
{
  const std::pair<uint32_t, std::string> cases[] = {
    {250, "Loading 250 chunks containing 1 million voxels"},
    {200, "Loading 200 chunks containing 0 million voxels"},
  };
  for (const auto& [count, line] : cases)
  {
    ServerVoxelOctTree tree;
    ASSERT_EQ(tree.SetWorldSize(4096), 0);
    for (uint32_t i = 0; i < count; ++i)
    {
      Ipt3 world(int32_t(i % 16) * 32, int32_t(i / 16) * 32, 0);
      ASSERT_EQ(tree.UpdateRegion(world, world), 0);
    }
    PacketData packet = Save(tree);
    ServerVoxelOctTree loaded;
    packet.mPosition = 0;
    ASSERT_EQ(loaded.LoadOcttree(packet), 0);
    EXPECT_TRUE(mLog.Contains(line)) << line;
  }
}

TEST_F(VoxelSaveSectionTest, DamagedSectionsFailWithoutTouchingTheTree)
{
  BuildWorld();
  const PacketData good = Save(mTree);
  // The first leaf's centre fills bytes 12 to 23, its chunk origin 24 to 35, and the chunk width
  // starts at 36.
  const uint32_t firstCentre = 12;
  const uint32_t firstOrigin = 24;
  struct Damage
  {
    const char* mName;
    std::function<void(PacketData&)> mApply;
    const char* mLogged;
  };
  // Centre 9 is off the grid of chunk centres, while 136 = 8 + 8 * 16 is on it but beyond the
  // root's last cell, 127.
  const Damage damages[] = {
    {"count beyond the data", [](PacketData& p) { std::memcpy(p.mData.data() + 8, "\xff\xff\xff\x0f", 4); },
     "larger than the data"},
    {"count one too many",
     [&](PacketData& p) {
       int32_t n = 4;
       std::memcpy(p.mData.data() + 8, &n, 4);
     },
     "is unusable"},
    {"negative extent", [&](PacketData& p) { SetInt(p, 0, -5); }, "guard extent is -5"},
    {"root level 0", [&](PacketData& p) { SetInt(p, 4, 0); }, "root level is 0"},
    {"root level 40", [&](PacketData& p) { SetInt(p, 4, 40); }, "root level is 40"},
    {"centre off the grid", [&](PacketData& p) { SetInt(p, firstCentre, 9); }, "is not a chunk centre"},
    {"centre outside the root", [&](PacketData& p) { SetInt(p, firstCentre, 136); }, "is not a chunk centre"},
    {"origin not the centre's", [&](PacketData& p) { SetInt(p, firstOrigin, 64); }, "has its origin at"},
    {"bad chunk width", [&](PacketData& p) { SetInt(p, firstOrigin + 12, 13); }, "Chunk record refused"},
    {"cut in the last chunk", [](PacketData& p) { p.mData.resize(p.mData.size() - 5); }, "Chunk record refused"},
    {"cut in the header", [](PacketData& p) { p.mData.resize(7); }, "ends within its header"},
  };
  for (const Damage& damage : damages)
  {
    PacketData packet = good;
    damage.mApply(packet);
    packet.mPosition = 0;
    // The target differs from the packet in extent, level and content (64, 3 and 42), so a load
    // that changed the tree before failing would show.
    ServerVoxelOctTree tree;
    ASSERT_EQ(tree.SetWorldSize(64), 0);
    ASSERT_EQ(tree.UpdateRegion(Ipt3(0, 0, 0), Ipt3(0, 0, 0)), 0);
    tree.SetVoxelAt(Ipt3(0, 0, 0), 42);
    EXPECT_EQ(tree.LoadOcttree(packet), -1) << damage.mName;
    EXPECT_TRUE(mLog.Contains(damage.mLogged)) << damage.mName;
    EXPECT_EQ(tree.mExtent, 64) << damage.mName;
    EXPECT_EQ(tree.mRoot.mLevel, 3) << damage.mName;
    EXPECT_EQ(tree.GetVoxelAt(Ipt3(0, 0, 0)), 42u) << damage.mName;
  }
}

TEST_F(VoxelSaveSectionTest, DuplicateCentresKeepTheLastChunk)
{
  Put(Ipt3(0, 0, 0), 6);
  PacketData packet = Save(mTree);
  // Append the same leaf again with another value and count two.
  VoxelChunk chunk;
  chunk.mOrigin = Ipt3(0, 0, 0);
  // Only cell 0 is written here, yet cell 1, at world x 2, must read 9 after loading too: the
  // second chunk replaces the first whole, air included.
  chunk.SetVoxel(0, 0, 0, 9);
  // Moves to the end so that the second leaf follows the first. Its centre (8, 8, 8) is the origin
  // plus 8 on each axis.
  packet.mPosition = packet.Size();
  packet.AddInt(8);
  packet.AddInt(8);
  packet.AddInt(8);
  chunk.Write(packet);
  int32_t two = 2;
  std::memcpy(packet.mData.data() + 8, &two, 4);
  packet.mPosition = 0;
  ServerVoxelOctTree loaded;
  ASSERT_EQ(loaded.LoadOcttree(packet), 0);
  EXPECT_TRUE(mLog.Contains("Addbranch called on existing branch"));
  EXPECT_EQ(loaded.GetVoxelAt(Ipt3(0, 0, 0)), 9u);
  EXPECT_EQ(loaded.GetVoxelAt(Ipt3(2, 0, 0)), 9u);
}
