#pragma once
// The dedicated server's operator interface: the server runs in a terminal or as a service, with
// no window. Lines typed on standard input are the entries of the server's status menu ("Status"
// prints the status lines, "Exit" stops the server), compared without regard to letter case.
// SIGINT and SIGTERM act as "Exit"; SIGHUP is the end of the user's logon session.
// End of input (a service has no terminal, or stdin was closed) only stops reading: it never
// stops the server.
// One instance per process, used by the main thread only; the signal handlers it installs only
// wake that thread.

#include <string>
#include <vector>

class ServerConsole
{
public:
  enum EventType
  {
    eNone,       // nothing arrived within the wait
    eStatus,     // "Status": print the status lines
    eExit,       // "Exit", SIGINT or SIGTERM
    eSessionEnd, // SIGHUP: the logon session is ending
    eUnknown,    // a line that names no command; the event's text holds it
  };
  struct Event
  {
    EventType mType = eNone;
    std::string mText;
  };

  ServerConsole() = default;
  ~ServerConsole();
  ServerConsole(const ServerConsole&) = delete;
  ServerConsole& operator=(const ServerConsole&) = delete;

  // Installs the signal handlers and watches the input descriptor (standard input unless a test
  // passes another); lines are printed to the output descriptor. 0, or -1 with a log line.
  int Initialize(int inputFd = 0, int outputFd = 1);

  // The next event, waiting at most timeoutMs milliseconds for one (0: do not wait).
  Event Poll(int timeoutMs);

  // Writes each line followed by a line break to the output.
  void Print(const std::vector<std::string>& lines) const;

  // True when the input is not a terminal: the server runs as a service.
  bool IsService() const { return mService; }

  // The commands the console understands, as the menu names them.
  static std::vector<std::string> CommandNames();

private:
  Event TakeQueuedEvent();
  void ReadInput();
  void ParseLines();
  void RestoreSignals();

  int mInputFd = -1;
  int mOutputFd = 1;
  bool mService = true;
  bool mInstalled = false;
  bool mDiscarding = false; // inside an overlong line, dropped up to its end
  std::string mPending;
  std::vector<Event> mQueued;
};
