/*
 * Tests how the server's world file is written, loaded, rotated and recovered, using a small world
 * of three sections in a temporary folder. Save builds an image from the plugged sections,
 * deflates it and puts it in place through a .new file, with the earlier save kept as .old;
 * LoadServer runs the same path backwards. A file that can not be loaded is moved aside under a
 * .refused- name and an older copy is tried. Much of the code below produces the states in
 * between: killed processes, leftover temporary files, blocked names and streams that inflate too
 * far.
 */
#include "Server/Save/SaveState.h"

#include "FakeItemNames.h"
#include "Server/Cubes/CubeOctTree.h"
#include "Shared/Foundation/Compressor.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/VoxelChunk.h"
#include "Support/TempFolder.h"
#include "Support/ZeroStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace
{
// A world of a few sections: a block of bytes (as the terrain would be), the placed cubes and the
// game rules, plugged into a save state the way the server plugs in its managers.
struct World
{
  std::vector<uint8_t> mBlock;
  CubeOctTree mCubes;
  GameRules mRules;
  // The version that the voxel reader was handed, so tests can see which format a load went
  // through.
  int32_t mLoadedVersion = 0;

  // The readers and writers keep a pointer to this world, so it must live as long as the save
  // state is used.
  void Plug(SaveState& save)
  {
    save.SetSection(SaveState::eVoxelSection, {[this](PacketData& p) { p.AddBlob(mBlock.data(), uint32_t(mBlock.size())); },
                                               [this](PacketData& p, int32_t version) {
                                                 // Noted before the blob is read, so it is set even
                                                 // when the section turns out to be damaged.
                                                 mLoadedVersion = version;
                                                 return p.GetBlob(mBlock);
                                               }});
    save.SetSection(SaveState::eCubeSection,
                    {[this](PacketData& p) { mCubes.Write(p); }, [this](PacketData& p, int32_t) { return mCubes.Read(p); }});
    save.SetSection(SaveState::eGameRulesSection, {[this](PacketData& p) { mRules.Write(p); },
                                                   [this](PacketData& p, int32_t version) { return mRules.Read(p, version); }});
  }
  // Bytes that deflate hardly shrinks, so the compressed size follows the block size.
  void Fill(size_t size, unsigned seed)
  {
    // A fixed seed gives the same bytes in each run, and a different seed gives a world that can
    // be told apart from it.
    std::mt19937 random(seed);
    mBlock.resize(size);
    for (uint8_t& b : mBlock)
      b = uint8_t(random());
    // Two cubes, one at a negative position, give the cube section something to carry through the
    // round trip.
    mCubes.AddCube({1, 1, 1}, 2, 17);
    mCubes.AddCube({-300, 20, 5}, 8, 200);
    mRules.mPlayerGravity = 12.5f;
  }
};

class SaveStateTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(ErrorLog::Open(mFolder.File("Server.log")));
    // The trailing slash is needed because the home folder is handed over as a plain string.
    mHome = mFolder.Path().string() + "/";
    mItems.mNames = {{ObjectIDSystem::eMaterialCode, {"iron", "stone"}}};
  }
  // The log is closed before mFolder is destroyed and takes the file with it.
  void TearDown() override { ErrorLog::Close(); }

  std::unique_ptr<SaveState> MakeSave(World& world, bool singlePlayer = false)
  {
    auto save = std::make_unique<SaveState>();
    EXPECT_EQ(save->Initialize(mHome, singlePlayer), 0);
    // Set before any save or load, because the object-ID table is written from these names and
    // read against them.
    save->SetItemNames(&mItems);
    world.Plug(*save);
    return save;
  }
  static std::string Inflated(const std::string& bytes)
  {
    std::vector<uint8_t> out;
    // A stream that does not inflate gives an empty string, so comparing it with a real image
    // fails.
    if (ZlibInflate(bytes.data(), bytes.size(), out) < 0)
      return "";
    return std::string(out.begin(), out.end());
  }
  // Writes a save file whose inflated content is exactly `image`.
  void WriteImage(const PacketData& image)
  {
    // Packs a hand-built image the way a save is packed, so a test can reach the section readers
    // with contents that Save would not write.
    std::vector<uint8_t> packed;
    ASSERT_EQ(ZlibDeflate(image.mData.data(), image.mData.size(), packed, 5), 0);
    mFolder.Write("data/private/Default Map.dat", std::string(packed.begin(), packed.end()));
  }
  std::string Log() const { return mFolder.Read("Server.log"); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
  std::vector<std::string> RefusedFiles() const
  {
    std::vector<std::string> names;
    // The folder must exist, as the iterator throws when it does not.
    for (const auto& entry : fs::directory_iterator(mFolder.Path() / "data/private"))
      if (entry.path().filename().string().find(".refused-") != std::string::npos)
        names.push_back(entry.path().filename().string());
    return names;
  }

  TempFolder mFolder;
  std::string mHome;
  FakeItemNames mItems;
};
} // namespace

