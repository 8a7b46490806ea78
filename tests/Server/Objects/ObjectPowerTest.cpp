// Power in the processing step: draws shared among sources level by level, a generator burning
// fuel for a furnace and a battery, the battery feeding the furnace once the fuel is gone, and
// fuel or recipes that cannot work. Then power as mod scripts drive it, through the server's own
// script host: a scripted switch in the middle of a wired chain cuts the far end off and joins it
// again, and a scripted lamp's power callback runs every step and gets what the network gives,
// until the lamp removes it.

#include "ObjectTestWorld.h"

#include "Server/Objects/BatteryObject.h"
#include "Server/Objects/FurnaceObject.h"
#include "Server/Objects/GeneratorObject.h"
#include "Server/Players/Player.h"
#include "Server/Power/WiringManager.h"
#include "Server/Scripting/ServerScriptManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/NPCBody.h"
#include "Shared/Content/RecipeData.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Script/ScriptCall.h"
#include "Shared/World/ObjectRefScript.h"

#include <utility>
#include <vector>

using namespace AngelScript;

namespace
{
// Adds to the test world what power needs: one fuel that burns, one that does not, a single recipe
// at index 0, and a wiring manager published as gWiring. Tests place sources and consumers, put
// them on one network with Join and let Simulate run the steps.
class ObjectPowerTest : public ObjectTestWorld
{
protected:
  void SetUp() override
  {
    // The base comes first: the wiring manager is built on mObjects, and the types changed below
    // are looked up by name among those the base adds.
    ObjectTestWorld::SetUp();
    auto* air = new MaterialData();
    air->mName = air->mEditorName = "Air";
    mMaterials.AddMaterial(air);
    auto* coal = new MaterialData();
    coal->mName = coal->mEditorName = "Coal";
    coal->mFuelValue = 100.0f;
    mMaterials.AddMaterial(coal);
    auto* rock = new MaterialData();
    rock->mName = rock->mEditorName = "Rock";
    mMaterials.AddMaterial(rock);
    // The recipe wants 8 of the 10 a source can give, so a furnace and one generator leave 2 over.
    // The long time keeps a batch unfinished while the tests look at the furnace's state.
    auto* recipe = new RecipeData();
    recipe->mName = "Powered";
    recipe->mPower = 8.0f;
    recipe->mTime = 1000.0f;
    mMaterials.AddRecipe(recipe);
    gMaterials = &mMaterials;
    mWiring = std::make_unique<WiringManager>(*mObjects);
    gWiring = mWiring.get();
    for (const char* name : {"generator", "battery"})
    {
      // GetObjectData hands out a const type, so the cast changes the registered type in place,
      // and objects placed later by that name find these power values.
      auto* type = const_cast<ObjectData*>(mObjects->GetObjectData(Type(name)));
      type->mPowerSource = true;
      type->mPowerMax = 10.0f;
      type->mCapacityFuel = 100.0f;
      type->mIdleFuelUsage = 1.0f;
    }
  }
  void TearDown() override
  {
    // The object manager goes while gWiring and gMaterials still point at live managers, so
    // whatever the objects look up on their way out is still there. Only then are the two globals
    // cleared.
    StopWorld();
    gWiring = nullptr;
    mWiring.reset();
    gMaterials = nullptr;
  }

  // A new network holding the objects.
  PowerNetwork& Join(std::initializer_list<Object*> objects)
  {
    PowerNetwork* network = mWiring->CreateNetwork();
    for (Object* object : objects)
    {
      // Membership has two sides, the object's pointer and the network's member list, and both are
      // set here by hand because no wire is made that would do it.
      object->mNetwork = network;
      network->AddObject(*object);
    }
    return *network;
  }
  // Gives a generator that is already switched on (state 1) with the given amount of coal, which
  // may be a fraction. The position must be free, since a refused placement returns null and is
  // not checked. The caller still has to enable processing for it to run.
  GeneratorObject& Generator(Fpt3 at, float fuel)
  {
    auto& generator = static_cast<GeneratorObject&>(*TestObjectWorld::Place("generator", at));
    generator.mFuel.mItem = InventoryObject(eMaterial);
    generator.mFuel.mItem.mTypeID.mID = uint32_t(mMaterials.GetMaterialID("Coal"));
    generator.mFuel.mItem.mCount = fuel;
    generator.mState = 1;
    return generator;
  }

