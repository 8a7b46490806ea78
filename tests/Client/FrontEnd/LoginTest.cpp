// The front end's screens and their buttons, the login checks, the download progress, automatic
// login, the save list and the server list, with the connection and the interface toolkit as
// start-up makes them (no window, no announce service).
#include "Client/FrontEnd/Login.h"
#include "Client/Windows/ExitMenu.h"

#include "Support/ClientConnectionFixture.h"

#include "Shared/Announce/AnnounceProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace
{
// A file-transfer message of the game server, positioned after its id as the dispatch hands it on.
PacketData Transfer(uint8_t subType, const std::function<void(PacketData&)>& fields)
{
  PacketData message;
  message.AddByte(subType);
  fields(message);
  // Set back to 0 after the fields are written, so that the receiver starts reading at the
  // sub-type byte.
  message.mPosition = 0;
  return message;
}

// An entry for the server list. The version is a whole number that the grid shows behind "0.", so
// 68 reads "0.68". The description holds the name, so a test can tell whose description is on the
// screen.
ServerListEntry Listed(const std::string& name, int32_t version, int32_t users, int32_t ping)
{
  ServerListEntry entry;
  entry.mName = name;
  entry.mDescription = name + " is a fine place";
  entry.mVersion = version;
  entry.mUsers = users;
  entry.mPing = ping;
  return entry;
}
} // namespace

class LoginTest : public ConnectionFixture
{
protected:
  // The home folder has to be set before the front screen is shown and the menus look for saves.
  // It is the log's folder, so files a test writes through mLog.Folder() are the ones the menus
  // find.
  LoginTest()
  {
    ::setenv("VOSTREL_HOME", mLog.Folder().Path().c_str(), 1);
    mLogin.ShowFront();
  }
  // The variable belongs to the whole process, so it is taken away again after each test.
  ~LoginTest() override { ::unsetenv("VOSTREL_HOME"); }

  // Looks at the direct parent alone: a button inside the new-game form does not count as shown,
  // the form itself does.
  bool Shows(GuiBase& element) const { return element.Parent() == &mLogin; }

  // The login screen with the boxes filled.
  void Type(const std::string& name, const std::string& password)
  {
    // The way in is the front screen's button, so a caller on another screen goes back with
    // ShowFront first. The boxes are filled after the change of screen, so that opening it cannot
    // undo the text.
    mLogin.OnButton(mLogin.mMultiPlayerButton);
    mLogin.mNameBox.mText = name;
    mLogin.mPasswordBox.mText = password;
  }
};

TEST_F(LoginTest, TheMainMenuLeadsToEachScreenAndBack)
{
  EXPECT_EQ(mLogin.mState, Login::eFront);
  EXPECT_EQ(mLogin.mStatus, "Welcome to Vostrel");
  for (Button* button : {&mLogin.mNewGameButton, &mLogin.mContinueButton, &mLogin.mMultiPlayerButton,
                         &mLogin.mOptionsButton, &mLogin.mHelpButton, &mLogin.mQuitButton})
    EXPECT_TRUE(Shows(*button)) << button->mLabel;
  EXPECT_TRUE(mLogin.mNewGameButton.mHasFocus);
  EXPECT_TRUE(Shows(mLogin.mVersionText));

  mLogin.OnButton(mLogin.mNewGameButton);
  EXPECT_EQ(mLogin.mState, Login::eNewGame);
  EXPECT_TRUE(Shows(mLogin.mNewGame));
  EXPECT_FALSE(Shows(mLogin.mNewGameButton));
  EXPECT_FALSE(mLogin.mNewGameButton.mHasFocus) << "a removed child loses the focus";
  EXPECT_TRUE(Shows(mLogin.mVersionText)) << "the version line always shows";
  // Back is handled by the form, not by the login screen, so this also checks that the form passes
  // the change of state on to its owner.
  mLogin.mNewGame.OnButton(mLogin.mNewGame.mBack);
  EXPECT_EQ(mLogin.mState, Login::eFront);

  mLogin.OnButton(mLogin.mMultiPlayerButton);
  EXPECT_EQ(mLogin.mState, Login::eLogin);
  EXPECT_EQ(mLogin.mStatus, "Login to Vostrel");
  EXPECT_TRUE(mLogin.mNameBox.mHasFocus);
  EXPECT_TRUE(mLogin.mPasswordBox.mPassword) << "the password is masked";
  mLogin.OnButton(mLogin.mLoginBackButton);
  EXPECT_EQ(mLogin.mState, Login::eFront);

  // Buttons of other screens do nothing here.
  mLogin.OnButton(mLogin.mLoginButton);
  EXPECT_EQ(mLogin.mState, Login::eFront);
}

