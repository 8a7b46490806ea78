// The quest notifier heard through the output's wave writer: two spoken offers play one after the
// other on the voice group while the other groups wait lowered, each done message leaves only once
// its own clip's last sample has been written, and the other groups come back up after the last.
#include "Client/Windows/QuestNotifier.h"

#include "Client/Sound/SoundFile.h"
#include "Client/Sound/SoundManager.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Protocol/ClientMessages.h"

#include "Support/LogCapture.h"
#include "Support/StateWait.h"
#include "Support/TestConsole.h"
#include "Support/ToneFile.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Support/WaveRecording.h"

namespace
{
// Sent() measures this file while it is still growing, and the first test reads it once the sound
// is shut down.
const std::string kRecording = WaveRecordingPath(VOSTREL_TEST_BINARY_DIR, "voice");
constexpr double kClipSeconds = 0.4;
// The two tones lie far enough apart for the recording to show which clip is sounding at a given
// moment.
constexpr double kLow = 440.0;
constexpr double kHigh = 1000.0;

class QuestVoiceTest : public testing::Test
{
protected:
  void SetUp() override
  {
    FileSystem::Initialize(FileSystem::eClient, mLog.Folder().Path().string() + "/");
    gConsole = &mConsole;
    mSettings.SetString("One Shot Sound Channels", "4");
    mSettings.SetString("Software Sound Channels", "0");
    // With every group at full volume, the lowered effects level can be compared with 0.2
    // directly.
    for (const char* key : {"Ambient Volume", "Effects Volume", "Music Volume", "Voice Volume"})
      mSettings.SetString(key, "1");
    mSound = std::make_unique<SoundManager>(mSettings);
    gSound = mSound.get();
    ASSERT_EQ(mSound->Initialize(mSettings), 0) << mLog.Text();
    // The recording and its timing mean nothing without a working output, so a silent system ends
    // the test here.
    ASSERT_FALSE(mSound->System().IsSilent());
    mSound->mEffectsVolumeDuringVoice = 0.2f;
    mNotifier = std::make_unique<QuestNotifier>(*mSound);
    mNotifier->mSend = Callback<void(PacketData)>::Bind<&QuestVoiceTest::Sent>(this);
  }
  // The notifier was built on *mSound and so goes first, and gSound is cleared before its manager
  // is destroyed. The first test has already done these steps itself; resetting an empty pointer
  // does nothing.
  void TearDown() override
  {
    mNotifier.reset();
    gSound = nullptr;
    mSound.reset();
    gConsole = nullptr;
    FileSystem::Shutdown();
  }

  // Writes a tone of kClipSeconds as the clip's file, then registers a record that names it. The
  // record is handed to AddSound and not deleted here; callers use the pointer that GetSound finds
  // under the name.
  SoundFile* Declare(const std::string& name, double frequency, const std::string& subtitle)
  {
    std::filesystem::path file = mLog.Folder().Path() / "data" / "startup" / (name + ".wav");
    std::filesystem::create_directories(file.parent_path());
    ::Tone tone;
    tone.mFrequency = frequency;
    EXPECT_TRUE(WriteTone(file.string(), tone.Seconds(kClipSeconds)));
    auto* record = new SoundFile();
    record->mSoundName = name;
    record->mFileName = name + ".wav";
    record->m2D = true;
    record->mSubtitle = subtitle;
    mSound->AddSound(record);
    return mSound->GetSound(name);
  }

  // A done message: the audio id it carries and how far the recording had come.
  void Sent(PacketData message)
  {
    // Two id bytes and a four-byte audio id. A failed ASSERT only leaves this function, so the
    // message is then missing from mDone and the test's wait runs to its deadline.
    ASSERT_EQ(message.Size(), 6u);
    EXPECT_EQ(message.mData[0], eClientCallback);
    EXPECT_EQ(message.mData[1], eQuestSoundDone);
    int32_t id = 0;
    std::memcpy(&id, message.mData.data() + 2, sizeof(id));
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(kRecording, error);
    // A size that could not be read counts as 0, which makes the later comparison with the clip's
    // end fail instead of passing by accident.
    mDone.push_back({id, error ? 0 : bytes});
  }

