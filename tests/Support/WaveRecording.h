#pragma once
// Sound tests that listen to what was played: OpenAL Soft's wave device records the output into a
// file. The library reads its settings once, at first use, so a process has one recording file,
// set up before the first sound is made.

#include <cstdlib>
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
