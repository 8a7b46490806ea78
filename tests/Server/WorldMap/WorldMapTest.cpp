/*
 * Tests the world map from its sizes up to its saved form: bounds and column grid, the weighted
 * pickers and depth chances of regions, loading and refusing source files, placing region seeds,
 * and the section written to a save. Small tests set a WorldMap's fields directly after
 * SetMapSize, while WorldMapFilesTest writes real sources into a temporary folder and runs
 * Initialize on them. The save tests build a map with MakeSavedMap, write it, and read it back
 * whole, cut or damaged. Random is a shared generator, so tests that compare or inspect drawn
 * seeds set its state first.
 */
#include "Server/WorldMap/WorldMap.h"

#include "Server/WorldMap/TestWorld.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The expected maxima for one map size; the minima are the same values negated. The outer bound
// lies 32 units beyond the inner one, and the grid has one column for each full 32 units between
// the outer bounds.
struct SizeCase
{
  int32_t mX, mY, mZ;
  float mBoundX, mBoundZ, mOuterX, mOuterZ;
  int32_t mGrid;
  int32_t mTreeLevel;
};

TEST(WorldMapTest, MapSizesGiveBoundsGridAndTreeLevel)
{
  // For 4096 the half is 2048, the outer bound 2080 and the grid 4160 / 32 = 130. For 4095 the
  // half is cut to 2047, the outer bound is 2079, and 4158 / 32 is cut to 129.
  const SizeCase cases[] = {
    {4096, 4096, 1024, 2048, 512, 2080, 544, 130, 10},
    {4095, 4095, 1024, 2047, 512, 2079, 544, 129, 9},
    {256, 256, 1024, 128, 512, 160, 544, 10, 8},
    {64, 64, 64, 32, 32, 64, 64, 4, 6}, // small maps keep a root above the seed leaves
  };
  for (const SizeCase& c : cases)
  {
    WorldMap map;
    ASSERT_TRUE(map.SetMapSize(c.mX, c.mY, c.mZ));
    EXPECT_EQ(map.mBoundsMax.mX, c.mBoundX);
    EXPECT_EQ(map.mBoundsMin.mX, -c.mBoundX);
    EXPECT_EQ(map.mBoundsMax.mZ, c.mBoundZ);
    EXPECT_EQ(map.mOuterMax.mX, c.mOuterX);
    EXPECT_EQ(map.mOuterMin.mZ, -c.mOuterZ);
    EXPECT_EQ(map.mColumnGridWidth, c.mGrid);
    EXPECT_EQ(map.mColumnGridHeight, c.mGrid);
    EXPECT_EQ(map.mColumnHeights.size(), size_t(c.mGrid) * size_t(c.mGrid));
    EXPECT_EQ(map.mRegionTree.mLevel, c.mTreeLevel);
  }
}

// A bad value on one axis is enough to refuse the whole size, even when the other two are good.
TEST(WorldMapTest, ZeroOrNegativeSizesAreRefused)
{
  LogCapture log;
  WorldMap map;
  EXPECT_FALSE(map.SetMapSize(0, 256, 256));
  EXPECT_FALSE(map.SetMapSize(256, -4, 256));
  EXPECT_FALSE(map.SetMapSize(256, 256, 0));
  EXPECT_TRUE(log.Contains("Map sizes must lie between"));
}

TEST(WorldMapTest, InsideBoundsChecksEveryAxisWithTheMargin)
{
  WorldMap map;
  ASSERT_TRUE(map.SetMapSize(256, 256, 128));
  // The margin is taken off the bound and the edge itself counts as inside: 128 - 8 = 120 on X and
  // Y, 64 - 8 = 56 on Z.
  EXPECT_TRUE(map.IsInsideBounds(120, 0, 0, 8));
  EXPECT_FALSE(map.IsInsideBounds(121, 0, 0, 8));
  EXPECT_FALSE(map.IsInsideBounds(0, -121, 0, 8));
  EXPECT_FALSE(map.IsInsideBounds(0, 0, 57, 8));
  EXPECT_TRUE(map.IsInsideBounds(0, 0, 56, 8));
}

