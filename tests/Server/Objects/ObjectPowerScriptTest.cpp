// Power as mod scripts drive it, through the server's own script host: a scripted switch in the
// middle of a wired chain cuts the far end off and joins it again, and a scripted lamp's power
// callback runs every step and gets what the network could give.

#include "ObjectTestWorld.h"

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
class Lamp
{
  ObjectRef@ mSelf;
  void Initilize(ObjectRef@ self) { @mSelf = self; gObjects.AddPowerDraw(PowerFunction(this.Power)); }
  void Power()
  {
    gCalls++;
    gGranted = mSelf.GetObject().DrawPower(gWant);
  }
}
)";

// Adds a script engine, a built mod module, power-capable object types and a wiring manager to the
// object world. Tests place objects, join them with Wire, change things through Call or Global,
// and let one Step pass before reading what power was drawn.
class ObjectPowerScriptTest : public ObjectTestWorld
{
protected:
  // The order matters: the script interface is registered before the module is built, because the
  // mod uses ObjectRef, gObjects and PowerFunction, and the module is built before any object of a
  // scripted type is placed.
  void SetUp() override
  {
    ObjectTestWorld::SetUp();
    ASSERT_EQ(mScripts.Initialize(), 0);
    gScript = &mScripts;
    RegisterScripts();
    mModule = mScripts.Engine()->GetModule("power", asGM_ALWAYS_CREATE);
    // The mask decides which registered functions the module may see, so it is set before Build
    // compiles the script.
    mModule->SetAccessMask(ScriptManager::kGameAccess);
    mModule->AddScriptSection("power.as", kPowerMod);
    ASSERT_GE(mModule->Build(), 0) << mLog.Text();
    AddType("switch", ObjectClass::eNormal, [](ObjectData& type) {
      // Module name and script class: "power" must match the name given to GetModule above.
      type.SetObjectClass("power", "Switch");
      type.mPowerJunction = true;
    });
    AddType("lamp", ObjectClass::eNormal, [](ObjectData& type) {
      type.SetObjectClass("power", "Lamp");
      type.mPowerSink = true;
    });
    // The manager hands out its types as const. The cast changes them in place, before any
    // generator or furnace is placed.
    auto* generator = const_cast<ObjectData*>(mObjects->GetObjectData(Type("generator")));
    generator->mPowerSource = true;
    generator->mPowerMax = 10.0f;
    const_cast<ObjectData*>(mObjects->GetObjectData(Type("furnace")))->mPowerSink = true;
    AddContent();
    mWiring = std::make_unique<WiringManager>(*mObjects);
    gWiring = mWiring.get();
  }
  // The script host is a member of this class and would be destroyed before the base's world, so
  // the world is stopped here by hand. The globals are cleared so that none outlives what it
  // points to.
  void TearDown() override
  {
    // Objects first: their script objects go back to the engine before it shuts down.
    StopWorld();
    gWiring = nullptr;
    mWiring.reset();
    gMaterials = nullptr;
    gScript = nullptr;
  }

  // What the server registers before the object interface, and the references' members after it.
  void RegisterScripts()
  {
    asIScriptEngine* engine = mScripts.Engine();
    // Bare names without members or reference counting, enough for the interfaces registered below
    // to mention these types in their declarations.
    for (const char* type : {"Player", "User", "NPC"})
      ASSERT_GE(engine->RegisterObjectType(type, 0, asOBJ_REF | asOBJ_NOCOUNT), 0) << type;
    ASSERT_EQ(RegisterObjectRefTypes(engine), 0);
    ASSERT_EQ(UniversalObject::RegisterScriptInterface(engine), 0);
    ASSERT_EQ(ObjectManager::RegisterScriptInterface(engine), 0);
    // The extra parentheses keep the commas between the template arguments from splitting the
    // macro's argument.
    ASSERT_EQ((RegisterObjectRefMembers<Object, NPCBody, ::Player>(engine)), 0);
  }

  // Coal to burn and a recipe that needs 8 power.
  void AddContent()
  {
    auto* coal = new MaterialData();
    coal->mName = coal->mEditorName = "Coal";
    coal->mFuelValue = 100.0f;
    mMaterials.AddMaterial(coal);
    auto* recipe = new RecipeData();
    recipe->mName = "Powered";
    recipe->mPower = 8.0f;
    recipe->mTime = 1000.0f;
    mMaterials.AddRecipe(recipe);
    gMaterials = &mMaterials;
  }

