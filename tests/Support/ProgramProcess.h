#pragma once
// One of our programs started in a test's own program folder (VOSTREL_HOME), with pipes on its
// standard input, output and error. The process is always killed when the object goes.

#include "Support/ProcessWindow.h"
#include "StateWait.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

class ProgramProcess
{
public:
  // The built program of that name; a path (with a slash) is taken as it is.
  static std::string Binary(const std::string& program)
  {
    return program.find('/') != std::string::npos ? program : std::string(VOSTREL_BINARY_DIR) + "/bin/" + program;
  }

  // Starts the program with the arguments; extraEnvironment entries are "NAME=value". It runs in
  // the working folder when one is given, else in the test's.
  ProgramProcess(const std::string& program, const std::filesystem::path& home, std::vector<std::string> arguments = {},
                 std::vector<std::string> extraEnvironment = {}, const std::filesystem::path& workingFolder = {})
    : mHome(home)
    , mLogName(std::filesystem::path(program).filename().string() + ".log")
  {
    int input[2], output[2], error[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, error[1], 2);
    if (!workingFolder.empty())
      posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());

    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
      if (std::strncmp(*entry, "VOSTREL_HOME=", 13) != 0)
        environment.emplace_back(*entry);
    environment.push_back("VOSTREL_HOME=" + home.string());
    for (std::string& entry : extraEnvironment)
      environment.push_back(entry);
    arguments.insert(arguments.begin(), Binary(program));
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    if (::posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
      mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    ::close(error[1]);
    mInput = input[1];
    mOutput = output[0];
    mError = error[0];
    ::fcntl(mOutput, F_SETFL, O_NONBLOCK);
    ::fcntl(mError, F_SETFL, O_NONBLOCK);
  }

  ~ProgramProcess()
  {
    if (Running())
    {
      ::kill(mPid, SIGKILL);
      ::waitpid(mPid, nullptr, 0);
    }
    for (int fd : {mInput, mOutput, mError})
      if (fd >= 0)
        ::close(fd);
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  bool Started() const { return mPid > 0; }
  pid_t Pid() const { return mPid; }

  bool Running()
  {
    if (mPid <= 0 || mExitCode)
      return false;
    int status = 0;
    if (::waitpid(mPid, &status, WNOHANG) == mPid)
    {
      mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }

  void Signal(int signal) { ::kill(mPid, signal); }

  // This program's own window once it is mapped: the test display is shared by every test running
  // beside this one, so the window is found by its process, never by its class. 0 when none
  // showed within the wait or the program ended first; WindowsSeen() then says what the display
  // showed instead.
  unsigned long WaitForWindow(std::chrono::milliseconds wait = kDefaultWait)
  {
    auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until && Running())
    {
      if (unsigned long window = FindProcessWindow(mPid, &mWindowsSeen))
        return window;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }
  // What the last search of WaitForWindow saw, for the message of a test that found no window.
  std::string WindowsSeen() const
  {
    return "No window of process " + std::to_string(mPid) + (mExitCode ? " (it ended)" : "") +
           "; the display showed:\n" + mWindowsSeen;
  }

  // Holds a key (an xdotool key name) down in this program's own visible window until the program
  // ends, as a player holds a key for at least a frame; the pointer moves into the window and the
  // window takes the focus first, whatever other window of the shared test display had it. The
  // exit code, or none when the window never showed or the program did not end within the wait.
  std::optional<int> HoldKeyUntilExit(const std::string& key, std::chrono::milliseconds wait = kDefaultWait)
  {
    unsigned long window = WaitForWindow();
    std::string id = std::to_string(window);
    std::string press = "xdotool mousemove --window " + id + " 4 4 windowfocus --sync " + id + " keydown " + key;
    if (window == 0 || std::system((press + " >/dev/null 2>&1").c_str()) != 0)
      return std::nullopt;
    std::optional<int> exitCode = WaitForExit(wait);
    [[maybe_unused]] int released = std::system(("xdotool keyup " + key + " >/dev/null 2>&1").c_str());
    return exitCode;
  }

  void Type(const std::string& text) { [[maybe_unused]] ssize_t n = ::write(mInput, text.data(), text.size()); }
  void CloseInput()
  {
    ::close(mInput);
    mInput = -1;
  }

  // How long a wait lasts unless the test says otherwise (a server builds its world at start-up).
  static constexpr std::chrono::milliseconds kDefaultWait = kStateWait;

  // The exit code once the process has ended within the wait; none while it still runs.
  std::optional<int> WaitForExit(std::chrono::milliseconds wait = kDefaultWait)
  {
    auto until = std::chrono::steady_clock::now() + wait;
    while (Running() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Running();
    return mExitCode;
  }

  // The program's own log, "<program>.log" in its folder.
  std::string Log() const { return ReadFile(mHome / mLogName); }

  // Waits until the log holds the text.
  bool WaitForLog(const std::string& text, std::chrono::milliseconds wait = kDefaultWait)
  {
    return WaitFor([&] { return Log().find(text) != std::string::npos; }, wait);
  }
  // Waits until standard output holds the text.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds wait = kDefaultWait)
  {
    return WaitFor([&] { return Output().find(text) != std::string::npos; }, wait);
  }

  const std::string& Output()
  {
    Drain(mOutput, mOutputText);
    return mOutputText;
  }
  const std::string& Errors()
  {
    Drain(mError, mErrorText);
    return mErrorText;
  }

  static std::string ReadFile(const std::filesystem::path& path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Waits until the condition holds; false when the time ran out.
  template <class Condition>
  bool WaitFor(Condition condition, std::chrono::milliseconds wait)
  {
    auto until = std::chrono::steady_clock::now() + wait;
    while (!condition())
    {
      if (std::chrono::steady_clock::now() >= until)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

private:
  static void Drain(int fd, std::string& text)
  {
    char bytes[4096];
    ssize_t got;
    while (fd >= 0 && (got = ::read(fd, bytes, sizeof(bytes))) > 0)
      text.append(bytes, size_t(got));
  }

  static std::vector<char*> Pointers(std::vector<std::string>& texts)
  {
    std::vector<char*> pointers;
    for (std::string& text : texts)
      pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  std::filesystem::path mHome;
  std::string mLogName;
  pid_t mPid = -1;
  std::optional<int> mExitCode;
  int mInput = -1;
  int mOutput = -1;
  int mError = -1;
  std::string mOutputText;
  std::string mErrorText;
  std::string mWindowsSeen;
};
