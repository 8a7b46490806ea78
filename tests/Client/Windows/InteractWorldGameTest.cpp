// The interact keys and the object windows against what the real Server keeps in its world: a
// creature a server script spawns in the world's middle, and a furnace, a kiln, a generator and a
// battery its world generation places around it. The flying player looks at them and presses the
// interact keys as SDL key events on the default bindings; the client's own wiring sends the
// target, the server answers with the windows and their states, and the windows' buttons drive
// the server's objects.
#include "Client/Engine/TerrainGame.h"
#include "Shared/Model/ModelFileBuilder.h"
#include "Support/FixtureScripts.h"
#include "Support/SdlInput.h"
#include "InteractGame.h"
#include "Support/SinglePlayerHarness.h"
#include "Support/TreeRows.h"

#include "Client/Console/Console.h"
#include "Client/Gui/GUIGlass.h"
#include "Client/NPCs/ClientNPCManager.h"
#include "Client/NPCs/NPC.h"
#include "Client/Objects/Object.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Player/BuildingMode.h"
#include "Client/Windows/Interact.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Content/MaterialManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace
{
using InteractGame::ConsoleShows;
using InteractGame::Press;

// A still deer of a faction beside the players'; a smelting furnace (tech 1, fuel usage 0.5), a
// kiln that fires by power alone, a generator and a battery; coal (value 2, quality 5) and peat
// (quality 1) that burn; iron (heat 10 of quality 3, 15 seconds a run) and bronze (tech 5) of
// the furnace's class, bread of another, glass of the kiln's (100 W a batch). A new player
// carries 37.5 stone, 12 coal and 4 peat.
std::string Content()
{
  return TerrainGame::ContentWith(R"(  Faction players;
  players.mName = "Player";
  gNPCs.AddFaction(players);
  Faction animals;
  animals.mName = "Animals";
  gNPCs.AddFaction(animals);
  NPCData deer;
  deer.mName = "Deer";
  deer.mEditorName = "deer";
  deer.mModelName = "Models\\deer.tkel";
  deer.mFactionName = "Animals";
  deer.mSpeed = 0.0f;
  gNPCs.AddNPC(deer);
  AddFuel("Coal", 2.0f, 5.0f);
  AddFuel("Peat", 1.0f, 1.0f);
  AddRecipe("Iron", "Smelting", 1, 10.0f, 3.0f, 0.0f);
  AddRecipe("Bronze", "smelting", 5, 10.0f, 3.0f, 0.0f);
  AddRecipe("Loaf", "baking", 1, 0.0f, 0.0f, 0.0f);
  AddRecipe("Glass", "firing", 1, 0.0f, 0.0f, 100.0f);
  ObjectData@ furnace = AddType("Furnace", eFurnace);
  furnace.mSmelterClass = "smelting";
  furnace.mTechLevel = 1;
  furnace.mCapacityFuel = 50.0f;
  furnace.mCapacityRecipe = 100.0f;
  furnace.mFuelUsage = 0.5f;
  gObjects.AddObjectData(furnace);
  ObjectData@ kiln = AddType("Kiln", eFurnace);
  kiln.mSmelterClass = "firing";
  kiln.mTechLevel = 1;
  kiln.mCapacityRecipe = 100.0f;
  kiln.mPowerSink = true;
  kiln.mPowerMax = 5000.0f;
  gObjects.AddObjectData(kiln);
  ObjectData@ generator = AddType("Generator", eGenerator);
  generator.mCapacityFuel = 20.0f;
  generator.mFuelUsage = 0.01f;
  generator.mIdleFuelUsage = 0.001f;
  generator.mPowerMax = 5000.0f;
  gObjects.AddObjectData(generator);
  ObjectData@ battery = AddType("Battery", eBattery);
  battery.mCapacityFuel = 100000.0f;
  battery.mPowerMax = 3000.0f;
  gObjects.AddObjectData(battery);
#if SERVER
  gScript.AddWorldGenScript(PlaceAll);
  gScript.AddPeriodicScript(SpawnDeer, 0.5f);
  gUsers.AddFirstSpawnScript(FirstSpawn);
#endif
)",
                                  FixtureScripts::kObjectType + "#if SERVER\n" + FixtureScripts::Place() + "#endif\n" + R"(
void AddFuel(const string &in name, float value, float quality)
{
  ProductData fuel;
  fuel.mName = name;
  fuel.mEditorName = name;
  fuel.mCategory = "Fuel";
  fuel.mFuelValue = value;
  fuel.mFuelQuality = quality;
  gMaterials.AddProduct(fuel);
}

void AddRecipe(const string &in name, const string &in kind, int tech, float heat, float quality, float power)
{
  RecipeData recipe;
  recipe.mName = name;
  recipe.mType = kind;
  recipe.mCategory = "Goods";
  recipe.mMinTech = tech;
  recipe.mMaxTech = 10;
  recipe.mHeat = heat;
  recipe.mHeatQuality = quality;
  recipe.mPower = power;
  recipe.mTime = 15.0f;
  recipe.AddInput("Stone", 2);
  recipe.AddOutput("Peat", 1);
  gMaterials.AddRecipe(recipe);
}

#if SERVER
bool gDeerSpawned = false;

Fpt3 Middle()
{
  return (gWorldMap.GetWorldBoundsMin() + gWorldMap.GetWorldBoundsMax()) * 0.5f;
}

int PlaceAll()
{
  Fpt3 middle = Middle();
  Place("Furnace", middle.mX - 12.0f, middle.mY + 8.0f);
  Place("Kiln", middle.mX - 12.0f, middle.mY - 8.0f);
  Place("Generator", middle.mX + 12.0f, middle.mY + 8.0f);
  Place("Battery", middle.mX + 12.0f, middle.mY - 8.0f);
  return 0;
}

int SpawnDeer()
{
  if (gDeerSpawned)
    return 0;
  Fpt3 middle = Middle();
  int ground = 0;
  gVoxelTree.FindHighestVoxel(int(middle.mX), int(middle.mY), ground);
  NPC@ deer = gNPCs.CreateNPC(gNPCs.GetNPCTypeID("Deer"));
  Matrix place = deer.mModelView;
  place.mPos = Fpt3(middle.mX, middle.mY, ground + 1);
  deer.mModelView = place;
  gNPCs.FinalizeNPC(deer);
  gDeerSpawned = true;
  return 0;
}

int FirstSpawn(User@ user)
{
  user.AddMaterial("Stone", 37.5f);
  user.AddProduct("Coal", 12.0f);
  user.AddProduct("Peat", 4.0f);
  return 0;
}
#endif
)");
}

