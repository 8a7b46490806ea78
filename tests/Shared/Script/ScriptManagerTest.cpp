/*
 * Builds small scripts into modules, runs them on the shared script context and compares return
 * values, log lines and console lines with what is expected. Native functions and types a script
 * names are registered first, then the module is built, then a function is called through RunInt
 * or a local ScriptCall. CallInner and Complain go the other way: scripts call them, and they
 * re-enter the host through gScript while the outer run is still active. Line numbers expected in
 * the log are those of the fixture scripts, so editing a fixture can break a test here.
 */
#include "ScriptTestSupport.h"

#include "Shared/Foundation/Random.h"
#include "Shared/Script/ScriptCall.h"
#include "Shared/Script/ScriptRef.h"

#include <cmath>

using namespace AngelScript;

namespace
{
// Outlives a single test, so a test that compares it clears it first. Destructor events and
// console lines go into the same list in the record test, which makes their relative order
// visible.
std::vector<std::string> gEvents;

// Native type that scripts hold by reference count; its destructor records the moment the last
// reference goes.
class Widget : public ScriptRef
{
public:
  ~Widget() override { gEvents.push_back("destroyed"); }
  int mSize = 3;
};

// Runs a function of the calling script's module on the shared context while that script runs.
int CallInner(const std::string& declaration, int value)
{
  // Works only while a script is running: the active context gives the calling script function,
  // and that function's module is where the declaration is looked up.
  asIScriptFunction* function = asGetActiveContext()->GetFunction()->GetModule()->GetFunctionByDecl(declaration.c_str());
  ScriptCall call(*gScript, function);
  // -100 marks a call that could not be prepared, -1 below a run that failed, so a script can tell
  // the two apart.
  if (!call.Ready())
    return -100;
  // The argument goes in after the constructor has prepared the function and before Execute starts
  // it.
  call.Context()->SetArgDWord(0, static_cast<asDWORD>(value));
  if (call.Execute() < 0)
    return -1;
  return static_cast<int>(call.Context()->GetReturnDWord());
}

// Called from inside a script, so the call stack still holds the levels the trace has to list.
void Complain()
{
  gScript->StackTrace();
}

// Calls a function without arguments that returns int; -1000 when the run failed.
int RunInt(ScriptManager& scripts, asIScriptModule* module, const char* declaration, double timeLimit = 0)
{
  ScriptCall call(scripts, module->GetFunctionByDecl(declaration));
  if (call.Execute(timeLimit) < 0)
    return -1000;
  // Read while the call object is alive, because the context behind it is shared with later calls.
  return static_cast<int>(call.Context()->GetReturnDWord());
}
} // namespace

TEST_F(ScriptTest, ExceptionIsLoggedWithTextSectionModuleFunctionAndLine)
{
  asIScriptModule* module = BuildFixture("mods", "exception.as");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(RunInt(mScripts, module, "int Caller()"), -1000);

  std::string section = FixturePath("exception.as");
  // The text has to end the log line, so the row number is compared in full: 12 is the failing row
  // in Foo, and 17 below is the row in Caller that called it.
  EXPECT_TRUE(Logged("Error: Divide by zero in " + section + " mods void Foo():12")) << LogText();
  EXPECT_TRUE(Logged("  called from " + section + " mods int Caller():17")) << LogText();
  EXPECT_NE(LogText().find(":ScriptManager::ScriptException:"), std::string::npos);

  // The context stays usable for the next call.
  EXPECT_EQ(RunInt(mScripts, BuildText("next", "int One() { return 1; }"), "int One()"), 1);
}