TEST(WorldMapTest, ColumnHeightsClampToTheGrid)
{
  WorldMap map;
  ASSERT_TRUE(map.SetMapSize(256, 256, 128));
  // The outer bounds are -160 and 160, so these two points fall in the first and last column of
  // the 10 by 10 grid; far points below are clamped to them.
  map.SetColumnHeight(-160, -160, 11);
  map.SetColumnHeight(159, 159, 22);
  map.SetColumnHeight(0, 0, 33);
  EXPECT_EQ(map.GetColumnHeight(-100000, -100000), 11);
  EXPECT_EQ(map.GetColumnHeight(100000, 100000), 22);
  // Points 0 to 31 share one column. The point at -1 belongs to the column before it, which was
  // not set, so the index has to round down and not toward zero.
  EXPECT_EQ(map.GetColumnHeight(31, 31), 33);
  EXPECT_EQ(map.GetColumnHeight(-1, 0), 0);
}

TEST(WorldMapTest, PickerReturnsTheFirstEntryAboveTheValue)
{
  ObjectPicker picker;
  // An empty picker answers -1, the same value that marks an unresolved name.
  EXPECT_EQ(picker.GetObject(0.5f), -1);
  picker.Add("a", 1.0f);
  picker.Add("b", 3.0f);
  // Turns the weights into running shares of their sum: 1 and 3 become 1/4 = 0.25 and 4/4 = 1.
  picker.MakeCumulative();
  picker.mEntries[0].mID = 10;
  picker.mEntries[1].mID = 11;
  EXPECT_FLOAT_EQ(picker.mEntries[0].mWeight, 0.25f);
  EXPECT_FLOAT_EQ(picker.mEntries[1].mWeight, 1.0f);
  EXPECT_EQ(picker.GetObject(0.1f), 10);
  // An entry must lie strictly above the value, so 0.25 already passes the first one. At 1.0 no
  // entry is above, and the last one is returned.
  EXPECT_EQ(picker.GetObject(0.25f), 11);
  EXPECT_EQ(picker.GetObject(1.0f), 11);
}

TEST(WorldMapTest, DepthChanceBlendsBetweenPairs)
{
  RegionDepth depth;
  // Without pairs the chance is 1 at every depth, so a sub-region that sets none is not held back.
  EXPECT_FLOAT_EQ(depth.ChanceAt(3.0f), 1.0f);
  // Pairs are added from high to low. Depth 0 is halfway between 10 and -10, which gives 0.5;
  // beyond either end the nearest pair's chance holds.
  depth.Add(10.0f, 1.0f);
  depth.Add(-10.0f, 0.0f);
  EXPECT_FLOAT_EQ(depth.ChanceAt(20.0f), 1.0f);
  EXPECT_FLOAT_EQ(depth.ChanceAt(0.0f), 0.5f);
  EXPECT_FLOAT_EQ(depth.ChanceAt(-50.0f), 0.0f);
}

TEST(WorldMapTest, AddedSubRegionKeepsItsPickersAndEmptiesTheSource)
{
  RegionData region;
  SubRegionData* sub = TestWorld::MakeSubRegion(TestWorld::eRockA, 0.0f, 1.0f);
  // The extra reference keeps sub alive past AddSubRegion so that the emptied source can be
  // inspected; it is the one still counted at the end and given up by the last Release.
  sub->AddRef();
  region.AddSubRegion(sub);
  ASSERT_EQ(region.mSubRegions.size(), 1u);
  EXPECT_EQ(region.mSubRegions[0].mRock.mEntries.size(), 2u);
  EXPECT_EQ(region.mSubRegions[0].mDepthChance.mPairs.size(), 1u);
  // The pickers and depth pairs are moved out of the source, while its names stay readable there.
  EXPECT_TRUE(sub->mRock.mEntries.empty());
  EXPECT_TRUE(sub->mTopsoil.mEntries.empty());
  EXPECT_TRUE(sub->mDepthChance.mPairs.empty());
  EXPECT_EQ(sub->mSoilName, "soil");
  EXPECT_EQ(sub->RefCount(), 1);
  sub->Release();
}

