// The music player: track order, pauses between tracks, death music, the keys, and the lines that
// name each track.

#include "SoundTestSupport.h"

#include "Client/Input/InputAction.h"
#include "Client/Input/InputManager.h"
#include "Client/Sound/MusicManager.h"
#include "Client/State/ClientState.h"
#include "Shared/Foundation/Random.h"

#include <gtest/gtest.h>

namespace
{
// Drives a real MusicManager through its methods, its input actions and its settings, and judges
// it by the current track, the music channel and the last console line. SetUp starts the sound
// side first and then a manager with unchanged settings; a test that needs others calls StartMusic
// again and adds its tracks afterwards.
class MusicTest : public SoundTest
{
protected:
  void SetUp() override
  {
    SoundTest::SetUp();
    // A fixed seed makes the drawn pauses, the shuffle and the death track choices repeat from run
    // to run.
    Random::Seed(1);
    gGameState = eInGame;
    StartMusic({});
  }
  // Undoes SetUp in reverse. The global is cleared before its object dies, and the manager goes
  // before the sound side, whose voices its channel refers to.
  void TearDown() override
  {
    gGameState = eNotInGame;
    gMusic = nullptr;
    mMusic.reset();
    SoundTest::TearDown();
  }

  // Replaces the manager, since settings are handed over at construction. The old one is destroyed
  // before the new one is built, so two never share the input actions. Values stay in mSettings,
  // so a later call adds to the earlier ones. Tracks belong to the manager and must be added after
  // this call.
  void StartMusic(const Settings& changed)
  {
    gMusic = nullptr;
    mMusic.reset();
    for (const auto& [key, value] : changed)
      mSettings.SetString(key, value);
    mMusic = std::make_unique<MusicManager>(mInput, mSettings);
    gMusic = mMusic.get();
  }

  // Tracks "T0".."Tn-1" as FLAC files titled by their name.
  void AddTracks(int count)
  {
    for (int i = 0; i < count; ++i)
      AddTrack("T" + std::to_string(i));
  }
  // The member pointer chooses the list that receives the record: ordinary, death or death start
  // music. The record is handed over and not deleted here.
  void AddTrack(const std::string& title, void (MusicManager::*add)(MusicFile*) = &MusicManager::AddMusic)
  {
    auto* record = new MusicFile();
    // Plain Tone is the fixture's method that writes a file and returns its name; it hides the
    // tone builder, which therefore needs the leading colons. Two seconds outlast the real time a
    // test spends on a track.
    record->mFilename = Tone(title + ".flac", ::Tone().Seconds(2.0).Flac().Title(title));
    (mMusic.get()->*add)(record);
  }
  // Gives an empty string before the first announcement, because back() on an empty history is
  // undefined.
  std::string LastLine() const { return mConsole.History().empty() ? "" : mConsole.History().back(); }
  // Fires the action with 0, the value that counts as a press; another value, such as 3, must do
  // nothing.
  void Press(const char* action) { mInput.GetAction(action).Fire(0); }

  InputManager mInput;
  std::unique_ptr<MusicManager> mMusic;
};

// Both delay settings as text, and the range the manager should make of them.
struct DelayCase
{
  const char* mMin;
  const char* mMax;
  float mExpectedMin;
  float mExpectedMax;
};

class MusicDelayTest : public MusicTest, public testing::WithParamInterface<DelayCase>
{
};

struct TagCase
{
  const char* mTitle;
  const char* mArtist;
  const char* mLine;
};

class MusicTagTest : public MusicTest, public testing::WithParamInterface<TagCase>
{
};
} // namespace

TEST_P(MusicDelayTest, DelaysAreNeverNegativeAndTheMaximumNeverBelowTheMinimum)
{
  StartMusic({{"Next Track Delay Min", GetParam().mMin}, {"Next Track Delay Max", GetParam().mMax}});
  EXPECT_EQ(mMusic->DelayMin(), GetParam().mExpectedMin);
  EXPECT_EQ(mMusic->DelayMax(), GetParam().mExpectedMax);
  // The first countdown is already drawn by the constructor, so it can be checked without an
  // update.
  EXPECT_GE(mMusic->Countdown(), GetParam().mExpectedMin);
  EXPECT_LE(mMusic->Countdown(), GetParam().mExpectedMax);
}

