// The second player of the two-player game tests: the game client's main loop, as the tests run
// their own, in a program of its own (the client's state is one per process). It logs in to the
// announce service as a new account, joins the listed server and prints "ready <program folder>"
// (or "failed <program folder>"); then, between frames, it obeys the commands that arrive on
// standard input, one a line, answering each with one line (the commands: PlayerCommands.h).
// End of input ends the program as its window's close would.
//
// Usage: PartnerClient <announce service port> <announce service key> <account name>

#include "PlayerCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>

namespace
{
class Partner
{
public:
  explicit Partner(SinglePlayerHarness& game)
      : mCommands(game)
  {
    ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
  }

  // Before a frame: obeys the commands that arrived; true once the input has ended.
  bool Poll()
  {
    mCommands.Frame();
    char bytes[1024];
    ssize_t got;
    while ((got = ::read(0, bytes, sizeof(bytes))) > 0)
      mPending.append(bytes, size_t(got));
    if (got == 0)
      mEnded = true;
    for (size_t end; (end = mPending.find('\n')) != std::string::npos;)
    {
      const std::string line = mPending.substr(0, end);
      mPending.erase(0, end + 1);
      std::cout << mCommands.Obey(line) << std::endl;
    }
    return mEnded;
  }

private:
  PlayerCommands mCommands;
  std::string mPending;
  bool mEnded = false;
};
} // namespace

int main(int argc, char** argv)
{
  if (argc != 4)
  {
    std::cerr << "Usage: PartnerClient <announce service port> <announce service key> <account name>\n";
    return 2;
  }
  SinglePlayerHarness game;
  const std::string home = game.Home().Path().string();
  if (game.Initialize() != 0)
  {
    std::cout << "failed " << home << std::endl;
    return 1;
  }
  game.UseAnnounceService(uint16_t(std::stoi(argv[1])), argv[2]);
  if (!game.LogInToService(argv[3], "secret", true) || !game.JoinListedServer(0))
  {
    std::cout << "failed " << home << std::endl;
    return 1;
  }
  std::cout << "ready " << home << std::endl;
  Partner partner(game);
  game.RunUntil([&] { return partner.Poll(); }, std::chrono::hours(1));
  game.Stop();
  return 0;
}