// Gives each test its own program folder, log capture and unloaded map. The folder is declared
// first, so it is destroyed last, after the log and the map.
class WorldMapFilesTest : public testing::Test
{
protected:
  // The log's folder has the same name as mFolder, so the program folder lies one below it.
  std::filesystem::path Program() const { return mFolder.Path() / "program"; }
  std::string Folder() const { return Program().string() + "/"; }
  // Writes the sources before loading, so a test must finish its changes to them before this call.
  // Tests that need other files on disk write them themselves and call mMap.Initialize.
  int Initialize(const TestWorld::Sources& sources, const std::string& settings)
  {
    TestWorld::WriteSources(Program(), sources, settings);
    return mMap.Initialize(Folder());
  }

  TempFolder mFolder;
  LogCapture mLog;
  WorldMap mMap;
};

TEST_F(WorldMapFilesTest, GoodSourcesLoad)
{
  TestWorld::Sources sources = TestWorld::MakeSources();
  ASSERT_EQ(Initialize(sources, TestWorld::SettingsText(256, 256, 1024, 4, 1.25f)), 0) << mLog.Text();
  EXPECT_EQ(mMap.mImageWidth, 64);
  EXPECT_EQ(mMap.mImageHeight, 64);
  // Two times the image width over the map width: 2 * 64 / 256 = 0.5.
  EXPECT_FLOAT_EQ(mMap.mPixelsPerCell[0], 0.5f);
  // The heights are multiplied by the 1.25 passed to SettingsText.
  EXPECT_FLOAT_EQ(mMap.mHeightMap[5], sources.mHeightMap[5] * 1.25f);
  // Noise bytes are divided by 256 and not 255, so even a byte of 255 stays below 1.
  EXPECT_FLOAT_EQ(mMap.mRegionNoise[7], float(sources.mRegionNoise[7]) / 256.0f);
  EXPECT_EQ(mMap.mSubRegionDensity, 4);
  EXPECT_TRUE(mMap.mNoise.IsBuilt());
}

TEST_F(WorldMapFilesTest, SourcesAreFoundWhateverTheLetterCaseOfTheirNamesAndFolder)
{
  TestWorld::Sources sources = TestWorld::MakeSources();
  TestWorld::WriteSources(Program(), sources, TestWorld::SettingsText(256, 256, 1024));
  // As the erosion tool names its maps, in a folder spelled another way.
  std::filesystem::path folder = Program() / "data/private/noise sources";
  // The files are renamed before their folder, because the path in folder no longer names it once
  // its spelling changes.
  for (const char* name : {"SedimentMap.dds", "WaterMap.dds", "RegionNoise.dds", "Map Settings.cfg"})
    std::filesystem::rename(folder / name, folder / ToLower(name));
  std::filesystem::rename(folder, folder.parent_path() / "Noise Sources");
  ASSERT_EQ(mMap.Initialize(Folder()), 0) << mLog.Text();
  EXPECT_FLOAT_EQ(mMap.mSedimentMap[9], sources.mSedimentMap[9]);
  EXPECT_FLOAT_EQ(mMap.mWaterMap[9], sources.mWaterMap[9]);
  EXPECT_FLOAT_EQ(mMap.mRegionNoise[7], float(sources.mRegionNoise[7]) / 256.0f);
}

TEST_F(WorldMapFilesTest, MissingSettingsAreReported)
{
  // Nothing was written into the program folder, so loading stops at the settings. The logged path
  // is relative to that folder.
  EXPECT_EQ(mMap.Initialize(Folder()), -1);
  EXPECT_TRUE(mLog.Contains("Could not open data/private/noise sources/Map Settings.cfg"));
}

// One fault to plant in otherwise good sources, with the message that must be logged. mDamage can
// change the images or replace the settings text.
struct BadSourceCase
{
  const char* mName;
  std::function<void(TestWorld::Sources&, std::string&)> mDamage;
  const char* mMessage;
};

