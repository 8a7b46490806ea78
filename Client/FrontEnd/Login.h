#pragma once
// The front end's state: the credentials and account numbers the joins send, the list of game
// servers, the state of the connection steps (LoginState) and the status line the player reads,
// and the single-player server it may start. The connection, the announce client and the
// single-player server drive it through the operations below; the screens that show it (menus,
// forms, the server grid, the message box) draw from it.
//
// One global instance (gLogin), created at start-up. Main thread only.

#include "Client/FrontEnd/ServerListEntry.h"
#include "Client/FrontEnd/SinglePlayerServer.h"

#include <cstdint>
#include <string>
#include <vector>

class Login
{
public:
  enum LoginState : int32_t
  {
    eFront = 0,             // main menu
    eNewGame = 1,           // new single-player game form
    eContinue = 2,          // single-player save list
    eLogin = 3,             // login screen
    eLoggingIn = 4,         // connecting to the announce service to log in
    eCreatingAccount = 5,   // connecting to the announce service to create an account
    eAwaitingAnswer = 6,    // login or account request sent
    eReconnect = 7,         // game-server connection failed; reconnecting to the announce service
    eListDownload = 8,      // login accepted, server list arriving
    eList = 9,              // server list shown
    eSinglePlayerStart = 10, // the server program was started for a single-player game
    eConnecting = 11,       // connecting to a game server
    eDataDownload = 12,     // the game server accepted the join; files are downloading
    eInGame = 13,           // the game runs
  };

  // The single-player server's messages (the window's user messages).
  enum SinglePlayerCode : int32_t
  {
    eServerLoading = 0,
    eServerReady = 1,
    eServerGenerating = 2,
    eServerProgress = 3, // value: percent done
    eServerFailed = 4,
  };

  // Status "Welcome to Vostrel" and the main menu.
  void ShowWelcome();
  void ShowFront();
  void ShowLoginScreen();
  // Sets the status line.
  void SetStatus(const std::string& text);
  // The front end's one message box; the latest text stays until the player closes it.
  void ShowMessage(const std::string& text);

  // The game server accepted the join: files download.
  void StartDownload();
  // A game-server connection failed, or closed before the game started: back to the login
  // screen (single player) or to the announce service (multiplayer); the server's file links
  // and every transfer are dropped.
  void OnConnectFailed();
  // The server asked for an avatar choice, or the player entered the game: the front end's
  // panel goes away.
  void RemovePanel();
  void EnterGame();

  // Starts a single-player game on a new world named saveName (without ".dat"), or on the save
  // file saveFile (with ".dat"): writes the single-player settings, starts the server and waits
  // for its messages. A start that fails reports as the server's failure message.
  void StartNewGame(const std::string& saveName, bool autosave, bool saveOnExit);
  void ContinueGame(const std::string& saveFile);
  // A message of the single-player server (the window's user-message callback).
  void OnSinglePlayerMessage(int32_t code, int32_t value);

  std::string mPassword;
  std::string mUserName;
  // The text in the login screen's name box; a single-player game joins with it.
  std::string mNameBoxText;
  std::vector<ServerListEntry> mServerList;
  int32_t mAccountId = 0;     // -1 in a single-player game
  int32_t mAccountNumber = 0; // the second number of the accepted announce login
  double mPlayTime = 0.0;     // seconds
  int32_t mServerNumber = 0;  // of the server being joined
  uint32_t mDownloadTotal = 0; // bytes
  LoginState mState = eFront;
  std::string mStatus;
  std::string mMessage;
  SinglePlayerServer mSinglePlayer;

private:
  void StartSinglePlayer();
};

// The front end; null before start-up creates it and after shutdown.
extern Login* gLogin;
