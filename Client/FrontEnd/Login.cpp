// The front end's screens and buttons, its status line and message box, and the steps of a login
// with the announce service up to the server list.
#include "Client/FrontEnd/Login.h"

#include "Client/Connection/Connection.h"
#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Gui/GuiTexture.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/TextureManager.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/State/ClientState.h"
#include "Client/Text/FontManager.h"
#include "Client/Windows/AccountMenu.h"
#include "Client/Windows/ExitMenu.h"
#include "Client/Windows/HelpMenu.h"
#include "Client/Windows/OptionsMenu.h"
#include "Platform/Files/ProgramFolder.h"
#include "Shared/Announce/AnnounceProtocol.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/FileSystem/FileTransferManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Foundation/TextHelpers.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

Login* gLogin = nullptr;

namespace
{
constexpr float kMenuLeft = 738.0f;
constexpr float kFieldLeft = 733.0f;
constexpr float kFieldWidth = 400.0f;
constexpr float kFieldCaptionWidth = 170.0f;
constexpr float kBarWidth = 18.0f;

// Widgets that share one callback of the front end.
void Connect(Button& button, Login& login)
{
  // The button keeps a pointer to the Login, so the Login must outlive it. OnButton recognises the
  // sender by its address.
  button.mCallback = Callback<void(Button&)>::Bind<&Login::OnButton>(&login);
}

// True when users other than the owner may read the file.
bool ReadableByOthers(const std::string& path)
{
  using std::filesystem::perms;
  // When the query fails the permissions come back as perms::unknown, which has the read bits set;
  // the error check keeps that from counting as readable.
  std::error_code error;
  perms permissions = std::filesystem::status(path, error).permissions();
  return !error && (permissions & (perms::group_read | perms::others_read)) != perms::none;
}
// The service knows the hash by its upper-case digits, as the client derives them.
std::string UpperCaseDigits(std::string hash)
{
  // Lower-case a to f lie 32 above their capitals, so "3af" becomes "3AF". Other characters pass
  // unchanged and are left for IsValidPasswordHash to judge.
  std::transform(hash.begin(), hash.end(), hash.begin(), [](char c) { return c >= 'a' && c <= 'f' ? char(c - 32) : c; });
  return hash;
}
} // namespace

Login::Login()
    : mNewGame(*this)
    , mContinue(*this)
{
  mFocusable = false;
  mPosition = {0.0f, 0.0f};
  mSize = {1920.0f, 1080.0f};
  // Six buttons, 37 apart, run from y 350 down to 350 + 5 * 37 = 535.
  float y = 350.0f;
  for (auto [button, label] : {std::pair{&mNewGameButton, "New Game"}, {&mContinueButton, "Continue"},
                               {&mMultiPlayerButton, "Multi Player"}, {&mOptionsButton, "Options"},
                               {&mHelpButton, "Help"}, {&mQuitButton, "Quit"}})
  {
    button->Place({kMenuLeft, y}, label);
    y += 37.0f;
  }
  mNameBox.mCaption = "Username: ";
  mNameBox.SetRect({kFieldLeft, 370.0f}, {kFieldWidth, mNameBox.mTextObject.LineHeight()}, kFieldCaptionWidth);
  mPasswordBox.mCaption = "Password: ";
  mPasswordBox.mPassword = true;
  mPasswordBox.SetRect({kFieldLeft, 407.0f}, {kFieldWidth, mPasswordBox.mTextObject.LineHeight()},
                       kFieldCaptionWidth);
  mLoginButton.Place({kMenuLeft, 450.0f}, "Login");
  mRegisterButton.Place({868.0f, 450.0f}, "Register Account");
  mLoginBackButton.Place({kMenuLeft, 487.0f}, "Back");
  mLoginFrame.SetRect({720.0f, 291.0f}, {430.0f, 259.0f});

  mServerGrid.mPosition = {350.0f, 120.0f};
  mServerGrid.mSize = {900.0f, 900.0f};
  // The bar lies inside the grid's right edge: 350 + 900 - 18 = 1232. The description's bar is
  // placed the same way.
  mServerGrid.mScrollBar.mPosition = {350.0f + 900.0f - kBarWidth, 120.0f};
  mServerGrid.mScrollBar.mSize = {kBarWidth, 900.0f};
  mServerGrid.mHeader = {"Server List:", "Ver:", "Users:", "Ping:"};
  mServerGrid.mColumnWidths = {820.0f, 130.0f, 130.0f};
  mServerGrid.mActivateCallback = Callback<void(GridBox&, int)>::Bind<&Login::JoinServer>(this);
  if (gFonts != nullptr && gFonts->mInfoFont != nullptr)
    mDescription.mText.mFont = gFonts->mInfoFont;
  mDescription.mPosition = {352.0f, 631.0f};
  mDescription.mSize = {1152.0f, 150.0f};
  mDescription.mScrollBar.mPosition = {352.0f + 1152.0f - kBarWidth, 631.0f};
  mDescription.mScrollBar.mSize = {kBarWidth, 150.0f};
  mListFrame.SetRect({337.0f, 109.0f}, {1182.0f, 512.0f});
  mDescriptionFrame.SetRect({337.0f, 621.0f}, {1182.0f, 170.0f});
  mRefreshButton.Place({1255.0f, 790.0f}, "Refresh Servers");
  mListBackButton.Place({755.0f, 790.0f}, "Back");

  // The callbacks are connected once here. ClearScreen takes the buttons off the screen but leaves
  // their callbacks in place, so showing a screen again needs no new connecting.
  for (Button* button : {&mNewGameButton, &mContinueButton, &mMultiPlayerButton, &mOptionsButton, &mHelpButton,
                         &mQuitButton, &mLoginButton, &mRegisterButton, &mLoginBackButton, &mRefreshButton,
                         &mListBackButton})
    Connect(*button, *this);
  mVersionText.AddTextAt("Vostrel version 0." + std::to_string(kVersion), {355.0f, 795.0f}, TextColour{});
  AddChild(&mVersionText);
}