TEST_F(WorldMapFilesTest, BadSourcesAreRefusedWithTheirMessage)
{
  // The height case uses the smallest float above 32, so together with the test of exactly 32 it
  // pins the limit from both sides.
  const BadSourceCase cases[] = {
    {"zero size", [](TestWorld::Sources&, std::string& s) { s = TestWorld::SettingsText(0, 256, 1024); },
      "Map sizes must lie between"},
    {"negative size", [](TestWorld::Sources&, std::string& s) { s = TestWorld::SettingsText(256, 256, -8); },
      "Map sizes must lie between"},
    {"no density", [](TestWorld::Sources&, std::string& s) { s = TestWorld::SettingsText(256, 256, 1024, 0); },
      "\"Sub Region Density\" must be above 0"},
    {"height too high",
      [](TestWorld::Sources& w, std::string&) { w.mHeightMap[100] = std::nextafter(32.0f, 100.0f); },
      "heightmap.dds contains out of range information. Lower Map Import scale setting"},
    {"sediment too deep", [](TestWorld::Sources& w, std::string&) { w.mSedimentMap[3] = 100.0f; },
      "SedimentMap.dds contains out of range information"},
    {"water too high", [](TestWorld::Sources& w, std::string&) { w.mWaterMap[3] = 30.0f; },
      "WaterMap.dds contains out of range information"},
  };
  for (const BadSourceCase& c : cases)
  {
    SCOPED_TRACE(c.mName);
    TestWorld::Sources sources = TestWorld::MakeSources();
    std::string settings = TestWorld::SettingsText(256, 256, 1024);
    // The damage is done in memory, before the files are written, so Initialize meets it as it
    // would on disk.
    c.mDamage(sources, settings);
    WorldMap map;
    TestWorld::WriteSources(Program(), sources, settings);
    EXPECT_EQ(map.Initialize(Folder()), -1);
    EXPECT_TRUE(mLog.Contains(c.mMessage));
  }
}

TEST_F(WorldMapFilesTest, HeightExactlyAtTheLimitPasses)
{
  TestWorld::Sources sources = TestWorld::MakeSources();
  sources.mHeightMap[0] = 32.0f;
  // No water on this pixel, so the ground height alone meets the limit.
  sources.mWaterMap[0] = 0.0f;
  EXPECT_EQ(Initialize(sources, TestWorld::SettingsText(256, 256, 1024)), 0);
}

// The faults follow one another in a single folder: each step repairs the one before it and plants
// the next, and loads into a new map. Reordering the steps would let an earlier fault hide the one
// being tested.
TEST_F(WorldMapFilesTest, ImagesOfTheWrongFormatOrSizeAreRefused)
{
  TestWorld::Sources sources = TestWorld::MakeSources();
  std::filesystem::path folder = Program() / "data/private/noise sources";
  TestWorld::WriteSources(Program(), sources, TestWorld::SettingsText(256, 256, 1024));

  std::vector<uint8_t> bytes(64 * 64, 1);
  // One byte per pixel where the loader expects floats; the size is right, so only the format can
  // be refused.
  TestWorld::WriteDDS(folder / "heightmap.dds", 64, 64, bytes.data(), false);
  EXPECT_EQ(mMap.Initialize(Folder()), -1);
  EXPECT_TRUE(mLog.Contains("data source in unsupported format: data/private/noise sources/heightmap.dds"));

  // The good heightmap goes back first, leaving the smaller water map as the mismatch.
  TestWorld::WriteDDS(folder / "heightmap.dds", 64, 64, sources.mHeightMap.data(), true);
  TestWorld::WriteDDS(folder / "WaterMap.dds", 32, 32, sources.mWaterMap.data(), true);
  WorldMap second;
  EXPECT_EQ(second.Initialize(Folder()), -1);
  EXPECT_TRUE(mLog.Contains("Heightmap.dds and WaterMap.dds data size mismatch"));

  std::filesystem::remove(folder / "SedimentMap.dds");
  WorldMap third;
  EXPECT_EQ(third.Initialize(Folder()), -1);
  EXPECT_TRUE(mLog.Contains("Could not load data source: data/private/noise sources/SedimentMap.dds"));

  TestWorld::WriteSources(Program(), sources, TestWorld::SettingsText(256, 256, 1024));
  // 16 * 16 gives 256 bytes, far fewer than the 65536 needed, read from the start of the larger
  // buffer.
  TestWorld::WriteDDS(folder / "RegionNoise.dds", 16, 16, bytes.data(), false);
  WorldMap fourth;
  EXPECT_EQ(fourth.Initialize(Folder()), -1);
  EXPECT_TRUE(mLog.Contains("RegionNoise.dds holds fewer than 65536 bytes"));
}

