// The second player of the two-player game tests: the game client's main loop, as the tests run
// their own, in a program of its own (the client's state is one per process). It logs in to the
// announce service as a new account, joins the listed server and prints "ready <program folder>"
// (or "failed <program folder>"); then, between frames, it obeys the commands that arrive on
// standard input, one a line, answering each with one line:
//   seat N                   takes off and hovers at seat N                     ok | failed
//   invite trade|party NAME  from its seat, invites the named player            ok | what hindered it
//   request                  the request window                                 its text | none
//   answer yes|no            answers the request                                ok
//   trade                    the trade window                                   TwoPlayers::TradeSummary
//   offer MATERIAL AMOUNT    moves the material into the own offer              ok | failed
//   press lock|accept|cancel presses the trade window's button                  ok | failed
//   exit-menu                presses "Exit Menu"                                ok
//   held MATERIAL            how much of it the player has                      the amount
//   party-menu               presses "Party Menu"                               ok
//   party                    the party window's members                         TwoPlayers::PartySummary
// End of input ends the program as its window's close would.
//
// Usage: PartnerClient <announce service port> <announce service key> <account name>

#include "TwoPlayers.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
class Partner
{
public:
  explicit Partner(SinglePlayerHarness& game)
      : mGame(game)
  {
    ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
  }

  // Obeys the commands that arrived; true once the input has ended.
  bool Poll()
  {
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
      std::cout << Obey(line) << std::endl;
    }
    return mEnded;
  }

private:
  std::string Obey(const std::string& line)
  {
    std::istringstream words(line);
    std::string command, what, name;
    words >> command;
    if (command == "seat")
    {
      int seat = -1;
      words >> seat;
      mSeat = seat;
      return Result(TwoPlayers::TakeSeat(mGame, seat));
    }
    if (command == "invite")
    {
      words >> what >> name;
      return TwoPlayers::Invite(mGame, mSeat, name, what == "trade");
    }
    if (command == "request")
      return TwoPlayers::RequestSummary();
    if (command == "answer")
    {
      words >> what;
      RequestWindow& request = gInteract->mRequestWindow;
      Button& button = what == "yes" ? request.mYes : request.mNo;
      button.mCallback(button);
      return "ok";
    }
    if (command == "trade")
      return TwoPlayers::TradeSummary();
    if (command == "offer")
    {
      float amount = 0.0f;
      words >> name >> amount;
      return Result(TwoPlayers::Offer(name, amount));
    }
    if (command == "press")
    {
      words >> what;
      return Result(PressTradeButton(what));
    }
    if (command == "exit-menu")
    {
      gInput->GetAction("Exit Menu").Fire(eInputPress);
      return "ok";
    }
    if (command == "held")
    {
      words >> name;
      return FloatToShortString(TwoPlayers::Held(name));
    }
    if (command == "party-menu")
    {
      gInput->GetAction("Party Menu").Fire(eInputPress);
      return "ok";
    }
    if (command == "party")
      return TwoPlayers::PartySummary();
    return "unknown command: " + line;
  }

  static bool PressTradeButton(const std::string& which)
  {
    TradeMenu* trade = ShownInGlass<TradeMenu>();
    if (trade == nullptr)
      return false;
    Button& button = which == "lock" ? trade->mLock : which == "accept" ? trade->mAccept : trade->mCancel;
    button.mCallback(button);
    return true;
  }

  static std::string Result(bool done) { return done ? "ok" : "failed"; }

  SinglePlayerHarness& mGame;
  std::string mPending;
  bool mEnded = false;
  int mSeat = 0;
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
