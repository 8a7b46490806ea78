#pragma once
// The client's front end: one interface element, the glass panel "Login", that shows one screen
// at a time (main menu, single-player forms, login screen, server list) with the status line of
// every connection step, and draws a full-screen background while no game runs. It holds the
// credentials and account numbers that the joins send, the list of game servers that the
// announce service reports, and the front-end state (LoginState) other parts test. Its buttons,
// the connection's callbacks (game server, announce service, NAT punchthrough) and the
// single-player server's messages drive it.
//
// The password itself is kept only as long as it takes to derive the hash the announce service
// is sent; it is never logged or written.
//
// One global instance (gLogin), created at start-up. Main thread only.

#include "Client/FrontEnd/ContinueGameMenu.h"
#include "Client/FrontEnd/NewGameMenu.h"
#include "Client/FrontEnd/ServerListEntry.h"
#include "Client/FrontEnd/SinglePlayerServer.h"
#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/DialogMenu.h"
#include "Client/Gui/EditBox.h"
#include "Client/Gui/GridBox.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TextBox.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Network/Callback.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SpriteBatch;
class Texture;
struct GlassPanel;

namespace AnnounceProtocol
{
struct AccountValues;
}

class Login : public GuiBase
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

  static constexpr int kPanelId = 0;
  static constexpr const char* kPanelName = "Login";
  static constexpr const char* kBackgroundTexture = "Textures\\Login Background.dds";
  // The protocol version the client speaks, which a listed server must match.
  static constexpr int32_t kVersion = 68;
  // Servers the list keeps at most; a longer list from the service is cut with a log line.
  static constexpr size_t kMaxServers = 1000;
  // Seconds between two attempts to reach the announce service again when one cannot start.
  static constexpr float kReconnectInterval = 1.0f;
  // Registration limits, in bytes.
  static constexpr size_t kMaxNameLength = 15;
  static constexpr size_t kMinPasswordLength = 4;

  // Builds every screen's widgets; state eFront.
  Login();
  // Frees the background and removes the "Login" panel while the glass exists.
  ~Login() override;

  // Start-up: the background, the "Login" glass panel (shown), then the main menu.
  void ShowWelcome();
  // The last step of start-up: logs in with "Username" and "Password Hash" (or "Password") of the
  // settings when both are there; with only the name, fills the name box.
  void AutoLogin();

  void ShowFront();
  void ShowLoginScreen();
  // Removes every child (their focus first), then shows the version line again.
  void ClearScreen();
  // Sets the status line's text; it shows while the status line is a child (ShowStatusLine).
  void SetStatus(const std::string& text);
  void ShowStatusLine();
  // The front end's one message box (OK only), on the glass.
  void ShowMessage(const std::string& text);
  void OnButton(Button& button);
  // The glass shows or hides the "Login" panel.
  void OnPanelShow(GlassPanel& panel);
  void OnPanelHide(GlassPanel& panel);

  // Announce service: connects with the stored name and password hash (state eLoggingIn).
  void ConnectToAnnounce();
  // The announce client sent the login or the account request.
  void OnRequestSent();
  void OnLoginAccepted(const AnnounceProtocol::AccountValues& account);
  void OnLoginRejected(bool wrongPassword);
  // An answer the front end does not know: back to the login screen.
  void OnUnknownAnswer(int32_t answer);
  void OnAnnounceConnectFailed();
  void OnAnnounceDisconnected();

  // Server list: the service's entries (a full list is cut), the end of the list, the pings,
  // the join of an activated row and the NAT punchthrough's outcome.
  void AddServer(ServerListEntry entry);
  void ClearServerList();
  void OnServerListDone();
  void PingServers();
  void JoinServer(GridBox& grid, int row);
  void NatPunchthrough(bool success);
  // The grid's rows and the description from the list, as the list screen shows them each frame.
  void RefreshServerGrid();

  // The game server accepted the join: files download.
  void StartDownload();
  // A game-server connection failed, or closed before the game started: back to the login
  // screen (single player) or to the announce service (multiplayer); the server's file links
  // and every transfer are dropped.
  void OnConnectFailed();
  // The server asked for an avatar choice, or the player entered the game: the front end's
  // panel goes away; entering the game also unlocks and closes the glass and makes and registers
  // the inventory window.
  void RemovePanel();
  void EnterGame();

  // Starts a single-player game on a new world named saveName (without ".dat"), or on the save
  // file saveFile (with ".dat"): the status line, the single-player settings, the server.
  void StartNewGame(const std::string& saveName, bool autosave, bool saveOnExit);
  void ContinueGame(const std::string& saveFile);
  // A message of the single-player server (the window's user-message callback).
  void OnSinglePlayerMessage(int32_t code, int32_t value);

  // Render step 7: the background quad, while no game runs.
  void RenderBackground();
  // The children, then the frames of the login and list screens.
  void Render() override;
  // Reconnecting, download progress, the server list, then the children.
  void Update(double dt) override;

  // The status line "Downloading data: P% done (D\TKB)" for bytes of a total.
  static std::string DownloadStatus(uint32_t done, uint32_t total);
  // The outstanding bytes of every incoming file transfer.
  static uint32_t OutstandingDownload();

  DialogMenu mMessageDialog;
  // Derived from the password and the name when they are taken; the announce login sends it.
  std::string mPasswordHash;
  std::string mUserName;
  std::vector<ServerListEntry> mServerList;
  int32_t mAccountId = 0;      // -1 in a single-player game
  int32_t mAccountNumber = 0;  // the second number of the accepted announce login
  double mPlayTime = 0.0;      // seconds
  int32_t mServerNumber = 0;   // of the server being joined
  uint32_t mDownloadTotal = 0; // bytes
  LoginState mState = eFront;
  // The texts of the status line and of the last message, as shown.
  std::string mStatus;
  std::string mMessage;
  NewGameMenu mNewGame;
  ContinueGameMenu mContinue;
  EditBox mNameBox;
  EditBox mPasswordBox;
  GlassPanel* mPanel = nullptr;
  GridBox mServerGrid;
  GuiVector mStatusPosition = {733.0f, 300.0f};
  Border mLoginFrame;
  Border mListFrame;
  Border mDescriptionFrame;
  TextBox mDescription;
  TextObject mStatusText;
  TextObject mVersionText;
  Button mNewGameButton;
  Button mContinueButton;
  Button mMultiPlayerButton;
  Button mOptionsButton;
  Button mHelpButton;
  Button mQuitButton;
  Button mLoginButton;
  Button mRegisterButton;
  Button mLoginBackButton;
  Button mRefreshButton;
  Button mListBackButton;
  SinglePlayerServer mSinglePlayer;
  // Makes the inventory window (once) and registers it with the glass; installed by the program.
  Callback<void()> mCreateInventoryWindow;

private:
  void OnFrontButton(Button& button);
  void OnLoginScreenButton(Button& button);
  void OnListButton(Button& button);
  // "Register Account": the length checks, then the account request.
  void RegisterAccount();
  // Takes the name and the password's hash from the boxes and empties the password box.
  void TakeCredentials();
  void StartSinglePlayer();
  void UpdateReconnect(double dt);
  void UpdateDownload();
  // The "Login" panel goes from the glass and is freed.
  void FreePanel();
  // The announce connection is closed without the disconnection notice.
  void LeaveAnnounce();
  // The announce service failed or went: the message on the login screen.
  void BackToLoginScreen(const std::string& message);

  std::unique_ptr<SpriteBatch> mBackground;
  uint32_t mBackgroundQuad = 0;
  Texture* mBackgroundTexture = nullptr;
  // The server being joined, while the NAT punchthrough runs.
  ServerListEntry mJoining;
  float mReconnectWait = 0.0f; // seconds
  bool mServerListCut = false; // the service listed more than kMaxServers since the last clear
};

// The front end; null before start-up creates it and after shutdown.
extern Login* gLogin;
