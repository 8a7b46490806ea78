#include "fuzz/SaveFileHarness.h"

#include "Server/Cubes/CubeOctTree.h"
#include "Server/Save/ItemNameSource.h"
#include "Server/Save/SaveState.h"
#include "Server/Scripting/ServerScriptManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/VoxelTerrainSource.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/Compressor.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/VoxelChunk.h"

#include <filesystem>
#include <unistd.h>

namespace
{
constexpr int32_t kMapSize = 256;
constexpr int32_t kImageEdge = 2;

class SampleNames : public ItemNameSource
{
public:
  std::vector<std::string> GetNames(int32_t) const override { return {"stone", "iron"}; }
  std::vector<std::string> GetRecipeNames() const override { return {"pick"}; }
};

// Ground below z = 0 of two materials in stripes.
class StripedGround : public VoxelTerrainSource
{
public:
  void FillChunk(VoxelChunk& chunk) override
  {
    for (int z = 0; z < VoxelChunk::kEdge; ++z)
      for (int y = 0; y < VoxelChunk::kEdge; ++y)
        for (int x = 0; x < VoxelChunk::kEdge; ++x)
          chunk.SetVoxel(x, y, z, chunk.mOrigin.mZ + z < 0 ? 5 + uint32_t((x + y) / 5 % 2) : 0);
  }
  int32_t GetColumnHeight(int32_t, int32_t) const override { return 0; }
};

FuzzInput Bytes(const PacketData& packet)
{
  return FuzzInput(packet.mData.begin(), packet.mData.end());
}
} // namespace

// The managers that own the sections, plugged into a save state as the server plugs its own.
struct SaveFileHarness::World
{
  SampleNames mNames;
  WorldMap mMap;
  ServerVoxelOctTree mVoxels;
  CubeOctTree mCubes;
  ServerScriptManager mScripts{nullptr};
  GameRules mRules;
  SaveState mSave;

  explicit World(const std::string& folder)
  {
    std::filesystem::create_directories(folder + "data/private");
    mSave.Initialize(folder, false);
    mSave.SetItemNames(&mNames);
    mSave.SetSection(SaveState::eWorldMapSection, {[this](PacketData& p) { mMap.Write(p); },
                                                   [this](PacketData& p, int32_t v) { return mMap.Read(p, v); }});
    mSave.SetSection(SaveState::eVoxelSection, {[this](PacketData& p) { mVoxels.Write(p); },
                                                [this](PacketData& p, int32_t) { return mVoxels.LoadOcttree(p); }});
    mSave.SetSection(SaveState::eCubeSection, {[this](PacketData& p) { mCubes.Write(p); },
                                               [this](PacketData& p, int32_t) { return mCubes.Read(p); }});
    mSave.SetSection(SaveState::eScriptSection, {[this](PacketData& p) { mScripts.SaveRecords(p); },
                                                 [this](PacketData& p, int32_t) { return mScripts.LoadRecords(p); }});
    mSave.SetSection(SaveState::eGameRulesSection, {[this](PacketData& p) { mRules.Write(p); },
                                                     [this](PacketData& p, int32_t v) { return mRules.Read(p, v); }});
  }

  // A small world: a 2 x 2 image map, a few chunks of ground, three cubes, changed rules.
  void Build()
  {
    mMap.SetMapSize(kMapSize, kMapSize, kMapSize / 2);
    mMap.mImageWidth = kImageEdge;
    mMap.mImageHeight = kImageEdge;
    mMap.mSubRegionDensity = 4;
    mMap.mHeightMap = {0.0f, 0.25f, 0.5f, 1.0f};
    mMap.mSedimentMap = {0.1f, 0.1f, 0.2f, 0.2f};
    mMap.mWaterMap = {0.0f, 0.0f, 0.0f, 0.5f};
    mMap.mRegionNoise.assign(WorldMap::kRegionNoiseSize, 0.0f);
    mMap.mTimeOfDay = 0.3f;
    StripedGround ground;
    mVoxels.SetWorldSize(kMapSize);
    mVoxels.SetTerrainSource(&ground);
    mVoxels.UpdateRegion(Ipt3(-20, -20, -20), Ipt3(20, 20, 4));
    mVoxels.SetTerrainSource(nullptr);
    mCubes.AddCube(Fpt3(1, 1, 1), 2, 17);
    mCubes.AddCube(Fpt3(-300, 20, 5), 8, 200);
    mCubes.AddCube(Fpt3(40, -8, 0), 0.5f, 3);
    mRules.mPlayerGravity = 12.5f;
  }