  MaterialManager mMaterials;
  std::unique_ptr<WiringManager> mWiring;
};

// A switch that scripts turn off and on, and a lamp that draws gWant every step through its power
// callback and notes what it got.
constexpr const char* kPowerMod = R"(
class Switch
{
  ObjectRef@ mSelf;
  void Initilize(ObjectRef@ self) { @mSelf = self; @gSwitch = this; }
  void Set(bool off) { mSelf.GetObject().SetPowerDisconnect(off); }
}
Switch@ gSwitch;
void SwitchOff() { gSwitch.Set(true); }
void SwitchOn() { gSwitch.Set(false); }

float gWant = 0;
int gCalls = 0;
bool gGranted = false;
int gUnplugs = 0;
class Lamp
{
  ObjectRef@ mSelf;
  void Initilize(ObjectRef@ self) { @mSelf = self; gObjects.AddPowerDraw(PowerFunction(this.Power)); }
  void Power()
  {
    gCalls++;
    gGranted = mSelf.GetObject().DrawPower(gWant);
    for (int i = 0; i < gUnplugs; i++)
      gObjects.RemovePowerDraw(PowerFunction(this.Power));
  }
}
)";

// Compiles kPowerMod into a module named "power" on the server's script host and ties object types
// to its classes. Placing a "switch" or "lamp" then creates the script object too, whose Initilize
// stores the switch in gSwitch or registers the lamp's callback. Tests reach the scripts through
// Call and Global.
class ObjectPowerScriptTest : public ObjectPowerTest
{
protected:
  void SetUp() override
  {
    ObjectPowerTest::SetUp();
    ASSERT_EQ(mScripts.Initialize(), 0);
    gScript = &mScripts;
    // Registration has to precede Build, because the compiler resolves ObjectRef, gObjects and
    // PowerFunction against what the engine knows by then.
    RegisterScripts();
    mModule = mScripts.Engine()->GetModule("power", asGM_ALWAYS_CREATE);
    // The mask decides which registered interfaces the module may see, so it too must be set
    // before Build.
    mModule->SetAccessMask(ScriptManager::kGameAccess);
    mModule->AddScriptSection("power.as", kPowerMod);
    ASSERT_GE(mModule->Build(), 0) << mLog.Text();
    AddType("switch", ObjectClass::eNormal, [](ObjectData& type) {
      type.SetObjectClass("power", "Switch");
      type.mPowerJunction = true;
    });
    AddType("lamp", ObjectClass::eNormal, [](ObjectData& type) {
      type.SetObjectClass("power", "Lamp");
      type.mPowerSink = true;
    });
    const_cast<ObjectData*>(mObjects->GetObjectData(Type("furnace")))->mPowerSink = true;
  }
  void TearDown() override
  {
    // The objects give their script objects back while the engine still runs.
    ObjectPowerTest::TearDown();
    // mScripts is a member and lives until the fixture itself is destroyed, so only the global
    // pointer is withdrawn here.
    gScript = nullptr;
  }

  // What the server registers before the object interface, and the references' members after it.
  void RegisterScripts()
  {
    asIScriptEngine* engine = mScripts.Engine();
    // These types exist by name only, with size 0 and no reference counting, so that later
    // declarations can mention them without any members being registered.
    for (const char* type : {"Player", "User", "NPC"})
      ASSERT_GE(engine->RegisterObjectType(type, 0, asOBJ_REF | asOBJ_NOCOUNT), 0) << type;
    ASSERT_EQ(RegisterObjectRefTypes(engine), 0);
    ASSERT_EQ(UniversalObject::RegisterScriptInterface(engine), 0);
    ASSERT_EQ(ObjectManager::RegisterScriptInterface(engine), 0);
    ASSERT_EQ((RegisterObjectRefMembers<Object, NPCBody, ::Player>(engine)), 0);
  }

