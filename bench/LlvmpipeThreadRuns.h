#pragma once
// Frame benchmarks on Mesa's software renderer run once per llvmpipe thread setting, each in a
// process of its own (llvmpipe reads LP_NUM_THREADS once, when the process makes its first
// context): with 1, the frame and the fill anchor each rasterize on one thread, so their ratio
// holds on a loaded machine; with llvmpipe's own default (a thread a processor), the frame rate a
// player gets. The program's main calls RunPerLlvmpipeThreads; each run prints its own table.
// What the benchmarks keep until the end (a game, a window) goes in `afterRuns`, which a run's
// process calls before it returns from main, while the libraries it uses are still there.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

extern char** environ;

// What a run's figures stand for, for the benchmarks' labels.
inline std::string LlvmpipeThreadsLabel()
{
  const char* threads = std::getenv("LP_NUM_THREADS");
  return threads ? std::string("LP_NUM_THREADS=") + threads : std::string("llvmpipe's default threads");
}

// Set in the processes that run the benchmarks.
inline constexpr const char* kLlvmpipeRunVariable = "VOSTREL_BENCH_LLVMPIPE_RUN";

// Whether this process is one of the runs (not the one that starts them).
inline bool InLlvmpipeRun() { return std::getenv(kLlvmpipeRunVariable) != nullptr; }

// One run per setting (0: llvmpipe's default), in the order given; a setting's own process runs
// the benchmarks. The first failed run's exit code, else 0. Called again for other runs (with
// other environment) when the one before has returned.
inline int RunPerLlvmpipeThreads(int argc, char** argv, std::initializer_list<int> settings,
                                 const std::function<void()>& afterRuns = {})
{
  if (InLlvmpipeRun())
  {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
      return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (afterRuns)
      afterRuns();
    benchmark::Shutdown();
    return 0;
  }
  ::setenv(kLlvmpipeRunVariable, "1", 1);
  int failed = 0;
  for (int threads : settings)
  {
    if (threads > 0)
      ::setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    else
      ::unsetenv("LP_NUM_THREADS");
    pid_t child = 0;
    int status = 0;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0 ||
        ::waitpid(child, &status, 0) != child)
      status = 1 << 8;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (failed == 0)
      failed = code;
  }
  ::unsetenv(kLlvmpipeRunVariable);
  return failed;
}
