// The dedicated server's process entry. It runs in a terminal or as a service; "-SinglePlayer"
// (any letter case, nothing after it) makes it the server of a client's single-player game.
// "--help" ("-h") and "--version" only print and end.

#include "Server/Shell/MainLoop.h"

#include <cstdio>
#include <memory>
#include <string>

namespace
{
constexpr const char* kUsage =
    R"(Usage: Server [-SinglePlayer]
The Vostrel dedicated server. It runs in the foreground: type "Status" for what it is doing and
"Exit" (or press Ctrl-C) to save the world and stop. Without a terminal it runs as a service
until SIGINT or SIGTERM; SIGHUP saves and stops as well.

Options:
  -SinglePlayer   serve the single-player game of the client that started it (any letter case)
  -h, --help      print this text and end
  --version       print the version and end

Environment:
  VOSTREL_HOME      the program folder (default: the folder of this program); every file
                    below is relative to it
  VOSTREL_LINK_FD   single player: the pipe on which the server reports to its client

Files:
  Server.cfg                     settings: port, users, announce service, log size, game rules
  Server.log, Server.log.1       the log, and the one before it once it grew past "Log Size Limit"
  data/private/Default Map.dat   the saved world; Default Map.old is the copy the server last
                                 started from (or the save before it)
  data/private/noise sources/    the map sources a new world is generated from
  data/shared/                   the content the server shares with its clients (mods, scripts)
)";

std::string CommandLine(int argc, char** argv)
{
  std::string line;
  for (int i = 1; i < argc; ++i)
  {
    if (i > 1)
      line += ' ';
    line += argv[i];
  }
  return line;
}

// Prints what a "--help" or "--version" argument asks for; false when there is none.
bool PrintInformation(int argc, char** argv)
{
  for (int i = 1; i < argc; ++i)
  {
    std::string argument = argv[i];
    if (argument == "--help" || argument == "-h")
    {
      std::fputs(kUsage, stdout);
      return true;
    }
    if (argument == "--version")
    {
      std::printf("%s\n", MainLoop::VersionText().c_str());
      return true;
    }
  }
  return false;
}
} // namespace

int main(int argc, char** argv)
{
  if (PrintInformation(argc, argv))
    return 0;
  auto loop = std::make_unique<MainLoop>();
  if (loop->Initialize(CommandLine(argc, argv)) < 0)
  {
    loop->ReportFailure("Program initialization error:\n");
    return -1;
  }
  if (loop->PumpMessages() < 0)
  {
    loop->ReportFailure("Program error:\n");
    return -1;
  }
  return 0;
}