Login::~Login()
{
  // The panel's callbacks are bound to this object, so the panel must go before it does.
  FreePanel();
}

void Login::ShowWelcome()
{
  // SetStatus lays the text out at this position, so the position is set first.
  mStatusPosition = {733.0f, 300.0f};
  SetStatus("Welcome to Vostrel");
  // The vertex buffer pool must exist by now, as it is dereferenced unchecked; the texture manager
  // and the glass may be absent.
  mBackground = std::make_unique<SpriteBatch>(*gVertexBufferPool);
  mBackgroundQuad = mBackground->AddQuad(0.0f, 0.0f, 1920.0f, 1080.0f, 0.1f);
  if (gTextureManager != nullptr)
    mBackgroundTexture = gTextureManager->GetTexture(kBackgroundTexture, true);
  if (gGlass != nullptr)
  {
    mPanel = gGlass->AddPanel(kPanelName, kPanelId);
    // Both callbacks are in place before ShowPanel, since OnPanelShow is what puts this screen on
    // the glass.
    mPanel->mOnShow = Callback<void(GlassPanel&)>::Bind<&Login::OnPanelShow>(this);
    mPanel->mOnHide = Callback<void(GlassPanel&)>::Bind<&Login::OnPanelHide>(this);
    gGlass->ShowPanel(mPanel);
  }
  ShowFront();
}

void Login::AutoLogin()
{
  const SettingsFile& settings = *gClientSettings;
  std::string name = settings.GetString("Username");
  if (name.empty())
    return;
  // The name box is filled even when no password is configured, so the player has just the
  // password left to type.
  mNameBox.mText = name;
  std::string hash;
  std::string password;
  settings.GetStringEx("Password Hash", hash);
  settings.GetStringEx("Password", password);
  if (hash.empty() && password.empty())
    return;
  const std::string file = ProgramFolder() + "Vostrel.cfg";
  if (ReadableByOthers(file))
    LOG_WARNING(file + " keeps a password and other users can read it; let only its owner read it (chmod 600)");
  // A configured hash wins over a plain password. It is put into upper case before the check, so
  // lower-case digits in the settings are accepted.
  if (!hash.empty())
  {
    hash = UpperCaseDigits(hash);
    if (!AnnounceProtocol::IsValidPasswordHash(hash))
    {
      LOG_WARNING("Password Hash is not 64 hexadecimal digits: no automatic login");
      return;
    }
  }
  else
  {
    LOG_WARNING("Vostrel.cfg keeps the password itself; \"Password Hash\" keeps only the value derived from it");
    hash = AnnounceProtocol::PasswordHash(name, password);
  }
  // These are set directly instead of through TakeCredentials, which would read the password box,
  // and that is empty here.
  mUserName = name;
  mPasswordHash = hash;
  ConnectToAnnounce();
}

