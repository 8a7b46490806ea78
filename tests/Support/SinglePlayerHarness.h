#pragma once
// The game client's main loop run inside a test, with the real Server that it starts for a
// single-player game: a program folder with the shipped client settings and scripts, the test
// world (one avatar) and a Server.cfg whose "Port" is the client's "Single Player Port", a free
// port of its own. The harness keeps the single-player server's messages as the window hands
// them on, and every message the client sends; when the avatar window opens it presses "Select"
// there, as a player would (unless the test keeps it open). The window is the only one on a virtual
// display of the harness's own (tests run side by side, and the game acts on input only while its
// window has the keyboard focus). One per test.

#include "Client/Connection/Connection.h"
#include "Client/Engine/MainLoop.h"
#include "Client/Engine/Window.h"
#include "Client/FrontEnd/Login.h"
#include "Client/State/ClientState.h"
#include "Client/Windows/AvatarMenu.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Protocol/ClientMessageTable.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Support/ClientHome.h"
#include "Support/PrivateDisplay.h"
#include "Support/PumpUntil.h"
#include "Support/ServerTestWorld.h"
#include "Support/UdpLoopback.h"
#include "StateWait.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class SinglePlayerHarness
{
public:
  using Settings = std::vector<std::pair<std::string, std::string>>;

  // serverSettings: lines of the shipped Server.cfg to change; its "Port" is the harness's, and
  // it is listed with no announce service.
  explicit SinglePlayerHarness(const Settings& serverSettings = {})
      : mPort(FreeUdpPort())
      , mHome({{"Single Player Port", std::to_string(mPort)}})
  {
    SettingsFile server;
    server.LoadSettings(std::string(VOSTREL_SOURCE_DIR) + "/data/Server.cfg");
    server.SetInt("Port", mPort);
    server.SetString("Announce Server Address", "");
    for (const auto& [key, value] : serverSettings)
      server.SetString(key, value);
    server.SaveSettings(mHome.File("Server.cfg"));
    ServerTestWorld::Write(mHome.Path());
    ServerTestWorld::ShareClientContent(mHome.Path());
    ::setenv("VOSTREL_HOME", mHome.Path().c_str(), 1);
    ::setenv("VOSTREL_HEADLESS", "1", 1);
    // What the program starts with.
    gGameState = eNotInGame;
    GameRules::Instance() = GameRules();
  }

  ~SinglePlayerHarness()
  {
    Stop();
    ::unsetenv("VOSTREL_HOME");
    ::unsetenv("VOSTREL_HEADLESS");
  }

  // False: an avatar window that shows stays open for the test.
  bool mChooseAvatar = true;

  // Closes the client as its window would (shutdown writes what it keeps, such as the chunk
  // cache) and waits for the server to end; the program folder stays until the harness goes.
  void Stop()
  {
    if (mStopped)
      return;
    mStopped = true;
    pid_t server = gLogin != nullptr ? gLogin->mSinglePlayer.ServerPid() : -1;
    mLoop.Shutdown();
    // The server stops once its player is gone; it must not outlive the folder it writes to.
    if (server > 0)
      WaitForServer(server);
  }

  // Runs the client's start-up and takes the place of the link's listener. 0, or start-up's
  // negative result.
  int Initialize()
  {
    int result = mLoop.Initialize();
    if (result < 0)
      return result;
    gLogin->mSinglePlayer.mServerProgram = std::string(VOSTREL_BINARY_DIR) + "/bin/Server";
    mForwardLink = gWindow->mUserMessage;
    gWindow->mUserMessage = Window::UserMessage::Bind<&SinglePlayerHarness::OnLinkMessage>(this);
    gConnection->mTraffic.mSent = Callback<void(const PacketData&)>::Bind<&SinglePlayerHarness::OnSent>(this);
    return 0;
  }

  // Starts a new single-player world through the new-game form: its name, both boxes cleared,
  // "Start Game".
  void StartNewGame(const std::string& saveName = "Test World")
  {
    gLogin->OnButton(gLogin->mNewGameButton);
    NewGameMenu& form = gLogin->mNewGame;
    form.mSaveName.mText = saveName;
    form.mAutoSave.SetChecked(false);
    form.mSaveOnExit.SetChecked(false);
    form.OnButton(form.mStart);
  }

  // Points the client at an announce service (its settings, in memory).
  void UseAnnounceService(uint16_t port, const std::string& keyText)
  {
    gClientSettings->SetString("Announce Server Address", "127.0.0.1");
    gClientSettings->SetInt("Announce Server Port", port);
    gClientSettings->SetString("Announce Server Key", keyText);
  }

  // Logs in to the announce service (or creates the account) through the login screen's boxes and
  // buttons, as a player does, and runs the main loop until the server list shows with at least
  // one server; false when it did not.
  bool LogInToService(const std::string& name, const std::string& password, bool create)
  {
    gLogin->OnButton(gLogin->mMultiPlayerButton);
    gLogin->mNameBox.mText = name;
    gLogin->mPasswordBox.mText = password;
    gLogin->OnButton(create ? gLogin->mRegisterButton : gLogin->mLoginButton);
    return RunUntil([] { return gLogin->mState == Login::eList && !gLogin->mServerList.empty(); }, kStateWait);
  }

  // Activates the row of the server list, as a double click does, and runs the main loop until the
  // player is in that server's game.
  bool JoinListedServer(int row)
  {
    GridBox& grid = gLogin->mServerGrid;
    grid.mSelection = row;
    grid.mActivateCallback(grid, row);
    return RunUntilInGame();
  }

  // Runs the main loop until the player is in game; false when the front end gives up first.
  bool RunUntilInGame()
  {
    return RunUntil([] {
      return gGameState == eInGame || gLogin->mState == Login::eFront || gLogin->mState == Login::eLogin;
    }) && gGameState == eInGame;
  }

  // Runs the main loop (events, then a frame) until done() or the time is up; false also when a
  // frame or the events end the loop. An avatar window that shows gets its "Select" pressed.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(90))
  {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until)
    {
      if (!mLoop.DispatchEvents() || (mFrameResult = mLoop.Frame()) != 0)
        return false;
      ChooseAvatar();
    }
    return done();
  }

  // (id, sub-type) of every message the client sent, in order; kNoSubType for groups without one.
  const std::vector<std::pair<int, int>>& Sent() const { return mSent; }
  // The bytes of every message the client sent, in the same order.
  const std::vector<std::vector<uint8_t>>& SentMessages() const { return mSentMessages; }
  // The single-player server's codes in the order the window handed them on.
  const std::vector<int>& LinkCodes() const { return mLinkCodes; }
  int FrameResult() const { return mFrameResult; }
  const ClientHome& Home() const { return mHome; }
  // The client's main loop, for a test that draws a frame of its own between two frames.
  MainLoop& Loop() { return mLoop; }
  uint16_t Port() const { return mPort; }
  const PrivateDisplay& Display() const { return mDisplay; }

