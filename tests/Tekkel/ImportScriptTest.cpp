/*
 * Runs small AngelScript sources through ImportScript and checks what a script sees, what it
 * leaves for the C++ side and what is logged when it fails. The fixture writes a source to a file,
 * loads, prepares and executes it, and hands back the result code. The first case parks its job in
 * a script global, so the test can read the same object after the script has returned. A separate
 * case checks how ToolLog forms console lines.
 */
#include "Tekkel/Convert/ImportScript.h"

#include <gtest/gtest.h>

#include "Shared/ToolLog/ToolLog.h"
#include "Support/LogCapture.h"
#include "Tekkel/Convert/ModelData.h"

namespace
{
// Members are destroyed in reverse order, so the script engine goes before the log capture and the
// folder it works with.
class ImportScriptTest : public testing::Test
{
protected:
  // Runs a script's TkelScript and returns ExecuteFunction's result, or -100 when it does not build.
  int Run(const std::string& source)
  {
    mFolder.Write("job.as", source);
    mScript.Initialize();
    // Prepare runs only once the module has loaded. The -100 lies outside the codes the scripts
    // here return, so a build failure cannot be taken for a failed check.
    if (mScript.LoadModule(mFolder.File("job.as"), "Script") < 0 || mScript.Prepare() < 0)
      return -100;
    return mScript.ExecuteFunction();
  }

  TempFolder mFolder;
  LogCapture mLog;
  ImportScript mScript;
};
} // namespace

// Each check returns its own code, so a failure names the rule that broke.
TEST_F(ImportScriptTest, ScriptTypesBehaveAsDeclared)
{
  // Some checks depend on the steps before them. Code -8 requires RotateX to replace the earlier
  // turn about z: had it been added, mRight.mX would be cos(0.5), about 0.88, and not 1. Code -9
  // requires the position to survive that. Code -10 requires AddMeshSettings to clear the texture
  // names, so the object can be filled again for the next mesh. The handle in gJob keeps the job
  // alive after TkelScript returns.
  const char* source = R"(
bool Near(float a, float b) { return a - b < 0.0001f && b - a < 0.0001f; }
int TkelScript()
{
  MeshSettings@ settings = MeshSettings();
  if (!Near(settings.mRoughness, 0.8f) || settings.mMetalness != 0) return -1;
  if (settings.mShaderType != eModel || settings.mAlphaShaderType != eLeaf) return -2;
  ModelData@ job = ModelData();
  if (job.mScale.mX != 1 || job.mScale.mY != 1 || job.mScale.mZ != 1) return -3;
  if (!job.mRetargetAnimations || job.mIgnoreAnimations || job.mBakeFirstAnimationFrame) return -4;
  if (job.mIgnoreMeshTransforms || job.mSwapVertexOrder) return -5;

  Fpt3 zero(0);
  zero.Normalize();
  if (zero.mX != 0 || zero.mY != 0 || zero.mZ != 0) return -6;
  Fpt3 v(3, 4, 0);
  v.Normalize();
  if (!Near(v.mX, 0.6f) || !Near(v.mY, 0.8f)) return -7;

  Matrix m(RotateZ(0.5f));
  m.mPos = Fpt3(1, 2, 3);
  m.RotateX(1.5707964f);
  if (!Near(m.mRight.mX, 1) || !Near(m.mRight.mY, 0) || !Near(m.mUp.mZ, 1) || !Near(m.mForward.mY, -1)) return -8;
  if (m.mPos.mX != 1 || m.mPos.mY != 2 || m.mPos.mZ != 3) return -9;

  settings.mTexture = "rock.dds";
  settings.mTextureNormalmap = "rock_n.dds";
  settings.mExtraData.AddFloat("Sway", 1.0f);
  settings.mExtraData.AddFloat("Sway", 2.0f);
  job.AddMeshSettings(settings);
  if (settings.mTexture != "" || settings.mTextureNormalmap != "") return -10;
  job.AddAnimationSplit("Run", 30, 60, 30);
  job.RotateX(90);
  job.RotateY(90);
  job.mExtraData.AddInt("Count", 3);
  job.mExtraData.AddString("Kind", "tree");
  job.mExtraData.AddMatrix("Grip", Matrix(RotateY(1)));
  job.mExtraData.AddFloat3("Tip", Fpt3(1, 2, 3));
  job.mExtraData.AddBool("Solid", true);
  job.AnimationTweak("Run", "Hips", Matrix());
  @gJob = job;
  return 0;
}
ModelData@ gJob;
)";
  ASSERT_EQ(Run(source), 0) << mLog.Text();
  AngelScript::asIScriptModule* module = mScript.Engine()->GetModule("Script");
  // The global is a handle, so its address is that of a pointer, and one dereference gives the job
  // itself.
  ModelData* job = *static_cast<ModelData**>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("gJob")));
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->mMeshSettings.size(), 1u);
  EXPECT_EQ(job->mMeshSettings[0].mTexture, "rock.dds");
  // Adding the same name twice keeps both entries in the order they were added, the first still
  // with 1.0.
  ASSERT_EQ(job->mMeshSettings[0].mExtraData.mEntries.size(), 2u);
  EXPECT_EQ(job->mMeshSettings[0].mExtraData.mEntries[0].mFloatValue, 1.0f);
  ASSERT_EQ(job->mAnimationSplits.size(), 1u);
  // Frames become seconds through the rate given last: 30 / 30 = 1 and 60 / 30 = 2.
  EXPECT_FLOAT_EQ(job->mAnimationSplits[0].mStartTime, 1.0f);
  EXPECT_FLOAT_EQ(job->mAnimationSplits[0].mEndTime, 2.0f);
  Matrix rx(RotateX{(90.0f / 180.0f) * 3.1415927f});
  Matrix ry(RotateY{(90.0f / 180.0f) * 3.1415927f});
  // The turns build up in call order, x before y. The swapped product is checked as well because
  // it must differ, or the order would go unproved.
  EXPECT_EQ(job->mRotation, rx * ry);
  EXPECT_NE(job->mRotation, ry * rx);
  std::vector<int32_t> types;
  for (const GenericTypeEntry& entry : job->mExtraData.mEntries)
    types.push_back(entry.mType);
  // The numbers follow the script's calls: int, string, matrix, float3, bool.
  EXPECT_EQ(types, (std::vector<int32_t>{5, 3, 2, 1, 4}));
  EXPECT_EQ(job->mExtraData.mEntries[3].mFpt3Value, Fpt3(1, 2, 3));
  ASSERT_EQ(job->mAnimationTweaks.size(), 1u);
  EXPECT_EQ(job->mAnimationTweaks[0].mBoneName, "Hips");
}

