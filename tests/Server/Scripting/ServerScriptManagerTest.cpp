/*
 * Runs AngelScript modules against a real ServerScriptManager and checks what reaches script
 * globals, the log file and the save bytes. A test compiles a script with Build, calls its
 * registering function through Run, then drives the manager from C++ and reads the result back
 * with Global, GlobalText or Logged. Registered functions stay in the manager between calls, so
 * each step builds on the ones before it. The scripts reach the manager through gScript, which has
 * to point at a live manager while they run. Later tests compare saved records byte by byte and
 * load damaged ones.
 */
#include "Server/Engine/FrameSchedule.h"
#include "Server/Scripting/ServerScriptManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Script/ScriptCall.h"

#include "Support/TempFolder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace AngelScript;

namespace
{
class ServerScriptManagerTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(ErrorLog::Open(mFolder.File("Server.log")));
    mFolder.Write("Server.cfg", "Max Users=12\nTime Progress=Yes\nDay Length=60.5\n");
    ASSERT_TRUE(mSettings.LoadSettings(mFolder.File("Server.cfg")));
    ASSERT_EQ(mScripts.Initialize(), 0);
    gScript = &mScripts;
  }
  void TearDown() override
  {
    // Cleared while mScripts still exists: the fixture's members are destroyed only after
    // TearDown, so the global never points at a dead manager.
    gScript = nullptr;
    ErrorLog::Close();
  }

  // The section name also names the module, and asGM_ALWAYS_CREATE discards an earlier module of
  // that name. The access mask has to be set before Build, because the compiler uses it to decide
  // which registered functions the script can see. A failed compile gives nullptr, which callers
  // check before they use the module.
  asIScriptModule* Build(const std::string& source, const char* section = "rules.as")
  {
    asIScriptModule* module = mScripts.Engine()->GetModule(section, asGM_ALWAYS_CREATE);
    module->SetAccessMask(ScriptManager::kGameAccess);
    module->AddScriptSection(section, source.c_str());
    return module->Build() < 0 ? nullptr : module;
  }
  // The function must take no arguments, since none are set. A failed ASSERT here returns from
  // this helper only; the calling test goes on.
  void Run(asIScriptModule* module, const char* declaration)
  {
    ScriptCall call(mScripts, module->GetFunctionByDecl(declaration));
    ASSERT_TRUE(call.Ready()) << declaration;
    ASSERT_EQ(call.Execute(), 0) << declaration;
  }
  // The name must be a global declared as int in the script: neither the lookup nor the cast is
  // checked.
  int Global(asIScriptModule* module, const char* name)
  {
    return *static_cast<int*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName(name)));
  }
  std::string GlobalText(asIScriptModule* module, const char* name)
  {
    return *static_cast<std::string*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName(name)));
  }
  // Reads the whole file again on each call, so text logged since the last look is found.
  std::string Log() const { return mFolder.Read("Server.log"); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

  TempFolder mFolder;
  SettingsFile mSettings;
  // Declared after mSettings because it keeps to that object's address; members are destroyed in
  // reverse order, so the settings outlive the manager.
  ServerScriptManager mScripts{&mSettings};
};

// Each function counts its own runs. Swap changes the list of periodic functions from inside a
// pass: it removes itself and adds Other.
constexpr const char* kPeriodic = R"(
int gRuns = 0;
int gOther = 0;
int Tick() { gRuns++; return 0; }
int Other() { gOther++; return 0; }
int Swap() { gRuns++; gScript.RemovePeriodicScript(Swap); gScript.AddPeriodicScript(Other, 0); return 0; }
void AddFive() { gScript.AddPeriodicScript(Tick, 5); }
void AddTenth() { gScript.AddPeriodicScript(Tick, 0.1f); }
void AddSwap() { gScript.AddPeriodicScript(Swap, 0); }
void RemoveOther() { gScript.RemovePeriodicScript(Other); }
)";
} // namespace

