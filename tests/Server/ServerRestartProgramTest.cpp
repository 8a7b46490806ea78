// Everything players own survives a restart of the real Server program: two players logged in
// through the real announce service build a world (objects of every class with contents, a wire
// and a battery it charged, cubes, spawn points, a party, game-start quests with callbacks and a
// waiting sound, items of every kind, an eaten item's effect, a hotkey, a crafting job), the
// server stops, starts and stops again with nobody joining, and the users, objects, wiring, cube
// and spawn-point sections of the two saves are byte-identical.
//
// The objects rest on terrain when the server stops: an object resting on cubes moves closer to
// them by part of its gap each time it is loaded, as the fall steps give.

#include "AnnouncedServerTest.h"

#include "Server/Save/SaveState.h"
#include "Shared/Protocol/GameMessages.h"
#include "Support/ClientActions.h"
#include "Support/FixtureScripts.h"
#include "Support/SaveSections.h"

#include <utility>

namespace ServerRestartProgramTests
{

namespace
{
// Materials with fuel, a smelting and a slow crafting recipe, items of every kind, and one object
// type of each class placed on the ground when the world is made: a bed whose script makes it the
// spawn point of whoever uses it, a furnace, a chest, a tree, a generator, a battery and a lamp to
// pick up. New players get items of every kind and a game-start quest that adds callbacks of
// every source and plays a sound that waits for its confirmation.
const std::string kContent = R"(
class Bed
{
  ObjectRef@ mSelf;
  void Initilize(ObjectRef@ self) { @mSelf = self; }
  void Interact(User@ user)
  {
    user.mPlayer.SetSpawnPoint(mSelf);
    user.SendMessage("Sleeps here");
  }
}

)" + FixtureScripts::kMaterial + FixtureScripts::Region() + FixtureScripts::kRecipe + R"(
void AddItems()
{
  ProductData nail;
  nail.mName = nail.mEditorName = "Nail";
  gMaterials.AddProduct(nail);
  UsableItemData berry;
  berry.mName = berry.mEditorName = "Berry";
  berry.AddEffect(eFood, 0.001f, 100000.0f);
  gMaterials.AddUsableItem(berry);
  WeaponData club;
  club.mName = club.mEditorName = "Club";
  gWeapons.AddWeapon(club);
  ArmorData vest;
  vest.mName = vest.mEditorName = "Vest";
  gArmors.AddArmor(vest);
  AmmoData rounds;
  rounds.mName = rounds.mEditorName = "Rounds";
  rounds.AddSubType("Ball");
  gWeapons.AddAmmo(rounds);
  AmmoSubType ball;
  ball.mName = ball.mEditorName = "Ball";
  gWeapons.AddAmmoSubType(ball);
}

)" + FixtureScripts::kObjectType + R"(
// The test box types, each taking 100 points of damage before it breaks.
ObjectData@ AddSturdyType(const string &in name, ObjectClass objectClass)
{
  ObjectData@ data = AddType(name, objectClass);
  data.mHP = 100.0f;
  return data;
}

void AddTypes()
{
  ObjectData@ bed = AddSturdyType("bed", eNormal);
  bed.SetObjectClass("testworld", "Bed");
  gObjects.AddObjectData(bed);
  ObjectData@ furnace = AddSturdyType("furnace", eFurnace);
  furnace.mCapacityFuel = 100.0f;
  furnace.mCapacityRecipe = 10.0f;
  furnace.mFuelUsage = 1.0f;
  furnace.mPowerSink = true;
  gObjects.AddObjectData(furnace);
  gObjects.AddObjectData(AddSturdyType("chest", eContainer));
  ObjectData@ tree = AddSturdyType("tree", eHarvestable);
  tree.mHarvestActionCount = 4.0f;
  tree.mHarvestAmount = 8.0f;
  tree.mHarvestResult = "Log";
  tree.mHarvestEndurance = 1.0f;
  gObjects.AddObjectData(tree);
  ObjectData@ generator = AddSturdyType("generator", eGenerator);
  generator.mCapacityFuel = 100.0f;
  generator.mPowerSource = true;
  generator.mPowerMax = 10.0f;
  gObjects.AddObjectData(generator);
  ObjectData@ battery = AddSturdyType("battery", eBattery);
  battery.mCapacityFuel = 100.0f;
  battery.mPowerSource = true;
  battery.mPowerSink = true;
  battery.mPowerMax = 10.0f;
  gObjects.AddObjectData(battery);
  gObjects.AddObjectData(AddSturdyType("lamp", eNormal));
}

)" + FixtureScripts::Place() + R"(
int PlaceAll()
{
  Place("bed", 0.0f, -3.0f);
  Place("furnace", 0.0f, 3.0f);
  Place("chest", -3.0f, 0.0f);
  Place("tree", 3.0f, 0.0f);
  Place("generator", -3.0f, 3.0f);
  Place("battery", 3.0f, 3.0f);
  Place("lamp", -3.0f, -3.0f);
  return 0;
}

int Heard(User@ user, uint quest, uint value) { return 0; }
int Acted(User@ user, Quest@ quest, uint value) { return 0; }
int Gathered(User@ user, Quest@ quest, InventoryObjectRefArray@ items, CallbackSource source, uint value,
             ObjectRef@ from) { return 0; }
int Crafted(User@ user, Quest@ quest, uint recipe, float amount, uint value) { return 0; }
int Killed(User@ user, Quest@ quest, ObjectRef@ victim, uint value) { return 0; }
int Tick(User@ user, Quest@ quest) { return 0; }

int Begin(User@ user, Quest@ quest)
{
  quest.DisplayObjective(1);
  quest.StartStage(5);
  user.mPlayer.AddActionCallback("Jump", Acted, quest, 1);
  user.mPlayer.AddClientCallback(eCraftingTabOpen, Acted, quest, 2);
  user.mPlayer.AddItemCallback(eHarvest, Gathered, quest, 3);
  user.mPlayer.AddCraftingCallback(Crafted, quest, 4);
  user.mPlayer.AddKillCallback(Killed, quest, 5);
  user.mPlayer.AddPeriodicCallback(Tick, quest, 10.0f);
  quest.PlaySoundWithCallback("Welcome", Heard, 9);
  return 0;
}

int FirstSpawn(User@ user)
{
  user.AddMaterial("Copper Wire", 10.0f);
  user.AddMaterial("Stone", 20.0f);
  user.AddMaterial("Log", 10.0f);
  user.AddMaterial("Ore", 5.0f);
  user.AddProduct("Nail", 3.0f);
  user.AddUsableItem("Berry", 2.0f);
  user.AddWeapon("Club", 1.0f, 1);
  user.AddArmor("Vest", 1, true);
  user.AddAmmo("Rounds", "Ball", 30);
  return 0;
}

)" + FixtureScripts::WelcomeQuest("Build") + FixtureScripts::kScout + R"(
int InstallScript()
{
  array<string> names = {"Air", "Water Level 1", "Water Level 2", "Water Level 3", "Water", "Stone", "Dirt", "Sand",
                         "Copper Wire", "Ore", "Ingot", "Plank"};
  for (uint i = 0; i < names.length(); i++)
    AddMaterial(names[i], 0.0f);
  AddMaterial("Log", 10.0f);
  AddRegion();
  AddRegion();
  AddScout();
  AddRecipe("Ore", "Ingot", 1.0f, 0.2f);
  AddRecipe("Log", "Plank", 0.0f, 100000.0f);
  AddItems();
  AddTypes();
  AddWelcomeQuest();
  gScript.AddWorldGenScript(PlaceAll);
  gUsers.AddFirstSpawnScript(FirstSpawn);
  return 0;
}
)";

// Object type indices in the order the content declares them; material and recipe indices.
constexpr int32_t kBed = 0, kFurnace = 1, kChest = 2, kTree = 3, kGenerator = 4, kBattery = 5, kLamp = 6;
constexpr int32_t kStone = 5, kOre = 9, kLog = 12;
constexpr int32_t kIngotRecipe = 0, kPlankRecipe = 1;
constexpr int32_t kBerry = 0;

int32_t FirstInt(const std::vector<uint8_t>& bytes)
{
  PacketData reader(bytes.data(), uint32_t(bytes.size()));
  return reader.GetInt();
}

class ServerRestartProgramTest : public AnnouncedServerTest
{
protected:
  // No statistics round (a quarter hour of the local clock) ends while the test runs.
  void SetUp() override
  {
    mServerEnvironment = {"VOSTREL_TEST_LOCAL_TIME=01:02:03"};
    WriteServer("Restart Test", kContent);
  }

