#pragma once
// Sound tests that listen to what was played: OpenAL Soft's wave device records the output into a
// file. The library reads its settings once, at first use, so a process has one recording file,
// set up before the first sound is made.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// The recording's path below the test folder; the prefix names the test program's file.
inline std::string WaveRecordingPath(const std::string& folder, const std::string& prefix)
{
  static const std::string path = [&] {
    std::string base = folder + "/" + prefix + "-" + std::to_string(::getpid());
    std::ofstream(base + ".conf") << "[general]\ndrivers=wave\n[wave]\nfile=" << base << ".wav\n";
    ::setenv("ALSOFT_CONF", (base + ".conf").c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "wave", 1);
    return base + ".wav";
  }();
  return path;
}

// How many of the recording's frames (of `frames` in all) its file may have held when it was
// `bytes` long: its 44-byte header aside, and counting what the writer's buffered writes may still
// have held back (16 KiB; a report made as a clip starts would be a whole clip, tens of kilobytes,
// behind). 0 for an empty recording.
inline size_t FramesWrittenBy(const std::string& path, size_t frames, uintmax_t bytes)
{
  constexpr uintmax_t kHeaderBytes = 44;
  constexpr uintmax_t kWriteSlack = 16384;
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error || frames == 0 || size <= kHeaderBytes || (size - kHeaderBytes) / frames == 0)
    return 0;
  return size_t((bytes + kWriteSlack - kHeaderBytes) / ((size - kHeaderBytes) / frames));
}
