#pragma once
// A new single-player game of the default world, started as the client's New Game starts one: the
// game's content staged with the default map sources, "Single Player Settings.cfg" asking for a
// new world, and the real Server run with "-SinglePlayer" and the link, by this process as its
// parent. A headless player, handed nothing, joins it as the game client does once the server
// says it is ready, directly or over a link that drops some of the datagrams on their way to it
// (as a loopback socket does when the map's stream overfills it). Each game has a program folder
// and a port of its own, so that CTest runs games side by side.

#include "ServerProcess.h"
#include "Support/HeadlessClient.h"
#include "Support/StagedHome.h"
#include "Support/TempFolder.h"
#include "Support/UdpLoopback.h"

#include "Platform/ProcessLink/ProcessLink.h"
#include "Shared/Foundation/SettingsFile.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NewSinglePlayerGame
{
public:
  // How long a game waits for generation and for what its player does on a busy 2-core machine.
  static constexpr int kGameWait = 300000;

  // saveName: the save the game would write (it writes none: saving on exit and autosave are off).
  explicit NewSinglePlayerGame(const std::string& saveName)
      : mPort(FreeUdpPort())
      , mClient("127.0.0.1")
  {
    StageContent(mFolder);
    std::filesystem::create_directories(mFolder.Path() / "data/private");
    std::filesystem::create_directory_symlink(std::filesystem::path(VOSTREL_SOURCE_DIR) / "data/private/noise sources",
                                              mFolder.Path() / "data/private/noise sources");
    SettingsFile server;
    server.LoadSettings(std::string(VOSTREL_SOURCE_DIR) + "/data/Server.cfg");
    server.SetInt("Port", mPort);
    server.SetString("Announce Server Address", "");
    server.SaveSettings(mFolder.File("Server.cfg"));
    SettingsFile newGame;
    newGame.SetBool("New Game", true);
    newGame.SetBool("Save on exit", false);
    newGame.SetBool("Autosave", false);
    newGame.SetString("Save Name", saveName);
    newGame.SaveSettings(mFolder.File("Single Player Settings.cfg"));
    if (mLink.Create() == 0)
      mServer = std::make_unique<ServerProcess>(mFolder.Path(), std::vector<std::string>{"-SinglePlayer"},
                                                std::vector<std::string>{mLink.EnvironmentEntry()});
    mLink.CloseServerEnd();
  }

  // Waits for the server to say it is ready, joins, enters the game and waits for the player's
  // first position; what went wrong, or nothing. With a lossy link every fourth datagram to the
  // player is dropped, so that the server sends some of its messages again while later ones are
  // already under way.
  std::string Enter(bool lossyLink = false)
  {
    if (!mServer || !mClient.IsStarted())
      return "the server or the client did not start";
    if (!WaitFor([&] { return Ready(); }))
      return "the server never became ready";
    uint16_t port = mPort;
    if (lossyLink)
    {
      mRelay = std::make_unique<UdpRelay>(mPort);
      mRelay->SetFilter([sent = 0](bool toServer, std::vector<uint8_t>&) mutable { return toServer || ++sent % 4 != 0; });
      port = mRelay->Port();
    }
    mClient.Join(port, HeadlessClient::Login{});
    if (!mClient.EnterGame(0, kGameWait, [&] { PumpRelay(); }))
      return "the player did not enter the game";
    if (!WaitFor([&] { return mClient.LastCorrection().has_value(); }))
      return "the player was never placed";
    mSpawn = *mClient.LastCorrection();
    return {};
  }

  bool WaitFor(const std::function<bool()>& done)
  {
    return mClient.WaitFor(done, kGameWait, [&] { PumpRelay(); });
  }

  HeadlessClient& Client() { return mClient; }
  const HeadlessClient& Client() const { return mClient; }
  std::string Log() const { return mServer ? mServer->Log() : std::string(); }
  // Where the player was first placed.
  Fpt3 Spawn() const { return mSpawn; }

private:
  void PumpRelay()
  {
    if (mRelay)
      mRelay->Pump();
  }

  bool Ready()
  {
    ProcessLinkMessage message;
    while (mLink.Receive(message))
      mReady = mReady || message.mCode == 1;
    return mReady;
  }

  TempFolder mFolder;
  uint16_t mPort;
  ProcessLinkListener mLink;
  std::unique_ptr<ServerProcess> mServer;
  std::unique_ptr<UdpRelay> mRelay;
  HeadlessClient mClient;
  bool mReady = false;
  Fpt3 mSpawn;
};