constexpr float kDeerHalf = 1.0f; // the deer's model is a cube of this half edge on its origin

class InteractWorldGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    const std::filesystem::path home = mGame.Home().Path();
    TerrainGame::WriteMap(mGame);
    ServerTestWorld::WriteContent(home, Content());
    std::filesystem::create_directories(home / "data/shared/models");
    std::ofstream(home / "data/shared/models/box.tkel", std::ios::binary) << ModelFileBytes(CubeContent());
    std::ofstream(home / "data/shared/models/deer.tkel", std::ios::binary)
      << ModelFileBytes(SkinnedCubeContent(kDeerHalf, 0.0f));
    ASSERT_TRUE(TerrainGame::StartFlying(mGame)) << mGame.Home().Read("Server.log");
    ASSERT_TRUE(RunUntil([] { return gLocalPlayer->mInventory.mItems.size() == 3; }))
      << "the new player's stone, coal and peat arrive";
    ASSERT_NE(gInteract, nullptr);
  }

  bool RunUntil(const std::function<bool()>& done) { return mGame.RunUntil(done, std::chrono::seconds(120)); }

  // The eye there, looking along the direction, once the client has drawn a frame from it and
  // told the server where the player now is (the server measures its reach from there).
  void PlaceEye(Fpt3 eye, Fpt3 forward)
  {
    const size_t before = Mark();
    const Fpt3 was = gLocalPlayer->mPosition;
    TerrainGame::PlaceCamera(eye, forward);
    const Fpt3 feet = gLocalPlayer->mPosition;
    const bool moved = (feet - was).Length() > 0.01f;
    ASSERT_TRUE(RunUntil([&] {
      return (gLocalPlayer->EyeMatrix().mPos - eye).Length() < 0.01f &&
             (!moved || TerrainGame::PositionSent(mGame, feet, before));
    })) << "the eye reaches " << eye.mX << "," << eye.mY << "," << eye.mZ << "; it is at "
         << gLocalPlayer->EyeMatrix().mPos.mX << "," << gLocalPlayer->EyeMatrix().mPos.mY << ","
         << gLocalPlayer->EyeMatrix().mPos.mZ << (moved ? ", moved" : "");
  }

  // The eye straight above the point, looking down at it.
  void LookDownAt(Fpt3 point, float height) { PlaceEye(point + Fpt3(0.0f, 0.0f, height), Fpt3(0.001f, 0.0f, -1.0f)); }

  // Ctrl with the digit, as often as asked, in the events of one frame.
  void PressInteract(SDL_Keycode digit, SDL_Scancode scancode, int times = 1)
  {
    PushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true);
    for (int i = 0; i < times; ++i)
      PushKeyPress(digit, scancode);
    PushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
    TerrainGame::OneFrame(mGame);
  }

  // The messages the client sent since the mark that start with the bytes.
  std::vector<std::vector<uint8_t>> SentSince(size_t mark, const std::vector<uint8_t>& start) const
  {
    return InteractGame::SentSince(mGame, mark, start);
  }
  size_t Mark() const { return mGame.SentMessages().size(); }

  static Object* Placed(const std::string& name)
  {
    for (const std::unique_ptr<Object>& object : gObjects->Objects())
      if (object->mID != 0 && object->Type().mName == name)
        return object.get();
    return nullptr;
  }

  // The object the world generation placed, with the ground below it held: the eye above it
  // presses "Interact 1" and the server's window for it shows.
  template <class Window>
  void OpenWindowOf(const std::string& name, Window& window)
  {
    ASSERT_TRUE(RunUntil([&] { return Placed(name) != nullptr; })) << name << " arrives";
    LookDownAt(Placed(name)->Position(), 14.0f);
    PressInteract(SDLK_1, SDL_SCANCODE_1);
    ASSERT_TRUE(RunUntil([&] { return window.IsShown(); })) << mGame.Home().Read("Server.log");
    EXPECT_NE(mGame.Home().Read("Vostrel.log").find("Object window shown: " + name + "\n"), std::string::npos)
      << "the log names the window's object";
  }

  static float Held(const std::string& name)
  {
    return gLocalPlayer->mInventory.GetItemAmount(gMaterials->GetObjectByName(name));
  }


  SinglePlayerHarness mGame;
};

