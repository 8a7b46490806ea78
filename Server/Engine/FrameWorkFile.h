#pragma once
// A record of every engine frame's own work time, for the tests and benchmarks that measure a
// running server from outside.
//
// Test-only: the environment variable VOSTREL_TEST_FRAME_WORK_FILE names the file. When it is set
// the server writes one line a frame, "<monotonic ms> <work us>": the steady clock (the same clock
// every process of the machine reads) at the end of the frame's work in whole milliseconds, and
// the work in whole microseconds. Lines go through a large buffer, flushed when full and when the
// server ends, so a frame never waits for the disk. Unset, nothing is written. Engine thread.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class FrameWorkFile
{
public:
  static constexpr const char* kEnvironmentName = "VOSTREL_TEST_FRAME_WORK_FILE";

  // The file the environment names, opened for writing; null when the variable is unset, or when
  // the file cannot be opened (logged).
  static std::unique_ptr<FrameWorkFile> FromEnvironment();

  explicit FrameWorkFile(std::FILE* file);
  ~FrameWorkFile();
  FrameWorkFile(const FrameWorkFile&) = delete;
  FrameWorkFile& operator=(const FrameWorkFile&) = delete;

  void Write(float workSeconds);

private:
  std::FILE* mFile;
  std::vector<char> mBuffer;
};
