// A world save holding a real voxel tree, large enough that chunk records straddle the blocks the
// file is read in and the steps the image grows by while it inflates: it loads back exactly, and
// every kind of damage is refused with the damage line while the tree keeps the world it had.

#include "Server/Save/SaveState.h"

#include "FakeItemNames.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/VoxelTerrainSource.h"
#include "Shared/Foundation/Compressor.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/VoxelChunk.h"
#include "Support/ChunkFill.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace
{
// Ground of materials scattered at random under air: chunks of every index width up to 4,
// uniform chunks of air above, so records differ in size, and little for deflate to shrink. `shift` makes a second, different world.
class LayeredTerrain : public VoxelTerrainSource
{
public:
  explicit LayeredTerrain(int32_t shift) : mShift(shift) {}
  void FillChunk(VoxelChunk& chunk) override
  {
    FillChunkCells(chunk, [this](Ipt3 cell) { return Value(cell); });
  }
  int32_t GetColumnHeight(int32_t, int32_t) const override { return 0; }

private:
  uint32_t Value(Ipt3 c) const
  {
    int32_t ground = ((c.mX * 3 + c.mY * 5 + mShift) & 31) - 8;
    if (c.mZ > ground)
      return 0;
    uint32_t h = uint32_t(c.mX) * 73856093u ^ uint32_t(c.mY) * 19349663u ^ uint32_t(c.mZ + mShift) * 83492791u;
    return 5 + (h >> 7) % (c.mZ < -20 ? 11u : 3u);
  }
  int32_t mShift;
};

std::vector<uint8_t> TreeBytes(const ServerVoxelOctTree& tree)
{
  PacketData bytes;
  tree.Write(bytes);
  return std::vector<uint8_t>(bytes.mData.begin(), bytes.mData.end());
}

// A tree of 12 x 12 x 6 chunks built from the terrain.
void Build(ServerVoxelOctTree& tree, VoxelTerrainSource& terrain)
{
  tree.SetWorldSize(1024);
  tree.SetTerrainSource(&terrain);
  ASSERT_EQ(tree.UpdateRegion(Ipt3(-192, -192, -96), Ipt3(191, 191, 95)), 0);
  tree.SetTerrainSource(nullptr);
}

class SaveVoxelLoadTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mHome = mLog.Folder().Path().string() + "/";
    Build(mSaved, mSavedTerrain);
    Build(mLoaded, mLoadedTerrain);
  }

  std::unique_ptr<SaveState> MakeSave(ServerVoxelOctTree& tree)
  {
    auto save = std::make_unique<SaveState>();
    EXPECT_EQ(save->Initialize(mHome, false), 0);
    save->SetItemNames(&mItems);
    save->SetSection(SaveState::eVoxelSection, {[&tree](PacketData& p) { tree.Write(p); },
                                                [&tree](PacketData& p, int32_t) { return tree.LoadOcttree(p); }});
    return save;
  }
  std::string SaveFile() const { return mLog.Folder().Read("data/private/Default Map.dat"); }
  void WriteSaveFile(const std::string& bytes) const { mLog.Folder().Write("data/private/Default Map.dat", bytes); }

  LogCapture mLog;
  std::string mHome;
  FakeItemNames mItems;
  LayeredTerrain mSavedTerrain{0};
  LayeredTerrain mLoadedTerrain{7};
  ServerVoxelOctTree mSaved;
  ServerVoxelOctTree mLoaded;
};

// The image of a save with an empty object-ID table and the voxel section alone.
struct Image
{
  PacketData mBytes;
  uint32_t mVoxelStart = 0;
};

// The offset of the palette count of the chunk record in the middle of the voxel section.
uint32_t MiddlePaletteCount(PacketData& image, uint32_t voxelStart)
{
  image.mPosition = voxelStart + 8;
  uint32_t count = image.GetUInt();
  for (uint32_t i = 0; i < count / 2; ++i)
  {
    image.mPosition += 12 + 12; // centre, origin
    int32_t width = image.GetInt();
    uint32_t paletteCount = image.GetUInt();
    image.mPosition += 4 * paletteCount + 4 + 4 * 128 * uint32_t(width);
  }
  return image.mPosition + 12 + 16;
}

