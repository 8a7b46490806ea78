/*
 * Starts real child processes and judges them by what they leave behind: exit codes, output files,
 * a byte in an inherited pipe and captured log lines. Script cases go through RunScript, which
 * hands the text to /bin/sh and lets WaitForExit poll for the code. The fixture's log capture also
 * supplies the temporary folder that scripts write into.
 */
#include "Platform/Process/Process.h"

#include "Support/LogCapture.h"
#include "Support/StateWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{
// Polls every 2 ms until the child ends or kStateWait has passed, so this loop finishes even if
// the child hangs.
std::optional<int> WaitForExit(Process& process)
{
  auto until = std::chrono::steady_clock::now() + kStateWait;
  while (process.IsRunning() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return process.ExitCode();
}

// Runs a shell script as the started program, with the extra arguments as its $1, $2, ...
std::optional<int> RunScript(const std::string& script, std::vector<std::string> arguments = {},
                             std::vector<std::string> environment = {}, std::string folder = {})
{
  Process process;
  // With sh -c, the word after the script becomes $0, so "script" fills that slot and the caller's
  // first argument lands in $1.
  arguments.insert(arguments.begin(), {"-c", script, "script"});
  if (process.Start({"/bin/sh", arguments, environment, folder}) < 0)
    return std::nullopt;
  return WaitForExit(process);
}
} // namespace

class ProcessTest : public testing::Test
{
protected:
  LogCapture mLog;
  // Refers into mLog, so it must stay declared after it: members are initialised in declaration
  // order.
  const TempFolder& mFolder = mLog.Folder();
};

TEST_F(ProcessTest, ArgumentsReachTheChildAsTheyAreWithoutAShell)
{
  const std::string tricky = "a;b $(touch pwned) `x` \"q\" *";
  EXPECT_EQ(RunScript("printf %s \"$1\" > \"$2\"; exit 3", {tricky, mFolder.File("out")}), 3);
  EXPECT_EQ(mFolder.Read("out"), tricky);
  EXPECT_FALSE(std::filesystem::exists(mFolder.Path() / "pwned"));
}

TEST_F(ProcessTest, EnvironmentEntriesAreAddedOrReplaced)
{
  ::setenv("VOSTREL_PROCESS_TEST_OLD", "old", 1);
  // HOME is not among the entries passed, so its value in the output shows that they are merged
  // into the inherited environment instead of replacing it.
  EXPECT_EQ(RunScript("printf '%s|%s|%s' \"$VOSTREL_PROCESS_TEST_OLD\" \"$VOSTREL_PROCESS_TEST_NEW\" \"$HOME\" > out",
                      {}, {"VOSTREL_PROCESS_TEST_OLD=replaced", "VOSTREL_PROCESS_TEST_NEW=added"},
                      mFolder.Path().string()),
            0);
  EXPECT_EQ(mFolder.Read("out"), std::string("replaced|added|") + std::getenv("HOME"));
  ::unsetenv("VOSTREL_PROCESS_TEST_OLD");
}

TEST_F(ProcessTest, ChildRunsInTheWorkingFolderAndInheritsOpenDescriptors)
{
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(RunScript("pwd -P > out; printf x >&" + std::to_string(ends[1]), {}, {}, mFolder.Path().string()), 0);
  ::close(ends[1]);
  char byte = 0;
  EXPECT_EQ(::read(ends[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  ::close(ends[0]);
  // pwd -P prints the path with symbolic links resolved, so the expected path is made canonical
  // too.
  EXPECT_EQ(mFolder.Read("out"), std::filesystem::canonical(mFolder.Path()).string() + "\n");
}

TEST_F(ProcessTest, SignalledChildReportsTheSignal)
{
  // $$ is the shell's own process id, so the shell itself dies from the signal; SIGTERM is 15 on
  // Linux, which gives 143.
  EXPECT_EQ(RunScript("kill -TERM $$"), 128 + SIGTERM);
}

TEST_F(ProcessTest, StartFailuresAreLoggedAndReturnMinusOne)
{
  struct Case
  {
    const char* mWhat;
    Process::Options mOptions;
  };
  const Case cases[] = {
    {"missing program", {mFolder.File("NoSuchProgram"), {}, {}, {}}},
    {"not executable", {mFolder.File("Test.log"), {}, {}, {}}},
    {"missing working folder", {"/bin/true", {}, {}, mFolder.File("no/such/folder")}},
  };
  for (const Case& each : cases)
  {
    Process process;
    EXPECT_EQ(process.Start(each.mOptions), -1) << each.mWhat;
    EXPECT_FALSE(process.IsRunning()) << each.mWhat;
    EXPECT_TRUE(mLog.Contains("Could not start " + each.mOptions.mProgram)) << each.mWhat;
  }
}

TEST_F(ProcessTest, OneObjectStartsOneProcess)
{
  Process process;
  ASSERT_EQ(process.Start({"/bin/true", {}, {}, {}}), 0);
  // The refused second start must leave the first child's state intact, because its exit code is
  // still read below.
  EXPECT_EQ(process.Start({"/bin/true", {}, {}, {}}), -1);
  EXPECT_EQ(WaitForExit(process), 0);
}
