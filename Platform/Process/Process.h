#pragma once
// A program this one starts directly, without a shell, so no argument is ever read as shell
// syntax: the program's path, its arguments, entries added to (or replacing in) this program's
// environment, and its working folder. The child inherits every descriptor that is not marked
// close-on-exec. Owned by the thread that started it.
//
// The child outlives the object: the destructor never stops it, it only collects a child that
// has already ended so none is left as a zombie.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class Process
{
public:
  struct Options
  {
    std::string mProgram; // a path; not searched for in PATH
    std::vector<std::string> mArguments; // after the program's own name
    std::vector<std::string> mEnvironment; // "NAME=value" entries
    std::string mWorkingFolder; // empty: this program's working folder
  };

  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts the program. 0, or -1 with a log line naming the program and the reason (no such
  // file, not executable, no working folder, a process already started by this object).
  int Start(const Options& options);

  // True while the child runs; once it has ended, its exit code is kept.
  bool IsRunning();
  // The exit code (128 + the signal for a child ended by a signal) once the child has ended.
  std::optional<int> ExitCode();
  pid_t Pid() const { return mPid; }

private:
  pid_t mPid = -1;
  std::optional<int> mExitCode;
};