void Login::SetStatus(const std::string& text)
{
  // UpdateDownload sets the status every frame, so a line is logged only when the text changes.
  if (text != mStatus)
    LOG_DETAIL("Status: " + text);
  mStatus = text;
  mStatusText.Clear();
  mStatusText.AddTextAt(text, mStatusPosition, TextColour{});
}

// ClearScreen takes the status line off with the other children, so this has to follow it. The
// text itself survives, and SetStatus may run before or after.
void Login::ShowStatusLine()
{
  AddChild(&mStatusText);
}

void Login::ShowMessage(const std::string& text)
{
  mMessage = text;
  LOG_INFO("Message: " + text);
  mMessageDialog.Setup({}, text, false);
  mMessageDialog.mShown = true;
  // The dialog hangs on the glass and not on this screen, so a later ClearScreen leaves it open.
  // BackToLoginScreen relies on this.
  if (gGlass != nullptr)
    gGlass->AddChild(&mMessageDialog);
}

void Login::ClearScreen()
{
  ClearChildFocus();
  // Removing a child shrinks the list, so the loop takes the front one each time rather than
  // walking the list while it changes. The children are only detached, ready to be added again.
  while (!Children().empty())
    RemoveChild(Children().front());
  AddChild(&mVersionText);
}

void Login::ShowFront()
{
  mState = eFront;
  SetStatus("Welcome to Vostrel");
  ClearScreen();
  ShowStatusLine();
  for (Button* button :
       {&mNewGameButton, &mContinueButton, &mMultiPlayerButton, &mOptionsButton, &mHelpButton, &mQuitButton})
    AddChild(button);
  // Focus is set after the buttons are added, because ClearScreen has just cleared it.
  mNewGameButton.SetFocus();
}

void Login::ShowLoginScreen()
{
  SetStatus("Login to Vostrel");
  mState = eLogin;
  ClearScreen();
  ShowStatusLine();
  for (GuiBase* child : std::initializer_list<GuiBase*>{&mNameBox, &mPasswordBox, &mLoginButton, &mLoginBackButton,
                                                        &mRegisterButton})
    AddChild(child);
  mNameBox.SetFocus();
}

void Login::OnPanelShow(GlassPanel&)
{
  if (gGlass != nullptr)
    gGlass->AddChild(this);
  // OnPanelHide cleared the focus, so it is given back here to the name box or the server grid,
  // depending on the screen.
  if (mState == eLogin)
    mNameBox.SetFocus();
  else if (mState == eList)
    mServerGrid.SetFocus();
}

void Login::OnPanelHide(GlassPanel&)
{
  ClearFocus();
  // Detaches the screen without destroying it; OnPanelShow can add it again with its state and
  // children intact.
  if (Parent() != nullptr)
    Parent()->RemoveChild(this);
}

void Login::OnButton(Button& button)
{
  // The state decides which buttons count. In the states not named here, such as while a login is
  // under way, a press does nothing.
  if (mState == eFront)
    OnFrontButton(button);
  else if (mState == eLogin)
    OnLoginScreenButton(button);
  else if (mState == eList)
    OnListButton(button);
}

void Login::OnFrontButton(Button& button)
{
  if (&button == &mNewGameButton)
  {
    mState = eNewGame;
    ClearScreen();
    AddChild(&mNewGame);
  }
  else if (&button == &mContinueButton)
  {
    mState = eContinue;
    ClearScreen();
    // The folder is read on every visit, so saves made since the last one appear.
    mContinue.Refresh();
    AddChild(&mContinue);
    mContinue.mSaves.SetFocus();
  }
  else if (&button == &mMultiPlayerButton)
    ShowLoginScreen();
  // The pause menu asks the quit question and ends the program.
  else if (&button == &mQuitButton && gExitMenu != nullptr)
    gExitMenu->AskQuit();
  else if (&button == &mOptionsButton && gOptionsMenu != nullptr)
    gOptionsMenu->Open();
  else if (&button == &mHelpButton && gHelpMenu != nullptr)
    gHelpMenu->Open();
}

