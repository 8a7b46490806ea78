// The whole default content made as the build makes it: the content maker into a fresh folder,
// the model sources, then the model tool on the default models' import script (the avatar with
// its clips and the creature among them), each a process of its own, all held to two cores.
// Target: under 60 s.

#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Runs the command in the folder, its output dropped; true when it ended with 0.
bool Run(const fs::path& folder, const std::string& command)
{
  const std::string line = "cd '" + folder.string() + "' && " + command + " > /dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

bool MakeContent(const fs::path& folder)
{
  const std::string bin = std::string(VOSTREL_BINARY_DIR) + "/bin/";
  return Run(folder, "'" + bin + "ContentMaker' content") &&
         Run(folder, "'" + bin + "ContentMaker' --model-sources model-sources") &&
         Run(folder, "'" + bin + "Tekkel' '" + VOSTREL_SOURCE_DIR + "/data/models/DefaultModels.as'");
}

void BM_MakeTheDefaultContentOnTwoCores(benchmark::State& state)
{
  cpu_set_t cores;
  CPU_ZERO(&cores);
  CPU_SET(0, &cores);
  CPU_SET(1, &cores);
  if (sched_setaffinity(0, sizeof(cores), &cores) != 0)
    state.SkipWithError("could not hold the processes to two cores");
  const fs::path folder = fs::temp_directory_path() / ("vostrel-content-bench-" + std::to_string(::getpid()));
  for (auto _ : state)
  {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto start = std::chrono::steady_clock::now();
    if (!MakeContent(folder))
      state.SkipWithError("the content was not made");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_MakeTheDefaultContentOnTwoCores)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);
} // namespace

BENCHMARK_MAIN();