std::string Packed(const PacketData& image)
{
  std::vector<uint8_t> packed;
  EXPECT_EQ(ZlibDeflate(image.mData.data(), image.mData.size(), packed, SaveState::kCompressionLevel), 0);
  return std::string(packed.begin(), packed.end());
}
} // namespace

TEST_F(SaveVoxelLoadTest, LargeTreeLoadsBackExactly)
{
  ASSERT_EQ(MakeSave(mSaved)->Save(), 0);
  ASSERT_GT(SaveFile().size(), size_t(1) << 16); // more than one read block
  auto loader = MakeSave(mLoaded);
  ASSERT_EQ(loader->LoadServer(), SaveState::eLoaded) << mLog.Text();
  EXPECT_EQ(TreeBytes(mLoaded), TreeBytes(mSaved));
  // A second load into the same tree and image room gives the same world again.
  ASSERT_EQ(loader->LoadServer(), SaveState::eLoaded) << mLog.Text();
  EXPECT_EQ(TreeBytes(mLoaded), TreeBytes(mSaved));
}

TEST_F(SaveVoxelLoadTest, DamagedSavesAreRefusedAndTheTreeKeepsItsWorld)
{
  ASSERT_EQ(MakeSave(mSaved)->Save(), 0);
  const std::string good = SaveFile();
  PacketData image;
  image.AddInt(SaveState::kVersion);
  image.AddUInt(0);
  image.AddUInt(0);
  const uint32_t voxelStart = image.mPosition;
  mSaved.Write(image);
  ASSERT_GT(image.Size(), 1u << 20); // the image grows by more than one step while it inflates
  const uint32_t paletteCountAt = MiddlePaletteCount(image, voxelStart);
  image.mPosition = paletteCountAt;
  ASSERT_GT(image.GetUInt(), 0u);
  PacketData emptyPalette = image;
  std::memset(emptyPalette.mData.data() + paletteCountAt, 0, 4);

  auto flipped = [&good](size_t at) {
    std::string bytes = good;
    bytes[at] ^= 0x5A;
    return bytes;
  };
  struct Case
  {
    const char* mName;
    std::string mFile;
    const char* mLogText;
  };
  const Case cases[] = {
    {"truncated inside the voxel section", good.substr(0, good.size() / 2), "is damaged and can not be opened\n"},
    {"stream damaged inside the voxel section", flipped(good.size() / 2), "is damaged and can not be opened\n"},
    {"stream damaged near its start", flipped(40), "is damaged and can not be opened\n"},
    {"wrong checksum", flipped(good.size() - 1), "is damaged and can not be opened\n"},
    {"chunk record damaged", Packed(emptyPalette), "is damaged and can not be opened (section 4)"},
  };
  const std::vector<uint8_t> before = TreeBytes(mLoaded);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mName);
    std::filesystem::remove_all(mLog.Folder().Path() / "data");
    WriteSaveFile(c.mFile);
    const size_t logStart = mLog.Text().size();
    EXPECT_EQ(MakeSave(mLoaded)->LoadServer(), SaveState::eNewWorld);
    std::string logged = mLog.Text().substr(logStart);
    EXPECT_NE(logged.find(c.mLogText), std::string::npos) << logged;
    EXPECT_EQ(TreeBytes(mLoaded), before);
  }
  EXPECT_TRUE(mLog.Contains("Chunk record refused: its palette is empty"));
}

// Bytes after the end of the stream are not part of the save: the stream's own end and checksum
// are found where the stream stops, and the save loads.
TEST_F(SaveVoxelLoadTest, BytesAfterTheStreamAreIgnored)
{
  ASSERT_EQ(MakeSave(mSaved)->Save(), 0);
  WriteSaveFile(SaveFile() + std::string("\x01\x02\x03\x04\x05", 5));
  ASSERT_EQ(MakeSave(mLoaded)->LoadServer(), SaveState::eLoaded) << mLog.Text();
  EXPECT_EQ(TreeBytes(mLoaded), TreeBytes(mSaved));
}