private:
  static void WaitForServer(pid_t server)
  {
    auto until = std::chrono::steady_clock::now() + kStateWait;
    while (::waitpid(server, nullptr, WNOHANG) == 0)
    {
      if (std::chrono::steady_clock::now() > until)
      {
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void OnLinkMessage(int code, int value)
  {
    mLinkCodes.push_back(code);
    mForwardLink(code, value);
  }

  void OnSent(const PacketData& message)
  {
    uint8_t id = message.mData[0];
    mSent.emplace_back(id, HasSubType(id) && message.Size() > 1 ? message.mData[1] : kNoSubType);
    mSentMessages.emplace_back(message.mData.begin(), message.mData.end());
  }

  void ChooseAvatar()
  {
    if (!mChooseAvatar || !gAvatarMenu->mVisible || gAvatarMenu->mPanel == mChosenIn)
      return;
    mChosenIn = gAvatarMenu->mPanel;
    gAvatarMenu->mSelect.mCallback(gAvatarMenu->mSelect);
  }

  // First made and last gone: the window lives and dies on it.
  PrivateDisplay mDisplay;
  uint16_t mPort;
  ClientHome mHome;
  MainLoop mLoop;
  Window::UserMessage mForwardLink;
  std::vector<int> mLinkCodes;
  std::vector<std::pair<int, int>> mSent;
  std::vector<std::vector<uint8_t>> mSentMessages;
  int mFrameResult = 0;
  bool mStopped = false;
  // The avatar panel whose "Select" was pressed.
  const GlassPanel* mChosenIn = nullptr;
};
