// Runaway scripts against the host's guard: a function stopped for running too long is refused
// afterwards, and the script time of a frame is bounded, tighter once something was stopped.
#include "ScriptTestSupport.h"

#include "Shared/Script/ScriptCall.h"

#include <chrono>
#include <thread>

using namespace AngelScript;

namespace
{
constexpr const char* kSource = R"(
int Spin() { int n = 0; while (true) n++; return n; }
int Whirl() { int n = 0; while (true) n++; return n; }
int Twirl() { int n = 0; while (true) n++; return n; }
int One() { return 1; }
)";

class ScriptGuardTest : public ScriptTest
{
protected:
  void SetUp() override
  {
    ScriptTest::SetUp();
    mModule = BuildText("mods", kSource);
    ASSERT_NE(mModule, nullptr);
  }
  // The function's result, or -1 when the run was stopped or refused.
  int Run(const char* declaration, double limit)
  {
    ScriptCall call(mScripts, mModule->GetFunctionByDecl(declaration));
    if (call.Execute(limit) < 0)
      return -1;
    return int(call.Context()->GetReturnDWord());
  }
  size_t Count(const std::string& text) const
  {
    size_t count = 0;
    for (const std::string& line : LogLines())
      count += line.find(text) != std::string::npos;
    return count;
  }

  asIScriptModule* mModule = nullptr;
};
} // namespace

TEST_F(ScriptGuardTest, AFunctionStoppedForRunningTooLongIsRefusedAfterwards)
{
  EXPECT_EQ(Run("int Spin()", 0.05), -1);
  EXPECT_EQ(Count("Script stopped: it ran longer than 50 ms in mods.as mods int Spin()"), 1u) << LogText();
  EXPECT_TRUE(Logged("Warning: Calls of mods int Spin() are refused for 60 s")) << LogText();

  for (int use = 0; use < 20; ++use)
    EXPECT_EQ(Run("int Spin()", 0.05), -1);
  EXPECT_EQ(Count("Script stopped:"), 1u) << "refused calls never start: " << LogText();
  EXPECT_EQ(Count("Script call refused: mods int Spin() was stopped for running too long (1 calls refused"), 1u)
    << "the refusals are logged once a second, with their count: " << LogText();
  EXPECT_EQ(Run("int One()", 0.05), 1) << "other functions still run";
  EXPECT_EQ(mScripts.Context()->GetState(), asEXECUTION_UNINITIALIZED);
}

TEST_F(ScriptGuardTest, AfterAStopTheRestOfTheFrameAndTheNextFramesGetLittleScriptTime)
{
  mScripts.BeginFrame();
  EXPECT_EQ(Run("int Spin()", 0.05), -1);
  // Its own limit would allow ten minutes: the frame's time, a quarter second after the stop, ends it.
  EXPECT_EQ(Run("int Whirl()", 600.0), -1);
  EXPECT_EQ(Count("Error: Script stopped: the frame's script time ran out in mods.as mods int Whirl()"), 1u)
    << LogText();
  EXPECT_TRUE(Logged("Warning: Calls of mods int Whirl() are refused for 60 s")) << "it alone used that time";
  EXPECT_EQ(Run("int One()", 600.0), -1) << "the frame's script time is spent";
  mScripts.EndFrame();
  EXPECT_TRUE(Logged("Warning: Skipped 1 script calls: the frame's script time was spent")) << LogText();

  // The frames that follow a stop get a quarter second of script time in all.
  mScripts.BeginFrame();
  EXPECT_EQ(Run("int One()", 600.0), 1);
  EXPECT_EQ(Run("int Twirl()", 600.0), -1);
  EXPECT_EQ(Count("the frame's script time ran out in mods.as mods int Twirl()"), 1u) << LogText();
  mScripts.EndFrame();
}

TEST_F(ScriptGuardTest, ACallCutShortBecauseOthersSpentTheFrameIsNotRefused)
{
  mScripts.BeginFrame();
  EXPECT_EQ(Run("int Spin()", 0.05), -1);
  // Other work of the frame takes most of what is left after the stop.
  std::this_thread::sleep_for(std::chrono::duration<double>(ScriptGuard::kWarySeconds * 0.8));
  EXPECT_EQ(Run("int Whirl()", 600.0), -1);
  mScripts.EndFrame();
  EXPECT_EQ(Count("Error: Script stopped: the frame's script time ran out in mods.as mods int Whirl()"), 1u)
    << LogText();
  EXPECT_EQ(Count("Calls of mods int Whirl() are refused"), 0u) << LogText();

  mScripts.BeginFrame();
  EXPECT_EQ(Run("int Whirl()", 600.0), -1) << "it runs again, and uses the whole frame";
  mScripts.EndFrame();
  EXPECT_EQ(Count("the frame's script time ran out in mods.as mods int Whirl()"), 2u) << LogText();
  EXPECT_EQ(Count("Calls of mods int Whirl() are refused"), 1u) << LogText();
}

TEST_F(ScriptGuardTest, OutsideAFrameOnlyTheCallsOwnLimitCounts)
{
  EXPECT_EQ(Run("int Spin()", 0.05), -1);
  mScripts.BeginFrame();
  mScripts.EndFrame();
  EXPECT_EQ(Run("int Whirl()", 0.3), -1);
  EXPECT_EQ(Count("Error: Script stopped: it ran longer than 300 ms in mods.as mods int Whirl()"), 1u) << LogText();
}
