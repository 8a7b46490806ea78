// What a single-player game of the real Server sounds like through OpenAL's wave writer when the
// player dies and comes back: the game's track, then the death track while the respawn window
// shows, then its "Respawn" button clicks ("Button Click2D") and the normal tracks go on. The
// home's music and click are tones of their own, so each can be told in the recording.
#include "Support/SinglePlayerHarness.h"
#include "Support/ToneFile.h"
#include "Support/WaveRecording.h"
#include "Client/Engine/TerrainGame.h"

#include "Client/Console/Console.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Windows/RespawnMenu.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Protocol/ClientMessages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <algorithm>
#include <cstring>

namespace
{
// The world's music and the interface's click, made from the tones below.
const std::string kSounds = R"(
int InstallScript()
{
#if CLIENT
  MusicFile game;
  game.mFilename = "Music\\Game.wav";
  gMusic.AddMusic(game);
  MusicFile death;
  death.mFilename = "Music\\Death.wav";
  gMusic.AddDeathMusic(death);
  SoundFile click;
  click.mSoundName = "Button Click2D";
  click.mFileName = "Sounds\\Button Click2D.wav";
  click.mVolume = 1;
  click.m2D = true;
  gSound.AddSound(click);
#endif
  return 0;
}
)";
constexpr double kGameTone = 440.0;
constexpr double kDeathTone = 1000.0;
constexpr double kClickTone = 2500.0;
// What the wave writer's buffered writes may still hold back, in bytes.
constexpr uintmax_t kWriteSlack = 16384;
// How much the recording must grow past a mark before the music after it is judged: about a
// second of 32-bit float stereo at 44.1 kHz.
constexpr uintmax_t kHeardBytes = 352800;