TEST_F(ServerScriptManagerTest, PeriodFiveRunsInTheFirstStepThenEveryFiveSeconds)
{
  asIScriptModule* module = Build(kPeriodic);
  ASSERT_NE(module, nullptr);
  Run(module, "void AddFive()");
  std::vector<int> runsAfterStep;
  // Eleven frames of four steps give 44 entries, enough to reach step 41. Entry n holds the count
  // after step n + 1.
  for (int frame = 0; frame < 11; ++frame)
    for (float step : FrameSchedule::SimulationSteps(1.0f))
    {
      mScripts.CalcPeriodicScripts(step);
      runsAfterStep.push_back(Global(module, "gRuns"));
    }
  // Steps of 0.25 s: runs at steps 1, 21 and 41 (game times 0.25, 5.25 and 10.25).
  EXPECT_EQ(runsAfterStep[0], 1);
  // Step 20 ends at 5.0 s, only 4.75 s after the first run, so the count must still be 1; step 21
  // completes the five seconds.
  EXPECT_EQ(runsAfterStep[19], 1);
  EXPECT_EQ(runsAfterStep[20], 2);
  EXPECT_EQ(runsAfterStep[39], 2);
  EXPECT_EQ(runsAfterStep[40], 3);
}

TEST_F(ServerScriptManagerTest, PeriodShorterThanAStepRunsOncePerStep)
{
  asIScriptModule* module = Build(kPeriodic);
  ASSERT_NE(module, nullptr);
  Run(module, "void AddTenth()");
  for (float step : FrameSchedule::SimulationSteps(1.0f))
    mScripts.CalcPeriodicScripts(step);
  // Ten periods of 0.1 s fit into the second, but a step runs the function at most once and does
  // not make up the rest: four steps, four runs.
  EXPECT_EQ(Global(module, "gRuns"), 4);
}

TEST_F(ServerScriptManagerTest, ChangesMadeDuringAPassTakeEffectWhenItEnds)
{
  asIScriptModule* module = Build(kPeriodic);
  ASSERT_NE(module, nullptr);
  Run(module, "void AddSwap()");
  mScripts.CalcPeriodicScripts(0.25f);
  EXPECT_EQ(Global(module, "gRuns"), 1);
  EXPECT_EQ(Global(module, "gOther"), 0); // added during the pass: runs from the next step
  // Swap is gone and Other has taken its place, so the count is the same as before the pass.
  EXPECT_EQ(mScripts.PeriodicCount(), 1u);
  mScripts.CalcPeriodicScripts(0.25f);
  // With a period of 0 Swap would have run again here, giving 2, had its removal not taken effect.
  EXPECT_EQ(Global(module, "gRuns"), 1);
  EXPECT_EQ(Global(module, "gOther"), 1);
}

TEST_F(ServerScriptManagerTest, RemovingAFunctionThatIsNotRegisteredChangesNothing)
{
  asIScriptModule* module = Build(kPeriodic);
  ASSERT_NE(module, nullptr);
  Run(module, "void AddFive()");
  Run(module, "void RemoveOther()");
  EXPECT_EQ(mScripts.PeriodicCount(), 1u);
}

// Each StandardFunction(...) expression creates a new delegate, so removal cannot go by the
// delegate's identity. It has to compare method and object: gOtherWeather.Tick shares only the
// method and must leave the entry alone.
TEST_F(ServerScriptManagerTest, DelegatesOfTheSameMethodAndObjectMatchForRemoval)
{
  asIScriptModule* module = Build(R"(
class Weather { int mTicks = 0; int Tick() { mTicks++; return 0; } }
Weather gWeather;
Weather gOtherWeather;
void Add() { gScript.AddPeriodicScript(StandardFunction(gWeather.Tick), 1); }
void RemoveOtherObject() { gScript.RemovePeriodicScript(StandardFunction(gOtherWeather.Tick)); }
void RemoveSame() { gScript.RemovePeriodicScript(StandardFunction(gWeather.Tick)); }
)");
  ASSERT_NE(module, nullptr);
  Run(module, "void Add()");
  Run(module, "void RemoveOtherObject()");
  EXPECT_EQ(mScripts.PeriodicCount(), 1u);
  Run(module, "void RemoveSame()");
  EXPECT_EQ(mScripts.PeriodicCount(), 0u);
}

TEST_F(ServerScriptManagerTest, LifecycleHooksRunInOrderAndAnExceptionDoesNotStopTheRest)
{
  asIScriptModule* module = Build(R"(
string gOrder;
int First() { gOrder += "a"; return 0; }
int Broken() { int zero = 0; gOrder += "b"; return 1 / zero; }
int Last() { gOrder += "c"; return 0; }
int Gen() { gOrder += "g"; return 0; }
int Down() { gOrder += "d"; return 0; }
void Register()
{
  gScript.AddStartupScript(First);
  gScript.AddStartupScript(Broken);
  gScript.AddStartupScript(Last);
  gScript.AddWorldGenScript(Gen);
  gScript.AddShutdownScript(Down);
}
)");
  ASSERT_NE(module, nullptr);
  Run(module, "void Register()");
  mScripts.RunWorldGenFunctions();
  mScripts.RunStartupFunctions();
  mScripts.RunShutdownFunctions();
  // World generation was called first, hence the leading g. Broken adds its b before it divides,
  // and c shows that the next startup function still ran.
  EXPECT_EQ(GlobalText(module, "gOrder"), "gabcd");
  // Row 4 counts from the line break right after the opening bracket of the raw string: row 1 is
  // empty, gOrder is on 2, First on 3 and Broken on 4.
  EXPECT_TRUE(Logged("Error: Divide by zero in rules.as rules.as int Broken():4")) << Log();
}

