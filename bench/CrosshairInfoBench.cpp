// The HUD's text lines once a frame: CrosshairInfo::Update with its world ray cast of 100 units
// aimed down across a streamed floor, a selected rifle with its ammunition and ten active quests of
// three shown objectives each (target: under 0.2 ms an update).

#include "Client/Player/LocalPlayer.h"
#include "Client/Windows/CrosshairInfo.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Shared/Content/Quest.h"
#include "Shared/Content/QuestData.h"
#include "Shared/Content/QuestManager.h"
#include "tests/Support/FixtureArsenal.h"
#include "tests/Support/HeadlessInterface.h"
#include "tests/Support/VoxelFloor.h"

#include <memory>

#include <benchmark/benchmark.h>

namespace
{
constexpr int kQuests = 10;

// The local player above the middle of the floor, looking down ahead, with its HUD text.
class HudWorld
{
public:
  HudWorld()
  {
    mInterface.mFonts.mLargeHudFont = mInterface.mFont.get();
    mInterface.mFonts.mConsoleFont = mInterface.mFont.get();
    mMap.mBoundsMin = Fpt3(-4096, -4096, -4096);
    mMap.mBoundsMax = Fpt3(4096, 4096, 4096);
    mVoxels = std::make_unique<VoxelOctree>(&mMap);
    FillVoxelFloor(*mVoxels, 64);
    gVoxelOctree = mVoxels.get();
    gCubeOctTree = &mCubes;
    gQuests = &mQuests;
    for (int i = 0; i < kQuests; ++i)
    {
      auto* type = new QuestData();
      type->mName = "Quest " + std::to_string(i);
      for (const char* text : {"Find the spring in the northern hills", "Fill the flask", "Bring it back"})
      {
        QuestObjectiveData objective;
        objective.mObjective = text;
        type->mObjectives.push_back(objective);
      }
      mQuests.NewQuest(type);
      Quest quest;
      quest.mQuestType = i;
      quest.mState = eActive;
      quest.mObjectiveStates = {1, 1, 1};
      mQuests.AddPlayerQuest(quest);
    }
    WeaponObject rifle;
    rifle.mTypeID.mID = FixtureArsenal::eRifle;
    rifle.mInvID = 100;
    rifle.mAmmo = FixtureArsenal::Ammo(FixtureArsenal::eBall);
    rifle.mAmmoCount = 7;
    mPlayer.mInventory.mWeapons.push_back(rifle);
    mPlayer.mInventory.mSelectedWeapon = rifle.mInvID;
    AmmoObject stack;
    stack.mTypeID.mID = rifle.mAmmo.Packed();
    stack.mCount = 50;
    mPlayer.mInventory.mAmmoStacks.push_back(stack);
    mPlayer.mInventory.mChosenAmmo = rifle.mAmmo;
    mPlayer.SetPosition(Fpt3(0.0f, 0.0f, 2.0f));
    mPlayer.mPitch = 0.6f;
    mPlayer.Calc(0.0f);
    mInfo = std::make_unique<CrosshairInfo>(mInterface.mSettings, mInterface.mInput);
  }
  ~HudWorld()
  {
    gQuests = nullptr;
    gCubeOctTree = nullptr;
    gVoxelOctree = nullptr;
  }

  HeadlessInterface mInterface;
  FixtureArsenal mArsenal;
  WorldMap mMap;
  std::unique_ptr<VoxelOctree> mVoxels;
  CubeOctTree mCubes;
  QuestManager mQuests;
  LocalPlayer mPlayer;
  std::unique_ptr<CrosshairInfo> mInfo;
};

void BM_CrosshairInfoUpdate(benchmark::State& state)
{
  HudWorld world;
  for (auto _ : state)
  {
    world.mInfo->Update(0.016, world.mPlayer);
    benchmark::DoNotOptimize(world.mInfo->mStatusLine);
  }
}
BENCHMARK(BM_CrosshairInfoUpdate)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
} // namespace

BENCHMARK_MAIN();