std::string ToneBytes(const TempFolder& folder, double frequency, double seconds)
{
  const std::string path = folder.File("tone.wav");
  Tone tone;
  tone.mFrequency = frequency;
  EXPECT_TRUE(WriteTone(path, tone.Seconds(seconds)));
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string History()
{
  std::string all;
  for (const std::string& line : gConsole->History())
    all += line + "\n";
  return all;
}

class DeathMusicGameTest : public testing::Test
{
protected:
  DeathMusicGameTest()
      : mRecording(WaveRecordingPath(VOSTREL_TEST_BINARY_DIR, "music"))
      , mGame({{"Server Admins", "Player"}, {"Respawn Time Delay", "0"}})
  {
  }

  void SetUp() override
  {
    TerrainGame::WriteMap(mGame);
    TerrainGame::WriteScreenSettings(mGame, 640, 360, 64);
    SettingsFile settings;
    settings.LoadSettings(mGame.Home().File("Vostrel.cfg"));
    for (const char* key : {"Music Volume", "Effects Volume"})
      settings.SetString(key, "1");
    for (const char* key : {"Ambient Volume", "Voice Volume"})
      settings.SetString(key, "0");
    settings.SetString("Randomize Music On Startup", "False");
    settings.SetString("Load new music track on server join", "True");
    settings.SaveSettings(mGame.Home().File("Vostrel.cfg"));
    TempFolder tones;
    ServerTestWorld::WriteMod(mGame.Home().Path(), "sounds", kSounds);
    mGame.Home().Write("data/shared/Music/Game.wav", ToneBytes(tones, kGameTone, 60.0));
    mGame.Home().Write("data/shared/Music/Death.wav", ToneBytes(tones, kDeathTone, 60.0));
    mGame.Home().Write("data/shared/Sounds/Button Click2D.wav", ToneBytes(tones, kClickTone, 0.3));
    ASSERT_EQ(mGame.Initialize(), 0);
    mGame.StartNewGame();
    ASSERT_TRUE(mGame.RunUntilInGame()) << mGame.Home().Read("Vostrel.log");
  }

  uintmax_t RecordedBytes() const
  {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(mRecording, error);
    return error ? 0 : size;
  }

  // Runs the game until the recording has grown past the mark by kHeardBytes.
  bool HearPast(uintmax_t mark)
  {
    return mGame.RunUntil([&] { return RecordedBytes() > mark + kWriteSlack + kHeardBytes; });
  }

  // The magnitudes of the three tones in the recording's bytes [from, to). The writer fills in
  // its header's sizes only when it closes, so the samples are read as they stand: after the
  // "data" tag, 16-bit or 32-bit float frames of the header's channels.
  struct Heard
  {
    double mGame = 0.0;
    double mDeath = 0.0;
    double mClick = 0.0;
  };
  Heard Between(uintmax_t from, uintmax_t to) const
  {
    std::ifstream in(mRecording, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t format = bytes.find("fmt ");
    const size_t data = bytes.find("data");
    if (format == std::string::npos || data == std::string::npos || bytes.size() < format + 24)
      return {};
    const auto word = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
    const uint32_t channels = word(format + 10);
    const uint32_t rate = word(format + 12) | word(format + 14) << 16;
    const uint32_t bits = word(format + 22);
    const size_t frameBytes = size_t(channels) * bits / 8;
    const size_t first = data + 8;
    Recording part;
    part.mSampleRate = int(rate);
    for (size_t at = std::max<size_t>(first, size_t(from)); frameBytes > 0 && at + frameBytes <= std::min<size_t>(bytes.size(), size_t(to));
         at += frameBytes)
    {
      double sum = 0.0;
      for (uint32_t c = 0; c < channels; ++c)
        if (bits == 32)
        {
          float value = 0.0f;
          std::memcpy(&value, &bytes[at + c * 4], 4);
          sum += value;
        }
        else
          sum += double(int16_t(word(at + c * 2))) / 32768.0;
      part.mSamples.push_back(sum / channels);
    }
    if (part.mSamples.empty())
      return {};
    return {part.Magnitude(kGameTone), part.Magnitude(kDeathTone), part.Magnitude(kClickTone)};
  }

  const std::string mRecording;
  SinglePlayerHarness mGame;
};
} // namespace

TEST_F(DeathMusicGameTest, DeathPlaysTheDeathTrackAndTheRespawnClickBringsTheNormalTracksBack)
{
  // In game the game's track plays.
  const uintmax_t joined = RecordedBytes();
  ASSERT_TRUE(HearPast(joined)) << History();
  const Heard alive = Between(joined + kWriteSlack, RecordedBytes());
  EXPECT_GT(alive.mGame, 4.0 * alive.mDeath) << History() << mGame.Home().Read("Vostrel.log");

  gConnection->SendToServer(Encode(SlayPacket{"Player", "by test"}));
  ASSERT_TRUE(mGame.RunUntil([] { return !gLocalPlayer->mAlive; })) << History();
  RespawnMenu& respawn = *gLocalPlayer->mRespawnMenu;
  ASSERT_TRUE(mGame.RunUntil([&] { return respawn.IsRespawnOffered(); }));
  const uintmax_t died = RecordedBytes();
  ASSERT_TRUE(HearPast(died)) << History();
  const uintmax_t pressed = RecordedBytes();
  const Heard dead = Between(died + kWriteSlack, pressed);
  EXPECT_GT(dead.mDeath, 4.0 * dead.mGame) << History();
  EXPECT_LT(dead.mClick, 0.1 * dead.mDeath);

  // The "Menu Click" press on the button, as the glass hands it on under the pointer.
  ASSERT_TRUE(respawn.mRespawn.OnMouseAction({}, gInput->GetAction("Menu Click"), eInputPress));
  ASSERT_TRUE(mGame.RunUntil([] { return gLocalPlayer->mAlive; })) << mGame.Home().Read("Vostrel.log");
  const uintmax_t revived = RecordedBytes();
  ASSERT_TRUE(HearPast(revived + kWriteSlack)) << History();
  const Heard back = Between(revived + 2 * kWriteSlack, RecordedBytes());
  EXPECT_GT(back.mGame, 4.0 * back.mDeath) << "the death music ended with the respawn\n" << History();
  const Heard click = Between(pressed, RecordedBytes());
  EXPECT_GT(click.mClick, 0.1 * click.mGame) << "the button clicked";
  const std::string log = mGame.Home().Read("Vostrel.log");
  EXPECT_EQ(log.find("Could not play"), std::string::npos) << log;
}