TEST_F(ServerScriptManagerTest, CompilerErrorsGoToTheLogWithSectionRowAndColumn)
{
  // Three line breaks put f on row 4 and the bad call on row 6; its four spaces of indent make the
  // column 5.
  EXPECT_EQ(Build("\n\n\nvoid f()\n{\n    undefined();\n}\n", "broken.as"), nullptr);
  EXPECT_TRUE(Logged("Error: broken.as (6:5) No matching symbol 'undefined'")) << Log();
}

TEST_F(ServerScriptManagerTest, ConfigMethodsReadTheServerSettings)
{
  asIScriptModule* module = Build(R"(
int gUsers = 0;
int gMissing = 5;
bool gProgress = false;
float gDay = 0;
void Read()
{
  gUsers = gScript.GetConfigInt("max users");
  gMissing = gScript.GetConfigInt("No Such Key");
  gProgress = gScript.GetConfigBool("Time Progress");
  gDay = gScript.GetConfigFloat("Day Length");
  gScript.Log("read " + gUsers);
}
)");
  ASSERT_NE(module, nullptr);
  Run(module, "void Read()");
  // The script asked for "max users" while the file says "Max Users", so keys match in any case.
  EXPECT_EQ(Global(module, "gUsers"), 12);
  // The global started at 5, so 0 proves that the missing key returned a value and the script
  // stored it.
  EXPECT_EQ(Global(module, "gMissing"), 0);
  // Global reads an int, so the bool and the float are each read through a pointer of their own
  // type.
  EXPECT_TRUE(*static_cast<bool*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("gProgress"))));
  EXPECT_FLOAT_EQ(*static_cast<float*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("gDay"))), 60.5f);
  EXPECT_TRUE(Logged("Warning: GetInt: key not found: No Such Key")) << Log();
  EXPECT_TRUE(Logged("Script: read 12"));
}

namespace
{
// The load functions append what they were given to gLoaded, so one string shows the order of the
// calls, the values and the versions. A value of 42 at version 3 reads "w42v3;".
constexpr const char* kRecords = R"(
string gLoaded;
int SaveWeather(DataRecord@ r) { int v = 42; r.AddInt(v); return 0; }
int SaveBroken(DataRecord@ r) { int v = 7; r.AddInt(v); int zero = 0; return 1 / zero; }
int LoadWeather(DataRecord@ r, uint version) { gLoaded += "w" + r.GetInt() + "v" + version + ";"; return 0; }
int LoadLate(DataRecord@ r, uint version) { gLoaded += "late" + version + ";"; return 0; }
void RegisterSaves()
{
  gScript.AddSaveScript(SaveWeather, "Weather", 3);
  gScript.AddSaveScript(SaveBroken, "Tides", 1);
}
void RegisterLoads()
{
  gScript.AddLoadScript(LoadWeather, "weather");
  gScript.AddLoadScript(LoadLate, "Late");
}
)";

std::string Bytes(const PacketData& data)
{
  return std::string(data.mData.begin(), data.mData.end());
}

// Builds by hand the record layout the manager must write and read: name, version, length of the
// body in bytes, body. The length is 4 because the body is a single 32-bit integer.
void AddRecord(PacketData& section, const std::string& name, uint32_t version, int32_t value)
{
  section.AddString(name);
  section.AddUInt(version);
  section.AddUInt(4);
  section.AddInt(value);
}
} // namespace

TEST_F(ServerScriptManagerTest, WithNoSaveFunctionsTheSectionIsAZeroCount)
{
  PacketData save;
  mScripts.SaveRecords(save);
  EXPECT_EQ(Bytes(save), std::string(4, '\0'));
}

