#pragma once
// A virtual X display of the test's own, for tests that press keys, move the pointer or read a
// window's pixels back from the X server. The suite runs its tests side by side on one shared
// display, where another test's window may take the keyboard focus between a test's focus request
// and its key press, move the shared pointer before a click, or lie over the window a capture
// reads. While one of these lives, DISPLAY names a fresh Xvfb that only this test process and the
// programs it starts use; the shared display comes back when it goes.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

class PrivateDisplay
{
public:
  PrivateDisplay()
  {
    if (const char* shared = std::getenv("DISPLAY"))
      mShared = shared;
    int ready[2];
    if (::pipe(ready) != 0)
      return;
    // Only Xvfb gets the write end: it is closed here once Xvfb has it.
    ::fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    // Xvfb picks a free display number and writes it to the descriptor once it accepts clients.
    std::string fd = std::to_string(ready[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    mPid = ::fork();
    if (mPid == 0)
    {
      // Xvfb ends with the test even when the test is killed (a time-out) before it could end it.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent)
        ::_exit(127);
      // Its log goes nowhere.
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    bool started = mPid > 0;
    ::close(ready[1]);
    std::string number;
    char c = 0;
    while (started && ::read(ready[0], &c, 1) == 1 && c != '\n')
      number += c;
    ::close(ready[0]);
    if (!started)
      mPid = 0;
    if (number.empty())
      return;
    mName = ":" + number;
    ::setenv("DISPLAY", mName.c_str(), 1);
  }

  ~PrivateDisplay()
  {
    if (mShared)
      ::setenv("DISPLAY", mShared->c_str(), 1);
    else
      ::unsetenv("DISPLAY");
    if (mPid <= 0)
      return;
    ::kill(mPid, SIGTERM);
    int status = 0;
    while (::waitpid(mPid, &status, 0) < 0 && errno == EINTR)
    {
    }
  }

  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // Whether the display runs and DISPLAY names it.
  bool Running() const { return !mName.empty(); }
  const std::string& Name() const { return mName; }

private:
  pid_t mPid = 0;
  std::string mName;
  std::optional<std::string> mShared;
};
