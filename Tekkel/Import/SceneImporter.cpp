#include "Tekkel/Import/SceneImporter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Shared/Foundation/PacketData.h"
#include "Tekkel/Import/AssimpReader.h"
#include "Tekkel/Import/SceneStream.h"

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
// A reply starts above the sizes the memory pool serves, so a child never carves (and
// zero-fills) pool chunks it would use once.
constexpr size_t kReplyStart = 1 << 20;
// Each reply: a byte (1 read, 0 not), a uint32 length, then the scene or the reason.
constexpr size_t kReplyHeader = 5;

constexpr const char* kTooLong = "The importer took too long to read the file";

struct Budget
{
  uint64_t mMemory = 0;  // bytes of address space, beyond what the tool already maps
  uint64_t mSeconds = 0; // processor time
};

Budget BudgetFor(const std::vector<std::string>& paths, size_t first)
{
  uint64_t largest = 0;
  uint64_t total = 0;
  for (size_t i = first; i < paths.size(); ++i)
  {
    std::error_code ignored;
    uint64_t size = std::filesystem::file_size(paths[i], ignored);
    size = ignored ? 0 : size;
    largest = std::max(largest, size);
    total += size;
  }
  return {kBaseMemory + largest * kMemoryPerFileByte, kBaseSeconds + kSecondsPerMegabyte * (total >> 20)};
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

void Reply(int out, const PacketData& reply)
{
  uint8_t header[kReplyHeader] = {reply.mData[0]};
  uint32_t length = reply.Size() - 1;
  std::memcpy(header + 1, &length, sizeof(length));
  WriteAll(out, header, kReplyHeader);
  WriteAll(out, reply.mData.data() + 1, length);
}

[[noreturn]] void RunChild(const std::vector<std::string>& paths, size_t first, int out, const Budget& budget)
{
  // The child dies of its faults plainly: handlers it inherited (a debugger's, a fuzzer's) would
  // act for the tool, which judges the end itself.
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXCPU})
    ::signal(fault, SIG_DFL);
  rlimit memory{};
  memory.rlim_cur = memory.rlim_max = AddressSpaceInUse() + budget.mMemory;
  ::setrlimit(RLIMIT_AS, &memory);
  rlimit seconds{};
  seconds.rlim_cur = budget.mSeconds;
  seconds.rlim_max = budget.mSeconds + 1;
  ::setrlimit(RLIMIT_CPU, &seconds);
  for (size_t i = first; i < paths.size(); ++i)
  {
    SourceScene scene;
    std::string error;
    PacketData reply;
    reply.mData.reserve(kReplyStart);
    bool read = AssimpReader::ReadFile(paths[i], scene, error);
    reply.AddBool(read);
    if (read)
      SceneStream::Write(scene, reply);
    else
      reply.AddString(error);
    Reply(out, reply);
  }
  ::_exit(0);
}

// Reads exactly count bytes; false at the end of the pipe or when the deadline passes first
// (timedOut then tells which).
bool ReadExactly(int in, uint8_t* out, size_t count, std::chrono::steady_clock::time_point deadline, bool& timedOut)
{
  while (count > 0)
  {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
    {
      timedOut = true;
      return false;
    }
    pollfd wait{in, POLLIN, 0};
    int ready = ::poll(&wait, 1, int(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR)
      return false;
    if (ready <= 0)
      continue;
    ssize_t got = ::read(in, out, count);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    out += got;
    count -= size_t(got);
  }
  return true;
}

std::string EndOfChild(int status)
{
  if (!WIFSIGNALED(status))
    return "The importer stopped reading the file";
  if (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)
    return kTooLong;
  return std::string("The importer stopped reading the file: ") + ::strsignal(WTERMSIG(status));
}

// The child's replies, each into its result as it arrives, until the child ends or the deadline
// passes; the number of whole replies.
size_t TakeReplies(int in, std::chrono::steady_clock::time_point deadline, ImportedScene* results, size_t count,
                   bool& timedOut)
{
  size_t taken = 0;
  uint8_t header[kReplyHeader];
  while (taken < count && ReadExactly(in, header, kReplyHeader, deadline, timedOut))
  {
    uint32_t length = 0;
    std::memcpy(&length, header + 1, sizeof(length));
    PacketData reply;
    reply.mData.resize(length);
    if (!ReadExactly(in, reply.mData.data(), length, deadline, timedOut))
      break;
    ImportedScene& result = results[taken++];
    if (header[0] != 0)
      result.mRead = SceneStream::Read(reply, result.mScene, result.mError);
    else
      result.mError = reply.GetString();
  }
  return taken;
}

// Reads the files from `first` on in one child; the number of results it gave before it ended,
// with the reason it ended in the result after them. -1 when no child could be started.
int64_t ImportInChild(const std::vector<std::string>& paths, size_t first, std::vector<ImportedScene>& results)
{
  Budget budget = BudgetFor(paths, first);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return -1;
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0)
  {
    ::close(ends[0]);
    ::close(ends[1]);
    return -1;
  }
  if (child == 0)
  {
    ::close(ends[0]);
    RunChild(paths, first, ends[1], budget);
  }
  ::close(ends[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(budget.mSeconds * kWallClockFactor);
  bool timedOut = false;
  size_t taken = TakeReplies(ends[0], deadline, &results[first], paths.size() - first, timedOut);
  ::close(ends[0]);
  if (timedOut)
    ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
  {
  }
  if (first + taken < paths.size())
    results[first + taken].mError = timedOut ? kTooLong : EndOfChild(status);
  return int64_t(taken);
}
} // namespace

namespace SceneImporter
{
std::vector<ImportedScene> Import(const std::vector<std::string>& paths)
{
  std::vector<ImportedScene> results(paths.size());
  size_t next = 0;
  while (next < paths.size())
  {
    int64_t taken = ImportInChild(paths, next, results);
    if (taken < 0)
    {
      for (; next < paths.size(); ++next)
        results[next].mRead = AssimpReader::ReadFile(paths[next], results[next].mScene, results[next].mError);
      break;
    }
    // The file the child ended on has its reason; the next child starts after it.
    next += size_t(taken) + 1;
  }
  return results;
}
} // namespace SceneImporter