void Login::OnLoginScreenButton(Button& button)
{
  if (&button == &mLoginButton)
  {
    // The credentials are taken before connecting, while the boxes still hold what was typed.
    TakeCredentials();
    ConnectToAnnounce();
  }
  else if (&button == &mRegisterButton)
    RegisterAccount();
  else if (&button == &mLoginBackButton)
    ShowFront();
}

void Login::TakeCredentials()
{
  mUserName = mNameBox.mText;
  // The hash is made from the name and the password together, so the same password under another
  // name does not serve. The box is emptied afterwards, and a failed login needs the password
  // typed again.
  mPasswordHash = AnnounceProtocol::PasswordHash(mUserName, mPasswordBox.mText);
  mPasswordBox.mText.clear();
}

void Login::RegisterAccount()
{
  // The checks come before TakeCredentials, so a refusal leaves both boxes as typed. The messages
  // spell out their limits, so they must change along with kMaxNameLength and kMinPasswordLength.
  if (mNameBox.mText.empty())
    return ShowMessage("Username must be at least 1 char long");
  if (mNameBox.mText.size() > kMaxNameLength)
    return ShowMessage("Username must be at most 15 char long");
  if (mPasswordBox.mText.size() < kMinPasswordLength)
    return ShowMessage("Password must be at least 4 chars long");
  TakeCredentials();
  ClearScreen();
  // This state is what lets OnRequestSent tell a registration from a login, and it is set before
  // the connection is tried.
  mState = eCreatingAccount;
  SetStatus("Connecting to announce server...");
  ShowStatusLine();
  gConnection->ConnectToAnnounce();
}

// The state goes first: a connection that cannot even start reports its failure at once.
void Login::ConnectToAnnounce()
{
  mState = eLoggingIn;
  ClearScreen();
  SetStatus("Connecting to announce server...");
  ShowStatusLine();
  gConnection->ConnectToAnnounce();
}

void Login::OnRequestSent()
{
  if (mState == eLoggingIn)
    SetStatus("Logging into server");
  else if (mState == eCreatingAccount)
    SetStatus("Registering account");
  // Login and registration share this state from here on, so the status text has to be chosen
  // before it is set.
  mState = eAwaitingAnswer;
}

void Login::OnLoginAccepted(const AnnounceProtocol::AccountValues& account)
{
  mAccountId = account.mAccountId;
  mAccountNumber = account.mAccountNumber;
  mPlayTime = account.mPlayTime;
  SetStatus("Downloading server list");
  // The state moves on before the account menu opens on top.
  mState = eListDownload;
  if (gAccountMenu != nullptr)
    gAccountMenu->Open();
}

void Login::OnLoginRejected(bool wrongPassword)
{
  ShowLoginScreen();
  ShowMessage(wrongPassword ? "Invalid password for username" : "Invalid username");
}

void Login::OnUnknownAnswer(int32_t answer)
{
  LOG_WARNING("The announce service answered the login with " + std::to_string(answer) + ", which means nothing here");
  // No message box here: the player is back at the login screen and the log alone holds the
  // answer.
  ShowLoginScreen();
}

void Login::OnAnnounceConnectFailed()
{
  BackToLoginScreen("Failed to connect to announce server");
}

void Login::OnAnnounceDisconnected()
{
  BackToLoginScreen("Disconnected from announce server");
}

// A game that runs no longer shows the front end.
void Login::BackToLoginScreen(const std::string& message)
{
  if (mState == eInGame)
    return;
  ClearScreen();
  mState = eLogin;
  // ShowLoginScreen clears the screen again, but the message stays up because it is a child of the
  // glass.
  ShowMessage(message);
  ShowLoginScreen();
}

void Login::StartDownload()
{
  mState = eDataDownload;
  SetStatus("Downloading data...");
  // Forgets the highest amount of the previous download, which would otherwise make the new one
  // start part done.
  mDownloadTotal = 0;
}

void Login::OnConnectFailed()
{
  ClearServerList();
  if (GameRules::Instance().mSinglePlayer)
  {
    ShowLoginScreen();
    // ShowLoginScreen sets a status of its own, so the failure text must come after it.
    SetStatus("Failed to connect to server.");
  }
  else
  {
    mState = eReconnect;
    mReconnectWait = 0.0f;
    SetStatus("Failed to connect to server, Connecting to announce server...");
  }
  // Both branches drop the links and the file transfers, so nothing of the failed connection
  // carries over to the next.
  FileSystem::SetLinks({});
  if (gFileTransferManager != nullptr)
    gFileTransferManager->Clear();
}