TEST_F(SaveStateTest, SavedWorldLoadsBackByteIdentical)
{
  World world;
  world.Fill(100000, 1);
  auto save = MakeSave(world);
  ASSERT_EQ(save->Save(), 0);
  std::string file = mFolder.Read("data/private/Default Map.dat");
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(uint8_t(file[0]), 0x78); // zlib header of level 5
  EXPECT_EQ(uint8_t(file[1]), 0x5E);
  std::string image = Inflated(file);
  ASSERT_GE(image.size(), 12u);
  // The image opens with the version, 0x44 or 68, then the number of object names, 2, then the
  // first name. No length stands before the string.
  EXPECT_EQ(image.substr(0, 12), std::string("\x44\0\0\0\x02\0\0\0iron", 12));

  World loaded;
  auto again = MakeSave(loaded);
  ASSERT_EQ(again->LoadServer(), SaveState::eLoaded) << Log();
  EXPECT_EQ(loaded.mLoadedVersion, 68);
  EXPECT_EQ(loaded.mBlock, world.mBlock);
  EXPECT_EQ(loaded.mRules.mPlayerGravity, 12.5f);
  EXPECT_TRUE(loaded.mCubes.IsSolid({-300, 20, 5}, 8));
  EXPECT_EQ(again->ObjectIDs().TranslateID(ObjectID(eMaterial, 1)), ObjectID(eMaterial, 1));
  ASSERT_EQ(again->Save(), 0);
  // The inflated images are compared and not the files, so the check is about the world's contents
  // and not about how they were packed.
  EXPECT_EQ(Inflated(mFolder.Read("data/private/Default Map.dat")), image);
  EXPECT_TRUE(RefusedFiles().empty());
}

// One save state loads saves of many sizes in turn (its image room is reused from load to load and
// by its saves): each load sees exactly the bytes of its file, around the steps the image grows
// by while it inflates.
TEST_F(SaveStateTest, ReusedLoadRoomHoldsExactlyEachFilesImage)
{
  World probe;
  probe.Fill(0, 9);
  ASSERT_EQ(MakeSave(probe)->Save(), 0);
  // The size of an image with an empty block: everything but the block's own bytes. A block of
  // size - frame bytes then gives an image of exactly the wanted size, which the ASSERT in the
  // loop confirms.
  const int64_t frame = int64_t(Inflated(mFolder.Read("data/private/Default Map.dat")).size());
  const int64_t step = 1 << 20;
  // The largest comes first, so each later load goes into room that has held more bytes than it
  // needs; any left behind would show. The others lie on the 1 MiB step, one byte to either side
  // of it, and 16384 and 16385 bytes below it.
  const int64_t imageSizes[] = {3 * step + 12345, step, step - 1, step + 1, step - 16384, step - 16385, 2000, 2 * step};

  World loaded;
  auto loader = MakeSave(loaded);
  for (int64_t size : imageSizes)
  {
    World world;
    world.Fill(size_t(size - frame), unsigned(size));
    ASSERT_EQ(MakeSave(world)->Save(), 0);
    std::string image = Inflated(mFolder.Read("data/private/Default Map.dat"));
    ASSERT_EQ(int64_t(image.size()), size);
    ASSERT_EQ(loader->LoadServer(), SaveState::eLoaded) << size << "\n" << Log();
    EXPECT_EQ(loaded.mBlock, world.mBlock) << size;
    // Saving from the same state writes into the room the load has just used, and must still give
    // the image that was read.
    ASSERT_EQ(loader->Save(), 0);
    EXPECT_EQ(Inflated(mFolder.Read("data/private/Default Map.dat")), image) << size;
  }
  EXPECT_FALSE(Logged("after its last section"));
  EXPECT_TRUE(RefusedFiles().empty());
}

// Saves written by zlib itself (as earlier builds wrote them) load, however far their image
// shrank, and the saves written now inflate through zlib's own uncompress.
TEST_F(SaveStateTest, SavesPassBothWaysBetweenZlibAndUs)
{
  struct Case
  {
    const char* mName;
    size_t mBlockSize;
    bool mRandom;
  };
  // The first block stays nearly its own size when deflated. The second, 8 MiB of zeros, makes a
  // tiny file with a huge image, so the room needed can not be judged from the file size.
  const Case cases[] = {
    {"hardly shrinks", 300000, true},
    {"shrinks a thousandfold", 8u << 20, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mName);
    World world;
    world.Fill(c.mBlockSize, 3);
    if (!c.mRandom)
      std::fill(world.mBlock.begin(), world.mBlock.end(), 0);
    ASSERT_EQ(MakeSave(world)->Save(), 0);
    std::string ours = mFolder.Read("data/private/Default Map.dat");
    // 4096 bytes are enough for everything in the image besides the block: version, name table,
    // cubes and rules.
    std::vector<uint8_t> image(c.mBlockSize + 4096);
    uLongf imageSize = image.size();
    ASSERT_EQ(uncompress(image.data(), &imageSize, reinterpret_cast<const Bytef*>(ours.data()), ours.size()), Z_OK);

    // zlib's stream of the image zlib read: loading it gives back the world only when both ends agree.
    std::vector<uint8_t> theirs(compressBound(imageSize));
    uLongf theirSize = theirs.size();
    // The image is packed again by zlib at the level the server uses and put in place of our file,
    // so the load below reads a stream that our deflater did not make.
    ASSERT_EQ(compress2(theirs.data(), &theirSize, image.data(), imageSize, SaveState::kCompressionLevel), Z_OK);
    mFolder.Write("data/private/Default Map.dat", std::string(theirs.begin(), theirs.begin() + ptrdiff_t(theirSize)));
    World loaded;
    ASSERT_EQ(MakeSave(loaded)->LoadServer(), SaveState::eLoaded) << Log();
    EXPECT_EQ(loaded.mBlock, world.mBlock);
    EXPECT_EQ(loaded.mRules.mPlayerGravity, 12.5f);
  }
}

