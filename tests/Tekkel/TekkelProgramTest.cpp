// The program itself, run as a build step would run it: no terminal, so it never waits for a key.

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "Shared/Model/Model.h"
#include "Support/TekkelProgram.h"
#include "Support/TempFolder.h"

TEST(TekkelProgramTest, WithoutArgumentsPrintsUsageAndWritesNoLog)
{
  TempFolder folder;
  TekkelRun run = RunTekkel(folder.Path(), "");
  EXPECT_EQ(run.mExitCode, 0);
  EXPECT_EQ(run.mOutput, "You must specify an input file name\nUsage: Tekkel <inputfilename>\n");
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Tekkel.log"));
}

// Each row runs one script in a fresh folder and checks three outlets: the exit code, the console
// and Tekkel.log. A script that cannot be loaded gives 255. One that runs and returns -2 gives 1,
// while a return of 3 still counts as success and gives 0.
TEST(TekkelProgramTest, ExitCodesTellLoadFailuresAndFailedScripts)
{
  struct Case
  {
    const char* script;
    int exitCode;
    // Both texts are matched as substrings, so other output around them does not matter.
    const char* console;
    const char* log;
  };
  const Case cases[] = {
    {"int Other() { return 0; }", 255, "Could not load script: job.as",
     "Error: The script must have the function 'int TkelScript()'. Please add it and try again."},
    {"int TkelScript() { return -2; }", 1, "Script loaded: job.as", "Error: Script failed with error code:-2"},
    {"int TkelScript() { return 3; }", 0, "Script loaded: job.as", "Program start: "},
    {"int TkelScript() { ModelData@ job = ModelData(); job.mInputFilename = \"none.fbx\";"
     " job.mOutputFilename = \"none.tkel\"; ProcessModel(job); return 0; }",
     1, "An error occurred while loading the scene...", "Program start: "},
  };
  for (const Case& c : cases)
  {
    TempFolder folder;
    folder.Write("job.as", c.script);
    TekkelRun run = RunTekkel(folder.Path(), "job.as");
    EXPECT_EQ(run.mExitCode, c.exitCode) << c.script << "\n" << run.mOutput;
    EXPECT_NE(run.mOutput.find(c.console), std::string::npos) << run.mOutput;
    EXPECT_NE(folder.Read("Tekkel.log").find(c.log), std::string::npos) << folder.Read("Tekkel.log");
    // Only the last row names this output. Its script returns 0, yet the exit code is 1, so a
    // failed conversion reaches the exit code without the script passing it on.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "none.tkel"));
  }
}

TEST(TekkelProgramTest, ConvertsModelFilesWhoseNamesUseAnyCaseAndBackslashes)
{
  TempFolder folder;
  ModelFixtures::WriteObjCube(folder, "Art/Cube.obj");
  // Four backslashes here become two in the script source and one in its string, so the program is
  // asked for art\CUBE.obj while the disk holds Art/Cube.obj.
  folder.Write("job.as", "int TkelScript() { ModelData@ job = ModelData(); job.mInputFilename = \"art\\\\CUBE.obj\";"
                         " job.mOutputFilename = \"cube.tkel\"; ProcessModel(job); return 0; }");
  TekkelRun run = RunTekkel(folder.Path(), "job.as");
  EXPECT_EQ(run.mExitCode, 0) << run.mOutput;
  EXPECT_NE(run.mOutput.find("Reading mesh: Cube\n"), std::string::npos) << run.mOutput;
  EXPECT_NE(run.mOutput.find("Mesh written: cube.tkel\n"), std::string::npos);
  Model model;
  std::FILE* file = std::fopen((folder.Path() / "cube.tkel").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(model.ReadModel(file, "cube.tkel"), 0);
  std::fclose(file);
  // Six faces with four corners each give 24: the cube's eight corners are not shared between
  // faces.
  EXPECT_EQ(model.mVertexCount, 24);
}