// With 30 and 10 the maximum is raised to 30, so the countdown can only be 30. With -5 and -1 both
// become 0. With 2 and 4 nothing changes and the countdown lies between them.
INSTANTIATE_TEST_SUITE_P(Settings, MusicDelayTest,
                         testing::Values(DelayCase{"30", "10", 30, 30}, DelayCase{"-5", "-1", 0, 0},
                                         DelayCase{"2", "4", 2, 4}));

TEST_F(MusicTest, AfterTheCountdownTheNextTrackStartsAndANewPauseIsDrawn)
{
  StartMusic({{"Next Track Delay Min", "0"}, {"Next Track Delay Max", "0"}});
  AddTracks(2);
  // With both delays 0 the countdown starts at 0 and an update of no time leaves it there. The
  // following 0.01 s takes it to -0.01, which starts track 0.
  mMusic->Update(0.0f);
  EXPECT_EQ(mMusic->CurrentTrack(), -1) << "the countdown must pass below zero first";
  mMusic->Update(0.01f);
  EXPECT_EQ(mMusic->CurrentTrack(), 0);
  EXPECT_EQ(LastLine(), "Now playing: T0");
  EXPECT_TRUE(mMusic->Channel().IsPlaying());
  mMusic->Update(0.01f);
  EXPECT_EQ(mMusic->CurrentTrack(), 0) << "a playing track is not replaced";
}

TEST_F(MusicTest, ThreeTracksWrapInBothDirections)
{
  AddTracks(3);
  // The current track starts at -1, so the first step gives 0 and the fourth wraps from 2 back to
  // 0. Going back from 0 then wraps to 2.
  for (int expected : {0, 1, 2, 0})
  {
    mMusic->NextTrack();
    EXPECT_EQ(mMusic->CurrentTrack(), expected);
  }
  Press("Music Previous");
  EXPECT_EQ(mMusic->CurrentTrack(), 2);
  EXPECT_EQ(LastLine(), "Now playing: T2");
  Press("Music Next");
  EXPECT_EQ(mMusic->CurrentTrack(), 0);
  mInput.GetAction("Music Next").Fire(3);
  EXPECT_EQ(mMusic->CurrentTrack(), 0) << "only a press acts";
}

TEST_F(MusicTest, APausedTrackBlocksTheNextAndResumesOnTheSecondPress)
{
  StartMusic({{"Next Track Delay Min", "0"}, {"Next Track Delay Max", "0"}});
  AddTracks(2);
  mMusic->NextTrack();
  Press("Music Pause");
  // The pause state is read from the sound system by voice handle, so the test sees what the voice
  // does and not what the manager believes.
  bool paused = false;
  ASSERT_EQ(gSound->System().GetPaused(mMusic->Channel().mVoice, paused), 0);
  EXPECT_TRUE(paused);
  // Three seconds pass with zero delays, so the next track would start here if a paused voice were
  // taken for a finished one.
  for (int i = 0; i < 3; ++i)
    mMusic->Update(1.0f);
  EXPECT_EQ(mMusic->CurrentTrack(), 0);
  Press("Music Pause");
  ASSERT_EQ(gSound->System().GetPaused(mMusic->Channel().mVoice, paused), 0);
  EXPECT_FALSE(paused);
}

TEST_P(MusicTagTest, NowPlayingNamesTheTrackByItsTags)
{
  auto* record = new MusicFile();
  record->mFilename = Tone("tagged.flac", ::Tone().Flac().Title(GetParam().mTitle).Artist(GetParam().mArtist));
  mMusic->AddMusic(record);
  mMusic->NextTrack();
  EXPECT_EQ(LastLine(), GetParam().mLine);
}

// With both tags the line joins them with "by". With both empty it falls back to the file name,
// folder included. With an artist alone the empty title is still printed, which leaves two spaces
// after the colon.
INSTANTIATE_TEST_SUITE_P(Tags, MusicTagTest,
                         testing::Values(TagCase{"T", "A", "Now playing: T by A"},
                                         TagCase{"", "", "Now playing: Sounds\\tagged.flac"},
                                         TagCase{"", "A", "Now playing:  by A"}));