TEST_F(SaveStateTest, EachSaveKeepsThePreviousOneAsOld)
{
  World world;
  auto save = MakeSave(world);
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i)
  {
    world.Fill(1000, unsigned(i));
    ASSERT_EQ(save->Save(), 0);
    files.push_back(mFolder.Read("data/private/Default Map.dat"));
    // The first save has nothing to keep; from the second on, .old must hold the bytes of the save
    // just before.
    EXPECT_EQ(fs::exists(mFolder.Path() / "data/private/Default Map.old"), i > 0);
    if (i > 0)
    {
      EXPECT_EQ(mFolder.Read("data/private/Default Map.old"), files[size_t(i - 1)]);
    }
    EXPECT_FALSE(fs::exists(mFolder.Path() / "data/private/Default Map.new"));
  }
  EXPECT_NE(files[1], files[2]);
  // Only .dat and .old are left: no .new and no temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(mFolder.Path() / "data/private"), fs::directory_iterator()), 2);
  EXPECT_TRUE(Logged("World saved"));
}

TEST_F(SaveStateTest, AutosaveCompressesOneWindowPerFrame)
{
  // The rules are one shared object for the whole process, so each autosave test sets both fields
  // itself.
  GameRules::Instance().mAutosaveEnabled = true;
  GameRules::Instance().mAutosaveFrequency = 1.0f; // one minute
  World world;
  world.Fill(100000, 3); // about 100 KB compressed: seven windows
  auto save = MakeSave(world);
  // 59 seconds fall short of the minute; the next call brings the total to 61 and starts the
  // autosave.
  save->Calc(59.0f);
  EXPECT_FALSE(save->IsAutosaveRunning());
  save->Calc(2.0f);
  ASSERT_TRUE(save->IsAutosaveRunning());
  EXPECT_TRUE(Logged("World autosave started"));
  std::vector<uint8_t> captured = world.mBlock;
  world.mBlock.assign(10, 0); // the world moves on; the autosave keeps what it captured
  // Starts at 1 because the call that started the autosave has already compressed a window.
  int frames = 1;
  while (save->IsAutosaveRunning() && frames < 100)
  {
    // While the autosave runs there is no .dat: the file appears only when the last window is
    // done.
    EXPECT_FALSE(fs::exists(mFolder.Path() / "data/private/Default Map.dat"));
    save->Calc(0.01f);
    ++frames;
  }
  // The file size divided by 16384, rounded up: a file of just over 100000 bytes gives 7.
  size_t windows = (mFolder.Read("data/private/Default Map.dat").size() + 16383) / 16384;
  EXPECT_GE(windows, 6u);
  EXPECT_EQ(size_t(frames), windows);
  World loaded;
  ASSERT_EQ(MakeSave(loaded)->LoadServer(), SaveState::eLoaded);
  EXPECT_EQ(loaded.mBlock, captured);
}

TEST_F(SaveStateTest, NoAutosaveWhenDisabled)
{
  GameRules::Instance().mAutosaveEnabled = false;
  // A frequency of 0 makes an autosave due at once, as the next test uses, so here only the
  // disabled flag holds it back.
  GameRules::Instance().mAutosaveFrequency = 0.0f;
  World world;
  auto save = MakeSave(world);
  for (int i = 0; i < 50; ++i)
    save->Calc(1000.0f);
  EXPECT_FALSE(save->IsAutosaveRunning());
  // Not even the folder is made, so neither setting up the save state nor Calc has touched the
  // disk.
  EXPECT_FALSE(fs::exists(mFolder.Path() / "data/private"));
}

TEST_F(SaveStateTest, FullSaveDropsARunningAutosave)
{
  GameRules::Instance().mAutosaveEnabled = true;
  GameRules::Instance().mAutosaveFrequency = 0.0f;
  World world;
  world.Fill(100000, 4);
  auto save = MakeSave(world);
  save->Calc(0.01f);
  ASSERT_TRUE(save->IsAutosaveRunning());
  // The running autosave has captured the old block. If it went on after the full save, it would
  // later put the older world over the newer one.
  world.mBlock.assign(5, 9);
  ASSERT_EQ(save->Save(), 0);
  EXPECT_FALSE(save->IsAutosaveRunning());
  World loaded;
  ASSERT_EQ(MakeSave(loaded)->LoadServer(), SaveState::eLoaded);
  EXPECT_EQ(loaded.mBlock, world.mBlock);
}

TEST_F(SaveStateTest, VersionSixtySevenLoadsWithTheOlderRules)
{
  PacketData image;
  // An image of version 67 built by hand: the version, two zero counts for object names and
  // recipes, then the three sections in their file order.
  image.AddInt(67);
  image.AddUInt(0);
  image.AddUInt(0);
  image.AddBlob("abc", 3);
  image.AddBytes("\0\0", 2); // empty cube tree
  GameRules rules;
  rules.mPlayerJump = 99.0f;
  PacketData full;
  rules.Write(full);
  // The older rules record is the current one cut short before the day-cycle fields, so only that
  // many bytes are copied.
  image.AddBytes(full.mData.data(), GameRules::kRecordSizeWithoutDayCycle);
  WriteImage(image);
  World loaded;
  ASSERT_EQ(MakeSave(loaded)->LoadServer(), SaveState::eLoaded) << Log();
  EXPECT_EQ(loaded.mLoadedVersion, 67);
  EXPECT_EQ(loaded.mRules.mPlayerJump, 99.0f);
}