TEST(WorldMapRegionsTest, TooFewRegionsOrNoRockRefuseGeneration)
{
  LogCapture log;
  WorldMap map;
  EXPECT_EQ(map.CheckRegions(), -1);
  EXPECT_TRUE(log.Contains("World generation needs at least two regions; the scripts added 0"));

  TestWorld::AddRegions(map);
  EXPECT_EQ(map.CheckRegions(), 0);

  // Only the second region loses its rock, so the message must name region 1 and the check has to
  // go beyond the first.
  map.mRegions[1].mSubRegions[0].mRock.mEntries.clear();
  EXPECT_EQ(map.CheckRegions(), -1);
  EXPECT_TRUE(log.Contains("Region 1 sub-region 0 has no rock"));

  // A new map, since the first one still has a region without rock and would be refused for that.
  WorldMap unresolved;
  TestWorld::AddRegions(unresolved);
  // -1 is what a name that resolved to nothing leaves behind.
  unresolved.mRegions[0].mSubRegions[1].mSoilID = -1;
  EXPECT_EQ(unresolved.CheckRegions(), -1);
  EXPECT_TRUE(log.Contains("Region 0 sub-region 1 names a soil"));

  WorldMap empty;
  // Two regions satisfy the count, so the check gets as far as finding the first one empty.
  empty.AddRegion(new RegionData());
  empty.AddRegion(new RegionData());
  EXPECT_EQ(empty.CheckRegions(), -1);
  EXPECT_TRUE(log.Contains("Region 0 has no sub-regions"));
}

TEST(WorldMapRegionsTest, RegionSeedsSplitTheMiddleFromTheRest)
{
  WorldMap map;
  ASSERT_TRUE(map.SetMapSize(1024, 1024, 1024));
  Random::Seed(7);
  // No regions have been added: placement needs only the map size and stores region numbers.
  map.PlaceRegionSeeds();
  ASSERT_EQ(map.mRegionSeeds.size(), 100u);
  int middle = 0;
  for (const RegionSeed& seed : map.mRegionSeeds)
  {
    EXPECT_GE(seed.mX, int32_t(map.mOuterMin.mX));
    EXPECT_LE(seed.mX, int32_t(map.mOuterMax.mX));
    float d = float(seed.mX) * float(seed.mX) + float(seed.mY) * float(seed.mY);
    // The middle is a circle with a radius of a fifth of the map's width, 1024 / 5 = 204.8. Seeds
    // beyond it get region 1, the others region 0. The squared distance is compared with the
    // squared radius, which needs no root.
    EXPECT_EQ(seed.mRegion, d > 204.8f * 204.8f ? 1 : 0);
    middle += seed.mRegion == 0;
  }
  EXPECT_GT(middle, 0);
}

namespace
{
// A 4096-unit map of the test regions with dense sub-regions, its region seeds placed.
void SeedALargeMap(WorldMap& map)
{
  ASSERT_TRUE(map.SetMapSize(4096, 4096, 1024));
  map.mSubRegionDensity = 6;
  TestWorld::AddRegions(map);
  Random::Seed(3);
  map.PlaceRegionSeeds();
}
} // namespace

TEST(WorldMapRegionsTest, SubRegionLookUpSeedsLeavesLazily)
{
  WorldMap map;
  SeedALargeMap(map);
  SubRegionData* sub = map.GetSubRegion(0, 0, 0);
  ASSERT_NE(sub, nullptr);
  // One reference is held by the map's own data and one was added for the caller, which must
  // release it.
  EXPECT_EQ(sub->RefCount(), 2);
  sub->Release();
  size_t before = 0;
  PacketData first;
  // Measured after the first look-up, so the later growth can come only from the leaves seeded by
  // the far one.
  map.WriteRegions(first);
  before = first.Size();
  SubRegionData* far = map.GetSubRegion(3000, -3000, 0);
  ASSERT_NE(far, nullptr);
  far->Release();
  PacketData second;
  map.WriteRegions(second);
  EXPECT_GT(second.Size(), before);
}