std::vector<uint8_t> Target(uint8_t kind, int32_t id, int32_t action)
{
  std::vector<uint8_t> bytes = {8, 0, kind, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(bytes.data() + 3, &id, 4);
  std::memcpy(bytes.data() + 7, &action, 4);
  return bytes;
}
} // namespace

TEST_F(InteractWorldGameTest, TheInteractKeysReachACreatureWithinTwentyUnitsInPlainView)
{
  ASSERT_TRUE(RunUntil([] { return !gClientNPCs->mNPCs.empty(); })) << mGame.Home().Read("Server.log");
  NPC& deer = *gClientNPCs->mNPCs.front();
  Fpt3 base;
  ASSERT_TRUE(RunUntil([&] {
    const Fpt3 now = deer.DisplayedPosition();
    const bool still = (now - base).Length() < 0.001f;
    base = now;
    return still && TerrainGame::CollisionGroundBelow(now + Fpt3(0.0f, 0.0f, 4.0f), 12.0f).has_value();
  })) << "the deer stands on ground the client holds";
  // The middle of its back, where the server last put it.
  const auto top = [&deer] { return deer.DisplayedPosition() + Fpt3(0.0f, 0.0f, 2.0f * kDeerHalf); };
  const auto where = [&] {
    const Fpt3 eye = gLocalPlayer->EyeMatrix().mPos, back = top();
    return "eye " + std::to_string(eye.mX) + "," + std::to_string(eye.mY) + "," + std::to_string(eye.mZ) + " deer's back " +
           std::to_string(back.mX) + "," + std::to_string(back.mY) + "," + std::to_string(back.mZ);
  };
  Interact& interact = *gInteract;

  // 19 units above its back: "Interact 2" twice before the answer sends the target once; the
  // server's reset lets the key through again.
  LookDownAt(top(), 19.0f);
  size_t mark = Mark();
  PressInteract(SDLK_2, SDL_SCANCODE_2, 2);
  EXPECT_EQ(SentSince(mark, {8, 0}), (std::vector<std::vector<uint8_t>>{Target(0, deer.mID, 1)})) << where();
  ASSERT_TRUE(RunUntil([&] { return !interact.TargetPending(); })) << "the server answers 12/255";
  LookDownAt(top(), 19.0f);
  PressInteract(SDLK_2, SDL_SCANCODE_2);
  EXPECT_EQ(SentSince(mark, {8, 0}).size(), 2u) << where();
  ASSERT_TRUE(RunUntil([&] { return !interact.TargetPending(); }));

  // Out of reach, or with the ground between the eye and the deer: nothing.
  LookDownAt(top(), 25.0f);
  mark = Mark();
  PressInteract(SDLK_2, SDL_SCANCODE_2);
  EXPECT_TRUE(SentSince(mark, {8, 0}).empty()) << "25 units away";
  PlaceEye(deer.DisplayedPosition() - Fpt3(0.0f, 0.0f, 5.0f), Fpt3(0.001f, 0.0f, 1.0f));
  PressInteract(SDLK_2, SDL_SCANCODE_2);
  EXPECT_TRUE(SentSince(mark, {8, 0}).empty()) << "under the ground";

  // Two stone cubes built beside the deer through the building keys, the second on the first and
  // so wholly above the ground: looking at the deer through it sends nothing, from above it does.
  PushKeyPress(SDLK_b, SDL_SCANCODE_B);
  BuildingMode& building = *gLocalPlayer->mBuilding;
  ASSERT_TRUE(RunUntil([&] { return building.IsActive(); }));
  TerrainGame::PushWheelDown();
  ASSERT_TRUE(RunUntil([] { return gLocalPlayer->mInventory.mBuildMaterial >= 0; }));
  Fpt3 cube = deer.DisplayedPosition() + Fpt3(8.0f, 0.0f, 0.0f);
  for (const char* which : {"on the ground", "on the first"})
  {
    LookDownAt(cube, 16.0f);
    ASSERT_TRUE(RunUntil([&] { return building.HasTarget() && !gCubeOctTree->IsSolid(building.PlacePoint()); }));
    cube = building.PlacePoint();
    PushClick(SDL_BUTTON_RIGHT);
    ASSERT_TRUE(RunUntil([&] { return gCubeOctTree->IsSolid(cube); })) << which << mGame.Home().Read("Server.log");
  }
  PushKeyPress(SDLK_b, SDL_SCANCODE_B);
  ASSERT_TRUE(RunUntil([&] { return !building.IsActive(); }));
  const Fpt3 centre = top() - Fpt3(0.0f, 0.0f, 0.25f);
  Fpt3 away = cube - centre;
  away.Normalize();
  const Fpt3 eye = cube + away * 6.0f;
  for (float t = 0.0f; t <= 1.0f; t += 0.02f)
  {
    const Fpt3 point = eye + (centre - eye) * t;
    Ipt3 cell(int32_t(std::floor(point.mX)), int32_t(std::floor(point.mY)), int32_t(std::floor(point.mZ)));
    ASSERT_EQ(gVoxelOctree->GetVoxel(cell), 0u) << "the ground lies between the eye and the deer at " << t;
  }
  mark = Mark();
  PlaceEye(eye, away * -1.0f);
  PressInteract(SDLK_2, SDL_SCANCODE_2);
  EXPECT_TRUE(SentSince(mark, {8, 0}).empty()) << "behind the cube";
  EXPECT_FALSE(interact.TargetPending());
  LookDownAt(top(), 10.0f);
  PressInteract(SDLK_2, SDL_SCANCODE_2);
  EXPECT_EQ(SentSince(mark, {8, 0}), (std::vector<std::vector<uint8_t>>{Target(0, deer.mID, 1)}));
}