TEST_F(LoginTest, QuitAsksThePauseMenusQuestionAndOnlyOkEndsTheProgram)
{
  // The quit button reaches the question through the global pointer, so a menu made here has to
  // stand behind it before the button is pressed.
  ExitMenu exitMenu(mInterface.mInput);
  gExitMenu = &exitMenu;
  mLogin.OnButton(mLogin.mQuitButton);
  ASSERT_EQ(exitMenu.mDialog.Parent(), gGUIManager);
  exitMenu.mDialog.OnButton(exitMenu.mDialog.mCancel);
  EXPECT_FALSE(exitMenu.IsQuitRequested());
  EXPECT_EQ(exitMenu.mDialog.Parent(), nullptr);
  EXPECT_FALSE(exitMenu.IsVisible()) << "the front end's question brings no pause menu";
  // Asked a second time after Cancel: the same dialog must open again and take the other answer.
  mLogin.OnButton(mLogin.mQuitButton);
  exitMenu.mDialog.OnButton(exitMenu.mDialog.mOk);
  EXPECT_TRUE(exitMenu.IsQuitRequested());
  // The menu lives on this function's stack, so the pointer is cleared before the menu goes.
  gExitMenu = nullptr;
}

TEST_F(LoginTest, RegisteringChecksTheLengthsInOrderBeforeAnythingIsSent)
{
  struct Case
  {
    std::string mName;
    std::string mPassword;
    const char* mMessage;
  };
  // The announce service is not configured: a request that passes the checks fails to connect.
  const char* kSent = "Failed to connect to announce server";
  // The name is checked before the password: with 16 letters and the password "abc" both are
  // wrong, and the message is about the name. The last case sits on both limits, 15 letters and 4
  // characters, and passes.
  for (const Case& c : {Case{"", "", "Username must be at least 1 char long"},
                        Case{"", "long enough", "Username must be at least 1 char long"},
                        Case{std::string(16, 'n'), "abc", "Username must be at most 15 char long"},
                        Case{"Ann", "abc", "Password must be at least 4 chars long"},
                        Case{std::string(15, 'n'), "abcd", kSent}})
  {
    SCOPED_TRACE(c.mName + " / " + c.mPassword);
    mLogin.ShowFront();
    Type(c.mName, c.mPassword);
    // The log keeps growing over the cases, so each one compares with the count taken just before
    // its button press.
    size_t attempts = mLog.Count("Announce Server Address is empty");
    mLogin.OnButton(mLogin.mRegisterButton);
    EXPECT_EQ(mLogin.mMessage, c.mMessage);
    EXPECT_EQ(mLogin.mState, Login::eLogin);
    // Compares pointers, not text: it holds for the last case because that case stores kSent
    // itself.
    EXPECT_EQ(mLog.Count("Announce Server Address is empty"), attempts + (c.mMessage == kSent ? 1 : 0));
  }
  // What is checked from here on was left by the last case, the one that passed the length checks.
  EXPECT_EQ(mLogin.mUserName, std::string(15, 'n'));
  EXPECT_EQ(mLogin.mPasswordHash, AnnounceProtocol::PasswordHash(std::string(15, 'n'), "abcd"));
  EXPECT_TRUE(mLogin.mPasswordBox.mText.empty()) << "the password is not kept once its hash is";
  EXPECT_FALSE(mLog.Contains("abcd")) << "no password in the log";
}