TEST_F(ServerScriptManagerTest, SaveWritesNameVersionLengthAndWhatTheFunctionWrote)
{
  asIScriptModule* module = Build(kRecords);
  ASSERT_NE(module, nullptr);
  Run(module, "void RegisterSaves()");
  PacketData save;
  mScripts.SaveRecords(save);

  PacketData expected;
  expected.AddUInt(2);
  AddRecord(expected, "Weather", 3, 42);
  AddRecord(expected, "Tides", 1, 7); // written before the exception, still saved
  // Compares whole buffers, so the leading count, the order of registration and the case of the
  // names all matter.
  EXPECT_EQ(Bytes(save), Bytes(expected));
  EXPECT_TRUE(Logged("Error: Divide by zero"));
}

TEST_F(ServerScriptManagerTest, RecordsFindTheirLoadFunctionByNameInAnyCase)
{
  asIScriptModule* module = Build(kRecords);
  ASSERT_NE(module, nullptr);
  Run(module, "void RegisterLoads()");
  PacketData load;
  load.AddUInt(3);
  AddRecord(load, "Weather", 3, 42);
  AddRecord(load, "Tides", 1, 7);
  AddRecord(load, "WEATHER", 4, 43); // the same name again goes to the same function
  // Adding left the position behind the data; reading has to start at the count.
  load.mPosition = 0;
  EXPECT_EQ(mScripts.LoadRecords(load), 0);
  // The Tides record has no function and is skipped by its length, or the third record would be
  // misread. LoadLate found no record, yet it is called once after the others, with version 0.
  EXPECT_EQ(GlobalText(module, "gLoaded"), "w42v3;w43v4;late0;");
  EXPECT_TRUE(Logged("Warning: Did not find matching load script for record name: tides")) << Log();
}

TEST_F(ServerScriptManagerTest, SaveThenLoadGivesEachFunctionItsRecord)
{
  asIScriptModule* module = Build(kRecords);
  ASSERT_NE(module, nullptr);
  Run(module, "void RegisterSaves()");
  Run(module, "void RegisterLoads()");
  PacketData save;
  mScripts.SaveRecords(save);
  save.mPosition = 0;
  EXPECT_EQ(mScripts.LoadRecords(save), 0);
  EXPECT_EQ(GlobalText(module, "gLoaded"), "w42v3;late0;");
}

TEST_F(ServerScriptManagerTest, DamagedSectionLoadsWhatIsWholeAndReportsTheRest)
{
  asIScriptModule* module = Build(kRecords);
  ASSERT_NE(module, nullptr);
  Run(module, "void RegisterLoads()");
  struct Case
  {
    const char* what;
    PacketData section;
    const char* loaded;
  };
  std::vector<Case> cases;
  {
    PacketData truncated;
    // Promises two records, of which only the first is whole. It must still load, and the second
    // must not reach LoadWeather.
    truncated.AddUInt(2);
    AddRecord(truncated, "Weather", 3, 42);
    truncated.AddString("Weather");
    truncated.AddUInt(3);
    truncated.AddUInt(1000); // more bytes than remain
    cases.push_back({"record longer than the section", truncated, "w42v3;late0;"});
  }
  {
    PacketData huge;
    // A count with no records behind it: loading has to stop at the end of the data, not after
    // four billion rounds. Both functions then run as if they had no record, and GetInt gives 0.
    huge.AddUInt(0xFFFFFFFF);
    cases.push_back({"count larger than the section", huge, "w0v0;late0;"});
  }
  cases.push_back({"empty section", PacketData(), "w0v0;late0;"});
  for (Case& c : cases)
  {
    // A new manager and module for each case, so that registrations and gLoaded from the case
    // before do not carry over.
    ServerScriptManager scripts(&mSettings);
    ASSERT_EQ(scripts.Initialize(), 0);
    gScript = &scripts;
    asIScriptModule* fresh = scripts.Engine()->GetModule("records", asGM_ALWAYS_CREATE);
    fresh->SetAccessMask(ScriptManager::kGameAccess);
    fresh->AddScriptSection("records.as", kRecords);
    ASSERT_GE(fresh->Build(), 0);
    ScriptCall(scripts, fresh->GetFunctionByDecl("void RegisterLoads()")).Execute();
    c.section.mPosition = 0;
    // The damage is reported by the result, while the functions without a record are still called.
    EXPECT_EQ(scripts.LoadRecords(c.section), -1) << c.what;
    EXPECT_EQ(*static_cast<std::string*>(fresh->GetAddressOfGlobalVar(fresh->GetGlobalVarIndexByName("gLoaded"))),
              c.loaded)
      << c.what;
    // Back to the fixture's manager before the local one goes out of scope.
    gScript = &mScripts;
  }
  EXPECT_TRUE(Logged("Error: Script records in the save are damaged"));
}