  std::filesystem::path SaveFile() const { return mServerHome / "data/private/Default Map.dat"; }

  // Opens the window of an object the player uses and waits for it.
  void OpenWindow(AnnouncedPlayer& player, int32_t type)
  {
    size_t windows = player.Count(UserMessages::eWindow, InteractMessages::eObjectWindow);
    player.Target(2, player.ObjectOfType(type), 0);
    ASSERT_TRUE(WaitFor([&] { return player.Count(UserMessages::eWindow, InteractMessages::eObjectWindow) > windows; }))
      << mServer->Log();
  }
  // The generator window's last state: the object state, and whether power was drawn.
  static std::pair<uint32_t, bool> GeneratorState(const AnnouncedPlayer& player)
  {
    PacketData state = player.Last(UserMessages::eWindow, UserMessages::eGeneratorState);
    if (state.Size() < 8)
      return {~0u, false};
    state.mPosition = state.Size() - 8;
    uint32_t objectState = state.GetUInt();
    return {objectState, state.GetFloat() > 0.0f};
  }
  bool Logged(const std::string& text) const { return mServer->Log().find(text) != std::string::npos; }
  bool AllResting(const AnnouncedPlayer& player) const
  {
    for (const auto& [id, object] : player.mObjects.mObjects)
      if (object.mMoving)
        return false;
    return !player.mObjects.mObjects.empty();
  }

