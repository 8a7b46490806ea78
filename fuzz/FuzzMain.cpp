// The libFuzzer entry of one target, compiled once per target: FUZZ_HARNESS names the harness
// class and FUZZ_HARNESS_HEADER its header (fuzz/CMakeLists.txt sets both).
//
// Run: build/fuzz/<Target> [libFuzzer flags] <corpus folder>. An empty corpus folder is first
// given the harness's samples, so every run starts from valid inputs. The harness works in a
// folder of its own, removed at exit: in memory (/dev/shm) where there is such a folder, since
// the readers' own writes wait for the disk, else below the temporary folder.

#include FUZZ_HARNESS_HEADER

#include "fuzz/FuzzHarness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
constexpr size_t kMaxInput = 1 << 20;

std::unique_ptr<FUZZ_HARNESS> gHarness;
std::filesystem::path gFolder;

void RemoveFolder()
{
  gHarness.reset();
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

// The first argument that is not a flag is the corpus folder.
void SeedCorpus(int argc, char** argv)
{
  for (int i = 1; i < argc; ++i)
  {
    if (argv[i][0] == '-')
      continue;
    std::error_code error;
    std::filesystem::path corpus(argv[i]);
    if (!std::filesystem::is_directory(corpus, error) || !std::filesystem::is_empty(corpus, error))
      return;
    int n = 0;
    for (const FuzzInput& sample : FUZZ_HARNESS::Samples())
      std::ofstream(corpus / ("sample-" + std::to_string(n++)), std::ios::binary)
        .write(reinterpret_cast<const char*>(sample.data()), std::streamsize(sample.size()));
    std::printf("Seeded %s with %d samples\n", argv[i], n);
    return;
  }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  SeedCorpus(*argc, *argv);
  std::error_code error;
  std::filesystem::path base =
    std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
  gFolder = base / ("VostrelFuzz." + std::to_string(::getpid()));
  std::filesystem::create_directories(gFolder);
  gHarness = MakeFuzzHarness<FUZZ_HARNESS>(gFolder.string() + "/");
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > kMaxInput)
    return 0;
  FuzzResult result = gHarness->Feed(data, size);
  if (!result.mFault.empty())
  {
    std::fprintf(stderr, "Harness rule broken: %s\n", result.mFault.c_str());
    std::abort();
  }
  return 0;
}