  // Sets fuel and state directly instead of going through a player's actions; EnableProcessing
  // then makes the manager's step run the generator. Needs AddContent to have registered the coal.
  GeneratorObject& RunningGenerator(Fpt3 at)
  {
    auto& generator = static_cast<GeneratorObject&>(*TestObjectWorld::Place("generator", at));
    generator.mFuel.mItem = InventoryObject(eMaterial);
    generator.mFuel.mItem.mTypeID.mID = uint32_t(mMaterials.GetMaterialID("Coal"));
    generator.mFuel.mItem.mCount = 50.0f;
    generator.mState = 1;
    mObjects->EnableProcessing(generator);
    return generator;
  }

  // Wires between the pairs, as a saved world brings them back.
  void Wire(const std::vector<std::pair<Object*, Object*>>& pairs)
  {
    PacketData section;
    section.AddInt(int32_t(pairs.size()));
    int32_t id = 0;
    for (const auto& [from, to] : pairs)
    {
      // A braced list is evaluated from left to right, so the wire's new id, counted from 1, is
      // written before the ids of its two ends.
      for (int32_t field : {++id, from->mID, to->mID})
        section.AddInt(field);
      section.AddUInt(2);
      section.AddFpt3(from->Position());
      section.AddFpt3(to->Position());
    }
    // Writing left the position at the end; Load reads from the start.
    section.mPosition = 0;
    ASSERT_EQ(mWiring->Load(section), 0) << mLog.Text();
  }

  // Looks the function up by its full declaration, return type included. A script exception fails
  // the test with the log as its message.
  void Call(const char* declaration)
  {
    ScriptCall call(mScripts, mModule->GetFunctionByDecl(declaration));
    ASSERT_TRUE(call.Ready()) << declaration;
    ASSERT_EQ(call.Execute(), 0) << declaration << "\n" << mLog.Text();
  }
  // T must be the script variable's exact type, since the address comes back untyped and nothing
  // checks the cast. Writing through the reference changes what the script sees.
  template <class T>
  T& Global(const char* name)
  {
    return *static_cast<T*>(mModule->GetAddressOfGlobalVar(mModule->GetGlobalVarIndexByName(name)));
  }
  // Total time and step length are equal, so exactly one step runs; the tests count callbacks and
  // log lines per step.
  void Step() { Simulate(0.01f, 0.01f); }

  ServerScriptManager mScripts{nullptr};
  asIScriptModule* mModule = nullptr;
  MaterialManager mMaterials;
  std::unique_ptr<WiringManager> mWiring;
};
} // namespace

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
  // The switch is the only link between the two ends, so cutting it must leave the furnace without
  // a source.
  Wire({{&generator, middle}, {middle, &furnace}});
  ASSERT_NE(furnace.mNetwork, nullptr);
  ASSERT_EQ(furnace.mNetwork, generator.mNetwork);

  struct Stage
  {
    const char* call;
    bool joined;
    uint32_t furnaceState;
    float generatorLeft;
  };
  // Joined, the recipe takes 8 of the generator's 10 and leaves 2; cut off, all 10 stay. The
  // second switching off shows that joining again left no stale link.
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
    // Networks are compared before the step: switching must rebuild them at once, while the
    // furnace's state follows only when it is next processed.
    EXPECT_EQ(furnace.mNetwork == generator.mNetwork, stage.joined) << what;
    EXPECT_EQ(middle->mNetwork == generator.mNetwork, stage.joined) << what;
    // A disconnected switch is not without a network; it gets one of its own.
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
    // Most cases repeat the value already set, which must leave the lamp's connection as it was.
    lamp->SetPowerDisconnect(c.disconnected);
    Global<float>("gWant") = c.want;
    // Starts from the opposite of the expected answer, so a callback that did not run cannot pass
    // by leaving an old value.
    Global<bool>("gGranted") = !c.granted;
    Step();
    EXPECT_EQ(Global<int>("gCalls"), ++calls) << c.what;
    EXPECT_EQ(Global<bool>("gGranted"), c.granted) << c.what;
    // The draw is taken from a full 10 in every case: the generator's supply is renewed each step
    // and does not carry over what was used before. Asking for 12 drains all 10 and still reports
    // failure.
    EXPECT_FLOAT_EQ(generator.mPowerAvailable, 10.0f - c.drawn) << c.what;
  }
  EXPECT_FALSE(mLog.Contains("Invalid power callback object")) << mLog.Text();

  // The callback stays registered after its lamp is gone, so each of the two steps finds it, logs
  // it and skips it.
  mObjects->DeleteObject(lamp);
  Step();
  Step();
  EXPECT_EQ(Global<int>("gCalls"), calls) << "an erased lamp's callback is not run";
  EXPECT_EQ(mLog.Count("Invalid power callback object in CalcPowerCallbacks"), 2u) << "once a step";
  EXPECT_FLOAT_EQ(generator.mPowerAvailable, 10.0f);
}