// The look-up among the seeds already placed creates no leaf and draws nothing: it fails while a
// leaf in reach is missing, and after the seeding look-up it finds the same seeds.
TEST(WorldMapRegionsTest, TheLookUpAmongPlacedSeedsFailsUntilEveryLeafInReachIsSeeded)
{
  WorldMap map;
  SeedALargeMap(map);
  const Ipt3 point(300, -200, 10);
  std::vector<SubRegionSeed> placed;
  Random::Seed(8);
  EXPECT_FALSE(map.mRegionTree.CollectPlacedSubRegionSeeds(placed, point, 50));
  // The same seed must give the same first number here as straight after seeding; a draw inside
  // the failed look-up would have shifted it.
  const int firstDraw = Random::Next();
  Random::Seed(8);
  EXPECT_EQ(Random::Next(), firstDraw);

  std::vector<SubRegionSeed> seeds;
  // This look-up takes the map because it creates and seeds the leaves in reach, which the look-up
  // among placed seeds can then find.
  map.mRegionTree.CollectSubRegionSeeds(seeds, point, 50, map);
  ASSERT_FALSE(seeds.empty());
  ASSERT_TRUE(map.mRegionTree.CollectPlacedSubRegionSeeds(placed, point, 50));
  EXPECT_EQ(placed, seeds);
  // Far along, the leaves are not there yet.
  EXPECT_FALSE(map.mRegionTree.CollectPlacedSubRegionSeeds(placed, point + Ipt3(1024, 0, 0), 50));
}

TEST(WorldMapRegionsTest, WithoutSeedsTheLookUpEndsEmpty)
{
  WorldMap map;
  ASSERT_TRUE(map.SetMapSize(256, 256, 256));
  // With no seeds per leaf there is nothing to collect, so the look-up has to end with an empty
  // list and GetSubRegion with null.
  map.mSubRegionDensity = 0;
  std::vector<SubRegionSeed> seeds;
  map.mRegionTree.CollectSubRegionSeeds(seeds, Ipt3(0, 0, 0), 50, map);
  EXPECT_TRUE(seeds.empty());
  EXPECT_EQ(map.GetSubRegion(0, 0, 0), nullptr);
}
} // namespace