void Login::FreePanel()
{
  // A second call finds mPanel null and does nothing, so the destructor may run after EnterGame or
  // RemovePanel has already freed the panel.
  if (mPanel == nullptr || gGlass == nullptr)
    return;
  gGlass->RemovePanel(mPanel);
  mPanel = nullptr;
}

void Login::RemovePanel()
{
  FreePanel();
}

void Login::EnterGame()
{
  if (gGlass != nullptr)
  {
    // One lock is given back before Close. The count drops on each call, so this must run once per
    // game entered.
    --gGlass->mLockCount;
    gGlass->Close();
  }
  FreePanel();
  if (mCreateInventoryWindow.IsSet() == 0)
    mCreateInventoryWindow();
}

std::string Login::DownloadStatus(uint32_t done, uint32_t total)
{
  char percent[32];
  // total must not be 0; UpdateDownload sees to that. With 1536000 of 2048000 bytes the text reads
  // "75% done (1500\2000KB)". The division is done in doubles, as whole numbers would give 0 until
  // the end.
  std::snprintf(percent, sizeof(percent), "%.0f", double(done) / double(total) * 100.0);
  return "Downloading data: " + std::string(percent) + "% done (" + std::to_string(done / 1024) + "\\" +
         std::to_string(total / 1024) + "KB)";
}

uint32_t Login::OutstandingDownload()
{
  if (gFileTransferManager == nullptr)
    return 0;
  // The sum is kept in 64 bits, so several large transfers cannot wrap it, and is capped at
  // UINT32_MAX on return.
  uint64_t outstanding = 0;
  // A transfer whose position is past its size counts as 0; cast to unsigned, the negative rest
  // would become a huge amount.
  for (const auto& transfer : gFileTransferManager->Incoming())
    outstanding += uint64_t(std::max(transfer->Size() - transfer->Position(), 0));
  return uint32_t(std::min<uint64_t>(outstanding, UINT32_MAX));
}

void Login::UpdateDownload()
{
  uint32_t outstanding = OutstandingDownload();
  // The total is the highest outstanding amount seen so far. If 1000 bytes are outstanding and
  // later 400, then 600 of 1000 are done; if new transfers raise it to 1500, the total becomes
  // 1500 and the progress falls back to 0.
  mDownloadTotal = std::max(mDownloadTotal, outstanding);
  if (mDownloadTotal == 0)
    SetStatus("Downloading data...");
  else
    SetStatus(DownloadStatus(mDownloadTotal - outstanding, mDownloadTotal));
}

// An attempt that cannot even start (its failure already reported) is tried again a second later,
// not every frame.
void Login::UpdateReconnect(double dt)
{
  // Counts down in seconds of frame time. OnConnectFailed sets the wait to 0, so the next Update
  // goes straight to an attempt.
  mReconnectWait -= float(dt);
  if (mReconnectWait > 0.0f)
    return;
  ClearScreen();
  mState = eLoggingIn;
  if (gConnection->ConnectToAnnounce())
  {
    mState = eReconnect;
    mReconnectWait = kReconnectInterval;
  }
}

void Login::Update(double dt)
{
  if (mState == eReconnect)
    UpdateReconnect(dt);
  else if (mState == eDataDownload)
    UpdateDownload();
  // Stands apart from the chain above, so mState is read afresh after those steps. The children
  // are updated last and see the new content.
  if (mState == eList)
    RefreshServerGrid();
  GuiBase::Update(dt);
}

void Login::Render()
{
  GuiBase::Render();
  // The frames are drawn by state, after the children, and are not added as children by the
  // screens here.
  if (mState == eLogin)
    mLoginFrame.Render();
  else if (mState == eList)
  {
    mListFrame.Render();
    mDescriptionFrame.Render();
  }
}

void Login::RenderBackground()
{
  // Nothing is drawn before ShowWelcome has made the quad, or when the texture could not be had.
  if (mBackground == nullptr || mBackgroundTexture == nullptr)
    return;
  // The texture is bound first because the quad is drawn with whatever is bound.
  BindGuiTexture(mBackgroundTexture);
  mBackground->DrawQuad(mBackgroundQuad);
}
