// The sound layer on the library's null output: loading and refusing files, voices and their
// handles, stealing by priority, streams, tags, loop points and parameter checks.

#include "Platform/Sound/SoundResult.h"
#include "Platform/Sound/SoundSystem.h"

#include "Support/NullSoundOutput.h"
#include "Support/TempFolder.h"
#include "Support/ToneFile.h"
#include "Support/StateWait.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace
{
// Every test starts its own system and writes its sound files into its own folder, so no voice,
// group or setting carries over from one test to the next.
class SoundSystemTest : public testing::Test
{
protected:
  void SetUp() override { ASSERT_EQ(mSystem.Init(), eSoundOk); }

  // Writes the tone and returns its path. Inside the fixture the plain name means this method, so
  // the tests write ::Tone for the description of a tone.
  std::string Tone(const std::string& name, const ::Tone& tone = {})
  {
    std::string path = mFolder.File(name);
    EXPECT_TRUE(WriteTone(path, tone));
    return path;
  }
  // A refusal fails the test with the reason CreateSound gave, but does not stop it.
  SoundSample* Load(const std::string& path, uint32_t mode = eSound2D)
  {
    SoundSample* sound = nullptr;
    std::string reason;
    EXPECT_EQ(mSystem.CreateSound(path, mode, sound, reason), eSoundOk) << reason;
    return sound;
  }
  // Updates until the condition holds.
  bool UpdateUntil(const std::function<bool()>& condition)
  {
    // A steady clock, so a change of the system time neither shortens nor stretches the wait.
    auto until = std::chrono::steady_clock::now() + kStateWait;
    while (!condition() && std::chrono::steady_clock::now() < until)
    {
      mSystem.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asked once more, because the last update may have fulfilled it just as the time ran out.
    return condition();
  }

  // Declared ahead of the system and therefore destroyed after it: the files outlast any stream
  // still open on them.
  TempFolder mFolder;
  SoundSystem mSystem;
};

// One way to spoil a sound file. The writer gets the folder, where it can make a good file to cut
// from, and the path the test will load; a writer that does nothing leaves the file missing.
struct BadFile
{
  const char* mName;
  std::function<void(const TempFolder&, const std::string&)> mWrite;
  int mExpected;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const BadFile& file, std::ostream* out)
{
  *out << file.mName;
}

// The same fixture with a BadFile as parameter, so the one test body below runs once for each
// case.
class SoundSystemBadFileTest : public SoundSystemTest, public testing::WithParamInterface<BadFile>
{
};
} // namespace

TEST_F(SoundSystemTest, RunsOnTheNullOutputWithAtLeastTheMinimumVoices)
{
  EXPECT_FALSE(mSystem.IsSilent());
  EXPECT_EQ(mSystem.VoiceCapacity(), SoundSystem::kMinVoices);
  EXPECT_NE(mSystem.Description().find("OpenAL"), std::string::npos) << mSystem.Description();
}

TEST_F(SoundSystemTest, AVoiceEndsWithItsSoundAndItsHandleThenAnswersInvalid)
{
  SoundSample* sound = Load(Tone("short.wav", ::Tone().Seconds(0.05)));
  VoiceHandle voice;
  ASSERT_EQ(mSystem.PlaySound(sound, false, voice), eSoundOk);
  bool playing = false;
  EXPECT_EQ(mSystem.IsPlaying(voice, playing), eSoundOk);
  EXPECT_TRUE(playing);
  // Nobody stops the voice: the 50 ms tone runs out, and updating is what lets the count drop to
  // zero.
  ASSERT_TRUE(UpdateUntil([&] { return mSystem.ActiveVoices() == 0; }));
  // The output is written along with the error, so a caller that ignores the result still reads
  // "not playing".
  EXPECT_EQ(mSystem.IsPlaying(voice, playing), eSoundInvalidHandle);
  EXPECT_FALSE(playing);
  EXPECT_EQ(mSystem.SetPaused(voice, true), eSoundInvalidHandle);
  // Handles that PlaySound never gave out, a default one and a made-up one, get the same answer as
  // one that has ended.
  EXPECT_EQ(mSystem.Stop(VoiceHandle{}), eSoundInvalidHandle);
  EXPECT_EQ(mSystem.Stop(VoiceHandle{1000, 1}), eSoundInvalidHandle);
}

TEST_F(SoundSystemTest, APausedVoiceStaysUntilResumedAndStopFreesIt)
{
  SoundSample* sound = Load(Tone("short.wav", ::Tone().Seconds(0.05)));
  VoiceHandle voice;
  // The second argument starts the voice paused, as GetPaused confirms below.
  ASSERT_EQ(mSystem.PlaySound(sound, true, voice), eSoundOk);
  // Twice the length of the 50 ms tone: a voice that ran on despite the pause would be over by now
  // and its handle invalid.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  mSystem.Update();
  bool paused = false;
  EXPECT_EQ(mSystem.GetPaused(voice, paused), eSoundOk);
  EXPECT_TRUE(paused);
  ASSERT_EQ(mSystem.SetPaused(voice, false), eSoundOk);
  EXPECT_EQ(mSystem.GetPaused(voice, paused), eSoundOk);
  EXPECT_FALSE(paused);
  EXPECT_EQ(mSystem.Stop(voice), eSoundOk);
  EXPECT_EQ(mSystem.ActiveVoices(), 0);
  EXPECT_EQ(mSystem.Stop(voice), eSoundInvalidHandle);
}

// With every voice busy: a less important sound finds none, an equal one takes the oldest, a more
// important one takes the least important; the taken voice's handle answers "stolen".
TEST_F(SoundSystemTest, OverTheCapTheLeastImportantVoiceIsStolen)
{
  SoundSample* normal = Load(Tone("normal.wav"));
  SoundSample* unimportant = Load(Tone("unimportant.wav"));
  SoundSample* important = Load(Tone("important.wav"));
  // The last value is the priority, and a larger number means less important: 200 ranks below a
  // sound with the default priority, 10 above it.
  ASSERT_EQ(unimportant->SetDefaults(44100, 1, 0, 200), eSoundOk);
  ASSERT_EQ(important->SetDefaults(44100, 1, 0, 10), eSoundOk);
  std::vector<VoiceHandle> voices(size_t(mSystem.VoiceCapacity()));
  // Paused and looping, so no voice ends by itself and frees a place while the test counts on all
  // of them being taken.
  for (VoiceHandle& voice : voices)
  {
    ASSERT_EQ(mSystem.PlaySound(normal, true, voice), eSoundOk);
    ASSERT_EQ(mSystem.SetMode(voice, eSound2D | eSoundLoop), eSoundOk);
  }
  // This one really plays from here on; without the loop it could end during the test and leave a
  // free voice.
  ASSERT_EQ(mSystem.SetPaused(voices[3], false), eSoundOk);
  VoiceHandle extra;
  EXPECT_EQ(mSystem.PlaySound(unimportant, false, extra), eSoundNoFreeVoice);
  // Equal priority, so the voice started first gives way: the handle in voices[0] reports the
  // theft, and voices[1] still works.
  ASSERT_EQ(mSystem.PlaySound(normal, false, extra), eSoundOk);
  EXPECT_EQ(mSystem.SetPaused(voices[0], false), eSoundVoiceStolen);
  EXPECT_EQ(mSystem.SetPaused(voices[1], false), eSoundOk);

  // Make one voice the least important: the important sound takes exactly that one.
  VoiceHandle low;
  // Frees one place, so the unimportant sound gets a voice without having to steal, which it could
  // not do.
  ASSERT_EQ(mSystem.Stop(voices[5]), eSoundOk);
  ASSERT_EQ(mSystem.PlaySound(unimportant, true, low), eSoundOk);
  ASSERT_EQ(mSystem.SetMode(low, eSound2D | eSoundLoop), eSoundOk);
  // All places are taken again, and the voice with priority 200 is the one to go, although it is
  // the youngest of them.
  ASSERT_EQ(mSystem.PlaySound(important, false, extra), eSoundOk);
  bool playing = false;
  EXPECT_EQ(mSystem.IsPlaying(low, playing), eSoundVoiceStolen);
  EXPECT_EQ(mSystem.IsPlaying(voices[2], playing), eSoundOk);
  // A theft replaces a voice, so the count stays at the cap.
  EXPECT_EQ(mSystem.ActiveVoices(), mSystem.VoiceCapacity());
}

TEST_F(SoundSystemTest, ReleasingASoundStopsItsVoicesFirst)
{
  SoundSample* sound = Load(Tone("tone.wav"));
  VoiceHandle a;
  VoiceHandle b;
  ASSERT_EQ(mSystem.PlaySound(sound, false, a), eSoundOk);
  ASSERT_EQ(mSystem.PlaySound(sound, false, b), eSoundOk);
  EXPECT_EQ(mSystem.ReleaseSound(sound), eSoundOk);
  EXPECT_EQ(mSystem.ActiveVoices(), 0);
  // The voices were stopped, not taken by another sound, so the handle is invalid and not
  // "stolen".
  EXPECT_EQ(mSystem.Stop(a), eSoundInvalidHandle);
  // A second release of the same pointer is answered with an error code; the system must recognise
  // that the sound is no longer one of its own.
  EXPECT_EQ(mSystem.ReleaseSound(sound), eSoundInvalidParameter);
}

TEST_F(SoundSystemTest, AStreamPlaysToItsEndAndASecondPlayTakesItOver)
{
  SoundSample* music = Load(Tone("music.flac", ::Tone().Seconds(0.6).Stereo().Flac()),
                            eSound2D | eSoundStream);
  ASSERT_TRUE(music->IsStream());
  VoiceHandle first;
  VoiceHandle second;
  ASSERT_EQ(mSystem.PlaySound(music, false, first), eSoundOk);
  // A stream has one voice at a time. The second play ends the first, whose handle then answers
  // invalid and not "stolen", since no other sound took the voice.
  ASSERT_EQ(mSystem.PlaySound(music, false, second), eSoundOk);
  EXPECT_EQ(mSystem.Stop(first), eSoundInvalidHandle);
  bool playing = false;
  EXPECT_EQ(mSystem.IsPlaying(second, playing), eSoundOk);
  // Started just after the play: the stream lasts 600 ms, so the 450 ms asked for below leave 150
  // ms for timing differences.
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(UpdateUntil([&] { return mSystem.IsPlaying(second, playing) == eSoundInvalidHandle; }));
  // Longer than its first buffers, so the refills played too.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
}

TEST_F(SoundSystemTest, TagsAreReadAndCutAtTheirLimit)
{
  // Longer than the limit, so what comes back must be exactly kMaxTagBytes long, with no error for
  // the cut.
  std::string longTitle(300, 't');
  SoundSample* tagged = Load(
    Tone("tagged.flac", ::Tone().Flac().Title(longTitle).Artist("A")),
    eSound2D | eSoundStream);
  std::string text;
  EXPECT_EQ(tagged->GetTag(AudioFile::eTitle, text), eSoundOk);
  EXPECT_EQ(text, std::string(AudioFile::kMaxTagBytes, 't'));
  EXPECT_EQ(tagged->GetTag(AudioFile::eArtist, text), eSoundOk);
  EXPECT_EQ(text, "A");
  SoundSample* plain = Load(Tone("plain.wav"));
  // A file without the tag has a result code of its own, which keeps "no title" apart from an
  // empty title.
  EXPECT_EQ(plain->GetTag(AudioFile::eTitle, text), eSoundTagNotFound);
}

TEST_F(SoundSystemTest, LoopPointsAreCheckedAgainstTheSound)
{
  // One second at 44100 samples a second is 44100 frames. The end of a loop may equal that count,
  // but 44101 is past the sound.
  SoundSample* sound = Load(Tone("second.wav", ::Tone().Seconds(1.0)));
  EXPECT_EQ(sound->SetLoopPoints(10, 5), eSoundInvalidParameter);
  EXPECT_EQ(sound->SetLoopPoints(0, 44101), eSoundInvalidParameter);
  // A refused pair leaves the loop points as they were, here still unset.
  EXPECT_EQ(sound->LoopEnd(), 0u);
  EXPECT_EQ(sound->SetLoopPoints(0, 44100), eSoundOk);
  EXPECT_EQ(sound->LoopStart(), 0u);
  EXPECT_EQ(sound->LoopEnd(), 44100u);
  VoiceHandle voice;
  ASSERT_EQ(mSystem.PlaySound(sound, false, voice), eSoundOk);
  // The buffer is in use: its loop cannot change under the voice.
  EXPECT_EQ(sound->SetLoopPoints(100, 200), eSoundInvalidParameter);
}

TEST_F(SoundSystemTest, ALoopCountEndsALoopingVoice)
{
  SoundSample* sound = Load(Tone("blip.wav", ::Tone().Seconds(0.03)));
  VoiceHandle voice;
  // Started paused so that loop mode and count are in place before the first sample; a 30 ms tone
  // already playing could end before the calls reach it.
  ASSERT_EQ(mSystem.PlaySound(sound, true, voice), eSoundOk);
  ASSERT_EQ(mSystem.SetMode(voice, eSound2D | eSoundLoop), eSoundOk);
  // Without a count the looping voice would go on for ever and the wait below would run out.
  ASSERT_EQ(mSystem.SetLoopCount(voice, 2), eSoundOk);
  ASSERT_EQ(mSystem.SetPaused(voice, false), eSoundOk);
  EXPECT_TRUE(UpdateUntil([&] { return mSystem.ActiveVoices() == 0; }));
}

TEST_F(SoundSystemTest, ValuesOutOfRangeAreRefusedOrClamped)
{
  SoundSample* sound = Load(Tone("tone.wav"), eSound3D);
  // NaN compares false with everything, so a check written as "too small or too large" would let
  // it pass; it needs a test of its own.
  float nan = std::nanf("");
  EXPECT_EQ(sound->SetDefaults(0.0f, 1, 0, 128), eSoundInvalidParameter);
  EXPECT_EQ(sound->SetDefaults(nan, 1, 0, 128), eSoundInvalidParameter);
  // The frequency is valid, so the call succeeds and the rest is pulled into range: volume 4
  // becomes 1, pan -3 becomes -1, priority 999 becomes 256.
  EXPECT_EQ(sound->SetDefaults(22050, 4, -3, 999), eSoundOk);
  EXPECT_EQ(sound->Volume(), 1.0f);
  EXPECT_EQ(sound->Pan(), -1.0f);
  EXPECT_EQ(sound->Priority(), 256);
  // The minimum distance may not exceed the maximum.
  EXPECT_EQ(sound->Set3DMinMaxDistance(10, 5), eSoundInvalidParameter);
  EXPECT_EQ(sound->SetVariations(nan, 0, 0), eSoundInvalidParameter);

  VoiceHandle voice;
  ASSERT_EQ(mSystem.PlaySound(sound, true, voice), eSoundOk);
  EXPECT_EQ(mSystem.Set3DAttributes(voice, Fpt3(nan, 0, 0), Fpt3()), eSoundInvalidParameter);
  // One infinite component among the four vectors is enough for a refusal.
  EXPECT_EQ(mSystem.SetListener(Fpt3(), Fpt3(), Fpt3(0, 0, INFINITY), Fpt3(0, 1, 0)), eSoundInvalidParameter);
  // No group has been created yet, so the number 7 names none.
  EXPECT_EQ(mSystem.SetVoiceGroup(voice, 7), eSoundInvalidParameter);
  int group = -1;
  ASSERT_EQ(mSystem.CreateChannelGroup(group), eSoundOk);
  // A group takes NaN as silence, while a single voice refuses it as a volume, as the next test
  // shows.
  EXPECT_EQ(mSystem.SetGroupVolume(group, nan), eSoundOk);
  EXPECT_EQ(mSystem.GroupVolume(group), 0.0f);
  EXPECT_EQ(mSystem.SetGroupVolume(group, 2.0f), eSoundOk);
  EXPECT_EQ(mSystem.GroupVolume(group), 1.0f);
  EXPECT_EQ(mSystem.Set3DSettings(0.3f, 0.0f, 1.0f), eSoundInvalidParameter);
}

// A frequency is the speed the voice plays its samples at: the sound's own rate is 1:1.
TEST_F(SoundSystemTest, AVoicesVolumeAndFrequencyChangeWhilePlayingAndBadValuesAreRefused)
{
  // A rate other than 44100, so the frequency read back must have come from the file and not from
  // a fixed default.
  SoundSample* sound = Load(Tone("tone.wav", ::Tone().SampleRate(22050)));
  VoiceHandle voice;
  ASSERT_EQ(mSystem.PlaySound(sound, true, voice), eSoundOk);
  float frequency = 0.0f, volume = 0.0f;
  ASSERT_EQ(mSystem.GetFrequency(voice, frequency), eSoundOk);
  EXPECT_FLOAT_EQ(frequency, 22050.0f);
  // Twice the sound's own rate, so it plays at double speed.
  EXPECT_EQ(mSystem.SetFrequency(voice, 44100.0f), eSoundOk);
  EXPECT_EQ(mSystem.SetVolume(voice, 0.25f), eSoundOk);
  ASSERT_EQ(mSystem.GetFrequency(voice, frequency), eSoundOk);
  ASSERT_EQ(mSystem.GetVolume(voice, volume), eSoundOk);
  EXPECT_FLOAT_EQ(frequency, 44100.0f);
  EXPECT_FLOAT_EQ(volume, 0.25f);

  const float nan = std::nanf("");
  EXPECT_EQ(mSystem.SetFrequency(voice, 0.0f), eSoundInvalidParameter);
  EXPECT_EQ(mSystem.SetFrequency(voice, nan), eSoundInvalidParameter);
  EXPECT_EQ(mSystem.SetVolume(voice, nan), eSoundInvalidParameter);
  EXPECT_EQ(mSystem.SetVolume(voice, 3.0f), eSoundOk);
  // Read back after all the bad values: both refusals must have left the 44100 set earlier alone.
  ASSERT_EQ(mSystem.GetFrequency(voice, frequency), eSoundOk);
  ASSERT_EQ(mSystem.GetVolume(voice, volume), eSoundOk);
  EXPECT_FLOAT_EQ(frequency, 44100.0f) << "a refused frequency changes nothing";
  EXPECT_EQ(volume, 1.0f) << "clamped";

  ASSERT_EQ(mSystem.Stop(voice), eSoundOk);
  // A valid value this time, so it is the ended voice that causes the error.
  EXPECT_EQ(mSystem.SetVolume(voice, 0.5f), eSoundInvalidHandle);
  EXPECT_EQ(mSystem.SetFrequency(voice, 100.0f), eSoundInvalidHandle);
}

TEST_F(SoundSystemTest, AWholeDecodeOverTheCapIsRefusedButStreams)
{
  // Silence compresses to almost nothing, so the file is small while its samples are not.
  int64_t frames = SoundSample::kMaxDecodedBytes / 2 + 1;
  // At two bytes a sample, half the cap plus one frame comes to two bytes too many. With the 64
  // MiB that the reason names, that is 33,554,433 frames, or about 4194 seconds at 8000 a second.
  std::string path = Tone("long.flac", ::Tone().Seconds(double(frames) / 8000.0).Amplitude(0.0).SampleRate(8000).Flac());
  SoundSample* sound = nullptr;
  std::string reason;
  EXPECT_EQ(mSystem.CreateSound(path, eSound3D, sound, reason), eSoundFileTooLarge);
  EXPECT_EQ(sound, nullptr);
  EXPECT_NE(reason.find("64 MiB"), std::string::npos) << reason;
  // The same file is accepted as a stream, since a stream is not decoded into memory as a whole.
  EXPECT_NE(Load(path, eSound2D | eSoundStream), nullptr);
}

TEST_P(SoundSystemBadFileTest, IsRefusedWithAReason)
{
  std::string path = mFolder.File("bad.wav");
  GetParam().mWrite(mFolder, path);
  // Starts as a non-null value to show that CreateSound itself clears the pointer when it fails.
  // It is only compared, never followed.
  SoundSample* sound = reinterpret_cast<SoundSample*>(1);
  std::string reason;
  EXPECT_EQ(mSystem.CreateSound(path, eSound2D, sound, reason), GetParam().mExpected);
  EXPECT_EQ(sound, nullptr);
  EXPECT_FALSE(reason.empty());
}

namespace
{
void WriteBytes(const std::string& path, const std::string& bytes)
{
  // The unnamed stream is closed at the end of the statement, so the bytes are in the file before
  // anybody opens it.
  std::ofstream(path, std::ios::binary) << bytes;
}
// The bytes of a proper tone for the cases to cut from, written under another name than the bad
// file.
std::string ToneBytes(const TempFolder& folder)
{
  std::string path = folder.File("good.wav");
  WriteTone(path, {});
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

// In a plain PCM WAV the first 44 bytes are the whole header with no sample after it, and 20 bytes
// stop before the format's own fields.
INSTANTIATE_TEST_SUITE_P(
  Files, SoundSystemBadFileTest,
  testing::Values(BadFile{"missing", [](const TempFolder&, const std::string&) {}, eSoundFileUnreadable},
                  BadFile{"empty", [](const TempFolder&, const std::string& p) { WriteBytes(p, ""); },
                          eSoundFileUnreadable},
                  BadFile{"text", [](const TempFolder&, const std::string& p) { WriteBytes(p, "not a sound\n"); },
                          eSoundFileUnreadable},
                  BadFile{"header only",
                          [](const TempFolder& f, const std::string& p) { WriteBytes(p, ToneBytes(f).substr(0, 44)); },
                          eSoundFileUnreadable},
                  BadFile{"cut inside the header",
                          [](const TempFolder& f, const std::string& p) { WriteBytes(p, ToneBytes(f).substr(0, 20)); },
                          eSoundFileUnreadable}),
  [](const testing::TestParamInfo<BadFile>& info) {
    // Test names may hold letters, digits and underscores only, so "header only" becomes
    // "header_only".
    std::string name = info.param.mName;
    for (char& c : name)
      if (c == ' ')
        c = '_';
    return name;
  });

TEST_F(SoundSystemTest, ATruncatedFilePlaysWhatItHolds)
{
  std::string bytes;
  {
    std::string path = Tone("full.wav", ::Tone().Seconds(0.5));
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string path = mFolder.File("cut.wav");
  // The header still promises 22050 frames. With 44 header bytes and 2 bytes a frame the file has
  // 44144 bytes; half of it, 22072, keeps 22028 bytes of sound, or 11014 frames.
  std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  SoundSample* sound = Load(path);
  ASSERT_NE(sound, nullptr);
  // Half the frames with 100 to spare; the full count from the header would fail here.
  EXPECT_LT(sound->Frames(), 22050 / 2 + 100);
  EXPECT_GT(sound->Frames(), 0);
}