  // The players' world: a party, spawn points, filled objects, a wire, cubes, items and a
  // crafting job, and each player's quest waiting for its sound.
  void BuildTheWorld(AnnouncedPlayer& ann, AnnouncedPlayer& bob)
  {
    for (AnnouncedPlayer* player : {&ann, &bob})
      ASSERT_TRUE(WaitFor([&] { return player->Count(UserMessages::eQuestEvents, GameMessages::eQuestSound) > 0; }))
        << mServer->Log();
    WalkToObjects(ann, "Ann", 0.0f, kBattery);
    WalkToObjects(bob, "Bob", 1.0f, kBattery);

    ann.Target(1, bob.mAccountId);
    ann.Ask(2);
    ASSERT_TRUE(WaitFor([&] { return bob.Count(UserMessages::eWindow, InteractMessages::eRequest) > 0; }));
    bob.Ask(3, ann.mAccountId, InteractMessages::ePartyRequest);
    ASSERT_TRUE(Hears(ann, "Bob has joined your party!")) << mServer->Log();

    for (AnnouncedPlayer* player : {&ann, &bob})
    {
      player->Target(2, player->ObjectOfType(kBed), 0);
      ASSERT_TRUE(Hears(*player, "Sleeps here")) << mServer->Log();
    }

    // The furnace gets fuel and a run of ingots, but is not lit; the generator gets fuel and
    // stays off; the chest gets ore; the tree takes one chop of four (a tree yields only when it
    // falls: Ann's later answers tell that the chop was handled, as her messages come in order).
    OpenWindow(ann, kFurnace);
    ann.Send(ClientActions::FuelFurnace(kLog, 2.0f));
    ann.Send(ClientActions::ChooseRecipe(kIngotRecipe, 2.0f));
    ASSERT_TRUE(WaitFor([&] { return ann.Held(kLog) == 8.0f; })) << mServer->Log();
    OpenWindow(bob, kGenerator);
    bob.Send(Encode(GeneratorPacket{1, false, bob.InvID(kLog), 3.0f}));
    ASSERT_TRUE(WaitFor([&] { return bob.Held(kLog) == 7.0f; })) << mServer->Log();
    OpenWindow(bob, kChest);
    bob.Send(EncodeContainerTransfer(TransferPacket{1, bob.InvID(kOre), 4.0f}));
    ASSERT_TRUE(WaitFor([&] { return bob.Held(kOre) == 1.0f; })) << mServer->Log();
    ann.Target(2, ann.ObjectOfType(kTree), 0);

    // A wire from the generator to the battery, which the generator charges for a while.
    auto at = [&](int32_t type) { return ann.mObjects.mObjects.at(ann.ObjectOfType(type)).mPosition; };
    ann.Send(Encode(WireConnectPacket{at(kGenerator), ann.ObjectOfType(kGenerator), at(kBattery),
                                      ann.ObjectOfType(kBattery)}));
    ASSERT_TRUE(WaitFor([&] { return ann.Count(ObjectMessages::kObjectMessage, ObjectMessages::eWireAdded) > 0; }))
      << mServer->Log();
    OpenWindow(bob, kGenerator);
    bob.Send(Encode(GeneratorPacket{0, true, 0, 0.0f}));
    ASSERT_TRUE(WaitFor([&] { return GeneratorState(bob) == std::pair<uint32_t, bool>(1, true); })) << mServer->Log();
    bob.Send(Encode(GeneratorPacket{0, false, 0, 0.0f}));
    ASSERT_TRUE(WaitFor([&] { return GeneratorState(bob).first == 0; })) << mServer->Log();

    // Cubes in the air apart from every object, the lamp picked up into the inventory, a berry
    // eaten (its effect lasts), a hotkey, and a crafting job that takes far longer than the test.
    bob.Send(Encode(eAddCubes, CubesPacket{true, kStone, 1.0f, at(kBed) + Fpt3(0.0f, -6.0f, 4.0f), Ipt3(1, 0, 0)}));
    ASSERT_TRUE(WaitFor([&] { return ann.Count(UserMessages::ePlacedCubes, UserMessages::eCubesAdded) > 0; }))
      << mServer->Log();
    int32_t lamp = bob.ObjectOfType(kLamp);
    bob.Target(2, lamp, 1);
    ASSERT_TRUE(WaitFor([&] { return Logged("User: Bob picked up object: lamp"); })) << mServer->Log();
    ann.Send(Encode(UseItemPacket{kBerry, 1.0f}));
    ASSERT_TRUE(Hears(ann, "You have eaten 1.00 Berry")) << mServer->Log();
    ann.Send(Encode(HotkeyPacket{3, true, 7}));
    ann.Send(Encode(StartCraftingPacket{kPlankRecipe, 1.0f}));
    ASSERT_TRUE(Hears(ann, "Crafting started")) << mServer->Log();

    ASSERT_TRUE(WaitFor([&] { return AllResting(ann) && AllResting(bob); })) << "the objects come to rest";
  }
};
} // namespace

