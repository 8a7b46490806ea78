/*
 * Carries fixed-size messages one way through a pipe, from ProcessLink to ProcessLinkListener. The
 * listener creates the pipe and names its write end in an environment entry; the server has to be
 * started between Create and CloseServerEnd, and a copy left open here would keep the read end
 * from ever seeing the end of the pipe. Both ends are non-blocking: a full pipe costs the message
 * being posted, and an empty one just ends the read. Received bytes collect in mPending until a
 * whole message is there.
 */
#include "Platform/ProcessLink/ProcessLink.h"

#include "Shared/Foundation/ErrorLog.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Lowest byte first, whatever the machine's own order: 0x0102 is written as 02 01 00 00.
void PutUint32(char* out, uint32_t value)
{
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetUint32(const char* in)
{
  uint32_t value = 0;
  // The cast to unsigned char has to come first: a plain char holding 0xFF may be negative, and
  // widening it would set all the higher bits as well.
  for (int i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return value;
}

// The descriptor number in text, or -1 when the text is no plain non-negative number.
int ParseDescriptor(const char* text)
{
  int fd = -1;
  const char* end = text + std::strlen(text);
  auto [last, error] = std::from_chars(text, end, fd);
  // The number must use up the whole text, so "7x" and an empty text both give -1.
  if (error != std::errc() || last != end || fd < 0)
    return -1;
  return fd;
}

bool IsWritablePipe(int fd)
{
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode))
    return false;
  int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}
} // namespace

ProcessLink::~ProcessLink()
{
  Drop();
}

bool ProcessLink::OpenFromEnvironment()
{
  const char* value = std::getenv(kEnvironmentName);
  if (!value)
    return false;
  std::string text(value);
  ::unsetenv(kEnvironmentName);
  int fd = ParseDescriptor(text.c_str());
  if (fd < 0 || !IsWritablePipe(fd))
  {
    LOG_WARNING(std::string("Ignoring ") + kEnvironmentName + "=" + text + ": it names no writable pipe");
    return false;
  }
  // An earlier link is closed only now, after the new descriptor passed its checks, so a bad entry
  // leaves that link working.
  Drop();
  mFd = fd;
  ::fcntl(mFd, F_SETFD, FD_CLOEXEC);
  ::fcntl(mFd, F_SETFL, ::fcntl(mFd, F_GETFL) | O_NONBLOCK);
  // A client that closed its end must not end the server with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

void ProcessLink::Drop()
{
  if (mFd >= 0)
    ::close(mFd);
  mFd = -1;
}

bool ProcessLink::IsConnected() const
{
  if (mFd < 0)
    return false;
  // The write end of a pipe reports an error once no reader is left.
  pollfd state{mFd, 0, 0};
  if (::poll(&state, 1, 0) < 0)
    return false;
  // No events were requested above because poll reports these three conditions regardless.
  return (state.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

bool ProcessLink::Post(uint32_t code, int32_t value)
{
  if (mFd < 0)
    return false;
  char bytes[kMessageSize];
  PutUint32(bytes, code);
  PutUint32(bytes + 4, static_cast<uint32_t>(value));
  // Eight bytes are below the pipe's atomic size: a message arrives whole or not at all.
  ssize_t written;
  do
    written = ::write(mFd, bytes, sizeof(bytes));
  while (written < 0 && errno == EINTR);
  if (written == static_cast<ssize_t>(sizeof(bytes)))
    return true;
  // A full pipe means a slow client, so the link stays open for later messages. Other failures
  // close it, after which Post returns false at once.
  if (written < 0 && errno == EAGAIN)
  {
    LOG_WARNING("Single-player client is not reading its messages; message " + std::to_string(code) + " dropped");
    return false;
  }
  LOG_DETAIL("Single-player client window is gone");
  Drop();
  return false;
}

ProcessLinkListener::~ProcessLinkListener()
{
  CloseServerEnd();
  if (mReadEnd >= 0)
    ::close(mReadEnd);
}

int ProcessLinkListener::Create()
{
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
  {
    LOG_ERROR(std::string("Could not create the single-player link: ") + std::strerror(errno));
    return -1;
  }
  mReadEnd = ends[0];
  ::fcntl(mReadEnd, F_SETFL, ::fcntl(mReadEnd, F_GETFL) | O_NONBLOCK);
  // Only the write end is inherited by the server.
  mServerEnd = ends[1];
  ::fcntl(mServerEnd, F_SETFD, 0);
  mClosed = false;
  return 0;
}

std::string ProcessLinkListener::EnvironmentEntry() const
{
  return std::string(ProcessLink::kEnvironmentName) + "=" + std::to_string(mServerEnd);
}

void ProcessLinkListener::CloseServerEnd()
{
  if (mServerEnd >= 0)
    ::close(mServerEnd);
  mServerEnd = -1;
}

bool ProcessLinkListener::Receive(ProcessLinkMessage& message)
{
  // Reads only while less than one message is pending, so messages already received go out first.
  // One read can bring up to 32 of them (256 / 8), and a partial one waits in mPending for its
  // remaining bytes.
  while (mPending.size() < ProcessLink::kMessageSize && mReadEnd >= 0 && !mClosed)
  {
    char bytes[256];
    ssize_t got = ::read(mReadEnd, bytes, sizeof(bytes));
    if (got > 0)
      mPending.append(bytes, static_cast<size_t>(got));
    else if (got == 0)
      mClosed = true;
    else if (errno != EINTR)
      break;
  }
  if (mPending.size() < ProcessLink::kMessageSize)
    return false;
  message.mCode = GetUint32(mPending.data());
  message.mValue = static_cast<int32_t>(GetUint32(mPending.data() + 4));
  mPending.erase(0, ProcessLink::kMessageSize);
  return true;
}