TEST_F(LoginTest, DownloadProgressCountsTheBytesStillToComeAgainstTheLargestTotal)
{
  const std::string hash(40, 'A');
  mLogin.StartDownload();
  // No transfer has begun, so there is no total to count against and the status carries no
  // percentage.
  mLogin.Update(0.1);
  EXPECT_EQ(mLogin.mStatus, "Downloading data...");
  // The hash is registered before the begin message that names it arrives.
  mTransfers.ExpectFile(hash);
  // Sub-type 0 begins a transfer: its number, the size in bytes, the file name and the hash. The
  // 4096 bytes show as 4KB.
  PacketData begin = Transfer(0, [&](PacketData& m) {
    m.AddInt(1);
    m.AddInt(4096);
    m.AddString("big.dat");
    m.AddString(hash);
  });
  ASSERT_EQ(mTransfers.Receive(begin), 0);
  mLogin.Update(0.1);
  EXPECT_EQ(mLogin.mStatus, "Downloading data: 0% done (0\\4KB)");
  // Sub-type 1 carries data for transfer 1: the byte count, then the bytes. 2048 of 4096 bytes
  // gives 50% and 2KB.
  PacketData data = Transfer(1, [](PacketData& m) {
    m.AddInt(1);
    m.AddInt(2048);
    for (int i = 0; i < 2048; ++i)
      m.AddByte(uint8_t(i));
  });
  ASSERT_EQ(mTransfers.Receive(data), 0);
  mLogin.Update(0.1);
  EXPECT_EQ(mLogin.mStatus, "Downloading data: 50% done (2\\4KB)");
  // The percentage comes from the bytes and not from the rounded sizes: 1536 of 3072 is 50%,
  // though 1.5KB is cut to 1 and 1 of 3 would give 33%.
  EXPECT_EQ(Login::DownloadStatus(1536, 3072), "Downloading data: 50% done (1\\3KB)");
}

TEST_F(LoginTest, AutomaticLoginNeedsANameAndAPasswordOrItsHash)
{
  struct Case
  {
    std::vector<std::pair<std::string, std::string>> mSettings;
    bool mConnects;
    const char* mWarning;
  };
  const std::string hash = AnnounceProtocol::PasswordHash("Ann", "secret");
  // A hash may stand in the settings in lower case; after the login it must equal the form that
  // PasswordHash returns.
  std::string lower = hash;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(c)); });
  const char* kPlain = "keeps the password itself";
  for (const Case& c : {Case{{}, false, nullptr}, Case{{{"Username", "Ann"}}, false, nullptr},
                        Case{{{"Username", "Ann"}, {"Password", "secret"}}, true, kPlain},
                        Case{{{"Username", "Ann"}, {"Password Hash", lower}}, true, nullptr},
                        Case{{{"Username", "Ann"}, {"Password Hash", "1234"}}, false, "is not 64 hexadecimal digits"}})
  {
    SCOPED_TRACE(c.mSettings.size());
    SettingsFile settings;
    for (const auto& [key, value] : c.mSettings)
      settings.SetString(key, value);
    // These settings live for one round of the loop, so the pointer goes back to the fixture's
    // settings right after the call.
    gClientSettings = &settings;
    mLogin.ShowFront();
    // The name and the hash of the case before would otherwise still be there and could pass for
    // this one's.
    mLogin.mNameBox.mText.clear();
    mLogin.mPasswordHash.clear();
    size_t attempts = mLog.Count("Announce Server Address is empty");
    mLogin.AutoLogin();
    gClientSettings = &mSettings;
    // The name is filled in whenever the settings have one, even when no login follows.
    EXPECT_EQ(mLogin.mNameBox.mText, c.mSettings.empty() ? "" : "Ann");
    EXPECT_EQ(mLog.Count("Announce Server Address is empty"), attempts + (c.mConnects ? 1 : 0));
    if (c.mConnects)
    {
      EXPECT_EQ(mLogin.mPasswordHash, hash);
    }
    else
    {
      EXPECT_EQ(mLogin.mState, Login::eFront) << "the menu stays";
    }
    // Contains searches the whole log, earlier cases included. That is enough here because each
    // warning text is expected in one case alone. A null warning leaves the log unchecked.
    if (c.mWarning)
    {
      EXPECT_TRUE(mLog.Contains(c.mWarning));
    }
  }
  EXPECT_FALSE(mLog.Contains("secret"));
}

