// The front end's single-player games: the start of the private server and its messages.
#include "Client/FrontEnd/Login.h"

#include "Client/Connection/Connection.h"
#include "Client/State/ClientState.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/SettingsFile.h"

namespace
{
// The server runs on this machine, so the join goes to the loopback address and needs no server
// list entry from the announce service.
constexpr const char* kLocalServerAddress = "127.0.0.1";
} // namespace

void Login::StartNewGame(const std::string& saveName, bool autosave, bool saveOnExit)
{
  // ClearScreen removes every child, the status line among them, so ShowStatusLine has to come
  // after it. SetStatus alone changes only the text.
  ClearScreen();
  SetStatus("Server startup");
  ShowStatusLine();
  mSinglePlayer.StartNew(saveName, autosave, saveOnExit);
  StartSinglePlayer();
}

void Login::ContinueGame(const std::string& saveFile)
{
  ClearScreen();
  SetStatus("Server startup");
  ShowStatusLine();
  mSinglePlayer.Continue(saveFile);
  StartSinglePlayer();
}

// A server that did not start reports through its failure message, as one that fails later.
void Login::StartSinglePlayer()
{
  // Setting the state after the launch loses nothing: the server's messages, a failed start
  // included, wait until SinglePlayerServer::Receive is polled and cannot arrive during StartNew
  // or Continue.
  mState = eSinglePlayerStart;
  GameRules::Instance().mSinglePlayer = true;
}

void Login::OnSinglePlayerMessage(int32_t code, int32_t value)
{
  // SinglePlayerServer holds ready (1) and failed (4) as its own constants, so a renumbered
  // SinglePlayerCode has to be changed there too.
  switch (code)
  {
  case eServerLoading:
    SetStatus("Server loading...");
    break;
  case eServerReady:
  {
    SetStatus("Server running, Connecting...");
    mState = eConnecting;
    int port = gClientSettings->GetInt("Single Player Port");
    mUserName = mNameBox.mText;
    mAccountId = -1;
    GameRules::Instance().mSinglePlayer = true;
    // Checked as an int, before the cast to 16 bits: 70000 would otherwise wrap to port 4464.
    if (port <= 0 || port > 65535)
    {
      LOG_ERROR("Single Player Port " + std::to_string(port) + " is no port number");
      OnConnectFailed();
      break;
    }
    // Only address and port are filled in. The GUID stays zero because this join connects
    // directly, without the NAT punchthrough that JoinServer opens first.
    ServerListEntry local;
    local.mAddress = kLocalServerAddress;
    local.mPort = static_cast<uint16_t>(port);
    gConnection->ConnectToGameServer(local, false);
    break;
  }
  case eServerGenerating:
    SetStatus("Server generating map. Please wait...");
    break;
  case eServerProgress:
    SetStatus("Server generating map: " + std::to_string(value) + "%%");
    break;
  case eServerFailed:
    ShowMessage("Single player server failed to load\nMost common cause: Server already running");
    ShowFront();
    break;
  default:
    break;
  }
}