TEST_F(ImportScriptTest, ProcessModelResetsTheJobAndWritesNothingForUnreadableInput)
{
  // An earlier output already exists, so the test can tell whether a failed job touches it.
  mFolder.Write("old.tkel", "old model");
  std::string source = R"(
int TkelScript()
{
  ModelData@ job = ModelData();
  job.mInputFilename = ")" + mFolder.File("missing.fbx") + R"(";
  job.mOutputFilename = ")" + mFolder.File("old.tkel") + R"(";
  job.mScale = Fpt3(2);
  ProcessModel(job);
  if (job.mInputFilename != "" || job.mOutputFilename != "" || job.mScale.mX != 1) return -1;
  return 0;
}
)";
  // The code is 0 even though the model failed: ProcessModel counts the failure in FailedJobs and
  // the script carries on with a reset job.
  EXPECT_EQ(Run(source), 0) << mLog.Text();
  EXPECT_EQ(mScript.FailedJobs(), 1);
  EXPECT_EQ(mFolder.Read("old.tkel"), "old model");
}

TEST_F(ImportScriptTest, FailuresAreLoggedAsThePartsSay)
{
  struct Case
  {
    const char* source;
    int result;
    const char* message;
  };
  // The first two sources do not build. The third returns its own negative code, which is logged
  // and passed on. The fourth compiles but divides by zero while running, which gives -1 and a log
  // line naming the file, module, function and line.
  const Case cases[] = {
    {"int Other() { return 0; }", -100,
     "The script must have the function 'int TkelScript()'. Please add it and try again."},
    {"int TkelScript() { return nope; }", -100, "Please correct the errors in the script and try again."},
    {"int TkelScript() { return -2; }", -2, "Script failed with error code:-2"},
    {"int TkelScript() { int z = 0; return 1 / z; }", -1, "job.as Script int TkelScript():1"},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(Run(c.source), c.result) << c.source;
    EXPECT_TRUE(mLog.Contains(c.message)) << c.source << "\n" << mLog.Text();
    // Run initialises the script engine anew, so the current one is released before the next case.
    mScript.Release();
  }
}

TEST(ToolLogTest, ConsoleLinesCarryTagsAndColoursOnlyOnATerminal)
{
  // Level 1 is an error, 2 a warning, and 0 gets no tag. Without a terminal the text must hold no
  // escape codes.
  EXPECT_EQ(ToolLog::ConsoleLine(1, "bad", false), "Error: bad\n");
  EXPECT_EQ(ToolLog::ConsoleLine(2, "odd", false), "Warning: odd\n");
  EXPECT_EQ(ToolLog::ConsoleLine(0, "note", false), "note\n");
  // The tag is bold red, or bold yellow for a warning, and the text bold white. The reset stands
  // before the line break, so the colour does not run on into the next line.
  EXPECT_EQ(ToolLog::ConsoleLine(1, "bad", true), "\033[1;31mError:\033[1;37m bad\033[0m\n");
  EXPECT_EQ(ToolLog::ConsoleLine(2, "odd", true), "\033[1;33mWarning:\033[1;37m odd\033[0m\n");
}