  // With 50 coal the fuel outlasts the few short steps of the script tests. Being processed, the
  // generator offers its full 10 anew in each step, so what is left after a step shows that step's
  // draw alone.
  GeneratorObject& RunningGenerator(Fpt3 at)
  {
    GeneratorObject& generator = Generator(at, 50.0f);
    mObjects->EnableProcessing(generator);
    return generator;
  }

  // Wires between the pairs, as a saved world brings them back.
  void Wire(const std::vector<std::pair<Object*, Object*>>& pairs)
  {
    // Builds the section in the order Load reads it: the number of wires, then for each wire its
    // id, the ids of both ends, the value 2 and both positions. Two pairs give a count of 2 and
    // wires with ids 1 and 2. The objects must be published already, as the wires name them by id.
    PacketData section;
    section.AddInt(int32_t(pairs.size()));
    int32_t id = 0;
    for (const auto& [from, to] : pairs)
    {
      for (int32_t field : {++id, from->mID, to->mID})
        section.AddInt(field);
      section.AddUInt(2);
      section.AddFpt3(from->Position());
      section.AddFpt3(to->Position());
    }
    // The same packet is written and then read, so reading has to start again at its beginning.
    section.mPosition = 0;
    ASSERT_EQ(mWiring->Load(section), 0) << mLog.Text();
  }

  // Looks the function up by its full declaration, return type included, so "void SwitchOff()"
  // matches and a bare name would not. The log goes into the failure message because script errors
  // are reported there.
  void Call(const char* declaration)
  {
    ScriptCall call(mScripts, mModule->GetFunctionByDecl(declaration));
    ASSERT_TRUE(call.Ready()) << declaration;
    ASSERT_EQ(call.Execute(), 0) << declaration << "\n" << mLog.Text();
  }
  // Gives direct access to a script global's memory. T must be the C++ type matching the script's
  // declaration and the name must exist in kPowerMod, as neither is checked here.
  template <class T>
  T& Global(const char* name)
  {
    return *static_cast<T*>(mModule->GetAddressOfGlobalVar(mModule->GetGlobalVarIndexByName(name)));
  }
  // Exactly one step: Simulate's loop runs at t = 0, and t is then 0.01, which is no longer below
  // the limit.
  void Step() { Simulate(0.01f, 0.01f); }

  ServerScriptManager mScripts{nullptr};
  asIScriptModule* mModule = nullptr;
};
} // namespace

