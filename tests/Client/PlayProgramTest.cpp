// The way into a game that the README gives: the folder "make play" prepares, the game client
// started there on the virtual display, and the player's clicks (xdotool) at the places the front
// end lays its buttons: a new single-player world, the avatar window, the game; then the save
// list, the delete question and the game again from the save.
#include "Support/PlayFolderTest.h"

#include <chrono>
#include <csignal>
#include <string>

namespace PlayProgramTests
{

namespace
{
constexpr Spot kContinue{760, 405};
constexpr Spot kDeleteSave{760, 768};
constexpr Spot kLoadSave{960, 768};
constexpr Spot kDialogCancel{950, 518};

// The client's line once it has written the single-player settings and started the server.
constexpr const char* kServerStarted = "/Server as process ";

// The status line, whose percentage counts up while the world is made.
const PictureRect kStatusLine{360, 145, 360, 24};

std::string ReadText(const std::string& path)
{
  return ProgramProcess::ReadFile(path);
}

size_t Count(const std::string& text, const std::string& part)
{
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++count;
  return count;
}

class PlayProgramTest : public PlayFolderTest
{
protected:
  // The client's log (which each start appends to) holds the text that many times.
  bool WaitForLogCount(const std::string& text, size_t count)
  {
    return mClient->WaitFor([&] { return Count(mClient->Log(), text) >= count; }, kServerWait);
  }
};
} // namespace

TEST_F(PlayProgramTest, ANewWorldFromTheMenuThenTheSameWorldFromItsSave)
{
  ASSERT_TRUE(mPrepared);
  ASSERT_TRUE(StartClient()) << mClient->Errors() << mClient->Log();
  ExpectShows("PlayMenu.png", 24, 0.002);

  Click(kNewGame);
  ExpectShows("PlayNewGame.png", 24, 0.002);

  // "Utopia" is the form's name already; both boxes stay ticked.
  Click(kStartGame);
  ASSERT_TRUE(WaitForLogCount(kServerStarted, 1)) << mClient->Log();
  EXPECT_EQ(ReadText(mFolder.File("Single Player Settings.cfg")),
            "New Game=True\nSave on exit=True\nAutosave=True\nSave Name=Utopia.dat\n");
  ASSERT_TRUE(mClient->WaitForLog("Status: Server generating map: ", kServerWait)) << mClient->Log();
  ExpectShows("PlayGenerating.png", 24, 0.002, {kStatusLine});
  ASSERT_TRUE(mClient->WaitForLog("Status: Server running, Connecting...", kServerWait)) << mClient->Log();
  ASSERT_TRUE(mClient->WaitForLog("Status: Downloading data", kServerWait)) << mClient->Log();
  ASSERT_TRUE(mClient->WaitForLog("Avatar choice opened with 1 avatars", kServerWait)) << mClient->Log();
  ExpectShows("PlayAvatarWindow.png", 24, 0.002);

  Click(kSelectAvatar);
  ASSERT_TRUE(mClient->WaitForLog("In game with avatar 0", kServerWait)) << mClient->Log();
  EXPECT_NE(ServerLog().find("User has started game"), std::string::npos);
  // The front end's and the game's models, sounds, impact sets and music all load from the staged
  // content, on both sides.
  for (const std::string& log : {mClient->Log(), ServerLog()})
    for (const char* failure : {"Could not load file: ", "Attempted to load invalid sound: ", "Could not play music: ",
                                "Attempted to load invalid sound set ", "Failed to open model: ",
                                "Could not load data source: "})
    {
      const size_t at = log.find(failure);
      EXPECT_EQ(at, std::string::npos) << log.substr(at == std::string::npos ? 0 : at, log.find('\n', at) - at);
    }
  // The shipped scripts, the mods' among them, build on both sides without a word from the script
  // compiler.
  EXPECT_EQ(mClient->Log().find("MessageCallback"), std::string::npos) << mClient->Log();
  EXPECT_EQ(ServerLog().find("MessageCallback"), std::string::npos) << ServerLog();
  // In game the whole window shows the world from where the server spawned the player, the closed
  // glass's frame included (the world shows through it): the game tests compare the world's
  // pictures from a placed camera.
  // The single-player server reads the console commands the client's standard input carries.
  mClient->Type("Status\n");
  EXPECT_TRUE(mClient->WaitForOutput("Current Users: 1")) << mClient->Output();

  mClient->Signal(SIGTERM);
  ASSERT_EQ(mClient->WaitForExit(), 0) << mClient->Errors();
  ASSERT_TRUE(mClient->WaitFor([&] { return ServerLog().find("Program end: ") != std::string::npos; }, kServerWait));

  ASSERT_TRUE(StartClient()) << mClient->Errors() << mClient->Log();
  StillPicture();
  Click(kContinue);
  ExpectShows("PlaySaveList.png", 24, 0.002);
  Click(kDeleteSave);
  // The question names the save in its own colour.
  const Picture question = ExpectShows("PlayDeleteQuestion.png", 24, 0.002);
  size_t named = 0;
  for (uint32_t y = 195; y < 295; ++y)
    for (uint32_t x = 330; x < 605; ++x)
    {
      const uint8_t* pixel = &question.mRgba[(size_t(y) * question.mWidth + x) * 4];
      named += pixel[1] + 30 < pixel[0] && pixel[2] + 30 < pixel[0];
    }
  EXPECT_GT(named, 40u);
  Click(kDialogCancel);
  Click(kLoadSave);
  ASSERT_TRUE(WaitForLogCount(kServerStarted, 2)) << mClient->Log();
  EXPECT_EQ(ReadText(mFolder.File("Single Player Settings.cfg")), "New Game=False\nSave Name=Utopia.dat\n");
  ASSERT_TRUE(WaitForLogCount("In game with avatar 0", 2)) << mClient->Log();
  EXPECT_EQ(Count(mClient->Log(), "Avatar choice opened"), 1u) << "the saved player keeps its avatar";
  mClient->Signal(SIGTERM);
  EXPECT_EQ(mClient->WaitForExit(), 0) << mClient->Errors();
}

} // namespace PlayProgramTests
