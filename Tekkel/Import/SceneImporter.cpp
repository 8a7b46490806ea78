#include "Tekkel/Import/SceneImporter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Shared/Foundation/PacketData.h"
#include "Tekkel/Import/AssimpReader.h"
#include "Tekkel/Import/SceneStream.h"
#include "Tekkel/Import/SourceScene.h"

namespace
{
// The child's budgets. The library needs a few times a file's size in memory and reads tens of
// megabytes a second; the budgets leave room for slow machines and ten times bigger scenes than
// the file suggests, and stop a file that claims billions of vertices within seconds.
constexpr uint64_t kBaseMemory = 2ull << 30;
constexpr uint64_t kMemoryPerFileByte = 64;
constexpr uint64_t kBaseSeconds = 60;
constexpr uint64_t kSecondsPerMegabyte = 2;
// A child that sleeps (a file that is a pipe nobody writes) uses no processor time.
constexpr uint64_t kWallClockFactor = 2;

struct Budget
{
  uint64_t mMemory = 0; // bytes of address space, beyond what the tool already maps
  uint64_t mSeconds = 0; // processor time
};

Budget BudgetFor(const std::string& path)
{
  std::error_code ignored;
  uint64_t size = std::filesystem::file_size(path, ignored);
  if (ignored)
    size = 0;
  return {kBaseMemory + size * kMemoryPerFileByte, kBaseSeconds + kSecondsPerMegabyte * (size >> 20)};
}

// The address space this process maps now, which the child inherits.
uint64_t AddressSpaceInUse()
{
  uint64_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return pages * uint64_t(::sysconf(_SC_PAGESIZE));
}

void WriteAll(int fd, const uint8_t* bytes, size_t count)
{
  while (count > 0)
  {
    ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return;
    bytes += written;
    count -= size_t(written);
  }
}

[[noreturn]] void RunChild(const std::string& path, int out, const Budget& budget)
{
  rlimit memory{};
  memory.rlim_cur = memory.rlim_max = AddressSpaceInUse() + budget.mMemory;
  ::setrlimit(RLIMIT_AS, &memory);
  rlimit seconds{};
  seconds.rlim_cur = budget.mSeconds;
  seconds.rlim_max = budget.mSeconds + 1;
  ::setrlimit(RLIMIT_CPU, &seconds);

  SourceScene scene;
  std::string error;
  PacketData reply;
  bool read = AssimpReader::ReadFile(path, scene, error);
  reply.AddBool(read);
  if (read)
    SceneStream::Write(scene, reply);
  else
    reply.AddString(error);
  WriteAll(out, reply.mData.data(), reply.Size());
  ::_exit(0);
}

// Everything the child writes until it closes the pipe; false when the deadline passes first.
bool ReadReply(int in, std::chrono::steady_clock::time_point deadline, std::vector<uint8_t>& bytes)
{
  uint8_t buffer[1 << 16];
  for (;;)
  {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    pollfd wait{in, POLLIN, 0};
    int ready = ::poll(&wait, 1, int(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR)
      return false;
    if (ready <= 0)
      continue;
    ssize_t count = ::read(in, buffer, sizeof(buffer));
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return true;
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
}

constexpr const char* kTooLong = "The importer took too long to read the file";

std::string EndOfChild(int status)
{
  if (!WIFSIGNALED(status))
    return "The importer stopped reading the file";
  if (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)
    return kTooLong;
  return std::string("The importer stopped reading the file: ") + ::strsignal(WTERMSIG(status));
}

bool TakeReply(std::vector<uint8_t>& bytes, SourceScene& scene, std::string& error)
{
  PacketData reply(bytes.data(), uint32_t(bytes.size()));
  std::vector<uint8_t>().swap(bytes);
  if (!reply.GetBool())
  {
    error = reply.GetString();
    return false;
  }
  return SceneStream::Read(reply, scene, error);
}
} // namespace

namespace SceneImporter
{
bool Import(const std::string& path, SourceScene& scene, std::string& error)
{
  error.clear();
  Budget budget = BudgetFor(path);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return AssimpReader::ReadFile(path, scene, error);
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0)
  {
    ::close(ends[0]);
    ::close(ends[1]);
    return AssimpReader::ReadFile(path, scene, error);
  }
  if (child == 0)
  {
    ::close(ends[0]);
    RunChild(path, ends[1], budget);
  }
  ::close(ends[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(budget.mSeconds * kWallClockFactor);
  std::vector<uint8_t> bytes;
  bool whole = ReadReply(ends[0], deadline, bytes);
  ::close(ends[0]);
  if (!whole)
    ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
  {
  }
  if (!whole)
    error = kTooLong;
  else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    error = EndOfChild(status);
  if (!error.empty())
    return false;
  return TakeReply(bytes, scene, error);
}
} // namespace SceneImporter
