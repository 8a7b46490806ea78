// The pause menu's paths, the status window's rolling second and pages, the death window's bar and
// button, the help window's readme, and the options pages' edge cases, with the connection, the
// glass and the toolkit as start-up makes them (no window, no renderer).
#include "Client/Windows/ExitMenu.h"
#include "Client/Windows/GraphicsOptions.h"
#include "Client/Windows/HelpMenu.h"
#include "Client/Windows/OptionsMenu.h"
#include "Client/Windows/RespawnMenu.h"
#include "Client/Windows/SoundOptions.h"
#include "Client/Windows/Status.h"

#include "Support/ClientConnectionFixture.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/SoftwareRendererProfile.h"
#include "Client/State/ClientState.h"
#include "Shared/Protocol/ClientMessages.h"

#include <cmath>
#include <filesystem>
#include <fstream>

// Builds each window on the fixture's input, settings and connection, then drives it as a player
// would: a key is a fired input action, a click a direct call of the button handler. The results
// are read from the windows' own fields, the bytes that reached the test server, the saved
// settings file, and log or console lines. The tests share global state: the glass and GUI manager
// pointers, the game state and the glass's lock count. A test that points a global at one of its
// locals must do so before the window under test uses it, and undo it before the local dies.
class GameWindowsTest : public ConnectionFixture
{
protected:
  GameWindowsTest() { gGlass = &mGlass; }
  // The destructor body runs before mGlass is destroyed, so the global pointer never refers to a
  // dead glass, and the base fixture's teardown sees null.
  ~GameWindowsTest() override { gGlass = nullptr; }

  InputAction& Action(const char* name) { return mInterface.mInput.GetAction(name); }
  void Press(const char* name) { Action(name).Fire(eInputPress); }

  GUIGlass mGlass;
};

TEST_F(GameWindowsTest, ThePauseMenuTogglesAndItsQuestionIsWithdrawnOrAnswered)
{
  ExitMenu menu(mInterface.mInput);
  // Lets the glass ask whether the pause menu is up. Closing the glass leaves GUI mode on while
  // that holds.
  mGlass.mExitMenuShown = Callback<bool()>::Bind<&ExitMenu::IsVisible>(&menu);
  Press("Exit Game");
  EXPECT_TRUE(menu.IsVisible());
  EXPECT_EQ(menu.Parent(), gGUIManager);
  EXPECT_TRUE(gGUIManager->mOpen) << "the menu enters GUI mode";
  EXPECT_TRUE(menu.mResume.mHasFocus);
  Press("Exit Game");
  EXPECT_FALSE(menu.IsVisible()) << "a second press hides it";
  EXPECT_EQ(menu.Parent(), nullptr);
  EXPECT_FALSE(gGUIManager->mOpen);

  // The question withdrawn by the key leaves the menu up with "Resume" focused.
  Press("Exit Game");
  menu.OnButton(menu.mQuit);
  EXPECT_EQ(menu.mDialog.Parent(), &menu);
  Press("Exit Game");
  EXPECT_FALSE(menu.mDialog.mShown);
  EXPECT_EQ(menu.mDialog.Parent(), nullptr);
  EXPECT_TRUE(menu.IsVisible());
  EXPECT_TRUE(menu.mResume.mHasFocus);

  // Cancel hides the whole menu; the next press shows the menu, not the question.
  menu.OnButton(menu.mQuit);
  // The dialog hides its parent as well, so it needs no separate close of the menu, and GUI mode
  // ends with it.
  menu.mDialog.OnButton(menu.mDialog.mCancel);
  EXPECT_FALSE(menu.IsVisible());
  EXPECT_FALSE(gGUIManager->mOpen);
  Press("Exit Game");
  EXPECT_TRUE(menu.IsVisible());
  EXPECT_FALSE(menu.mDialog.mShown);
  EXPECT_TRUE(gGUIManager->mOpen);

  // "Quit" merely puts the question up. The request is set by the dialog's OK, so the flag has to
  // be still false in between.
  menu.OnButton(menu.mQuit);
  EXPECT_FALSE(menu.IsQuitRequested());
  menu.mDialog.OnButton(menu.mDialog.mOk);
  EXPECT_TRUE(menu.IsQuitRequested());
}