namespace
{
// The row of the list whose text starts with the prefix, or -1.
int RowOf(const ListBox& list, const std::string& prefix)
{
  for (size_t i = 0; i < list.mItems.size(); ++i)
    if (list.mItems[i].mText.rfind(prefix, 0) == 0)
      return int(i);
  return -1;
}

std::vector<std::string> Texts(const ListBox& list)
{
  std::vector<std::string> texts;
  for (const ListItem& item : list.mItems)
    texts.push_back(item.mText);
  return texts;
}
} // namespace

TEST_F(InteractWorldGameTest, TheFurnaceKilnGeneratorAndBatteryRunThroughTheirWindows)
{
  Interact& interact = *gInteract;
  SmelterMenu& smelter = interact.mSmelter;
  OpenWindowOf("Furnace", smelter);
  ASSERT_TRUE(RunUntil([&] { return smelter.mFuelList.mItems.size() == 2; }));
  TreeNode& recipes = smelter.mRecipeTree.ShownRoot();
  TreeNode* iron = FindRow(recipes, "Iron");
  ASSERT_NE(iron, nullptr);
  EXPECT_EQ(FindRow(recipes, "Bronze"), nullptr) << "beyond the furnace's tech level";
  EXPECT_EQ(FindRow(recipes, "Loaf"), nullptr) << "another class";
  EXPECT_EQ(FindRow(recipes, "Glass"), nullptr) << "power alone";
  EXPECT_EQ(Texts(smelter.mFuelList), (std::vector<std::string>{"Coal: N/A (12.00)", "Peat: N/A (4.00)"}));

  // Three batches of iron assigned: the server takes their stone; coal needs 7.50, peat is too poor.
  const int32_t ironIndex = gMaterials->GetRecipeID("Iron");
  iron->mSelected = true;
  smelter.OnRecipeSelect(smelter.mRecipeTree, iron);
  smelter.mRecipeAmountBox.mText = "3";
  Press(smelter.mRecipeButton);
  ASSERT_TRUE(RunUntil([&] { return smelter.mRecipeButton.mLabel == "Remove" && Held("Stone") == 31.5f; }))
    << mGame.Home().Read("Server.log");
  EXPECT_EQ(smelter.mRecipe, ironIndex);
  EXPECT_EQ(Texts(smelter.mFuelList), (std::vector<std::string>{"Coal: 7.50 (12.00)", "Peat: X (4.00)"}));

  // A double click loads the need; "Remove" has the server empty the slot; 12 typed load 12.
  const int coal = RowOf(smelter.mFuelList, "Coal");
  smelter.OnFuelActivate(smelter.mFuelList, coal);
  ASSERT_TRUE(RunUntil([&] { return smelter.FuelLine() == "Fuel: Coal: 7.50" && Held("Coal") == 4.5f; }));
  EXPECT_EQ(smelter.mFuelButton.mLabel, "Remove");
  Press(smelter.mFuelButton);
  ASSERT_TRUE(RunUntil([&] { return smelter.FuelLine() == "Fuel:" && Held("Coal") == 12.0f; }));
  smelter.mFuelList.mSelection = RowOf(smelter.mFuelList, "Coal");
  smelter.mFuelAmountBox.mText = "12";
  Press(smelter.mFuelButton);
  ASSERT_TRUE(RunUntil([&] { return smelter.FuelLine() == "Fuel: Coal: 12.00"; }));

  // Started, refused the pick-up, stopped; started again it finishes, and the output is taken.
  const size_t mark = Mark();
  Press(smelter.mStart);
  ASSERT_TRUE(RunUntil([&] { return smelter.mStop.Parent() == &smelter; }));
  EXPECT_EQ(smelter.mProcessState, SmelterMenu::eRunning);
  Press(smelter.mPickUp);
  EXPECT_TRUE(ConsoleShows("Can not pick up active Furnace"));
  Press(smelter.mStop);
  ASSERT_TRUE(RunUntil([&] { return smelter.mStart.Parent() == &smelter; }));
  EXPECT_EQ(smelter.mProcessState, SmelterMenu::eIdle);
  Press(smelter.mStart);
  ASSERT_TRUE(RunUntil([&] { return smelter.mTakeOutput.Parent() == &smelter; })) << mGame.Home().Read("Server.log");
  EXPECT_EQ(smelter.mProcessState, SmelterMenu::eFinished);
  Press(smelter.mPickUp);
  EXPECT_TRUE(ConsoleShows("Take output first"));
  Press(smelter.mTakeOutput);
  ASSERT_TRUE(RunUntil([&] { return smelter.mProcessState == SmelterMenu::eIdle && Held("Peat") == 7.0f; }));
  ASSERT_TRUE(RunUntil([&] { return smelter.mRecipe == -1; }));
  Press(smelter.mPickUp);
  EXPECT_TRUE(ConsoleShows("Empty fuel first"));
  Press(smelter.mFuelButton);
  ASSERT_TRUE(RunUntil([&] { return smelter.FuelLine() == "Fuel:"; }));
  Press(smelter.mPickUp);
  EXPECT_EQ(SentSince(mark, {8, 1}), (std::vector<std::vector<uint8_t>>{{8, 1, 7}}));
  EXPECT_FALSE(gGlass->IsOpen());
  EXPECT_TRUE(RunUntil([] { return ConsoleShows("Can not pick up object while in noclip"); })) << "the server's answer";

  // The kiln fires by power it does not get.
  OpenWindowOf("Kiln", smelter);
  EXPECT_NE(FindRow(smelter.mRecipeTree.ShownRoot(), "Glass"), nullptr);
  EXPECT_EQ(FindRow(smelter.mRecipeTree.ShownRoot(), "Iron"), nullptr);
  EXPECT_EQ(smelter.mFuelList.Parent(), nullptr);
  EXPECT_TRUE(RunUntil([&] { return smelter.PowerLine() == "Power: 0W/5000W"; })) << smelter.PowerLine();
  TreeNode* glass = FindRow(smelter.mRecipeTree.ShownRoot(), "Glass");
  ASSERT_NE(glass, nullptr);
  glass->mSelected = true;
  smelter.mRecipeAmountBox.mText = "2";
  Press(smelter.mRecipeButton);
  const std::string draw = "Power: 200W/5000W";
  ASSERT_TRUE(RunUntil([&] { return smelter.PowerLine() == draw; })) << "two batches of 100 W";
  EXPECT_EQ(smelter.mRecipe, gMaterials->GetRecipeID("Glass"));
  Press(smelter.mStart);
  ASSERT_TRUE(RunUntil([&] { return smelter.PowerLine() == draw + " (No power)"; }));
  EXPECT_EQ(smelter.mProcessState, SmelterMenu::eNoPower);
  EXPECT_EQ(smelter.mStop.Parent(), &smelter);
  Press(smelter.mStop);
  ASSERT_TRUE(RunUntil([&] { return smelter.mStart.Parent() == &smelter; }));
  Press(smelter.mClose);
  EXPECT_FALSE(gGlass->IsOpen());

  // The generator: coal loaded by a double click, running idle, stopped, emptied.
  GeneratorMenu& generator = interact.mGenerator;
  OpenWindowOf("Generator", generator);
  ASSERT_TRUE(RunUntil([&] { return RowOf(generator.mFuelList, "Coal: ") >= 0; }));
  EXPECT_EQ(generator.mFuelLine.mText, "Fuel: None");
  generator.OnFuelActivate(generator.mFuelList, RowOf(generator.mFuelList, "Coal: "));
  ASSERT_TRUE(RunUntil([&] { return generator.mFuelLine.mText.rfind("Fuel: Coal:", 0) == 0; }));
  EXPECT_EQ(generator.mRemoveFuel.Parent(), &generator);
  Press(generator.mStart);
  ASSERT_TRUE(RunUntil([&] { return generator.mStop.Parent() == &generator; }));
  EXPECT_EQ(generator.mPowerLine.mText, "Power Draw: 0/5000W");
  EXPECT_EQ(generator.mUsageLine.mText, "Fuel Usage: 0.03/M") << "idle 0.001 a second of fuel value 2";
  const size_t beforePickUp = Mark();
  Press(generator.mPickUp);
  EXPECT_TRUE(ConsoleShows("Can not pick up active generator"));
  Press(generator.mStop);
  ASSERT_TRUE(RunUntil([&] { return generator.mStart.Parent() == &generator; }));
  EXPECT_EQ(generator.mUsageLine.mText, "Fuel Usage: 0.00/M");
  Press(generator.mPickUp);
  EXPECT_TRUE(ConsoleShows("Empty fuel first"));
  EXPECT_TRUE(SentSince(beforePickUp, {8, 1}).empty());
  Press(generator.mRemoveFuel);
  ASSERT_TRUE(RunUntil([&] { return generator.mFuelLine.mText == "Fuel: None"; }));
  Press(generator.mClose);
  EXPECT_EQ(SentSince(beforePickUp, {8, 255}).size(), 1u);

  // The battery, charged by nothing.
  BatteryMenu& battery = interact.mBattery;
  OpenWindowOf("Battery", battery);
  ASSERT_TRUE(RunUntil([&] { return !battery.mInfo.Lines().empty(); }));
  const std::vector<std::string>& lines = battery.mInfo.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Energy Capacity: 100KJ"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Percent Charged: 0%"), lines.end());
  EXPECT_EQ(lines.back(), "Current Output: 0.0KW");
}
