// Throughput of the start-up hash thread against the system's sha1sum over the same 64 MB of
// shared files, both measured in the same run with the files already in the page cache.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Shared/FileSystem/FileSystem.h"

namespace
{
// Thirty-two files of 2 MiB give 32 × 2,097,152 = 67,108,864 bytes. The total is a double, so the
// byte and rate sums in the benchmark are done in floating point.
constexpr int kFileCount = 32;
constexpr size_t kFileSize = size_t(2) << 20;
constexpr double kTotalBytes = double(kFileCount) * kFileSize;

class SharedFolder
{
public:
  SharedFolder()
  {
    // The process id keeps two runs at the same time from writing into, or removing, each other's
    // folder.
    mBase = std::filesystem::temp_directory_path() / ("vostrel-hash-bench-" + std::to_string(getpid()));
    std::filesystem::path shared = mBase / "data" / "shared" / "textures";
    std::filesystem::create_directories(shared);
    uint32_t seed = 1;
    std::string bytes(kFileSize, '\0');
    for (int file = 0; file < kFileCount; ++file)
    {
      for (char& byte : bytes)
      {
        // A linear congruential step that wraps modulo 2^32. The seed carries on from file to
        // file, so the files differ, and the top byte is taken because the low bits of such a
        // generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
      }
      std::filesystem::path path = shared / ("tile" + std::to_string(file) + ".dds");
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before anything reads the file.
      std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
      mFiles += " '" + path.string() + "'";
    }
  }
  ~SharedFolder() { std::filesystem::remove_all(mBase); }

  std::string Base() const { return mBase.string() + "/"; }
  const std::string& FileList() const { return mFiles; }

private:
  std::filesystem::path mBase;
  std::string mFiles;
};

double Seconds(std::chrono::steady_clock::duration duration)
{
  return std::chrono::duration<double>(duration).count();
}

double TimeHashThread(const SharedFolder& folder)
{
  auto start = std::chrono::steady_clock::now();
  FileSystem::Initialize(FileSystem::eServer, folder.Base());
  std::vector<SharedFile> files = FileSystem::SharedFiles();
  double seconds = Seconds(std::chrono::steady_clock::now() - start);
  FileSystem::Shutdown();
  // A run that did not list all 32 files ends the program, so no rate is reported for less work
  // than assumed.
  if (files.size() != size_t(kFileCount))
    std::abort();
  return seconds;
}

double TimeSha1sum(const SharedFolder& folder)
{
  std::string command = "sha1sum" + folder.FileList() + " > /dev/null";
  auto start = std::chrono::steady_clock::now();
  // The time includes starting the shell and the sha1sum process, not the hashing alone.
  if (std::system(command.c_str()) != 0)
    std::abort();
  return Seconds(std::chrono::steady_clock::now() - start);
}
} // namespace

static void BM_HashThreadAgainstSha1sum(benchmark::State& state)
{
  SharedFolder folder;
  TimeSha1sum(folder); // warms the page cache
  double hashSeconds = 0;
  double sha1sumSeconds = 0;
  for (auto _ : state)
  {
    double seconds = TimeHashThread(folder);
    // Only this time counts as the iteration's, since the benchmark is registered with
    // UseManualTime; the sha1sum run below goes into its own counter.
    state.SetIterationTime(seconds);
    hashSeconds += seconds;
    sha1sumSeconds += TimeSha1sum(folder);
  }
  double iterations = double(state.iterations());
  state.SetBytesProcessed(int64_t(kTotalBytes * iterations));
  state.counters["hash_MBps"] = kTotalBytes * iterations / hashSeconds / 1e6;
  state.counters["sha1sum_MBps"] = kTotalBytes * iterations / sha1sumSeconds / 1e6;
  // Both sides read the same bytes, so the rates reduce to a ratio of times: 0.2 s for sha1sum
  // against 0.1 s here gives 2, and above 1 the hash thread is faster.
  state.counters["ratio"] = sha1sumSeconds / hashSeconds;
}
BENCHMARK(BM_HashThreadAgainstSha1sum)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