namespace
{
// A loaded map with column heights, region seeds and a seeded leaf, written as section 3.
void MakeSavedMap(WorldMap& map, PacketData& packet)
{
  ASSERT_TRUE(map.SetMapSize(512, 512, 1024));
  map.mTimeOfDay = 0.375f;
  map.mImageWidth = 4;
  map.mImageHeight = 2;
  map.mHeightMap = {1, 2, 3, 4, 5, 6, 7, 8};
  map.mSedimentMap.assign(8, 3.0f);
  map.mWaterMap.assign(8, 0.5f);
  map.mRegionNoise.assign(WorldMap::kRegionNoiseSize, 0.25f);
  map.mSubRegionDensity = 3;
  map.SetColumnHeight(-100, 50, 77);
  TestWorld::AddRegions(map);
  Random::Seed(9);
  map.PlaceRegionSeeds();
  SubRegionData* sub = map.GetSubRegion(10, 10, 10);
  if (sub)
    sub->Release();
  map.Write(packet);
  packet.mPosition = 0;
}

TEST(WorldMapSaveTest, SectionRoundTripsInBothVersions)
{
  WorldMap map;
  PacketData packet;
  MakeSavedMap(map, packet);
  for (int32_t version : {68, 67})
  {
    SCOPED_TRACE(version);
    PacketData copy;
    if (version == 67)
    {
      // The older section lacks the time of day: the same bytes without the first float.
      PacketData full;
      map.Write(full);
      full.mPosition = 0;
      // Steps over the four bytes of the time of day, so that Remaining covers exactly the older
      // section.
      full.GetFloat();
      std::vector<uint8_t> rest(full.Remaining());
      ASSERT_EQ(full.GetBytes(rest.data(), uint32_t(rest.size())), 0);
      copy.AddBytes(rest.data(), uint32_t(rest.size()));
      copy.mPosition = 0;
    }
    else
    {
      map.Write(copy);
      copy.mPosition = 0;
    }
    WorldMap loaded;
    ASSERT_EQ(loaded.Read(copy, version), 0);
    // Nothing may be left over, or whatever follows this section in a save would be read from the
    // wrong place.
    EXPECT_EQ(copy.Remaining(), 0u);
    EXPECT_EQ(loaded.mTimeOfDay, version == 68 ? 0.375f : 0.0f);
    EXPECT_EQ(loaded.GetColumnHeight(-100, 50), 77);
    EXPECT_EQ(loaded.mHeightMap, map.mHeightMap);
    EXPECT_EQ(loaded.mRegionSeeds.size(), 100u);
    EXPECT_EQ(loaded.mRegionSeeds[17].mX, map.mRegionSeeds[17].mX);
    EXPECT_EQ(loaded.mRegionSeeds[17].mRegion, map.mRegionSeeds[17].mRegion);
    // Worked out again from the sizes that were read: 2 * 4 / 512.
    EXPECT_FLOAT_EQ(loaded.mPixelsPerCell[0], 2.0f * 4.0f / 512.0f);
    // Version 67 loads no time of day, which would make the written bytes differ in the first
    // float; copying it lets both versions be compared byte for byte.
    loaded.mTimeOfDay = map.mTimeOfDay;
    PacketData again;
    loaded.Write(again);
    PacketData original;
    map.Write(original);
    again.mPosition = 0;
    original.mPosition = 0;
    ASSERT_EQ(again.Size(), original.Size());
    std::vector<uint8_t> a(again.Size()), b(original.Size());
    again.GetBytes(a.data(), uint32_t(a.size()));
    original.GetBytes(b.data(), uint32_t(b.size()));
    EXPECT_EQ(a, b);
  }
}

TEST(WorldMapSaveTest, CutOrDamagedSectionsAreRefused)
{
  LogCapture log;
  WorldMap map;
  PacketData packet;
  MakeSavedMap(map, packet);
  std::vector<uint8_t> bytes(packet.Size());
  packet.GetBytes(bytes.data(), uint32_t(bytes.size()));
  // The cuts fall inside the time of day, inside the column heights, halfway through, and inside
  // the last bytes.
  for (size_t cut : {size_t(2), size_t(40), bytes.size() / 2, bytes.size() - 3})
  {
    SCOPED_TRACE(cut);
    PacketData shorter(bytes.data(), uint32_t(cut));
    WorldMap loaded;
    EXPECT_EQ(loaded.Read(shorter, 68), -1);
  }
  std::vector<uint8_t> zeroSize = bytes;
  // The column count is right after the time of day; the map size X follows the heights.
  uint32_t columns = 0;
  std::memcpy(&columns, &zeroSize[4], 4);
  // With 512 units a side the grid has 576 / 32 = 18 columns each way, 324 in all, so the map size
  // X starts at byte 8 + 4 * 324 = 1304.
  std::memset(&zeroSize[8 + 4 * size_t(columns)], 0, 4);
  PacketData damaged(zeroSize.data(), uint32_t(zeroSize.size()));
  WorldMap loaded;
  EXPECT_EQ(loaded.Read(damaged, 68), -1);
  EXPECT_TRUE(log.Contains("Map sizes must lie between"));
}

// A damaged size must not make the map build a grid of that size first: the largest sizes would
// take gigabytes for a section of a few hundred bytes.
TEST(WorldMapSaveTest, SizesThatDisagreeWithTheColumnListAreRefusedBeforeTheGridIsMade)
{
  LogCapture log;
  WorldMap map;
  PacketData packet;
  MakeSavedMap(map, packet);
  std::vector<uint8_t> bytes(packet.Size());
  packet.GetBytes(bytes.data(), uint32_t(bytes.size()));
  uint32_t columns = 0;
  std::memcpy(&columns, &bytes[4], 4);
  // These sizes would need 65600 / 32 = 2050 columns each way, while the list in the section holds
  // 324.
  const int32_t larger[2] = {65536, 65536};
  std::memcpy(&bytes[8 + 4 * size_t(columns)], larger, sizeof(larger));
  PacketData damaged(bytes.data(), uint32_t(bytes.size()));
  WorldMap loaded;
  EXPECT_EQ(loaded.Read(damaged, 68), -1);
  EXPECT_TRUE(log.Contains("World map section is damaged"));
  // The refused map keeps neither heights nor sizes, which shows that the check ran before
  // SetMapSize could change it.
  EXPECT_TRUE(loaded.mColumnHeights.empty());
  EXPECT_EQ(loaded.mMapSize[0], 0);
}
} // namespace
