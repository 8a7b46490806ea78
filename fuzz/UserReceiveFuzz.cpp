// libFuzzer entry: any bytes as one client message to a live user in one of the login stages
// (byte 0 chooses the stage, see UserReceiveHarness). Build with clang and
// -DVOSTREL_BUILD_FUZZERS=ON, then run build/fuzz/UserReceiveFuzz.

#include "UserReceiveHarness.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static std::unique_ptr<UserReceiveHarness> harness = [] {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "VostrelUserReceiveFuzz";
    std::filesystem::create_directories(folder);
    return std::make_unique<UserReceiveHarness>(folder.string() + "/");
  }();
  if (size > 1u << 16)
    return 0;
  harness->Feed(data, size);
  return 0;
}