TEST_F(SaveStateTest, RefusedSavesAreMovedAsideAndSurviveTheNewWorldsSaves)
{
  World good;
  good.Fill(5000, 5);
  // Kept outside the block so that the bytes outlive the save state that wrote them; the damaged
  // cases are made from copies.
  std::string goodFile;
  {
    auto save = MakeSave(good);
    ASSERT_EQ(save->Save(), 0);
    goodFile = mFolder.Read("data/private/Default Map.dat");
  }
  // Builds an image with any version, followed by whatever the given function adds.
  auto image = [](int32_t version, const std::function<void(PacketData&)>& sections) {
    PacketData p;
    p.AddInt(version);
    sections(p);
    return p;
  };
  // An empty object-ID table: no names and no recipes.
  auto noTable = [](PacketData& p) {
    p.AddUInt(0);
    p.AddUInt(0);
  };
  struct Case
  {
    const char* mName;
    std::string mFile;
    const char* mLogText;
  };
  auto packed = [&](const PacketData& p) {
    std::vector<uint8_t> bytes;
    ZlibDeflate(p.mData.data(), p.mData.size(), bytes, 5);
    return std::string(bytes.begin(), bytes.end());
  };
  PacketData tooDeep = image(68, [&](PacketData& p) {
    noTable(p);
    p.AddBlob("", 0);
    for (int i = 0; i < 40; ++i)
      p.AddBytes("\x01\x00", 2);
  });
  // The blob claims 5000000 bytes and only three follow, so the reader has to compare the length
  // with what is left in the image.
  PacketData longSection = image(68, [&](PacketData& p) {
    noTable(p);
    p.AddUInt(5000000);
    p.AddBytes("xyz", 3);
  });
  std::string corrupted = goodFile;
  // XOR with a non-zero value is certain to change the byte.
  corrupted[corrupted.size() / 2] ^= 0x55;
  // The stream ends in the Adler-32 of the image, most significant byte first.
  std::string wrongSum = goodFile;
  // The last byte is the lowest of the checksum, and the one four from the end is the highest. The
  // deflated data is intact in both, so only comparing the sum can reveal them.
  wrongSum.back() ^= 0x01;
  std::string wrongHighSum = goodFile;
  wrongHighSum[wrongHighSum.size() - 4] ^= 0x80;
  // Versions 67 and 68 load, so 66 is the nearest outdated one and 69 the nearest future one. The
  // last two cases unpack well and fail inside a section, whose number the log names.
  const Case cases[] = {
    {"outdated", packed(image(66, noTable)), "data\\private\\Default Map.dat is outdated and can not be opened"},
    {"future", packed(image(69, noTable)), "data\\private\\Default Map.dat is from future version"},
    {"truncated", goodFile.substr(0, goodFile.size() / 2), "data\\private\\Default Map.dat is damaged and can not be opened"},
    {"corrupted", corrupted, "data\\private\\Default Map.dat is damaged and can not be opened"},
    {"wrong checksum, low byte", wrongSum, "data\\private\\Default Map.dat is damaged and can not be opened"},
    {"wrong checksum, high byte", wrongHighSum, "data\\private\\Default Map.dat is damaged and can not be opened"},
    {"truncated in its checksum", goodFile.substr(0, goodFile.size() - 2),
      "data\\private\\Default Map.dat is damaged and can not be opened"},
    {"truncated before its checksum", goodFile.substr(0, goodFile.size() - 4),
      "data\\private\\Default Map.dat is damaged and can not be opened"},
    {"empty", "", "data\\private\\Default Map.dat is damaged and can not be opened"},
    {"section longer than the file", packed(longSection), "is damaged and can not be opened (section 4)"},
    {"cube tree too deep", packed(tooDeep), "is damaged and can not be opened (section 7)"},
  };
  for (const Case& c : cases)
  {
    // Starts each case with an empty folder, so exactly one refused file is expected and there is
    // no .old to fall back to.
    fs::remove_all(mFolder.Path() / "data");
    mFolder.Write("data/private/Default Map.dat", c.mFile);
    World world;
    auto save = MakeSave(world);
    EXPECT_EQ(save->LoadServer(), SaveState::eNewWorld) << c.mName;
    EXPECT_TRUE(Logged(c.mLogText)) << c.mName << "\n" << Log();
    std::vector<std::string> refused = RefusedFiles();
    ASSERT_EQ(refused.size(), 1u) << c.mName;
    EXPECT_TRUE(Logged("The refused save was kept as ")) << c.mName;
    // Two saves, because the first creates .dat and the second rotates it to .old. Neither may
    // touch the refused file or bring its bytes back as .old.
    ASSERT_EQ(save->Save(), 0);
    ASSERT_EQ(save->Save(), 0);
    EXPECT_EQ(mFolder.Read("data/private/" + refused[0]), c.mFile) << c.mName;
    EXPECT_NE(mFolder.Read("data/private/Default Map.old"), c.mFile) << c.mName;
  }
}