TEST_F(GameWindowsTest, ThePauseMenusOptionsAndHelpOpenTheirPanels)
{
  ExitMenu menu(mInterface.mInput);
  mGlass.mExitMenuShown = Callback<bool()>::Bind<&ExitMenu::IsVisible>(&menu);
  OptionsMenu options(mSettings, (mLog.Folder().Path() / "Vostrel.cfg").string());
  // The pause menu's buttons reach their panels through these globals, so they are set before any
  // button is pressed. They point at locals and are cleared at the end of the test.
  gOptionsMenu = &options;
  HelpMenu help(mInterface.mInput, mSettings, mLog.Folder().Path().string() + "/");
  gHelpMenu = &help;
  // A glass with a lock count above 0 stays open, so the count is set to 0 for the Close calls
  // below to take effect.
  mGlass.mLockCount = 0;

  menu.Show();
  menu.OnButton(menu.mOptions);
  EXPECT_FALSE(menu.IsVisible());
  EXPECT_EQ(options.Parent(), &mGlass);
  EXPECT_TRUE(gGUIManager->mOpen) << "the glass keeps GUI mode";
  mGlass.Close();
  EXPECT_EQ(options.Panel(), nullptr) << "the glass closing takes the options panel";
  menu.Show();
  menu.OnButton(menu.mOptions);
  EXPECT_NE(options.Panel(), nullptr) << "and opening again brings it back";
  EXPECT_EQ(options.CurrentTab(), 0);

  // With the pause menu up, closing the glass keeps GUI mode.
  menu.Show();
  // The glass is still open from the options panel, with the pause menu shown on top of it. The
  // menu still needs the mouse, so GUI mode must outlive the glass here.
  mGlass.Close();
  EXPECT_TRUE(gGUIManager->mOpen);
  menu.OnButton(menu.mHelp);
  EXPECT_TRUE(help.IsOpen());
  EXPECT_EQ(help.Parent(), &mGlass);
  gHelpMenu = nullptr;
  gOptionsMenu = nullptr;
}

TEST_F(GameWindowsTest, TheStatusWindowCountsTheFramesOfTheLastSecond)
{
  struct Case
  {
    float mFrameTime;
    int mFrames;
    uint32_t mFramesPerSecond;
  };
  // Each case feeds more frames than fit in a second. Four frames of 0.25 s make exactly 1 s and
  // all four count, so the limit is inclusive. One frame of 2 s is already longer than the second,
  // which leaves no samples and a count of 0.
  for (const Case& c : {Case{1.0f / 60.0f, 200, 60}, Case{0.25f, 10, 4}, Case{0.5f, 10, 2}, Case{2.0f, 3, 0}})
  {
    std::deque<Status::FrameSample> samples;
    Status::Rolling rolling;
    for (int i = 0; i < c.mFrames; ++i)
    {
      // The newest sample goes in at the front. Roll shortens the caller's deque itself, so
      // repeated calls keep it from growing.
      samples.push_front({1, 2, 3, 4, c.mFrameTime});
      rolling = Status::Roll(samples);
    }
    EXPECT_EQ(rolling.mFrames, c.mFramesPerSecond) << c.mFrameTime;
    // Each sample carries 4 bytes sent, so at 60 frames the sum is 240. With no samples left it is
    // 0.
    EXPECT_EQ(rolling.mBytesSent, 4u * c.mFramesPerSecond);
    EXPECT_EQ(samples.size(), c.mFramesPerSecond) << "older samples are dropped";
  }
  // Three frames of 0.1 s all lie within the second, so the sum is 3 x 4294967295 = 12884901885,
  // which needs more than 32 bits.
  std::deque<Status::FrameSample> huge(3, Status::FrameSample{UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, 0.1f});
  EXPECT_EQ(Status::Roll(huge).mBytesReceived, 3ull * UINT32_MAX) << "sums do not wrap";
}

TEST_F(GameWindowsTest, TheServerStatusPageShowsTheServersValuesAtTheirLimits)
{
  UserMessages::ServerStatus status;
  status.mFramesPerSecond = INT32_MAX;
  status.mBytesSentPerSecond = INT32_MIN;
  // The page caps the frame time at 1000000000 ms instead of printing some thirty digits.
  status.mLongestFrame = 1e30f;
  // 2^64 - 1 divided by 1048576 is just under 2^44 = 17592186044416. The expected ...415 therefore
  // demands an integer division that rounds down; going through a double would give ...416.
  status.mTotalBytesSent = UINT64_MAX;
  status.mTotalBytesReceived = 3 * 1048576;
  std::string page = Status::ServerPage(status);
  EXPECT_NE(page.find("Server FPS: 2147483647\n"), std::string::npos) << page;
  EXPECT_NE(page.find("Server Outgoing Data: -2147483648BPS\n"), std::string::npos) << page;
  EXPECT_NE(page.find("Server Outgoing Total: 17592186044415MB\n"), std::string::npos) << page;
  EXPECT_NE(page.find("Server Incoming Total: 3MB\n"), std::string::npos) << page;
  EXPECT_NE(page.find("Server Longest Frame Time: 1000000000ms\n"), std::string::npos) << page;
}

