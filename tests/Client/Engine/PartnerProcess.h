#pragma once
// The partner of a two-player game test: the program PartnerClient (a second game client) joined
// to the test's game as a new account, driven by its line commands (see Partner/PlayerCommands.h). While
// the test waits for an answer, its own game client keeps drawing frames, as a player's would, each
// after the test's own look at the frame (mOwnFrame), when it has one.

#include "Support/AnnouncedServer.h"
#include "Support/ProgramProcess.h"
#include "Support/SinglePlayerHarness.h"
#include "Support/StateWait.h"
#include "Support/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

class PartnerProcess
{
public:
  PartnerProcess(AnnouncedServer& game, const std::string& name, SinglePlayerHarness& own)
      : mOwn(own)
      , mProcess("PartnerClient", mFolder.Path(),
                 {std::to_string(game.Service().Port()), game.Service().KeyText(), name})
  {
  }
  ~PartnerProcess()
  {
    // End of input closes the partner's game as its window's close would.
    mProcess.CloseInput();
    mProcess.WaitForExit();
  }

  // Waits until the partner is in the game (its start, login and game start each wait up to
  // kStateWait); false when it did not get there.
  bool Ready()
  {
    const std::string line = NextLine(3 * kStateWait);
    const size_t space = line.find(' ');
    if (space != std::string::npos)
      mHome = line.substr(space + 1);
    return line.rfind("ready ", 0) == 0;
  }

  // The partner's answer to the command; empty when none came.
  std::string Ask(const std::string& command)
  {
    mProcess.Type(command + "\n");
    return mLastAnswer = NextLine();
  }

  // Asks until the answer is the expected one; false when it never was (LastAnswer says what was).
  bool Shows(const std::string& command, const std::string& expected)
  {
    return Answers(command, [&](const std::string& answer) { return answer == expected; });
  }

  // Asks until an answer is a wanted one; false when none was (LastAnswer says what the last was).
  bool Answers(const std::string& command, const std::function<bool(const std::string&)>& wanted)
  {
    const auto until = std::chrono::steady_clock::now() + kStateWait;
    while (!wanted(Ask(command)))
      if (std::chrono::steady_clock::now() > until || !mOwn.RunUntil([] { return true; }))
        return false;
    return true;
  }

  // Before each frame the own game client draws while the partner is waited for.
  std::function<void()> mOwnFrame;

  const std::string& LastAnswer() const { return mLastAnswer; }
  // The partner's client log and what it wrote to standard error.
  std::string Log() { return ProgramProcess::ReadFile(mHome / "Vostrel.log") + mProcess.Errors(); }

private:
  // The partner's next line of output, the own game's frames drawn while it comes. A command's
  // own waits are bounded by kStateWait.
  std::string NextLine(std::chrono::milliseconds wait = 2 * kStateWait)
  {
    size_t end = std::string::npos;
    mOwn.RunUntil(
      [&] {
        return (end = mProcess.Output().find('\n', mRead)) != std::string::npos || !mProcess.Running() || !OwnFrame();
      },
      wait);
    if (end == std::string::npos)
      return {};
    std::string line = mProcess.Output().substr(mRead, end - mRead);
    mRead = end + 1;
    return line;
  }

  // The test's look at the own frame to come; always true, so that a wait goes on.
  bool OwnFrame()
  {
    if (mOwnFrame)
      mOwnFrame();
    return true;
  }

  SinglePlayerHarness& mOwn;
  TempFolder mFolder;
  ProgramProcess mProcess;
  std::filesystem::path mHome;
  size_t mRead = 0;
  std::string mLastAnswer;
};