// The previous save is the last good world: it loads in place of a refused current save, and no
// later save of the run rotates it away.
TEST_F(SaveStateTest, RefusedSaveFallsBackToTheOldCopyWhichOutlivesLaterSaves)
{
  World good;
  good.Fill(5000, 9);
  ASSERT_EQ(MakeSave(good)->Save(), 0);
  const std::string goodFile = mFolder.Read("data/private/Default Map.dat");
  // One is a real stream cut in half, the other is no stream at all.
  const std::string damaged[] = {goodFile.substr(0, goodFile.size() / 2), "this is not a world"};
  for (const std::string& file : damaged)
  {
    fs::remove_all(mFolder.Path() / "data");
    // Sets the scene by hand: the good world is the previous save and the damaged file the current
    // one.
    mFolder.Write("data/private/Default Map.old", goodFile);
    mFolder.Write("data/private/Default Map.dat", file);
    World world;
    auto save = MakeSave(world);
    ASSERT_EQ(save->LoadServer(), SaveState::eLoaded) << Log();
    EXPECT_EQ(world.mBlock, good.mBlock);
    EXPECT_TRUE(Logged("Loading the previous save data\\private\\Default Map.old in place of the refused one"));
    EXPECT_TRUE(Logged("World loaded from data\\private\\Default Map.old"));
    // Without a load, each save would move .dat to .old. Here .old is the copy that loaded, so it
    // must stay the same through both saves.
    for (unsigned i = 0; i < 2; ++i)
    {
      world.Fill(3000, 20 + i);
      ASSERT_EQ(save->Save(), 0);
      EXPECT_EQ(mFolder.Read("data/private/Default Map.old"), goodFile) << "save " << i;
      // The block shrank from 5000 to 3000 bytes and nothing else changed in size, so the image is
      // exactly 2000 smaller. This shows that .dat holds the new world.
      EXPECT_EQ(Inflated(mFolder.Read("data/private/Default Map.dat")).size(),
                Inflated(goodFile).size() - 2000) << "save " << i;
    }
    std::vector<std::string> refused = RefusedFiles();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(mFolder.Read("data/private/" + refused[0]), file);
  }
}

TEST_F(SaveStateTest, WhenNoCopyLoadsBothAreKeptAsideAndANewWorldStarts)
{
  mFolder.Write("data/private/Default Map.dat", "damaged current");
  mFolder.Write("data/private/Default Map.old", "damaged previous");
  World world;
  auto save = MakeSave(world);
  EXPECT_EQ(save->LoadServer(), SaveState::eNewWorld);
  EXPECT_TRUE(Logged("data\\private\\Default Map.old is damaged and can not be opened"));
  world.Fill(1000, 3);
  ASSERT_EQ(save->Save(), 0);
  ASSERT_EQ(save->Save(), 0);
  std::vector<std::string> kept;
  for (const std::string& name : RefusedFiles())
    kept.push_back(mFolder.Read("data/private/" + name));
  // Folder entries come in no fixed order, so the contents are sorted before they are compared.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"damaged current", "damaged previous"}));
}

// The copy that loaded becomes the previous save at the first save and stays so for the run.
TEST_F(SaveStateTest, TheCopyThatLoadedStaysThePreviousSaveForTheWholeRun)
{
  World first;
  first.Fill(2000, 4);
  ASSERT_EQ(MakeSave(first)->Save(), 0);
  const std::string loadedFile = mFolder.Read("data/private/Default Map.dat");
  World world;
  auto save = MakeSave(world);
  ASSERT_EQ(save->LoadServer(), SaveState::eLoaded);
  // The first save moves the loaded file from .dat to .old; the next two replace .dat and leave
  // .old alone.
  for (unsigned i = 0; i < 3; ++i)
  {
    world.Fill(2000, 30 + i);
    ASSERT_EQ(save->Save(), 0);
    EXPECT_EQ(mFolder.Read("data/private/Default Map.old"), loadedFile) << "save " << i;
    EXPECT_NE(mFolder.Read("data/private/Default Map.dat"), loadedFile) << "save " << i;
  }
}

// A loaded current save that cannot be kept as the previous one is not replaced either.
TEST_F(SaveStateTest, TheLoadedCopyIsNotReplacedWhenItCannotBeKept)
{
  World first;
  first.Fill(2000, 5);
  ASSERT_EQ(MakeSave(first)->Save(), 0);
  const std::string loadedFile = mFolder.Read("data/private/Default Map.dat");
  // Writing a file below it turns the .old name into a folder that is not empty, which a file can
  // not be renamed over.
  mFolder.Write("data/private/Default Map.old/blocking", "a folder in the way");
  World world;
  auto save = MakeSave(world);
  ASSERT_EQ(save->LoadServer(), SaveState::eLoaded);
  world.Fill(2000, 6);
  // The new world was written in full, but putting it in place would destroy the only copy known
  // to load. The save therefore fails and leaves its result in .new.
  EXPECT_EQ(save->Save(), -1);
  EXPECT_TRUE(Logged("the copy that loaded; the save stays in data\\private\\Default Map.new"));
  EXPECT_EQ(mFolder.Read("data/private/Default Map.dat"), loadedFile);
  EXPECT_FALSE(Inflated(mFolder.Read("data/private/Default Map.new")).empty());
}