TEST_F(GameWindowsTest, ServerStatusReachesTheWindowStateAndAMalformedOneIsLogged)
{
  UserMessages::ServerStatus status;
  status.mFramesPerSecond = 97;
  status.mChunkQueueLength = 12;
  // 5 x 2^32 has only zeros in its low 32 bits, so a total cut to 32 bits would arrive as 0 and
  // fail the check.
  status.mTotalBytesReceived = 5ull << 32;
  PacketData message = UserMessages::ServerStatusMessage(status);
  // The message is the first Size() bytes of mData, so the copy stops there.
  std::vector<uint8_t> bytes(message.mData.begin(), message.mData.begin() + message.Size());
  Receive(bytes);
  EXPECT_EQ(mConnection.mWindows.mServerStatus.mFramesPerSecond, 97);
  EXPECT_EQ(mConnection.mWindows.mServerStatus.mChunkQueueLength, 12);
  EXPECT_EQ(mConnection.mWindows.mServerStatus.mTotalBytesReceived, 5ull << 32);

  // Cutting three bytes leaves the message too short for its fields. The changed byte makes it
  // differ from the one already applied, so that a partly stored message can be told from an
  // untouched state.
  bytes.resize(bytes.size() - 3);
  bytes[2] = 1;
  Receive(bytes);
  EXPECT_EQ(mConnection.mWindows.mServerStatus.mFramesPerSecond, 97) << "a short message changes nothing";
  EXPECT_TRUE(mLog.Contains("Dropped ServerStatusPacket (message 13/0): malformed"));
}

TEST_F(GameWindowsTest, TheStatusKeyAsksTheServerOnlyInAGameAndNotWhileTheGlassIsLocked)
{
  Status status(mInterface.mInput, mSettings);
  status.mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(&mConnection);
  Join();
  // Counted after joining, so that the messages of the join itself are not taken for status
  // requests.
  size_t before = mServer.mReceived.size();
  mGlass.mLockCount = 0;
  Press("Status Menu");
  EXPECT_TRUE(status.IsPanelShown());
  EXPECT_EQ(status.Parent(), &mGlass);
  Press("Status Menu");
  EXPECT_FALSE(status.IsPanelShown());
  EXPECT_FALSE(mGlass.IsOpen());
  // Gives anything sent the chance to arrive; without it the unchanged count would prove nothing.
  Pump();
  EXPECT_EQ(mServer.mReceived.size(), before) << "the front end sends no status request";

  gGameState = eInGame;
  Press("Status Menu");
  ASSERT_TRUE(ServerHas(before + 1));
  // The last byte tells the server whether the window is shown: 1 on opening, 0 on closing.
  EXPECT_EQ(mServer.mReceived.back(), (std::vector<uint8_t>{eStatusRequest, 0, 1}));
  mGlass.mLockCount = 1;
  Press("Status Menu");
  EXPECT_TRUE(mGlass.IsOpen()) << "the locked glass stays";
  mGlass.mLockCount = 0;
  Press("Status Menu");
  ASSERT_TRUE(ServerHas(before + 2));
  EXPECT_EQ(mServer.mReceived.back(), (std::vector<uint8_t>{eStatusRequest, 0, 0}));
}