TEST_F(ScriptTest, StackTraceListsEveryLevelFromTheInnermost)
{
  // Registered before the build, since the compiler resolves the name when it compiles stack.as.
  mScripts.Engine()->RegisterGlobalFunction("void Complain()", asFUNCTION(Complain), asCALL_CDECL);
  asIScriptModule* module = BuildFixture("stack", "stack.as");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(RunInt(mScripts, module, "int Top()"), 0);

  std::string section = FixturePath("stack.as");
  std::vector<std::string> errors;
  // Keeps the lines written by StackTrace and cuts each one after ": Error: ", which is 9
  // characters long, so time and origin do not enter the comparison.
  for (const std::string& line : LogLines())
    if (line.find(":ScriptManager::StackTrace:") != std::string::npos)
      errors.push_back(line.substr(line.find(": Error: ") + 9));
  EXPECT_EQ(errors, (std::vector<std::string>{"Stacktrace for above error: ", section + " stack void Deep():5",
                                               section + " stack int Top():10"}));
}

TEST_F(ScriptTest, NestedCallRunsOnTheSharedContextAndTheOuterScriptContinues)
{
  mScripts.Engine()->RegisterGlobalFunction("int CallInner(const string &in, int)", asFUNCTION(CallInner),
                                             asCALL_CDECL);
  asIScriptModule* module = BuildFixture("nested", "nested.as");
  ASSERT_NE(module, nullptr);

  // The console lines below show that the outer script went on after both inner calls: one
  // returned 10, the other failed and came back as -1 from CallInner.
  EXPECT_EQ(RunInt(mScripts, module, "int Outer()"), 15);
  EXPECT_EQ(mConsole, (std::vector<std::string>{"inner 5", "outer 10 -1"}));
  EXPECT_TRUE(Logged("Error: Divide by zero in " + FixturePath("nested.as") + " nested int Broken(int):12"))
    << LogText();
  // Nothing of the nested runs is left on the context.
  EXPECT_EQ(mScripts.Context()->GetState(), asEXECUTION_UNINITIALIZED);
}

TEST_F(ScriptTest, TimeLimitOfTheOuterRunStopsNestedRunsToo)
{
  // The engine belongs to the fixture and is new for this test, so the registration made in the
  // previous test has to be repeated.
  mScripts.Engine()->RegisterGlobalFunction("int CallInner(const string &in, int)", asFUNCTION(CallInner),
                                             asCALL_CDECL);
  asIScriptModule* module = BuildFixture("nested", "nested.as");
  ASSERT_NE(module, nullptr);
  // CallInner gives its nested run no limit of its own, so the 50 ms reported for Spin can only
  // come from this outer call. Both levels must be logged as stopped: the inner run first ends,
  // then the outer one must not carry on.
  EXPECT_EQ(RunInt(mScripts, module, "int CallsSpinner()", 0.05), -1000);
  EXPECT_NE(LogText().find("Script stopped: it ran longer than 50 ms in " + FixturePath("nested.as") +
                           " nested int Spin(int):"),
            std::string::npos)
    << LogText();
  EXPECT_NE(LogText().find("Script stopped: it ran longer than 50 ms in " + FixturePath("nested.as") +
                           " nested int CallsSpinner():"),
            std::string::npos)
    << LogText();
  EXPECT_TRUE(mConsole.empty());
  EXPECT_EQ(RunInt(mScripts, BuildText("next", "int One() { return 1; }"), "int One()"), 1);
}

TEST_F(ScriptTest, RunThatLoopsIsStoppedAtItsTimeLimit)
{
  asIScriptModule* module = BuildFixture("loop", "loop.as");
  ASSERT_NE(module, nullptr);
  // The limit is in seconds, so 0.05 appears in the log as 50 ms.
  EXPECT_EQ(RunInt(mScripts, module, "int InstallScript()", 0.05), -1000);
  EXPECT_NE(LogText().find("Error: Script stopped: it ran longer than 50 ms in " + FixturePath("loop.as") +
                           " loop int InstallScript():"),
            std::string::npos)
    << LogText();
  // The limit belonged to that run only.
  EXPECT_EQ(RunInt(mScripts, BuildText("next", "int One() { return 1; }"), "int One()"), 1);
}

