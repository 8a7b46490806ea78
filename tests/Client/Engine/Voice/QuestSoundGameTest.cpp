// Quest sounds a server script sends, heard through OpenAL's wave device in a game of the real
// Server, through the client's own wiring: the quest every new player starts speaks two clips at
// once; the game client plays them one after the other, tells the server each is done only after
// its own clip's last sample was written, and the script, told of each, moves the quest on (its
// objectives show one after the other). A quest that speaks more clips at once than the client
// keeps waiting still hears of every one: the dropped clips count as done.
#include "Support/ToneFile.h"
#include "Support/WaveRecording.h"
#include "Support/WindowGame.h"

#include "Client/Connection/Connection.h"
#include "Client/Console/Console.h"
#include "Shared/Content/Quest.h"
#include "Shared/Content/QuestData.h"
#include "Shared/Content/QuestManager.h"
#include "Shared/Protocol/ClientMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace
{
const std::string kRecording = WaveRecordingPath(VOSTREL_TEST_BINARY_DIR, "questsound");
constexpr double kClipSeconds = 0.4;
constexpr double kLow = 440.0;
constexpr double kHigh = 1000.0;

// The server's callback of a clip heard: it shows the objective of the clip's number.
const std::string kHeard = R"(
#if SERVER
int Heard(User@ user, uint quest, uint objective)
{
  user.mPlayer.GetQuest(quest).DisplayObjective(objective);
  return 0;
}
#endif
)";

// The two clips (the server shares their files) and a quest started at every first spawn that
// speaks both at once; each clip heard shows the objective of its number.
const std::string kQuest = kHeard + R"(
#if SERVER
int Started(User@ user, Quest@ quest)
{
  quest.SetQuestState(eShown);
  quest.PlaySoundWithCallback("Greeting", Heard, 1);
  quest.PlaySoundWithCallback("Errand", Heard, 2);
  return 0;
}
#endif

int InstallScript()
{
#if CLIENT
  SoundFile greeting;
  greeting.mSoundName = "Greeting";
  greeting.mFileName = "Sounds\\Greeting.wav";
  greeting.mSubtitle = "Welcome, stranger.";
  greeting.m2D = true;
  gSound.AddSound(greeting);
  SoundFile errand;
  errand.mSoundName = "Errand";
  errand.mFileName = "Sounds\\Errand.wav";
  errand.m2D = true;
  gSound.AddSound(errand);
#endif
  QuestData quest;
  quest.mName = "The Errand";
  quest.mEditorName = "Errand";
  quest.mGameStart = true;
  QuestObjectiveData objective;
  objective.mID = 1;
  objective.mObjective = "Listen";
  quest.AddObjective(objective);
  objective.mID = 2;
  objective.mObjective = "Go";
  quest.AddObjective(objective);
#if SERVER
  quest.SetStartedScript(Started);
#endif
  gQuests.NewQuest(quest);
  return 0;
}
)";

// More clips at once than the client keeps waiting (64): a quest of 66 objectives whose start
// speaks a short tick for each; each tick heard shows the objective of its number.
const std::string kFlood = kHeard + R"(
#if SERVER
int Started(User@ user, Quest@ quest)
{
  quest.SetQuestState(eShown);
  for (uint i = 1; i <= 66; ++i)
    quest.PlaySoundWithCallback("Tick", Heard, i);
  return 0;
}
#endif

int InstallScript()
{
#if CLIENT
  SoundFile tick;
  tick.mSoundName = "Tick";
  tick.mFileName = "Sounds\\Tick.wav";
  tick.m2D = true;
  gSound.AddSound(tick);
#endif
  QuestData quest;
  quest.mName = "The Errand";
  quest.mEditorName = "Errand";
  quest.mGameStart = true;
  for (int i = 1; i <= 66; ++i)
  {
    QuestObjectiveData objective;
    objective.mID = i;
    objective.mObjective = "Step";
    quest.AddObjective(objective);
  }
#if SERVER
  quest.SetStartedScript(Started);
#endif
  gQuests.NewQuest(quest);
  return 0;
}
)";
constexpr size_t kFloodClips = 66;