  // The whole image of the world as the save writes it.
  FuzzInput Image()
  {
    mSave.Save();
    PacketData image;
    SaveState::InflateFile(mSave.CurrentFile(), image);
    return Bytes(image);
  }

  // Writes the input as the save file: as it is, or an image stored in a zlib stream.
  bool Store(bool asImage, const uint8_t* data, size_t size) const
  {
    if (!asImage)
      return WriteFuzzFile(mSave.CurrentFile(), data, size);
    std::vector<uint8_t> stream;
    return ZlibDeflate(data, size, stream, 0) == 0 && WriteFuzzFile(mSave.CurrentFile(), stream.data(), stream.size());
  }
};

namespace
{
// The sample world's image, and where its world map section ends.
struct SampleImage
{
  FuzzInput mImage;
  size_t mLaterSections = 0;
};

SampleImage BuildSampleImage()
{
  std::filesystem::path folder =
    std::filesystem::temp_directory_path() / ("VostrelSaveSamples." + std::to_string(::getpid()));
  SampleImage sample;
  {
    std::filesystem::remove_all(folder);
    SaveFileHarness::World world(folder.string() + "/");
    world.Build();
    sample.mImage = world.Image();
    // The image up to the end of the world map (the users section writes nothing yet),
    // measured by writing it again.
    PacketData leading;
    leading.AddInt(SaveState::kVersion);
    ObjectIDSystem::Write(leading, world.mNames);
    world.mMap.Write(leading);
    sample.mLaterSections = leading.Size();
  }
  std::filesystem::remove_all(folder);
  return sample;
}
} // namespace

SaveFileHarness::SaveFileHarness(const std::string& folder)
    : mFolder(folder)
    , mWorld(std::make_unique<World>(folder))
{
  SampleImage sample = BuildSampleImage();
  mLeadingSections.assign(sample.mImage.begin(), sample.mImage.begin() + ptrdiff_t(sample.mLaterSections));
}

SaveFileHarness::~SaveFileHarness() = default;

std::vector<FuzzInput> SaveFileHarness::Samples()
{
  SampleImage sample = BuildSampleImage();
  std::vector<uint8_t> stream;
  ZlibDeflate(sample.mImage.data(), sample.mImage.size(), stream, SaveState::kCompressionLevel);
  FuzzInput later(sample.mImage.begin() + ptrdiff_t(sample.mLaterSections), sample.mImage.end());
  return {SelectorInput(eStoredFile, stream), SelectorInput(eImage, sample.mImage),
          SelectorInput(eLaterSections, later)};
}

FuzzResult SaveFileHarness::Feed(const uint8_t* data, size_t size)
{
  if (size == 0)
    return {};
  auto mode = Mode(data[0] % eModeCount);
  FuzzInput image;
  const uint8_t* body = data + 1;
  size_t bodySize = size - 1;
  if (mode == eLaterSections)
  {
    image = mLeadingSections;
    image.insert(image.end(), body, body + bodySize);
    body = image.data();
    bodySize = image.size();
  }
  if (!mWorld->Store(mode != eStoredFile, body, bodySize))
    return {false, "the input could not be written to " + mWorld->mSave.CurrentFile()};
  FuzzResult result;
  result.mAccepted = mWorld->mSave.LoadServer() == SaveState::eLoaded;
  if (result.mAccepted && (mWorld->mSave.Save() < 0 || mWorld->mSave.LoadServer() != SaveState::eLoaded))
    result.mFault = "a save that loaded does not load again once saved";
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(mFolder + "data/private", ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  return result;
}
