#pragma once
// The shape every fuzz target shares. A harness is a class that
//   - is built once per process, from nothing or from a writable folder (a string ending in "/")
//     when it reads or writes files;
//   - names small valid inputs that mutations start from: static std::vector<FuzzInput> Samples();
//   - takes one input at a time: FuzzResult Feed(const uint8_t* data, size_t size), which must
//     never crash, overread or leak, whatever the bytes, and leaves the harness ready for the
//     next input.
// The libFuzzer entry (FuzzMain.cpp) and the seeded replay of the tests (FuzzReplay.h) are both
// built from this shape, so a new target is one harness class and one line in CMakeLists.txt.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using FuzzInput = std::vector<uint8_t>;

struct FuzzResult
{
  // The reader took the input as good (a loaded file, a handled message).
  bool mAccepted = false;
  // A rule the harness checks after the input that did not hold; empty when all held.
  std::string mFault;
};

template <class Harness>
concept FuzzHarness = requires(Harness harness, const uint8_t* data, size_t size) {
  { Harness::Samples() } -> std::same_as<std::vector<FuzzInput>>;
  { harness.Feed(data, size) } -> std::same_as<FuzzResult>;
} && (std::is_default_constructible_v<Harness> || std::is_constructible_v<Harness, const std::string&>);

// Builds a harness, handing it the folder when it takes one.
template <FuzzHarness Harness>
std::unique_ptr<Harness> MakeFuzzHarness(const std::string& folder)
{
  if constexpr (std::is_constructible_v<Harness, const std::string&>)
    return std::make_unique<Harness>(folder);
  else
    return std::make_unique<Harness>();
}

// An input of a harness that reads a selector byte first (a stage, a mode): the selector, then
// the bytes of any byte container.
template <class Bytes>
FuzzInput SelectorInput(uint8_t selector, const Bytes& bytes)
{
  FuzzInput input;
  input.reserve(bytes.size() + 1);
  input.push_back(selector);
  input.insert(input.end(), bytes.begin(), bytes.end());
  return input;
}

// Writes an input as a whole file for a reader of files, plainly: unlike the program's own
// writes it does not wait for the disk, which keeps the replays fast.
inline bool WriteFuzzFile(const std::string& path, const void* bytes, size_t size)
{
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(static_cast<const char*>(bytes), std::streamsize(size));
  return bool(file);
}
