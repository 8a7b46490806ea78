// The game client's process entry. It takes no arguments. Exit code 0 after a normal end (the
// window closed, the player quit, SIGINT or SIGTERM), 1 when start-up failed, 2 when a frame
// failed; the reason is in the error box, on standard error and in Vostrel.log. A quit signal that
// the main loop cannot answer in time ends the process at once, also with 0 (QuitSignal).

#include "Client/Engine/MainLoop.h"
#include "Client/Engine/QuitSignal.h"
#include "Client/Engine/Window.h"
#include "Client/State/ClientState.h"
#include "Platform/Window/MessageBox.h"

namespace
{
constexpr int kStartupFailed = 1;
constexpr int kFrameFailed = 2;
} // namespace

int main()
{
  QuitSignal::Install();
  gGameState = eNotInGame;
  MainLoop loop;
  int exitCode = 0;
  if (loop.Initialize() < 0)
  {
    ShowMessageBox("Error", MainLoop::StartupErrorText());
    exitCode = kStartupFailed;
  }
  else if (loop.Run() < 0)
  {
    gWindow->mProgramError = true;
    exitCode = kFrameFailed;
  }
  loop.Shutdown();
  return exitCode;
}