TEST_F(LoginTest, AutomaticLoginWarnsWhenOthersCanReadTheSettings)
{
  namespace fs = std::filesystem;
  // The name and hash come from the settings in memory; the file written below is there for its
  // permissions and holds no password.
  mSettings.SetString("Username", "Ann");
  mSettings.SetString("Password Hash", AnnounceProtocol::PasswordHash("Ann", "secret"));
  const fs::path file = mLog.Folder().Path() / "Vostrel.cfg";
  mLog.Folder().Write("Vostrel.cfg", "Username=Ann\n");
  const char* kWarning = "keeps a password and other users can read it";
  // The private file goes first: once the warning is in the log it stays there, and its absence
  // could no longer be checked.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  mLogin.AutoLogin();
  EXPECT_FALSE(mLog.Contains(kWarning));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  mLogin.AutoLogin();
  EXPECT_TRUE(mLog.Contains(kWarning));
}

TEST_F(LoginTest, ALostGameServerLoginTriesTheAnnounceServiceAgainAtMostOnceASecond)
{
  mLogin.OnConnectFailed();
  ASSERT_EQ(mLogin.mState, Login::eReconnect);
  const char* kAttempt = "Announce Server Address is empty";
  // The first attempt is made at once, without waiting out a second.
  mLogin.Update(0.1);
  EXPECT_EQ(mLog.Count(kAttempt), 1u);
  EXPECT_EQ(mLogin.mState, Login::eReconnect) << "an attempt that could not start is tried again";
  // Nine frames of 0.1 come to 0.9 seconds since the attempt, still too early. The 0.15 after them
  // makes 1.05, far enough past the second that rounding in the sum does not matter.
  for (int frame = 0; frame < 9; ++frame)
    mLogin.Update(0.1);
  EXPECT_EQ(mLog.Count(kAttempt), 1u);
  mLogin.Update(0.15);
  EXPECT_EQ(mLog.Count(kAttempt), 2u);
}

TEST_F(LoginTest, SaveNamesStayInsideTheSaveFolder)
{
  for (const char* safe : {"Utopia", "My World 2", "a.b", "x"})
    EXPECT_TRUE(NewGameMenu::IsSafeSaveName(safe)) << safe;
  // A dot is refused at either end of a name but allowed inside, as in "a.b" above. Both kinds of
  // slash and control characters are refused anywhere.
  for (const char* unsafe : {"", ".hidden", "..", "../escape", "a/b", "a\\b", "up..", "tab\tname", "bell\x07"})
    EXPECT_FALSE(NewGameMenu::IsSafeSaveName(unsafe)) << unsafe;
  mLogin.OnButton(mLogin.mNewGameButton);
  mLogin.mNewGame.mSaveName.mText = "../../outside";
  mLogin.mNewGame.OnButton(mLogin.mNewGame.mStart);
  EXPECT_EQ(mLogin.mState, Login::eNewGame) << "nothing starts";
  EXPECT_NE(mLogin.mMessage.find("cannot start with"), std::string::npos);
  // The settings file is looked for as the trace a started game would leave; the refusal has to
  // come before it is written.
  EXPECT_FALSE(std::filesystem::exists(mLog.Folder().Path() / "Single Player Settings.cfg"));
  // IsSafeSaveName refuses the empty name too, yet the user gets a message of its own, so
  // emptiness has to be checked first.
  mLogin.mNewGame.mSaveName.mText.clear();
  mLogin.mNewGame.OnButton(mLogin.mNewGame.mStart);
  EXPECT_EQ(mLogin.mMessage, "Must enter a name for the save");
}

