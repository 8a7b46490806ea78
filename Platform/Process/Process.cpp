/*
 * Starts a child with posix_spawn and follows it with waits that never block. Start builds the
 * argument and environment strings first and then pointer arrays into them, so the strings must
 * stay unchanged until the spawn call returns. IsRunning collects an ended child and stores its
 * code in mExitCode; ExitCode and the destructor go through it, so collecting happens in one
 * place.
 */
#include "Platform/Process/Process.h"

#include "Shared/Foundation/ErrorLog.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// This program's environment with the entries replaced or added.
std::vector<std::string> Environment(const std::vector<std::string>& entries)
{
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry)
  {
    std::string_view current(*entry);
    // The name ends at the first '='; without one the whole entry counts as the name. The size
    // check below keeps the '=' test inside the string: NAME=1 replaces NAME=0 but leaves NAME2=0
    // alone.
    std::string_view name = current.substr(0, current.find('='));
    bool replaced = false;
    for (const std::string& each : entries)
      replaced = replaced || (each.size() > name.size() && each.compare(0, name.size(), name) == 0 &&
                              each[name.size()] == '=');
    if (!replaced)
      result.emplace_back(current);
  }
  result.insert(result.end(), entries.begin(), entries.end());
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
  std::vector<char*> pointers;
  for (std::string& text : texts)
    pointers.push_back(text.data());
  // The spawn call finds the length of argv and envp by this closing null pointer.
  pointers.push_back(nullptr);
  return pointers;
}
} // namespace

Process::~Process()
{
  IsRunning();
}

int Process::Start(const Options& options)
{
  if (mPid > 0)
  {
    LOG_ERROR("Could not start " + options.mProgram + ": a process was already started");
    return -1;
  }
  std::vector<std::string> arguments{options.mProgram};
  arguments.insert(arguments.end(), options.mArguments.begin(), options.mArguments.end());
  std::vector<std::string> environment = Environment(options.mEnvironment);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.mWorkingFolder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.mWorkingFolder.c_str());
  // The error number is the return value here, so errno is not consulted.
  int error = ::posix_spawn(&mPid, options.mProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0)
  {
    mPid = -1;
    LOG_ERROR("Could not start " + options.mProgram + ": " + std::strerror(error));
    return -1;
  }
  LOG_DETAIL("Started " + options.mProgram + " as process " + std::to_string(mPid));
  return 0;
}

bool Process::IsRunning()
{
  // Once collected, the pid may be given to another process, so a stored exit code rules out a
  // second wait.
  if (mPid <= 0 || mExitCode)
    return false;
  int status = 0;
  pid_t result;
  do
    result = ::waitpid(mPid, &status, WNOHANG);
  while (result < 0 && errno == EINTR);
  if (result == 0)
    return true;
  // A child that returns 3 gives 3; one ended by SIGKILL (9) gives 137.
  if (result == mPid)
    mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  else
    mExitCode = -1; // collected elsewhere: its code is unknown
  return false;
}

std::optional<int> Process::ExitCode()
{
  IsRunning();
  return mExitCode;
}
