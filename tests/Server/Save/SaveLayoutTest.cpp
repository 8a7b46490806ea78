// Saves of the earlier layout, written before the users, objects, wiring and spawn-point sections
// were kept, still load: the world map is recognised right after the object-ID table, the
// missing sections are skipped with a log line, and the next save has every section.

#include "Server/Save/SaveState.h"

#include "FakeItemNames.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
// A world whose map section is the real one and whose later sections write a marker each, with
// readers that count their calls and refuse anything but their marker.
struct LayoutWorld
{
  WorldMap mMap;
  std::map<int, int> mReads;

  // A map of 128 x 128 units from images of one pixel.
  LayoutWorld()
  {
    mMap.SetMapSize(128, 128, 256);
    mMap.mImageWidth = mMap.mImageHeight = 1;
    mMap.mHeightMap = mMap.mSedimentMap = mMap.mWaterMap = {0.5f};
    mMap.mRegionNoise.assign(WorldMap::kRegionNoiseSize, 0.0f);
  }

  void PlugMap(SaveState& save)
  {
    save.SetSection(SaveState::eWorldMapSection, {[this](PacketData& p) { mMap.Write(p); },
                                                  [this](PacketData& p, int32_t version) {
                                                    ++mReads[SaveState::eWorldMapSection];
                                                    return mMap.Read(p, version);
                                                  },
                                                  &WorldMap::IsSectionStart});
  }
  void PlugLaterSections(SaveState& save)
  {
    for (int section : {SaveState::eUsersSection, SaveState::eObjectSection, SaveState::eWiringSection,
                        SaveState::eSpawnPointSection})
      save.SetSection(SaveState::Section(section), {[section](PacketData& p) { p.AddInt(1000 + section); },
                                                    [this, section](PacketData& p, int32_t) {
                                                      ++mReads[section];
                                                      return p.GetInt() == 1000 + section ? 0 : -1;
                                                    }});
  }
};

class SaveLayoutTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(ErrorLog::Open(mFolder.File("Server.log")));
    mItems.mNames = {{ObjectIDSystem::eMaterialCode, {"iron", "stone"}}};
  }
  void TearDown() override { ErrorLog::Close(); }

  std::unique_ptr<SaveState> MakeSave()
  {
    auto save = std::make_unique<SaveState>();
    EXPECT_EQ(save->Initialize(mFolder.Path().string() + "/", false), 0);
    save->SetItemNames(&mItems);
    return save;
  }
  std::string Log() const { return mFolder.Read("Server.log"); }
  bool Logged(const std::string& text) const { return mFolder.Read("Server.log").find(text) != std::string::npos; }

  TempFolder mFolder;
  FakeItemNames mItems;
};
} // namespace

TEST_F(SaveLayoutTest, EarlierLayoutLoadsWithoutTheLaterSectionsAndSavesThemNext)
{
  {
    // The earlier server had no users, objects, wiring or spawn-point sections.
    LayoutWorld earlier;
    earlier.mMap.mTimeOfDay = 0.25f;
    auto save = MakeSave();
    earlier.PlugMap(*save);
    ASSERT_EQ(save->Save(), 0);
  }
  LayoutWorld world;
  auto save = MakeSave();
  world.PlugMap(*save);
  world.PlugLaterSections(*save);
  ASSERT_EQ(save->LoadServer(), SaveState::eLoaded);
  EXPECT_TRUE(Logged("was saved before users, objects, wires and spawn points were kept; it loads without them"));
  EXPECT_EQ(world.mReads, (std::map<int, int>{{SaveState::eWorldMapSection, 1}}));
  EXPECT_EQ(world.mMap.mTimeOfDay, 0.25f);

  // The next save has every section, and it loads as the current layout.
  ASSERT_EQ(save->Save(), 0);
  LayoutWorld again;
  auto next = MakeSave();
  again.PlugMap(*next);
  again.PlugLaterSections(*next);
  ASSERT_EQ(next->LoadServer(), SaveState::eLoaded);
  EXPECT_EQ(again.mReads, (std::map<int, int>{{SaveState::eUsersSection, 1},
                                              {SaveState::eWorldMapSection, 1},
                                              {SaveState::eObjectSection, 1},
                                              {SaveState::eWiringSection, 1},
                                              {SaveState::eSpawnPointSection, 1}}));
}

TEST_F(SaveLayoutTest, CurrentLayoutIsNotTakenForTheEarlierOne)
{
  {
    LayoutWorld current;
    auto save = MakeSave();
    current.PlugMap(*save);
    current.PlugLaterSections(*save);
    ASSERT_EQ(save->Save(), 0);
  }
  LayoutWorld world;
  auto save = MakeSave();
  world.PlugMap(*save);
  world.PlugLaterSections(*save);
  ASSERT_EQ(save->LoadServer(), SaveState::eLoaded) << Log();
  EXPECT_FALSE(Logged("it loads without them"));
  EXPECT_EQ(world.mReads.size(), 5u);
}