TEST_F(GameWindowsTest, TheDeathWindowLocksTheGlassEmptiesItsBarAndThenOffersRespawn)
{
  RespawnMenu menu;
  menu.mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(&mConnection);
  menu.Init();
  Join();
  mGlass.mLockCount = 0;
  // Show adds one lock to the count of 0 set above, which is what makes the Close below fail.
  menu.Show(10.0f, 10.0f);
  EXPECT_EQ(mGlass.mLockCount, 1);
  EXPECT_EQ(menu.Parent(), &mGlass);
  // Update with 0 s refreshes the bar and the button without passing time; the respawn time itself
  // is moved by CountDown.
  menu.Update(0.0);
  EXPECT_FLOAT_EQ(menu.mBar.mValue, 1.0f);
  EXPECT_FALSE(menu.IsRespawnOffered());
  mGlass.Close();
  EXPECT_TRUE(mGlass.IsOpen()) << "the death window holds the glass";
  // 10 - 4 leaves 6 s, and 6 / 10 fills the bar to 0.6. The next 7 s would give -1, which is held
  // at 0.
  menu.CountDown(4.0f);
  menu.Update(0.0);
  EXPECT_FLOAT_EQ(menu.mBar.mValue, 0.6f);
  menu.CountDown(7.0f);
  EXPECT_EQ(menu.Remaining(), 0.0f) << "the time never goes below 0";
  menu.Update(0.0);
  EXPECT_TRUE(menu.IsRespawnOffered());
  EXPECT_EQ(menu.mRespawn.Parent(), &menu);

  size_t before = mServer.mReceived.size();
  menu.OnRespawn(menu.mRespawn);
  ASSERT_TRUE(ServerHas(before + 1));
  EXPECT_EQ(mServer.mReceived.back(), (std::vector<uint8_t>{eInteract, eRespawn}));

  // A plain division would give infinity, -2.5 and NaN here. The bar takes 0 for each instead.
  for (auto [remaining, delay] : {std::pair{5.0f, 0.0f}, {5.0f, -2.0f}, {std::nanf(""), 10.0f}})
    EXPECT_EQ(RespawnMenu::BarValue(remaining, delay), 0.0f) << remaining << " of " << delay;
}

TEST_F(GameWindowsTest, TheHelpWindowShowsTheReadmeAndLogsAMissingOne)
{
  std::filesystem::path folder = mLog.Folder().Path();
  {
    // The inner scope closes the stream, so the text is on disk before it is read. Both kinds of
    // line end are stripped, and the final newline adds no empty third line.
    std::ofstream readme(folder / "Vostrel Readme.txt");
    readme << "Welcome\r\nKeys\n";
  }
  EXPECT_EQ(HelpMenu::ReadReadme((folder / "Vostrel Readme.txt").string()),
            (std::vector<std::string>{"Welcome", "Keys"}));
  {
    std::ofstream readme(folder / "Big.txt");
    std::string line(1000, 'x');
    // Writes over twice the allowed bytes. Each line takes 1001 bytes with its newline, so the
    // check below also fails if a line cut off at the limit were returned as an extra entry.
    for (size_t i = 0; i < 2 * HelpMenu::kMaxReadmeBytes / line.size(); ++i)
      readme << line << "\n";
  }
  EXPECT_LE(HelpMenu::ReadReadme((folder / "Big.txt").string()).size() * 1001, HelpMenu::kMaxReadmeBytes);
  EXPECT_TRUE(HelpMenu::ReadReadme((folder / "Missing.txt").string()).empty());
  EXPECT_TRUE(mLog.Contains("Could not open Vostrel Readme.txt"));

  mGlass.mLockCount = 0;
  HelpMenu help(mInterface.mInput, mSettings, folder.string() + "/");
  Press("Help");
  EXPECT_TRUE(help.IsOpen());
  EXPECT_EQ(help.mText.Lines().front(), "Welcome");
  Press("Menu Down");
  EXPECT_EQ(help.mText.mScrollBar.mScrollPosition, 0) << "a text that fits does not scroll";
  // No creature has this type, so the text is emptied rather than left showing the readme.
  help.ShowCreatureInfo(12345);
  EXPECT_TRUE(help.mText.Lines().empty());
  Press("Help");
  EXPECT_FALSE(help.IsOpen());
  EXPECT_FALSE(mGlass.IsOpen());
  Press("Help");
  EXPECT_EQ(help.mText.Lines().front(), "Welcome") << "every opening starts with the readme";
}

