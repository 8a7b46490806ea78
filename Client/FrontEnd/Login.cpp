#include "Client/FrontEnd/Login.h"

#include "Client/Connection/Connection.h"
#include "Client/State/ClientState.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/FileSystem/FileTransferManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/SettingsFile.h"

Login* gLogin = nullptr;

namespace
{
constexpr const char* kLocalServerAddress = "127.0.0.1";
} // namespace

void Login::ShowWelcome()
{
  ShowFront();
}

void Login::ShowFront()
{
  mState = eFront;
  SetStatus("Welcome to Vostrel");
}

void Login::ShowLoginScreen()
{
  SetStatus("Login to Vostrel");
  mState = eLogin;
}

void Login::SetStatus(const std::string& text)
{
  mStatus = text;
  LOG_DETAIL("Status: " + text);
}

void Login::ShowMessage(const std::string& text)
{
  mMessage = text;
  LOG_INFO("Message: " + text);
}

void Login::StartDownload()
{
  mState = eDataDownload;
  SetStatus("Downloading data...");
  mDownloadTotal = 0;
}

void Login::OnConnectFailed()
{
  mServerList.clear();
  if (GameRules::Instance().mSinglePlayer)
  {
    ShowLoginScreen();
    SetStatus("Failed to connect to server.");
  }
  else
  {
    mState = eReconnect;
    SetStatus("Failed to connect to server, Connecting to announce server...");
  }
  FileSystem::SetLinks({});
  if (gFileTransferManager != nullptr)
    gFileTransferManager->Clear();
}

void Login::RemovePanel()
{
  // Interface: the "Login" glass panel is removed and freed here.
}

void Login::EnterGame()
{
  // Interface: the glass is unlocked and closed, the "Login" panel freed and the inventory
  // window created and registered here.
}

void Login::StartNewGame(const std::string& saveName, bool autosave, bool saveOnExit)
{
  SetStatus("Server startup");
  mSinglePlayer.StartNew(saveName, autosave, saveOnExit);
  StartSinglePlayer();
}

void Login::ContinueGame(const std::string& saveFile)
{
  SetStatus("Server startup");
  mSinglePlayer.Continue(saveFile);
  StartSinglePlayer();
}

// A server that did not start reports through its failure message, as one that fails later.
void Login::StartSinglePlayer()
{
  mState = eSinglePlayerStart;
  GameRules::Instance().mSinglePlayer = true;
}

void Login::OnSinglePlayerMessage(int32_t code, int32_t value)
{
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
    mUserName = mNameBoxText;
    mAccountId = -1;
    GameRules::Instance().mSinglePlayer = true;
    if (port <= 0 || port > 65535)
    {
      LOG_ERROR("Single Player Port " + std::to_string(port) + " is no port number");
      OnConnectFailed();
      break;
    }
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
