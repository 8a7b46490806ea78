/*
 * Turns each input into a save file on disk, loads it through a SaveState whose section callbacks
 * lead into real managers, and faults a save that loads but cannot be saved and loaded again. A
 * separate sample world, built in a temporary folder, supplies a valid image and the offsets of
 * its region noise; an input that covers one side of the noise is joined to the rest of that
 * image. The harness's own World is kept from one input to the next, and Feed clears its files
 * after each load.
 */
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

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>
#include <unistd.h>
#include <zlib.h>

namespace
{
constexpr int32_t kMapSize = 256;
constexpr int32_t kImageEdge = 2;
// The length field of a stored deflate block has 16 bits, so no block can hold more than this.
constexpr size_t kStoredBlock = 65535;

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
    // Stripes run diagonally, five voxels wide: x + y of 0 to 4 gives 5, 5 to 9 gives 6, and 10
    // gives 5 again. x and y count within the chunk, so the pattern starts afresh at each chunk's
    // edge, while the height test uses the world's z.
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
  // Declared last so that it is destroyed first: its section callbacks capture this World and
  // reach into the managers above. For the same reason a World must stay at one address once
  // constructed.
  SaveState mSave;

  explicit World(const std::string& folder)
  {
    // The folder is joined by plain concatenation, hence its required trailing slash. This runs
    // once per World; Feed later removes what is inside the directory but not the directory
    // itself.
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
    // Each image needs width times height values, here 2 x 2 = 4, to match the sizes set above.
    mMap.mHeightMap = {0.0f, 0.25f, 0.5f, 1.0f};
    mMap.mSedimentMap = {0.1f, 0.1f, 0.2f, 0.2f};
    mMap.mWaterMap = {0.0f, 0.0f, 0.0f, 0.5f};
    mMap.mRegionNoise.assign(WorldMap::kRegionNoiseSize, 0.0f);
    mMap.mTimeOfDay = 0.3f;
    StripedGround ground;
    mVoxels.SetWorldSize(kMapSize);
    mVoxels.SetTerrainSource(&ground);
    mVoxels.UpdateRegion(Ipt3(-20, -20, -20), Ipt3(20, 20, 4));
    // The ground source is a local of this method, so the tree must let go of its pointer before
    // Build returns.
    mVoxels.SetTerrainSource(nullptr);
    mCubes.AddCube(Fpt3(1, 1, 1), 2, 17);
    mCubes.AddCube(Fpt3(-300, 20, 5), 8, 200);
    mCubes.AddCube(Fpt3(40, -8, 0), 0.5f, 3);
    mRules.mPlayerGravity = 12.5f;
  }

  // The whole image of the world as the save writes it.
  FuzzInput Image()
  {
    // The image is taken back out of the file just written, so it holds the sections exactly as
    // the registered callbacks and the save's own framing laid them out.
    mSave.Save();
    PacketData image;
    SaveState::InflateFile(mSave.CurrentFile(), image);
    return Bytes(image);
  }

  // Writes the save file as it is.
  bool Store(const uint8_t* data, size_t size) const { return WriteFuzzFile(mSave.CurrentFile(), data, size); }

  // Writes an image made of two pieces as the save file: a zlib stream of stored blocks, written
  // piece by piece, so that the large constant piece is never copied.
  bool StoreImage(std::span<const uint8_t> first, std::span<const uint8_t> second) const
  {
    // Truncation matters because the same path is reused: the tail of a longer earlier input would
    // otherwise follow this stream.
    std::ofstream file(mSave.CurrentFile(), std::ios::binary | std::ios::trunc);
    // A zlib header for deflate with a 32 KiB window. Read as one number, 0x7801 is 30721 = 31 *
    // 991, and readers require that divisibility by 31.
    const uint8_t header[2] = {0x78, 0x01};
    file.write(reinterpret_cast<const char*>(header), 2);
    // Called with a null buffer, adler32 returns its starting value, which is 1 and not 0.
    uLong sum = adler32(0, nullptr, 0);
    for (std::span<const uint8_t> piece : {first, second})
    {
      for (size_t at = 0; at < piece.size(); at += kStoredBlock)
      {
        // A piece of 70000 bytes becomes blocks of 65535 and 4465. The second has length 0x1171,
        // so its header is 00 71 11 8E EE: not final and stored, the length low byte first, then
        // its complement. An empty piece writes no block.
        uint16_t length = uint16_t(std::min(piece.size() - at, kStoredBlock));
        const uint8_t block[5] = {0, uint8_t(length), uint8_t(length >> 8), uint8_t(~length), uint8_t(~length >> 8)};
        file.write(reinterpret_cast<const char*>(block), 5);
        file.write(reinterpret_cast<const char*>(piece.data() + at), length);
      }
      // The sum carries over from the first piece to the second, since the checksum covers the
      // uncompressed bytes of the whole stream in order.
      sum = adler32(sum, piece.data(), uInt(piece.size()));
    }
    // The final block: empty, stored.
    const uint8_t last[9] = {1, 0, 0, 0xFF, 0xFF, uint8_t(sum >> 24), uint8_t(sum >> 16), uint8_t(sum >> 8), uint8_t(sum)};
    file.write(reinterpret_cast<const char*>(last), 9);
    return bool(file);
  }
};