class QuestSoundGameTest : public WindowGameTest
{
protected:
  void SetUp() override
  {
    const std::filesystem::path sounds = mGame.ServerHome() / "data/shared/Sounds";
    std::filesystem::create_directories(sounds);
    for (const auto& [name, frequency, seconds] :
         {std::tuple{"Greeting", kLow, kClipSeconds}, std::tuple{"Errand", kHigh, kClipSeconds}, std::tuple{"Tick", kHigh, 0.02}})
    {
      Tone tone;
      tone.mFrequency = frequency;
      tone.mSeconds = seconds;
      ASSERT_TRUE(WriteTone((sounds / (std::string(name) + ".wav")).string(), tone));
    }
    StartAndJoin("Listener", "errand", Script());
    if (HasFatalFailure())
      return;
    // Every done message the client sends, with how far the recording had come as it left.
    mForward = gConnection->mTraffic.mSent;
    gConnection->mTraffic.mSent = Callback<void(const PacketData&)>::Bind<&QuestSoundGameTest::OnSent>(this);
  }

  virtual const std::string& Script() const { return kQuest; }

  void OnSent(const PacketData& message)
  {
    if (message.Size() == 6 && message.mData[0] == eClientCallback && message.mData[1] == eQuestSoundDone)
    {
      int32_t id = 0;
      std::memcpy(&id, message.mData.data() + 2, sizeof(id));
      mDoneIds.push_back(id);
      std::error_code error;
      const uintmax_t bytes = std::filesystem::file_size(kRecording, error);
      mDoneAt.push_back(error ? 0 : bytes);
    }
    if (mForward.IsSet() == 0)
      mForward(message);
  }

  static const Quest* TheErrand()
  {
    for (const Quest& quest : gQuests->GetPlayerQuests())
      if (const QuestData* type = gQuests->GetQuest(uint32_t(quest.mQuestType)); type && type->mName == "The Errand")
        return &quest;
    return nullptr;
  }

  static std::vector<int32_t> Objectives()
  {
    const Quest* quest = TheErrand();
    return quest != nullptr ? quest->mObjectiveStates : std::vector<int32_t>{};
  }

  Callback<void(const PacketData&)> mForward;
  std::vector<uintmax_t> mDoneAt;
  std::vector<int32_t> mDoneIds;
};

class QuestSoundFloodGameTest : public QuestSoundGameTest
{
protected:
  const std::string& Script() const override { return kFlood; }
};
} // namespace

TEST_F(QuestSoundGameTest, TwoClipsPlayInTurnAndEachDoneMovesTheQuestOn)
{
  ASSERT_TRUE(RunUntil([] { return Objectives() == std::vector<int32_t>{1, 1}; }))
    << ClientLog() << mGame.Server().Log();
  ASSERT_EQ(mDoneAt.size(), 2u);
  const auto& history = gConsole->History();
  EXPECT_NE(std::find(history.begin(), history.end(), "Quest: Welcome, stranger."), history.end());
  mHarness.Stop();

  const Recording recording = Recording::Read(kRecording);
  ASSERT_GT(recording.mSampleRate, 0);
  const auto [lowFirst, lowLast] = recording.DominantSpan(kLow, kHigh);
  const auto [highFirst, highLast] = recording.DominantSpan(kHigh, kLow);
  ASSERT_NE(lowFirst, SIZE_MAX) << "the greeting was heard";
  ASSERT_NE(highFirst, SIZE_MAX) << "the errand was heard";
  EXPECT_LE(lowLast, highFirst + size_t(recording.mSampleRate / 100)) << "the errand waited for the greeting";
  EXPECT_GT(lowLast - lowFirst, size_t(recording.mSampleRate * kClipSeconds * 0.8)) << "the greeting played whole";
  auto framesAt = [&](uintmax_t bytes) { return FramesWrittenBy(kRecording, recording.mSamples.size(), bytes); };
  EXPECT_GE(framesAt(mDoneAt[0]), lowLast) << "the greeting's done left before its clip had ended";
  EXPECT_GE(framesAt(mDoneAt[1]), highLast) << "the errand's done left before its clip had ended";
}

TEST_F(QuestSoundFloodGameTest, ClipsDroppedFromAFullQueueCountAsDoneAndTheQuestGoesOn)
{
  ASSERT_TRUE(RunUntil([] { return Objectives() == std::vector<int32_t>(kFloodClips, 1); }))
    << ClientLog() << mGame.Server().Log();
  // Clips dropped while the game started were reported before these were kept.
  std::vector<int32_t> ids = mDoneIds;
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "each clip is reported once";
  EXPECT_NE(ClientLog().find("dropped: too many waiting"), std::string::npos) << "the queue overflowed";
}