  // One frame of the program: the sound layer, then the notifier.
  void Frame()
  {
    mSound->Update(0.01f, Matrix());
    mNotifier->Update(mOffers);
    // Sampled only while a clip plays, since the effects may be at full volume before and after.
    if (mNotifier->IsPlaying())
      mEffectsDuringClips = std::max(mEffectsDuringClips, mSound->mCurrentEffectsVolume);
    // The clips are awaited in real time, so the loop has to let time pass; the 0.01 s given to
    // the sound layer is not measured from the clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  struct Done
  {
    int32_t mId = 0;
    uintmax_t mRecordedBytes = 0;
  };

  LogCapture mLog;
  TestConsole mConsole;
  SettingsFile mSettings;
  std::unique_ptr<SoundManager> mSound;
  std::unique_ptr<QuestNotifier> mNotifier;
  std::deque<QuestOffer> mOffers;
  std::vector<Done> mDone;
  // The loudest the effects group was while a clip played.
  float mEffectsDuringClips = 0.0f;
};

} // namespace

TEST_F(QuestVoiceTest, TwoOffersPlayOneAfterTheOtherAndEachIsReportedAfterItsLastSample)
{
  SoundFile* low = Declare("Greeting", kLow, "Welcome, stranger.");
  // Without a subtitle, so the last console line must still be the first clip's.
  SoundFile* high = Declare("Errand", kHigh, "");
  mOffers.push_back({low, 41, low->mSubtitle});
  mOffers.push_back({high, 42, high->mSubtitle});
  const auto until = std::chrono::steady_clock::now() + kStateWait;
  while (mDone.size() < 2 && std::chrono::steady_clock::now() < until)
    Frame();
  ASSERT_EQ(mDone.size(), 2u) << mLog.Text();
  // At least 100 ms more, in which the notifier sees the empty queue and releases the other
  // groups.
  for (int i = 0; i < 20; ++i)
    Frame();
  EXPECT_FALSE(mSound->mVoicePending) << "an empty queue lets the other groups come back";
  EXPECT_NEAR(mEffectsDuringClips, 0.2f, 0.02f) << "the effects stayed lowered while a clip played";
  EXPECT_EQ(mConsole.History().back(), "Quest: Welcome, stranger.") << "the clip without a subtitle prints nothing";
  // Shuts the sound down before the recording is read, so that the file is finished; the notifier
  // goes first because it uses the manager.
  mNotifier.reset();
  gSound = nullptr;
  mSound.reset();

  EXPECT_EQ(mDone[0].mId, 41);
  EXPECT_EQ(mDone[1].mId, 42);
  Recording recording = Recording::Read(kRecording);
  ASSERT_GT(recording.mSampleRate, 0) << mLog.Text();
  const auto [lowFirst, lowLast] = recording.DominantSpan(kLow, kHigh);
  const auto [highFirst, highLast] = recording.DominantSpan(kHigh, kLow);
  // SIZE_MAX means the tone was not found, which would make the comparisons below meaningless.
  ASSERT_NE(lowFirst, SIZE_MAX);
  ASSERT_NE(highFirst, SIZE_MAX);
  // Allows an overlap of 10 ms, for example 480 frames at 48000 Hz, as the edges of a tone cannot
  // be placed to the exact frame.
  EXPECT_LE(lowLast, highFirst + size_t(recording.mSampleRate / 100)) << "the second clip waited for the first";
  // Turns the file size noted in Sent() into a number of frames, so it can be compared with the
  // positions of the tones.
  auto framesAt = [&](uintmax_t bytes) { return FramesWrittenBy(kRecording, recording.mSamples.size(), bytes); };
  EXPECT_GE(framesAt(mDone[0].mRecordedBytes), lowLast) << "the first done left before its clip had ended";
  EXPECT_GE(framesAt(mDone[1].mRecordedBytes), highLast) << "the second done left before its clip had ended";
  // Four fifths of 0.4 s is 0.32 s, so a clip cut short by the next one fails here.
  EXPECT_GT(lowLast - lowFirst, size_t(recording.mSampleRate * kClipSeconds * 0.8)) << "the first clip played whole";
}

// A clip whose channel cannot play counts as done at once (logged), and the next one plays.
TEST_F(QuestVoiceTest, AClipThatCannotPlayIsReportedDoneAndTheNextPlays)
{
  SoundFile* low = Declare("Greeting", kLow, "");
  // An offer without a sound has nothing to play, yet its id must still be reported or the queue
  // would stop at it.
  mOffers.push_back({nullptr, 7, ""});
  mOffers.push_back({low, 8, ""});
  const auto until = std::chrono::steady_clock::now() + kStateWait;
  while (mDone.size() < 2 && std::chrono::steady_clock::now() < until)
    Frame();
  ASSERT_EQ(mDone.size(), 2u) << mLog.Text();
  EXPECT_EQ(mDone[0].mId, 7);
  EXPECT_EQ(mDone[1].mId, 8);
  EXPECT_NE(mLog.Text().find("Quest sound 7 could not be played"), std::string::npos);
}