TEST_F(SaveStateTest, MissingSaveMeansANewWorld)
{
  World world;
  // With no file at all there is nothing to refuse: the result is a new world and a log line.
  EXPECT_EQ(MakeSave(world)->LoadServer(), SaveState::eNewWorld);
  EXPECT_TRUE(Logged("Could not open data\\private\\Default Map.dat"));
}

TEST_F(SaveStateTest, SinglePlayerSaveNamesStayInThePrivateFolder)
{
  struct Case
  {
    std::string mName;
    int mResult;
    std::string mFile; // below data/private
  };
  // Backslashes separate folders even on this platform. "Sub\..\Plain" comes down to "Plain",
  // stays inside the private folder and gets the .dat ending. Names that climb out of it, an
  // absolute path and an empty name are rejected.
  const Case cases[] = {
    {"My World.dat", 0, "My World.dat"},
    {"Sub\\..\\Plain", 0, "Plain.dat"},
    {"..\\..\\Server.cfg", -1, ""},
    {"..\\escape.dat", -1, ""},
    {"/etc/passwd", -1, ""},
    {"", -1, ""},
  };
  fs::create_directories(mFolder.Path() / "data/private");
  for (const Case& c : cases)
  {
    mFolder.Write("Single Player Settings.cfg", "Save Name=" + c.mName + "\nNew Game=false\n");
    SaveState save;
    EXPECT_EQ(save.Initialize(mHome, true), c.mResult) << c.mName;
    if (c.mResult == 0)
    {
      EXPECT_EQ(fs::path(save.CurrentFile()), mFolder.Path() / "data/private" / c.mFile) << c.mName;
    }
  }
  EXPECT_TRUE(Logged("does not name a file in data\\private\\"));
}

TEST_F(SaveStateTest, NewGameIgnoresAnExistingSave)
{
  mFolder.Write("Single Player Settings.cfg", "Save Name=Mine.dat\nNew Game=true\n");
  // This text would be refused as damaged if it were loaded, so finding it unchanged, with no
  // refused file, proves that it was left alone.
  mFolder.Write("data/private/Mine.dat", "not read");
  World world;
  auto save = MakeSave(world, true);
  EXPECT_EQ(save->LoadServer(), SaveState::eNewWorld);
  EXPECT_EQ(mFolder.Read("data/private/Mine.dat"), "not read");
  EXPECT_TRUE(RefusedFiles().empty());
  ASSERT_EQ(save->Save(), 0);
  // Ignoring the old game does not lose it: the first save of the new one rotates it to .old.
  EXPECT_EQ(mFolder.Read("data/private/Mine.old"), "not read");
}

// The temporary files that killed saves left beside the save are removed when the server starts
// (its load); files of any other name, and those of a process that still runs, stay.
TEST_F(SaveStateTest, UnfinishedSaveFilesAreRemovedAtTheNextStart)
{
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0)
    _exit(0);
  // The exited child has to be reaped, because its process id stays taken until then. Afterwards
  // the id belongs to no process.
  waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string own = std::to_string(getpid());
  // The parent of the test is sure to be running, which makes its id the one that must be
  // respected.
  const std::string running = std::to_string(getppid());
  struct Case
  {
    std::string mName;
    bool mRemoved;
  };
  // A name is removed only if it is exactly the save's .new name, ".tmp.", a process id, a dot and
  // a number, and the process is gone or is this one. Missing or extra parts, ids such as -5, 0 or
  // one too long to be real, other letter case and other base names all keep the file.
  const Case cases[] = {
    {"Default Map.new.tmp." + dead + ".0", true},
    {"Default Map.new.tmp." + dead + ".17", true},
    {"Default Map.new.tmp." + own + ".3", true},
    {"Default Map.new.tmp." + running + ".1", false},
    {"Default Map.new.tmp." + dead, false},
    {"Default Map.new.tmp." + dead + ".", false},
    {"Default Map.new.tmp." + dead + ".2.bak", false},
    {"Default Map.new.tmp." + dead + ".x", false},
    {"Default Map.new.tmp..4", false},
    {"Default Map.new.tmp.-5.4", false},
    {"Default Map.new.tmp.0.4", false},
    {"Default Map.new.tmp.99999999999999999.4", false},
    {"default map.new.tmp." + dead + ".0", false},
    {"Other Map.new.tmp." + dead + ".0", false},
    {"Default Map.dat.tmp." + dead + ".0", false},
    {"Default Map.old.tmp." + dead + ".0", false},
    {"xDefault Map.new.tmp." + dead + ".0", false},
  };
  World world;
  world.Fill(1000, 10);
  ASSERT_EQ(MakeSave(world)->Save(), 0);
  for (const Case& c : cases)
    mFolder.Write("data/private/" + c.mName, "partial");
  // A folder whose name fits the pattern must stay, and so must a matching file one level further
  // down, since the clean-up does not enter subfolders.
  fs::create_directories(mFolder.Path() / "data/private" / ("Default Map.new.tmp." + dead + ".9"));
  mFolder.Write("data/private/sub/Default Map.new.tmp." + dead + ".0", "partial");

  World loaded;
  ASSERT_EQ(MakeSave(loaded)->LoadServer(), SaveState::eLoaded) << Log();
  EXPECT_EQ(loaded.mBlock, world.mBlock);
  for (const Case& c : cases)
  {
    EXPECT_EQ(fs::exists(mFolder.Path() / "data/private" / c.mName), !c.mRemoved) << c.mName;
    // Each removal is logged and nothing else is, so the log must agree with what is left on disk.
    EXPECT_EQ(Logged("Removed " + c.mName + ", left by a save that did not finish"), c.mRemoved) << c.mName;
  }
  EXPECT_TRUE(Logged("Kept Default Map.new.tmp." + running + ".1: process " + running));
  EXPECT_TRUE(fs::is_directory(mFolder.Path() / "data/private" / ("Default Map.new.tmp." + dead + ".9")));
  EXPECT_TRUE(fs::exists(mFolder.Path() / ("data/private/sub/Default Map.new.tmp." + dead + ".0")));

  // A new game loads nothing, yet its start clears them as well.
  mFolder.Write("data/private/Default Map.new.tmp." + dead + ".0", "partial");
  // The new game uses the same save name, so the leftover file counts as its own.
  mFolder.Write("Single Player Settings.cfg", "Save Name=Default Map.dat\nNew Game=true\n");
  World fresh;
  EXPECT_EQ(MakeSave(fresh, true)->LoadServer(), SaveState::eNewWorld);
  EXPECT_FALSE(fs::exists(mFolder.Path() / "data/private" / ("Default Map.new.tmp." + dead + ".0")));
}