TEST_F(ObjectPowerTest, DrawsShareLevelByLevel)
{
  struct Case
  {
    const char* what;
    float available[3]; // two generators, one battery
    float draw;
    bool had;
    float left[3];
  };
  // Generators holding 10 and 30 asked for 20 of their 40 each give half, leaving 5 and 15. A draw
  // of 50 empties 10 and 20 first and takes the missing 20 from the battery's 40. When 50 is
  // wanted and only 30 is there, the draw fails but the 30 is still spent.
  const Case cases[] = {
    {"in proportion", {10, 30, 0}, 20, true, {5, 15, 0}},
    {"generators first, then the battery", {10, 20, 40}, 50, true, {0, 0, 20}},
    {"too little: all is taken", {10, 20, 0}, 50, false, {0, 0, 0}},
    {"nothing wanted", {10, 20, 0}, 0, true, {10, 20, 0}},
  };
  Object* sources[3] = {TestObjectWorld::Place("generator", Fpt3(0, 0, 1)),
                        TestObjectWorld::Place("generator", Fpt3(4, 0, 1)),
                        TestObjectWorld::Place("battery", Fpt3(8, 0, 1))};
  PowerNetwork& network = Join({sources[0], sources[1], sources[2]});
  for (const Case& c : cases)
  {
    // No step runs in this test, so the amounts stay as set here and each case starts afresh.
    for (int i = 0; i < 3; ++i)
      sources[i]->mPowerAvailable = c.available[i];
    EXPECT_EQ(network.DrawPower(c.draw, Object::kOrdinaryConsumerLevel), c.had) << c.what;
    for (int i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(sources[i]->mPowerAvailable, c.left[i]) << c.what << " source " << i;
  }
  // With the generators empty only the battery has power. A draw at the battery's own level must
  // fail and, unlike a draw that finds too little, leave its 40 untouched.
  sources[0]->mPowerAvailable = sources[1]->mPowerAvailable = 0.0f;
  sources[2]->mPowerAvailable = 40.0f;
  EXPECT_FALSE(network.DrawPower(5, BatteryObject::kConsumerLevel)) << "a battery never draws from a battery";
  EXPECT_FLOAT_EQ(sources[2]->mPowerAvailable, 40.0f);
}

TEST_F(ObjectPowerTest, GeneratorPowersFurnaceAndBatteryThenTheBatteryTakesOver)
{
  GeneratorObject& generator = Generator(Fpt3(0, 0, 1), 0.05f);
  auto& battery = static_cast<BatteryObject&>(*TestObjectWorld::Place("battery", Fpt3(4, 0, 1)));
  auto& furnace = static_cast<FurnaceObject&>(*TestObjectWorld::Place("furnace", Fpt3(8, 0, 1)));
  // Index 0 is the fixture's only recipe. The state is set directly, so the furnace counts as
  // already at work when the first step runs.
  furnace.mRecipe = 0;
  furnace.mBatchAmount = 1.0f;
  furnace.mState = FurnaceObject::eSmelting;
  mObjects->EnableProcessing(generator);
  mObjects->EnableProcessing(battery);
  mObjects->EnableProcessing(furnace);
  Join({&generator, &battery, &furnace});

  Simulate(1.0f, 0.1f);
  EXPECT_EQ(furnace.mState, FurnaceObject::eSmelting);
  EXPECT_GT(furnace.mProgress, 0.0f);
  EXPECT_GT(battery.mCharge, 1.0f) << "the 2 the furnace leaves charge it";
  EXPECT_EQ(generator.mState, 1u);

  // Goes on until the step in which the generator stops. The limit of 100 steps, 10 seconds, keeps
  // the test from hanging if the fuel never ran out.
  for (int step = 0; step < 100 && generator.mState == 1; ++step)
    Simulate(0.1f, 0.1f);
  EXPECT_EQ(generator.mState, 0u) << "the fuel is gone";
  Simulate(0.2f, 0.1f);
  EXPECT_TRUE(generator.mFuel.IsEmpty());
  EXPECT_EQ(furnace.mState, FurnaceObject::eSmelting) << "the battery feeds it";
  float charge = battery.mCharge;
  // At 2 a second for at most about 11 seconds, the generator can have charged the battery by some
  // 22, while the furnace would need 80 for these 10 seconds. The battery must therefore run dry
  // and leave the furnace waiting.
  Simulate(10.0f, 0.1f);
  EXPECT_LT(battery.mCharge, charge);
  EXPECT_EQ(furnace.mState, FurnaceObject::eWaitingForPower);
}

TEST_F(ObjectPowerTest, WorthlessFuelAndMissingRecipesStopCleanly)
{
  GeneratorObject& generator = Generator(Fpt3(0, 0, 1), 1.0f);
  generator.mFuel.mItem.mTypeID.mID = uint32_t(mMaterials.GetMaterialID("Rock"));
  auto& furnace = static_cast<FurnaceObject&>(*TestObjectWorld::Place("furnace", Fpt3(8, 0, 1)));
  // Only recipe 0 exists. The furnace is on no network either, so ending up idle rather than
  // waiting for power shows that the missing recipe is what stopped it.
  furnace.mRecipe = 7;
  furnace.mBatchAmount = 1.0f;
  furnace.mState = FurnaceObject::eSmelting;
  mObjects->EnableProcessing(generator);
  mObjects->EnableProcessing(furnace);

  Simulate(0.5f, 0.1f);
  EXPECT_EQ(generator.mState, 0u);
  EXPECT_EQ(generator.mFuel.mItem.mCount, 1.0f) << "nothing burnt, nothing divided by zero";
  EXPECT_EQ(furnace.mState, FurnaceObject::eIdle);
  // One message over all the steps: the furnace leaves the processing list once it is idle and
  // does not report the recipe again.
  EXPECT_EQ(mLog.Count("recipe 7 does not exist"), 1u);
  EXPECT_TRUE(mObjects->ProcessingObjects().empty());
}

TEST_F(ObjectPowerScriptTest, AScriptedSwitchCutsTheFarEndOffAndJoinsItAgain)
{
  GeneratorObject& generator = RunningGenerator(Fpt3(-10, 0, 1));
  Object* middle = TestObjectWorld::Place("switch", Fpt3(0, 0, 1));
  ASSERT_NE(middle, nullptr);
  ASSERT_NE(middle->mScriptObject, nullptr) << mLog.Text();
  auto& furnace = static_cast<FurnaceObject&>(*TestObjectWorld::Place("furnace", Fpt3(10, 0, 1)));
  furnace.mRecipe = 0;
  furnace.mBatchAmount = 1.0f;
  furnace.mState = FurnaceObject::eSmelting;
  mObjects->EnableProcessing(furnace);
  Wire({{&generator, middle}, {middle, &furnace}});
  // Checked before the comparison, because two objects without any network would also compare
  // equal.
  ASSERT_NE(furnace.mNetwork, nullptr);
  ASSERT_EQ(furnace.mNetwork, generator.mNetwork);

  struct Stage
  {
    const char* call;
    bool joined;
    uint32_t furnaceState;
    float generatorLeft;
  };
  // While joined, the furnace takes 8 of the generator's 10 and leaves 2; cut off, nobody draws
  // and the 10 stays whole. The second switching off shows that a rejoined chain can be cut again.
  const Stage stages[] = {
    {nullptr, true, FurnaceObject::eSmelting, 2.0f},
    {"void SwitchOff()", false, FurnaceObject::eWaitingForPower, 10.0f},
    {"void SwitchOn()", true, FurnaceObject::eSmelting, 2.0f},
    {"void SwitchOff()", false, FurnaceObject::eWaitingForPower, 10.0f},
  };
  for (const Stage& stage : stages)
  {
    const char* what = stage.call != nullptr ? stage.call : "wired";
    if (stage.call != nullptr)
      Call(stage.call);
    EXPECT_EQ(middle->mPowerDisconnect, !stage.joined) << what;
    EXPECT_EQ(furnace.mNetwork == generator.mNetwork, stage.joined) << what;
    EXPECT_EQ(middle->mNetwork == generator.mNetwork, stage.joined) << what;
    // A switch that is off leaves the generator's network but is not without one.
    EXPECT_NE(middle->mNetwork, nullptr) << what;
    float progress = furnace.mProgress;
    Step();
    EXPECT_EQ(furnace.mState, stage.furnaceState) << what;
    EXPECT_EQ(furnace.mProgress > progress, stage.joined) << what;
    EXPECT_FLOAT_EQ(generator.mPowerAvailable, stage.generatorLeft) << what;
  }
}

TEST_F(ObjectPowerScriptTest, ALampsPowerCallbackRunsEveryStepAndGetsWhatTheNetworkGives)
{
  GeneratorObject& generator = RunningGenerator(Fpt3(-10, 0, 1));
  Object* lamp = TestObjectWorld::Place("lamp", Fpt3(10, 0, 1));
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(lamp->mScriptObject, nullptr) << mLog.Text();
  Wire({{&generator, lamp}});

  struct Case
  {
    const char* what;
    float want;
    bool disconnected;
    bool granted;
    float drawn;
  };
  const Case cases[] = {
    {"within the generator's 10", 6.0f, false, true, 6.0f},
    {"all of it", 10.0f, false, true, 10.0f},
    {"more than there is: all is taken, the draw fails", 12.0f, false, false, 10.0f},
    {"nothing wanted", 0.0f, false, true, 0.0f},
    {"switched off: a network of its own without sources", 6.0f, true, false, 0.0f},
    {"switched on again", 6.0f, false, true, 6.0f},
  };
  int calls = 0;
  for (const Case& c : cases)
  {
    lamp->SetPowerDisconnect(c.disconnected);
    Global<float>("gWant") = c.want;
    // Preset to the opposite of the expected answer, so a callback that did not run cannot pass by
    // a value left from the case before.
    Global<bool>("gGranted") = !c.granted;
    Step();
    // One call a step in each case, even when nothing is wanted or the lamp is cut off.
    EXPECT_EQ(Global<int>("gCalls"), ++calls) << c.what;
    EXPECT_EQ(Global<bool>("gGranted"), c.granted) << c.what;
    EXPECT_FLOAT_EQ(generator.mPowerAvailable, 10.0f - c.drawn) << c.what;
  }
  EXPECT_FALSE(mLog.Contains("Invalid power callback object")) << mLog.Text();

  // Deleting the lamp does not take its callback off the list. Each later step finds the entry
  // without a valid object, logs an error and skips it, so two steps give two errors.
  mObjects->DeleteObject(lamp);
  Step();
  Step();
  EXPECT_EQ(Global<int>("gCalls"), calls) << "an erased lamp's callback is not run";
  EXPECT_EQ(mLog.Count("Error: Invalid power callback object in CalcPowerCallbacks"), 2u) << "once a step";
  EXPECT_FLOAT_EQ(generator.mPowerAvailable, 10.0f);
}

TEST_F(ObjectPowerScriptTest, ALampThatUnplugsTwiceRunsNoMoreAndTheSecondRemovalIsAnError)
{
  Object* lamp = TestObjectWorld::Place("lamp", Fpt3(10, 0, 1));
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(lamp->mScriptObject, nullptr) << mLog.Text();
  // Set after placing but before the first step, so both removals happen inside the callback's
  // first run: the first one succeeds and the second finds nothing to remove. The lamp is on no
  // wire, since the draw's result does not matter here.
  Global<int>("gUnplugs") = 2;
  Step();
  Step();
  EXPECT_EQ(Global<int>("gCalls"), 1) << "the callback went with the first removal";
  EXPECT_EQ(mLog.Count("Error: Could not find power callback to remove"), 1u) << mLog.Text();
}

// Merging with a network that is not there changes nothing and is a progress note, not an error.
TEST_F(ObjectPowerTest, MergingWithAMissingNetworkIsANoteAndChangesNothing)
{
  GeneratorObject& generator = Generator(Fpt3(-10, 0, 1), 50.0f);
  PowerNetwork* network = &Join({&generator});
  size_t members = network->mMembers.size();
  // The missing network is tried on either side, which is why two notes are expected below.
  for (auto [a, b] : {std::pair<PowerNetwork*, PowerNetwork*>{nullptr, network}, {network, nullptr}})
    mWiring->MergeNetworks(a, b);
  EXPECT_EQ(generator.mNetwork, network);
  EXPECT_EQ(network->mMembers.size(), members);
  EXPECT_EQ(mLog.Count("Network was null on MergeNetworks"), 2u) << mLog.Text();
  EXPECT_FALSE(mLog.Contains("Error: Network was null")) << mLog.Text();
  EXPECT_FALSE(mLog.Contains("Warning: Network was null")) << mLog.Text();
}