TEST_F(ServerRestartProgramTest, EverythingPlayersOwnIsSavedTheSameAfterARestartWithNobodyJoining)
{
  StartServer();
  AnnouncedPlayer& ann = Join("Ann");
  AnnouncedPlayer& bob = Join("Bob");
  BuildTheWorld(ann, bob);
  if (HasFatalFailure())
    return;
  StopServer();
  SaveSections first(SaveFile().string());
  ASSERT_TRUE(first.IsRead()) << mServer->Log();

  StartServer();
  StopServer();
  SaveSections second(SaveFile().string());
  ASSERT_TRUE(second.IsRead()) << mServer->Log();

  const std::pair<SaveState::Section, const char*> kept[] = {
    {SaveState::eUsersSection, "users"},     {SaveState::eObjectSection, "objects"},
    {SaveState::eWiringSection, "wiring"},   {SaveState::eCubeSection, "cubes"},
    {SaveState::eSpawnPointSection, "spawn points"},
  };
  for (const auto& [section, name] : kept)
  {
    std::vector<uint8_t> before = first.Bytes(section), after = second.Bytes(section);
    EXPECT_EQ(before.size(), after.size()) << name;
    size_t differs = std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first - before.begin();
    EXPECT_EQ(before, after) << "the " << name << " section differs from byte " << differs << " of " << before.size();
  }
  // What the saves hold: six objects (the lamp is in Bob's inventory), one wire, cubes, and both
  // players sleeping in the bed; the loading server found every callback again.
  EXPECT_EQ(FirstInt(first.Bytes(SaveState::eObjectSection)), 6);
  EXPECT_EQ(FirstInt(first.Bytes(SaveState::eWiringSection)), 1);
  EXPECT_GT(first.Bytes(SaveState::eCubeSection).size(), 2u) << "more than an empty tree";
  std::vector<uint8_t> spawnPoints = first.Bytes(SaveState::eSpawnPointSection);
  ASSERT_EQ(spawnPoints.size(), 8u);
  EXPECT_NE(FirstInt(spawnPoints), 0);
  EXPECT_TRUE(std::equal(spawnPoints.begin(), spawnPoints.begin() + 4, spawnPoints.begin() + 4));
  std::string log = mServer->Log();
  EXPECT_NE(log.find("Loading 1 wires"), std::string::npos) << log;
  EXPECT_EQ(log.find("Saved callback"), std::string::npos) << log;
}

} // namespace ServerRestartProgramTests
