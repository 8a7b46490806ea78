// The dedicated server's process entry. It runs in a terminal or as a service; "-SinglePlayer"
// (any letter case, nothing after it) makes it the server of a client's single-player game.

#include "Server/Shell/MainLoop.h"

#include <memory>
#include <string>

namespace
{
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
} // namespace

int main(int argc, char** argv)
{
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
