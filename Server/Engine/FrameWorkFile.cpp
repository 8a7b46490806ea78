/*
 * Appends one line of text per frame to a stdio stream that the object owns from construction to
 * destruction. A caller without the environment variable gets a null pointer, so it must test
 * before it writes.
 */
#include "Server/Engine/FrameWorkFile.h"

#include "Shared/Foundation/ErrorLog.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr size_t kBufferBytes = 1 << 20; // about 50,000 frames, eight minutes at 100 a second
}

std::unique_ptr<FrameWorkFile> FrameWorkFile::FromEnvironment()
{
  const char* name = std::getenv(kEnvironmentName);
  if (name == nullptr || *name == '\0')
    return nullptr;
  std::FILE* file = std::fopen(name, "w");
  if (file == nullptr)
  {
    LOG_ERROR(std::string("Could not open the frame work file ") + name + ": " + std::strerror(errno));
    return nullptr;
  }
  return std::make_unique<FrameWorkFile>(file);
}

FrameWorkFile::FrameWorkFile(std::FILE* file)
    : mFile(file)
    , mBuffer(kBufferBytes)
{
  // The stream uses mBuffer as its own, so the buffer must outlive it; the destructor's body
  // closes the file before the members go.
  std::setvbuf(mFile, mBuffer.data(), _IOFBF, mBuffer.size());
}

FrameWorkFile::~FrameWorkFile()
{
  std::fclose(mFile);
}

void FrameWorkFile::Write(float workSeconds)
{
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  // Adding a half rounds to the nearest microsecond: 0.0123456 s is written as 12346.
  std::fprintf(mFile, "%" PRId64 " %" PRId64 "\n", int64_t(now.count()), int64_t(workSeconds * 1e6f + 0.5f));
}