TEST_F(LoginTest, AnExistingSaveOfTheTypedNameIsOverwrittenOnlyAfterOk)
{
  // Written before the form opens. The test types no name: the one the form starts with matches
  // this file apart from letter case.
  mLog.Folder().Write("data/private/utopia.dat", "saved");
  mLogin.OnButton(mLogin.mNewGameButton);
  NewGameMenu& form = mLogin.mNewGame;
  form.OnButton(form.mStart);
  ASSERT_EQ(form.mOverwrite.Parent(), gGUIManager) << "the name matches without regard to letter case";
  form.mOverwrite.OnButton(form.mOverwrite.mCancel);
  EXPECT_EQ(mLogin.mState, Login::eNewGame);
  EXPECT_FALSE(std::filesystem::exists(mLog.Folder().Path() / "Single Player Settings.cfg"));
}

TEST_F(LoginTest, TheSaveListShowsEachSaveWithoutItsEndingAndDeletesAfterAsking)
{
  // One ending is cut, in any letter case, so "a.dat.Dat" keeps its inner ".dat". A name that is
  // nothing but the ending stays whole, or its row would be blank.
  EXPECT_EQ(ContinueGameMenu::RowText("SAVE.DAT"), "SAVE");
  EXPECT_EQ(ContinueGameMenu::RowText("Utopia.dat"), "Utopia");
  EXPECT_EQ(ContinueGameMenu::RowText("a.dat.Dat"), "a.dat");
  EXPECT_EQ(ContinueGameMenu::RowText(".dat"), ".dat");

  mLogin.OnButton(mLogin.mContinueButton);
  ContinueGameMenu& list = mLogin.mContinue;
  EXPECT_TRUE(list.mSaves.mItems.empty());
  list.OnButton(list.mLoad);
  list.OnButton(list.mDelete);
  EXPECT_EQ(list.mDeleteQuestion.Parent(), nullptr) << "without saves both buttons do nothing";
  EXPECT_EQ(mLogin.mState, Login::eContinue);

  mLog.Folder().Write("data/private/SAVE.DAT", "one");
  mLog.Folder().Write("data/private/Utopia.dat", "two");
  mLog.Folder().Write("data/private/notes.txt", "not a save");
  // Leaving the screen and opening it again reads the folder anew; the files written above are not
  // on the list until then.
  list.OnButton(list.mBack);
  mLogin.OnButton(mLogin.mContinueButton);
  ASSERT_EQ(list.mSaves.mItems.size(), 2u);
  EXPECT_EQ(list.mSaves.mItems[0].mText, "SAVE");
  EXPECT_EQ(list.mSaves.mItems[1].mText, "Utopia");
  EXPECT_EQ(list.mSaves.mSelection, 0);

  list.mSaves.mSelection = 1;
  list.OnButton(list.mDelete);
  ASSERT_EQ(list.mDeleteQuestion.Parent(), gGUIManager);
  list.mDeleteQuestion.OnButton(list.mDeleteQuestion.mCancel);
  EXPECT_TRUE(std::filesystem::exists(mLog.Folder().Path() / "data/private/Utopia.dat"));
  list.OnButton(list.mDelete);
  list.mDeleteQuestion.OnButton(list.mDeleteQuestion.mOk);
  EXPECT_FALSE(std::filesystem::exists(mLog.Folder().Path() / "data/private/Utopia.dat"));
  ASSERT_EQ(list.mSaves.mItems.size(), 1u);

  // A save that went before the question was answered: the failure shows.
  list.OnButton(list.mDelete);
  std::filesystem::remove(mLog.Folder().Path() / "data/private/SAVE.DAT");
  list.mDeleteQuestion.OnButton(list.mDeleteQuestion.mOk);
  // A position of 0 means the message starts with this text; whatever follows it, such as a
  // reason, is left open.
  EXPECT_EQ(mLogin.mMessage.rfind("Could not delete the save SAVE", 0), 0u) << mLogin.mMessage;
  // The list is read again after a failed deletion too, so the row of the vanished save goes.
  EXPECT_TRUE(list.mSaves.mItems.empty());
}