TEST_F(ScriptTest, ReleasingTheLastReferenceDestroysTheRecordAtOnce)
{
  gEvents.clear();
  ASSERT_EQ(RegisterScriptRefType<Widget>(mScripts.Engine(), "Widget"), 0);
  mScripts.Engine()->RegisterObjectProperty("Widget", "int mSize", asOFFSET(Widget, mSize));
  // Replaces the fixture's sink, so console lines land between the destructor events instead of in
  // mConsole.
  mScripts.SetConsoleSink([](const std::string& line) { gEvents.push_back(line); });
  asIScriptModule* module = BuildFixture("records", "records.as");
  ASSERT_NE(module, nullptr);

  EXPECT_EQ(RunInt(mScripts, module, "int DropRecord()"), 0);
  // The first record dies at "@kept = null", the second when the function returns.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"destroyed", "after drop", "destroyed"}));

  gEvents.clear();
  // This function leaves a reference behind in the module, so nothing may be destroyed when it
  // returns. The record goes after the module is discarded and the collector has run.
  EXPECT_EQ(RunInt(mScripts, module, "int KeepRecord()"), 7);
  EXPECT_TRUE(gEvents.empty());
  module->Discard();
  mScripts.Engine()->GarbageCollect();
  EXPECT_EQ(gEvents, (std::vector<std::string>{"destroyed"}));
}

// The original holds two references when it is copied: one from construction, one from AddRef. A
// copied count would start the new object at 2, and its single Release would then leave it alive.
// The releases at the end match: one for the copy, two for the original.
TEST_F(ScriptTest, CopiedRecordStartsWithItsOwnReference)
{
  Widget* original = new Widget;
  original->AddRef();
  Widget* copy = new Widget(*original);
  EXPECT_EQ(copy->RefCount(), 1);
  copy->Release();
  original->Release();
  original->Release();
}

