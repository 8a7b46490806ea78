/*
 * Writes a file by way of a temporary sibling that is renamed into place. Once the temporary
 * exists, the first step that fails skips the later ones except the close, is named in the log,
 * and has the temporary removed. The folder is flushed only after the rename.
 */
#include "Platform/Files/AtomicFile.h"

#include "Shared/Foundation/ErrorLog.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string FolderOf(const std::string& path)
{
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  // "/a" gives "/", because cutting at the slash would leave an empty name; "a/b" gives "a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name no other writer uses: this process's id and a counter; a file left over by a crash is
// skipped over.
int CreateTemporary(const std::string& path, mode_t mode, std::string& temporary)
{
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt)
  {
    temporary = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // O_EXCL reports a taken name as EEXIST, the one error worth another name; others go back with
    // errno intact.
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

bool WriteAll(int fd, std::string_view bytes)
{
  while (!bytes.empty())
  {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    // A short write only advances the view, but zero bytes count as failure so the loop cannot
    // spin forever.
    if (written <= 0)
      return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// The rename is durable only once the folder itself is flushed.
void SyncFolder(const std::string& folder)
{
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

void Fail(const std::string& path, const char* step, int error)
{
  LOG_ERROR("Could not write " + path + " (" + step + "): " + std::strerror(error));
}
} // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, bool ownerOnly)
{
  if (path.empty() || path.back() == '/')
  {
    LOG_ERROR("Could not write " + path + ": not a file name");
    return false;
  }
  std::string temporary;
  int fd = CreateTemporary(path, ownerOnly ? 0600 : 0666, temporary);
  if (fd < 0)
  {
    Fail(path, "create", errno);
    return false;
  }
  const char* step = nullptr;
  struct stat old{};
  // The old file's mode is applied before any byte is written, so the contents never sit under
  // wider permissions than the file they replace. It also overrides ownerOnly.
  if (::stat(path.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
    step = "permissions";
  else if (!WriteAll(fd, bytes))
    step = "write";
  else if (::fsync(fd) != 0)
    step = "flush";
  // Saved now because close may overwrite errno.
  int error = errno;
  if (::close(fd) != 0 && !step)
  {
    step = "close";
    error = errno;
  }
  // Renaming only after the flush keeps the final name from pointing at data not yet on disk.
  if (!step && ::rename(temporary.c_str(), path.c_str()) != 0)
  {
    step = "rename";
    error = errno;
  }
  if (step)
  {
    ::unlink(temporary.c_str());
    Fail(path, step, error);
    return false;
  }
  SyncFolder(FolderOf(path));
  return true;
}