namespace
{
// The sample world's image, and where its region noise starts and ends.
struct SampleImage
{
  FuzzInput mImage;
  // Offsets into mImage, the end being one past the last noise byte. The range includes the list's
  // four-byte count, so both the count and the values come from the sample in either partial mode.
  size_t mNoiseStart = 0;
  size_t mNoiseEnd = 0;
};

SampleImage BuildSampleImage()
{
  // The process ID keeps harnesses running in parallel processes out of each other's sample
  // folder.
  std::filesystem::path folder =
    std::filesystem::temp_directory_path() / ("VostrelSaveSamples." + std::to_string(::getpid()));
  SampleImage sample;
  {
    std::filesystem::remove_all(folder);
    // The inner scope destroys this World before its folder is removed.
    SaveFileHarness::World world(folder.string() + "/");
    world.Build();
    sample.mImage = world.Image();
    // The noise is the world map's last list before its regions (the users section before the
    // map writes nothing yet); the places are measured by writing the pieces again.
    PacketData leading;
    // These writes must follow the order of the image itself, or the measured offsets would not
    // fit it.
    leading.AddInt(SaveState::kVersion);
    ObjectIDSystem::Write(leading, world.mNames);
    world.mMap.Write(leading);
    PacketData regions;
    world.mMap.WriteRegions(regions);
    // The map's data ends with its regions, so taking their size away leaves the end of the noise.
    // From there the start lies back by four bytes per value and four for the count: ten values
    // would make 44 bytes.
    sample.mNoiseEnd = leading.Size() - regions.Size();
    sample.mNoiseStart = sample.mNoiseEnd - 4 - 4 * size_t(WorldMap::kRegionNoiseSize);
  }
  std::filesystem::remove_all(folder);
  return sample;
}
} // namespace

SaveFileHarness::SaveFileHarness(const std::string& folder)
    : mFolder(folder)
    , mWorld(std::make_unique<World>(folder))
{
  // The sample comes from a World of its own; mWorld is never built and holds only what inputs
  // load into it.
  SampleImage sample = BuildSampleImage();
  mImage = std::move(sample.mImage);
  mNoiseStart = sample.mNoiseStart;
  mNoiseEnd = sample.mNoiseEnd;
}

// Defined here because unique_ptr needs the complete World type to delete it, and the header only
// declares it.
SaveFileHarness::~SaveFileHarness() = default;

std::vector<FuzzInput> SaveFileHarness::Samples()
{
  SampleImage sample = BuildSampleImage();
  const FuzzInput& image = sample.mImage;
  std::vector<uint8_t> stream;
  ZlibDeflate(image.data(), image.size(), stream, SaveState::kCompressionLevel);
  // One sample per mode. The leading part stops where the noise starts and the trailing part
  // begins where it ends, so Feed's additions complete each of them to a whole image.
  return {SelectorInput(eStoredFile, stream),
          SelectorInput(eLeadingImage, FuzzInput(image.begin(), image.begin() + ptrdiff_t(sample.mNoiseStart))),
          SelectorInput(eTrailingImage, FuzzInput(image.begin() + ptrdiff_t(sample.mNoiseEnd), image.end()))};
}

FuzzResult SaveFileHarness::Feed(const uint8_t* data, size_t size)
{
  if (size == 0)
    return {};
  // The remainder maps every byte to a mode: 4 % 3 = 1 selects eLeadingImage. An input of one byte
  // is still run, with an empty body.
  auto mode = Mode(data[0] % eModeCount);
  std::span<const uint8_t> body(data + 1, size - 1);
  std::span<const uint8_t> sample(mImage);
  // The noise always comes from the sample: it opens the suffix in leading mode and closes the
  // prefix in trailing mode.
  bool stored = mode == eStoredFile    ? mWorld->Store(body.data(), body.size())
                : mode == eLeadingImage ? mWorld->StoreImage(body, sample.subspan(mNoiseStart))
                                        : mWorld->StoreImage(sample.first(mNoiseEnd), body);
  if (!stored)
    return {false, "the input could not be written to " + mWorld->mSave.CurrentFile()};
  FuzzResult result;
  result.mAccepted = mWorld->mSave.LoadServer() == SaveState::eLoaded;
  // A refused load is an ordinary result. Only after a successful one does a failed save or second
  // load count as a fault.
  if (result.mAccepted && (mWorld->mSave.Save() < 0 || mWorld->mSave.LoadServer() != SaveState::eLoaded))
    result.mFault = "a save that loaded does not load again once saved";
  // With the error code, a folder that cannot be opened yields an empty iteration instead of an
  // exception.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(mFolder + "data/private", ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  return result;
}
