/*
 * Turns signals and typed lines into one queue of events that Poll hands out singly. The signal
 * handler writes a byte to a pipe, which wakes the wait in Poll; ReadInput gathers typed bytes in
 * mPending and ParseLines cuts them into commands. Initialize has to come first, as Poll finds
 * nothing new without the pipe. The pipe and the replaced signal actions are file-wide variables,
 * so a second console alive at the same time would overwrite them. RestoreSignals puts the old
 * actions back before it closes the pipe the handler writes to.
 */
#include "Platform/ServerConsole/ServerConsole.h"

#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
constexpr char kExitByte = 'x';
constexpr char kSessionEndByte = 'h';
constexpr size_t kMaxLineLength = 4096;

// Signal handlers may only write to the wake-up pipe; the main thread reads it in Poll.
int gWakeRead = -1;
int gWakeWrite = -1;
struct sigaction gOldInterrupt;
struct sigaction gOldTerminate;
struct sigaction gOldHangUp;
struct sigaction gOldPipe;
struct sigaction gOldTerminalInput;
struct sigaction gOldTerminalOutput;

// Runs in the middle of whatever code the signal interrupted, so it calls only write, which is
// permitted in a handler, and gives that code its errno back. The pipe does not block: if it is
// full the byte is lost, but those already in it still wake the main thread.
void OnSignal(int signal)
{
  int savedErrno = errno;
  char byte = signal == SIGHUP ? kSessionEndByte : kExitByte;
  [[maybe_unused]] ssize_t ignored = ::write(gWakeWrite, &byte, 1);
  errno = savedErrno;
}

void Install(int signal, void (*handler)(int), struct sigaction* old)
{
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, old);
}

std::string Trimmed(const std::string& text)
{
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return "";
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lowered(std::string text)
{
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}
} // namespace

ServerConsole::~ServerConsole()
{
  RestoreSignals();
}

int ServerConsole::Initialize(int inputFd, int outputFd)
{
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
  {
    LOG_ERROR("Could not create the console's signal pipe");
    return -1;
  }
  gWakeRead = wake[0];
  gWakeWrite = wake[1];
  mOutputFd = outputFd;
  // A descriptor that is not open fails this query and is left unwatched, which also makes the
  // server count as a service.
  mInputFd = ::fcntl(inputFd, F_GETFD) == -1 ? -1 : inputFd;
  mService = mInputFd < 0 || !::isatty(mInputFd);
  Install(SIGINT, OnSignal, &gOldInterrupt);
  Install(SIGTERM, OnSignal, &gOldTerminate);
  Install(SIGHUP, OnSignal, &gOldHangUp);
  // A reader that went away (a closed stdout pipe) must not end the server.
  Install(SIGPIPE, SIG_IGN, &gOldPipe);
  // A server started in the background of a shell must not be stopped for touching the
  // terminal: reading it then fails, and the console stops reading.
  Install(SIGTTIN, SIG_IGN, &gOldTerminalInput);
  Install(SIGTTOU, SIG_IGN, &gOldTerminalOutput);
  mInstalled = true;
  return 0;
}

void ServerConsole::RestoreSignals()
{
  if (!mInstalled)
    return;
  ::sigaction(SIGINT, &gOldInterrupt, nullptr);
  ::sigaction(SIGTERM, &gOldTerminate, nullptr);
  ::sigaction(SIGHUP, &gOldHangUp, nullptr);
  ::sigaction(SIGPIPE, &gOldPipe, nullptr);
  ::sigaction(SIGTTIN, &gOldTerminalInput, nullptr);
  ::sigaction(SIGTTOU, &gOldTerminalOutput, nullptr);
  ::close(gWakeRead);
  ::close(gWakeWrite);
  gWakeRead = gWakeWrite = -1;
  mInstalled = false;
}

ServerConsole::Event ServerConsole::Poll(int timeoutMs)
{
  // One read can bring several lines; their events go out one per call, without waiting, before
  // anything new is polled.
  if (!mQueued.empty())
    return TakeQueuedEvent();
  if (!mInstalled)
    return {};
  // The second entry is left out of the count once input has closed, while the signal pipe stays
  // watched.
  pollfd watched[2] = {{gWakeRead, POLLIN, 0}, {mInputFd, POLLIN, 0}};
  int count = mInputFd >= 0 ? 2 : 1;
  // A signal interrupts this wait even with SA_RESTART, so the call may return no event although
  // the byte is in the pipe; the next call finds it.
  if (::poll(watched, count, std::max(timeoutMs, 0)) <= 0)
    return {};
  if (watched[0].revents & POLLIN)
  {
    char bytes[16];
    ssize_t got = ::read(gWakeRead, bytes, sizeof(bytes));
    for (ssize_t i = 0; i < got; ++i)
      mQueued.push_back({bytes[i] == kSessionEndByte ? eSessionEnd : eExit, ""});
  }
  // Every reported condition leads to a read, not just POLLIN: a hang-up then shows up as end of
  // input and stops the watching, where ignoring it would make each later poll return at once.
  if (count == 2 && watched[1].revents)
    ReadInput();
  return mQueued.empty() ? Event{} : TakeQueuedEvent();
}

ServerConsole::Event ServerConsole::TakeQueuedEvent()
{
  Event event = mQueued.front();
  mQueued.erase(mQueued.begin());
  return event;
}

void ServerConsole::ReadInput()
{
  char bytes[1024];
  ssize_t got = ::read(mInputFd, bytes, sizeof(bytes));
  if (got < 0 && (errno == EINTR || errno == EAGAIN))
    return;
  if (got <= 0)
  {
    // End of input: a service keeps running; only the signals stay watched.
    LOG_DETAIL("Console input closed; the server runs on until it is stopped");
    mInputFd = -1;
    // A last line without a line break still counts: "exit" followed by end of input becomes an
    // eExit event.
    if (!mPending.empty())
    {
      mPending += '\n';
      ParseLines();
    }
    return;
  }
  mPending.append(bytes, static_cast<size_t>(got));
  ParseLines();
}

void ServerConsole::ParseLines()
{
  size_t end;
  while ((end = mPending.find('\n')) != std::string::npos)
  {
    std::string line = Trimmed(mPending.substr(0, end));
    mPending.erase(0, end + 1);
    // While discarding, this is the tail of an overlong line, so even a tail reading "exit" is
    // dropped. Its line break ends the discarding, and the next line is read normally.
    if (mDiscarding || line.size() > kMaxLineLength)
    {
      mDiscarding = false;
      continue;
    }
    std::string command = Lowered(line);
    if (command.empty())
      continue;
    if (command == "status")
      mQueued.push_back({eStatus, line});
    else if (command == "exit")
      mQueued.push_back({eExit, line});
    else
      mQueued.push_back({eUnknown, line});
  }
  // A line that grows past any command is noise: drop it up to its end.
  if (mPending.size() > kMaxLineLength)
  {
    mPending.clear();
    mDiscarding = true;
  }
}

void ServerConsole::Print(const std::vector<std::string>& lines) const
{
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  size_t done = 0;
  while (done < text.size())
  {
    // A write may take only part of the text, so the loop goes on from done. Failures other than
    // an interruption drop the rest without a report.
    ssize_t written = ::write(mOutputFd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return;
    done += static_cast<size_t>(written);
  }
}

std::vector<std::string> ServerConsole::CommandNames()
{
  return {"Status", "Exit"};
}