TEST_F(SaveStateTest, FailedWriteKeepsTheCurrentSave)
{
  World world;
  world.Fill(1000, 6);
  auto save = MakeSave(world);
  ASSERT_EQ(save->Save(), 0);
  std::string before = mFolder.Read("data/private/Default Map.dat");
  // With a folder under the .new name the file can not be put there. The save stops before any
  // rotation, so .dat keeps its bytes, unlike the blocked .old name above, where .new was already
  // finished.
  fs::create_directories(mFolder.Path() / "data/private/Default Map.new"); // the .new name is taken
  world.Fill(1000, 7);
  EXPECT_EQ(save->Save(), -1);
  EXPECT_TRUE(Logged("Could not open or write data\\private\\Default Map.new, Aborting save"));
  EXPECT_EQ(mFolder.Read("data/private/Default Map.dat"), before);
}

// A save killed at any moment leaves a world that loads.
TEST_F(SaveStateTest, KilledSaveLeavesALoadableWorld)
{
  // A block of 1 MiB that hardly shrinks makes each save take long enough for a kill to land in
  // the middle of one.
  World first;
  first.Fill(1 << 20, 8);
  ASSERT_EQ(MakeSave(first)->Save(), 0);
  for (int round = 0; round < 6; ++round)
  {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
      // The child saves over and over until it is killed, so it never returns into the test
      // framework.
      World world;
      world.Fill(1 << 20, unsigned(round));
      auto save = MakeSave(world);
      for (;;)
        save->Save();
    }
    // Waits from 20 ms in the first round to 105 ms in the sixth, so the kills fall on different
    // moments of a save.
    usleep(useconds_t(20000 + round * 17000));
    kill(child, SIGKILL);
    int status = 0;
    // The load must not start before the child is gone; its temporary files count as leftovers
    // only once its process has ended.
    waitpid(child, &status, 0);
    World loaded;
    EXPECT_EQ(MakeSave(loaded)->LoadServer(), SaveState::eLoaded) << "round " << round;
    // Which world loads depends on the moment of the kill, so only the block size is checked, the
    // same for the first world and for those of the child.
    EXPECT_EQ(loaded.mBlock.size(), size_t(1) << 20);
    EXPECT_TRUE(RefusedFiles().empty());
    for (const auto& entry : fs::directory_iterator(mFolder.Path() / "data/private"))
      EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
  }
}

// A save killed after its finished file was renamed to B.new and before B.new took the place of
// B.dat: the next start loads B.new, the newest world, and finishes the renames; the copy before
// it becomes B.old. A B.new that does not load is kept aside with the reason, and B.dat loads.
TEST_F(SaveStateTest, AFinishedSaveLeftAsNewLoadsFirstAndTakesItsPlace)
{
  World older;
  older.Fill(2000, 40);
  ASSERT_EQ(MakeSave(older)->Save(), 0);
  const std::string olderFile = mFolder.Read("data/private/Default Map.dat");
  World newer;
  newer.Fill(3000, 41);
  ASSERT_EQ(MakeSave(newer)->Save(), 0);
  const std::string newerFile = mFolder.Read("data/private/Default Map.dat");
  // The normal save of the newer world has rotated the files already. Removing .old, putting the
  // older world back as .dat and the newer one as .new recreates the state between the two
  // renames.
  fs::remove(mFolder.Path() / "data/private/Default Map.old");
  mFolder.Write("data/private/Default Map.dat", olderFile);
  mFolder.Write("data/private/Default Map.new", newerFile);

  World loaded;
  auto save = MakeSave(loaded);
  ASSERT_EQ(save->LoadServer(), SaveState::eLoaded) << Log();
  EXPECT_EQ(loaded.mBlock, newer.mBlock);
  EXPECT_TRUE(Logged("data\\private\\Default Map.new holds a finished save that was not put in place"));
  EXPECT_TRUE(Logged("World loaded from data\\private\\Default Map.new, which is now data\\private\\Default Map.dat"));
  EXPECT_EQ(mFolder.Read("data/private/Default Map.dat"), newerFile);
  // Finishing the renames moves the older world from .dat to .old before .new takes its place, so
  // both worlds are kept.
  EXPECT_EQ(mFolder.Read("data/private/Default Map.old"), olderFile);
  EXPECT_FALSE(fs::exists(mFolder.Path() / "data/private/Default Map.new"));
  // The copy that loaded is the previous save from the first save on.
  loaded.Fill(1000, 42);
  // The copy that loaded is .dat by now, so this save moves it to .old, where it replaces the
  // older world.
  ASSERT_EQ(save->Save(), 0);
  EXPECT_EQ(mFolder.Read("data/private/Default Map.old"), newerFile);

  // The second half: a .new that is not a world must not hide the .dat behind it, which holds the
  // 1000-byte world saved just above.
  mFolder.Write("data/private/Default Map.new", "not a world");
  World current;
  ASSERT_EQ(MakeSave(current)->LoadServer(), SaveState::eLoaded) << Log();
  EXPECT_EQ(current.mBlock, loaded.mBlock);
  EXPECT_TRUE(Logged("data\\private\\Default Map.new is damaged and can not be opened"));
  ASSERT_EQ(RefusedFiles().size(), 1u);
  EXPECT_EQ(mFolder.Read("data/private/" + RefusedFiles()[0]), "not a world");
  EXPECT_FALSE(fs::exists(mFolder.Path() / "data/private/Default Map.new"));
}