TEST_F(ScriptTest, ConsoleMaskSeesTheAddOnsButNotTheGameInterface)
{
  // AngelScript shows a module those registered items whose access mask shares a bit with the
  // module's own mask.
  constexpr asDWORD kConsoleAccess = 2;
  asIScriptModule* allowed = BuildFixture("console", "console_allowed.as", kConsoleAccess);
  ASSERT_NE(allowed, nullptr);
  EXPECT_EQ(RunInt(mScripts, allowed, "int Count()"), 3 + 3 + 2 + 4);

  // Reuses the module name, which makes the builder replace the earlier module; the pointer in
  // allowed must not be used from here on.
  EXPECT_EQ(BuildFixture("console", "console_masked.as", kConsoleAccess), nullptr);
  EXPECT_NE(LogText().find("No matching symbol 'gScript'"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("No matching symbol 'Random'"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("Type 'Fpt3' is not available for this module"), std::string::npos) << LogText();
  // The same script builds for a game module.
  EXPECT_NE(BuildFixture("game", "console_masked.as"), nullptr);
}

// The pair (6:3) is row and column in the fixture. The console stays empty because it is not
// marked as executing; the next test sets that mark and expects the message there as well.
TEST_F(ScriptTest, CompilerErrorIsLoggedWithSectionRowAndColumn)
{
  EXPECT_EQ(BuildFixture("broken", "syntax_error.as"), nullptr);
  std::string expected = ":MessageCallback:";
  bool found = false;
  for (const std::string& line : LogLines())
    if (line.find(expected) != std::string::npos &&
        line.find(": Error: " + FixturePath("syntax_error.as") + " (6:3) Expected ',' or ';'") != std::string::npos)
      found = true;
  EXPECT_TRUE(found) << LogText();
  EXPECT_TRUE(mConsole.empty());
}

TEST_F(ScriptTest, WarningWhileTheConsoleRunsALineGoesToLogAndConsole)
{
  // The mark is needed during the build, since that is when the compiler reports its messages.
  mScripts.SetConsoleExecuting(true);
  ASSERT_NE(BuildFixture("warn", "warning.as"), nullptr);
  mScripts.SetConsoleExecuting(false);

  std::string section = FixturePath("warning.as");
  bool found = false;
  for (const std::string& line : LogLines())
    if (line.find(":MessageCallback:") != std::string::npos && line.find(": Warning: " + section + " (7:9) ") != std::string::npos)
      found = true;
  EXPECT_TRUE(found) << LogText();
  ASSERT_FALSE(mConsole.empty());
  // The console wording differs from the log's: column 9 of (7:9) appears as "at character: 9".
  EXPECT_NE(mConsole.back().find(" at character: 9"), std::string::npos) << mConsole.back();
}

TEST_F(ScriptTest, ScriptLogWritesTheLogAndTheConsole)
{
  asIScriptModule* module = BuildText("log", "int Say() { gScript.Log('hello there'); return 0; }");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(RunInt(mScripts, module, "int Say()"), 0);
  EXPECT_NE(LogText().find(":ScriptManager::LogScript:"), std::string::npos);
  // The log line carries the "Script: " prefix, while the console receives the bare text.
  EXPECT_TRUE(Logged(": Script: hello there")) << LogText();
  EXPECT_EQ(mConsole, std::vector<std::string>{"hello there"});
}

TEST_F(ScriptTest, RandomFunctionsFollowTheGameGenerator)
{
  asIScriptModule* module = BuildText("random", R"(
    uint R(uint n) { return Random(n); }
    float RF(float x) { return RandomFloat(x); }
    float P(float a, float b) { return Pow(a, b); })");
  ASSERT_NE(module, nullptr);

  // Zero must give 0 on every draw, and 4000000000 lies above the signed 32-bit range, so a signed
  // conversion on the way would show.
  for (asUINT n : {0u, 1u, 2u, 6u, 1000u, 4000000000u})
  {
    Random::Seed(77);
    std::vector<asUINT> expected;
    for (int i = 0; i < 5; ++i)
      expected.push_back(static_cast<asUINT>(static_cast<float>(Random::Next()) / 32768.0f * static_cast<float>(n)));
    // Seeding again replays the five draws used for the expected values. This holds only if a
    // script call takes exactly one draw; an extra one would shift the later results.
    Random::Seed(77);
    for (int i = 0; i < 5; ++i)
    {
      ScriptCall call(mScripts, module->GetFunctionByDecl("uint R(uint)"));
      call.Context()->SetArgDWord(0, n);
      ASSERT_EQ(call.Execute(), 0);
      EXPECT_EQ(call.Context()->GetReturnDWord(), expected[i]) << "n " << n << " draw " << i;
      // No unsigned result is below 0, so the upper bound is checked for the other values of n.
      if (n > 0)
      {
        EXPECT_LT(call.Context()->GetReturnDWord(), n);
      }
    }
  }

  // The generator's top draw gives the top of both ranges: n - 1 for Random, exactly x for RandomFloat.
  uint32_t topSeed = 0;
  // Looks for the first seed whose very first draw is the maximum. The test itself uses up that
  // draw, so the blocks below seed again before they call the script.
  for (Random::Seed(topSeed); Random::Next() != Random::kMax; Random::Seed(++topSeed))
  {
  }
  {
    Random::Seed(topSeed);
    ScriptCall call(mScripts, module->GetFunctionByDecl("uint R(uint)"));
    call.Context()->SetArgDWord(0, 6);
    ASSERT_EQ(call.Execute(), 0);
    // The top draw scaled to 6 lies just under 6 and is cut to 5, so the result never reaches n.
    EXPECT_EQ(call.Context()->GetReturnDWord(), 5u);
  }
  {
    Random::Seed(topSeed);
    ScriptCall call(mScripts, module->GetFunctionByDecl("float RF(float)"));
    call.Context()->SetArgFloat(0, 1.0f);
    ASSERT_EQ(call.Execute(), 0);
    EXPECT_EQ(call.Context()->GetReturnFloat(), 1.0f);
  }
  {
    ScriptCall call(mScripts, module->GetFunctionByDecl("float P(float, float)"));
    call.Context()->SetArgFloat(0, 2.0f);
    call.Context()->SetArgFloat(1, 10.0f);
    ASSERT_EQ(call.Execute(), 0);
    EXPECT_EQ(call.Context()->GetReturnFloat(), 1024.0f);
  }
}