TEST_F(MusicTest, WithoutMusicVolumeNothingStartsByItselfAndNothingIsAnnounced)
{
  std::string intro = Tone("intro.flac", ::Tone().Flac().Title("Intro"));
  // The sound manager is replaced first, so the music manager built next starts with the music
  // volume already at 0. A real intro file is set, so its silence comes from the volume and not
  // from a missing file.
  StartSound({{"Music Volume", "0"}});
  StartMusic({{"Next Track Delay Min", "0"}, {"Next Track Delay Max", "0"}, {"Intro Music", intro}});
  AddTracks(1);
  mMusic->PlayIntroMusic();
  mMusic->Update(1.0f);
  EXPECT_EQ(mMusic->CurrentTrack(), -1);
  EXPECT_FALSE(mMusic->Channel().mValidChannel);
  // The key still starts a track at volume 0; only the automatic start, the intro and the
  // announcement depend on the volume.
  Press("Music Next");
  EXPECT_EQ(mMusic->CurrentTrack(), 0);
  EXPECT_TRUE(mMusic->Channel().IsPlaying());
  EXPECT_TRUE(mConsole.History().empty());
}

TEST_F(MusicTest, TheIntroPlaysWithMusicVolume)
{
  std::string intro = Tone("intro.flac", ::Tone().Flac().Title("Intro"));
  StartMusic({{"Intro Music", intro}});
  mMusic->PlayIntroMusic();
  EXPECT_EQ(LastLine(), "Now playing: Intro");
}

TEST_F(MusicTest, AOneTrackDeathListRepeatsAndDeathTracksFollowEachOther)
{
  AddTrack("Death", &MusicManager::AddDeathMusic);
  mMusic->PlayDeathMusic();
  EXPECT_TRUE(mMusic->IsDead());
  EXPECT_EQ(LastLine(), "Now playing: Death");
  // With one entry the list wraps onto itself, so the same title is announced again and the
  // history grows from one line to two.
  mMusic->PlayDeathTrack();
  EXPECT_EQ(mConsole.History().size(), 2u);
  EXPECT_EQ(LastLine(), "Now playing: Death");
  // Stopping frees the channel, so one short update is enough to bring the third line.
  mMusic->StopMusic();
  mMusic->Update(0.01f);
  EXPECT_EQ(mConsole.History().size(), 3u) << "while dead the next death track starts at once";
}

// An even chance over 200 deaths gives about 100 starts with a standard deviation near 7, so the
// bounds of 60 and 140 lie more than five deviations away.
TEST_F(MusicTest, DeathStartTracksOpenAboutHalfOfTheDeaths)
{
  AddTrack("Start", &MusicManager::AddDeathStartMusic);
  AddTrack("Death", &MusicManager::AddDeathMusic);
  int starts = 0;
  for (int i = 0; i < 200; ++i)
  {
    mMusic->PlayDeathMusic();
    starts += LastLine() == "Now playing: Start";
  }
  EXPECT_GT(starts, 60);
  EXPECT_LT(starts, 140);
}

TEST_F(MusicTest, ShufflingAtGameStartKeepsEveryTrackAndPlaysTheNextOne)
{
  StartMusic({{"Randomize Music On Startup", "True"}, {"Load new music track on server join", "True"}});
  AddTracks(5);
  mMusic->OnGameStart();
  std::vector<std::string> order;
  // The names are copied in playing order. Sorting works on a second copy, because the first entry
  // of the unsorted one is needed for the announcement.
  for (const MusicFile& track : mMusic->Tracks())
    order.push_back(track.mFilename);
  std::vector<std::string> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"Sounds\\T0.flac", "Sounds\\T1.flac", "Sounds\\T2.flac",
                                              "Sounds\\T3.flac", "Sounds\\T4.flac"}));
  EXPECT_EQ(mMusic->CurrentTrack(), 0);
  // The folder prefix is 7 characters long, so from "Sounds\T3.flac" this takes "T3", the title
  // that AddTrack wrote into the file.
  EXPECT_EQ(LastLine(), "Now playing: " + order[0].substr(7, 2));
}

TEST_F(MusicTest, AFileThatCannotBePlayedIsLoggedAndNothingPlays)
{
  auto* record = new MusicFile();
  // No tone is written under this name, so playing it must fail. The failure goes to the log,
  // while the console, which names playing tracks, stays empty.
  record->mFilename = "Sounds\\missing.flac";
  mMusic->AddMusic(record);
  mMusic->NextTrack();
  EXPECT_FALSE(mMusic->Channel().mValidChannel);
  EXPECT_TRUE(mConsole.History().empty());
  EXPECT_NE(LogText().find("Error: Fmod Error: "), std::string::npos);
  mMusic->AddMusic(nullptr);
  EXPECT_TRUE(Logged("Error: Attempted to add a null music file"));
}
