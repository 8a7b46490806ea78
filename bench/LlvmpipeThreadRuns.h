#pragma once
// Frame benchmarks on Mesa's software renderer run once per llvmpipe thread setting, each in a
// process of its own (llvmpipe reads LP_NUM_THREADS once, when the process makes its first
// context): with 1, the frame and the fill anchor each rasterize on one thread, so their ratio
// holds on a loaded machine; with llvmpipe's own default (a thread a processor), the frame rate a
// player gets. The program's main calls RunPerLlvmpipeThreads; each run prints its own table.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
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

// One run per setting (0: llvmpipe's default), in the order given; a setting's own process runs
// the benchmarks. The first failed run's exit code, else 0.
inline int RunPerLlvmpipeThreads(int argc, char** argv, std::initializer_list<int> settings)
{
  static constexpr const char* kRunVariable = "VOSTREL_BENCH_LLVMPIPE_RUN";
  if (std::getenv(kRunVariable) != nullptr)
  {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
      return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  }
  ::setenv(kRunVariable, "1", 1);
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
  return failed;
}