TEST_F(LoginTest, TheServerListIsCappedAndItsGridRebuiltFromTheList)
{
  for (int i = 0; i < 1001; ++i)
    mLogin.AddServer(Listed("Server " + std::to_string(i), 68, i, 0));
  EXPECT_EQ(mLogin.mServerList.size(), Login::kMaxServers);
  EXPECT_EQ(mLog.Count("servers: the rest is left out"), 1u);
  mLogin.ClearServerList();
  mLogin.AddServer(Listed("Near", 68, 3, 12));
  mLogin.AddServer(Listed("Far", 67, 0, 0));

  // Set by hand in place of a real download: the end of a list opens the list screen from this
  // state, and from the front screen it does nothing, as the last test shows.
  mLogin.mState = Login::eListDownload;
  mLogin.OnServerListDone();
  ASSERT_EQ(mLogin.mState, Login::eList);
  EXPECT_TRUE(Shows(mLogin.mServerGrid));
  EXPECT_TRUE(mLogin.mServerGrid.mHasFocus);
  mLogin.mServerGrid.mSelection = 1;
  mLogin.Update(0.1);
  // A ping of 0 means none was measured and shows as "N/A".
  const std::vector<std::vector<std::string>> rows = {{"Near", "0.68", "3", "12"}, {"Far", "0.67", "0", "N/A"}};
  EXPECT_EQ(mLogin.mServerGrid.mRows, rows);
  ASSERT_EQ(mLogin.mDescription.Lines().size(), 1u);
  EXPECT_EQ(mLogin.mDescription.Lines()[0], "Far is a fine place");
  // Changed in the list and not in the grid: the next Update must carry it into the row. The
  // selection of 5 lies beyond the two rows.
  mLogin.mServerList[1].mPing = 40;
  mLogin.mServerGrid.mSelection = 5;
  mLogin.Update(0.1);
  EXPECT_EQ(mLogin.mServerGrid.mRows[1][3], "40");
  EXPECT_TRUE(mLogin.mDescription.Lines().empty()) << "no description for a row that is not there";

  // A server of another version stays on the list with a console line.
  mLogin.JoinServer(mLogin.mServerGrid, 1);
  mLogin.mServerGrid.mSelection = 1;
  mLogin.JoinServer(mLogin.mServerGrid, 1);
  EXPECT_EQ(LastConsoleLine(), "Server/Client version mismatch. Server: 0.67 Client: 0.68");
  EXPECT_EQ(mLogin.mState, Login::eList);
  // A listed server without an announce connection cannot be reached: back to the service.
  mLogin.mServerGrid.mSelection = 0;
  mLogin.JoinServer(mLogin.mServerGrid, 0);
  EXPECT_EQ(mLogin.mState, Login::eReconnect);
  EXPECT_TRUE(mLog.Contains("NAT punchthrough failed"));
  EXPECT_TRUE(mLogin.mServerList.empty());
}

TEST_F(LoginTest, TheEndOfAListChangesNoScreenOutsideTheList)
{
  // The entry is taken in while the front screen shows; it is the end of the list that must not
  // switch screens.
  mLogin.AddServer(Listed("Near", 68, 3, 12));
  mLogin.OnServerListDone();
  EXPECT_EQ(mLogin.mState, Login::eFront);
  EXPECT_FALSE(Shows(mLogin.mServerGrid));
}