// The most a save of a map can hold: every chunk of the map's outer bounds with the largest
// record, and room for what does not grow with the map; never more than the largest image.
TEST_F(SaveStateTest, TheImageLimitFollowsTheMapSize)
{
  // The most one chunk can take: its largest record and 12 bytes beside it.
  const uint64_t leaf = 12 + VoxelChunk::kLargestRecordSize;
  const int32_t testWorld[3] = {64, 64, 1024};
  // Per axis the count is the size divided by 32, plus 4: 64 gives 6 and 1024 gives 36.
  EXPECT_EQ(SaveState::ImageLimitFor(testWorld), 6 * 6 * 36 * leaf + SaveState::kUnmappedSectionsSize);
  const int32_t tiny[3] = {0, -5, 0};
  // A size of zero or less counts as 0, which leaves the 4 extra chunks on each axis.
  EXPECT_EQ(SaveState::ImageLimitFor(tiny), 4 * 4 * 4 * leaf + SaveState::kUnmappedSectionsSize);
  const int32_t large[3] = {2048, 2048, 1024};
  // 68 x 68 x 36 chunks would come to more than the largest image allowed, so the result is capped
  // there.
  EXPECT_EQ(SaveState::ImageLimitFor(large), uint64_t(SaveState::kMaxImageSize));
}

// A small file that inflates far beyond what a world of the map can hold is measured through a
// small window and refused, with the limit in the log, without the memory to hold it; the
// previous save loads in its place. A save of the size of the limit still loads.
TEST_F(SaveStateTest, ASaveInflatingPastTheMapsLimitIsRefusedBeforeItIsWhole)
{
  World good;
  good.Fill(5000, 50);
  ASSERT_EQ(MakeSave(good)->Save(), 0);
  // The good world becomes the previous save, to be loaded once the oversized one is refused.
  mFolder.Write("data/private/Default Map.old", mFolder.Read("data/private/Default Map.dat"));
  const int32_t map[3] = {64, 64, 1024};
  const uint64_t limit = SaveState::ImageLimitFor(map);
  // A small file whose stream inflates to zeros, 1 MiB more than the limit.
  mFolder.Write("data/private/Default Map.dat", ZeroStream(limit + (1 << 20)));

  // In a process of its own, so that its peak memory is the load's.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    World world;
    auto save = MakeSave(world);
    // The limit depends on the map size, so it has to be set before the load.
    save->SetMapSize(map);
    bool loaded = save->LoadServer() == SaveState::eLoaded && world.mBlock == good.mBlock;
    // _exit runs no destructors, which keeps the child from deleting the temporary folder it
    // shares with the parent. The log is therefore closed by hand.
    ErrorLog::Close();
    _exit(loaded ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the resources of this one child, where getrusage would combine all children
  // waited for so far.
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Log();
  // ru_maxrss is in kilobytes on Linux, so the bound is 100 MiB.
  EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "kilobytes at the peak";
  EXPECT_TRUE(Logged("data\\private\\Default Map.dat inflates to more than " + std::to_string(limit) +
                     " bytes, the most a save of a 64 x 64 x 1024-unit map (Map Settings.cfg) can hold; it is refused"))
      << Log();
  EXPECT_TRUE(Logged("World loaded from data\\private\\Default Map.old"));

  // Within the limit, a stream larger than its first room is inflated whole.
  PacketData image;
  mFolder.Write("big.dat", ZeroStream(64 << 20));
  // A limit equal to the image size is still accepted: 64 MiB under a limit of 64 MiB.
  ASSERT_EQ(SaveState::InflateFile(mFolder.File("big.dat"), image, 64 << 20), SaveState::eInflated);
  EXPECT_EQ(image.Size(), uint32_t(64 << 20));
  // One byte less refuses the same file and leaves the image empty, so no part of it can be taken
  // for a world.
  EXPECT_EQ(SaveState::InflateFile(mFolder.File("big.dat"), image, (64 << 20) - 1), SaveState::eTooLarge);
  EXPECT_EQ(image.Size(), 0u);
}