TEST_F(GameWindowsTest, GraphicsOptionsKeepValuesOutsideTheirListsAndWriteTheListsKeys)
{
  std::filesystem::path file = mLog.Folder().Path() / "Vostrel.cfg";
  // Three kinds of stored value: lighting 3 is shown as "Low" and saved under that entry's key, 2;
  // anisotropy 3 matches no entry, so nothing is selected and 3 is written back; cloud resolution
  // 4 passes through unchanged.
  mSettings.SetInt("Lighting Quality", 3);
  mSettings.SetInt("Anisotropic Filtering", 3);
  mSettings.SetInt("Cloud Resolution", 4);
  GraphicsOptions page(mSettings, file.string());
  ASSERT_NE(page.mLighting.mList.GetSelectedItem(), nullptr);
  EXPECT_EQ(page.mLighting.mList.GetSelectedItem()->mText, "Low");
  EXPECT_EQ(page.mAnisotropy.mList.GetSelectedItem(), nullptr) << "3 is none of the list's keys";
  page.Save();
  // A fresh file object reads back what reached the disk, not the settings still in memory.
  SettingsFile saved;
  ASSERT_TRUE(saved.LoadSettings(file.string()));
  EXPECT_EQ(saved.GetInt("Lighting Quality"), 2);
  EXPECT_EQ(saved.GetInt("Anisotropic Filtering"), 3);
  EXPECT_EQ(saved.GetInt("Cloud Resolution"), 4);
  EXPECT_EQ(LastConsoleLine(), "Graphics settings saved, Restart Vostrel to apply.");

  // 20 characters are the longest text kept whole. From 21 on, the first 18 stay and three dots
  // follow.
  EXPECT_EQ(GraphicsOptions::CardText(std::string(20, 'a')), std::string(20, 'a'));
  EXPECT_EQ(GraphicsOptions::CardText(std::string(21, 'a')), std::string(18, 'a') + "...");
}

TEST_F(GameWindowsTest, GraphicsOptionsShowTheSoftwareProfileAndASaveMakesItsValuesThePlayers)
{
  std::filesystem::path file = mLog.Folder().Path() / "Vostrel.cfg";
  // Values above what the software profile allows. Applying it lowers the viewing range from 512
  // to 256, grass from 60 to 0 and shadows from 1024 to 512, and moves the clouds from 2 to 4.
  for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
         {"Viewing Range", "512"},
         {"Viewing Range Flora", "192"},
         {"Viewing Range Grass", "60"},
         {"Shadow Resolution", "1024"},
         {"Shadow Update Frequency", "1"},
         {"Cloud Resolution", "2"},
         {"Full Quality On Software Renderer", "False"}})
    mSettings.SetString(key, value);
  Graphics graphics;
  Graphics* const previous = gGraphics;
  gGraphics = &graphics;
  // The profile has to change the settings before the page is built, because the page fills its
  // lists and sliders from them.
  graphics.mSoftwareProfileApplied = SoftwareRendererProfile::Apply(mSettings, "llvmpipe") > 0;
  GraphicsOptions page(mSettings, file.string());
  const std::pair<DropList*, const char*> shown[] = {
    {&page.mShadowResolution, "Very Low"}, {&page.mShadowUpdates, "Low"}, {&page.mClouds, "Low"}};
  for (const auto& [list, text] : shown)
  {
    ASSERT_NE(list->mList.GetSelectedItem(), nullptr) << text;
    EXPECT_EQ(list->mList.GetSelectedItem()->mText, text);
  }
  EXPECT_FLOAT_EQ(page.mViewRange.mValue, 256.0f);
  EXPECT_FLOAT_EQ(page.mGrassRange.mValue, 0.0f);
  // The player raises the viewing range and saves: the next start keeps what was saved.
  page.mViewRange.mValue = 400.0f;
  page.Save();
  gGraphics = previous;
  SettingsFile saved;
  ASSERT_TRUE(saved.LoadSettings(file.string()));
  // A result of 0 means the profile changed nothing, so the saved 400 stays although the profile
  // had set 256 before.
  EXPECT_EQ(SoftwareRendererProfile::Apply(saved, "llvmpipe"), 0);
  EXPECT_FLOAT_EQ(saved.GetFloat("Viewing Range"), 400.0f);
  EXPECT_EQ(saved.GetInt("Shadow Resolution"), 512);
  EXPECT_EQ(saved.GetInt("Cloud Resolution"), 4);
}

TEST_F(GameWindowsTest, ASaveThatCannotBeWrittenSaysSo)
{
  // The folder "missing" does not exist and saving does not create it, so the file cannot be
  // opened for writing.
  SoundOptions page(mSettings, (mLog.Folder().Path() / "missing" / "Vostrel.cfg").string());
  page.Save();
  // Position 0 means the line starts with this text; what follows it is left open.
  EXPECT_EQ(LastConsoleLine().find("Could not save the settings to "), 0u) << LastConsoleLine();
}
