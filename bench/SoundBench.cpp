// Sound costs per frame on the library's null output: the sound manager's update with 256
// tracked sound objects following moving world objects and 64 playing voices, starting one
// one-shot, and streaming music.

#include "BenchClock.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Sound/SoundChannel.h"
#include "Client/Sound/SoundFile.h"
#include "Client/Sound/SoundManager.h"
#include "Client/Sound/SoundObject.h"
#include "Platform/Sound/SoundSystem.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/SettingsFile.h"
#include "tests/Support/NullSoundOutput.h"
#include "tests/Support/ToneFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// A startup content folder with the tones, and a sound manager on it.
class SoundFixture
{
public:
  // Files and settings come first because the manager is built and initialized from them. The
  // process id in the folder name keeps two runs at once from sharing, or deleting, each other's
  // tones.
  SoundFixture()
      : mFolder(std::filesystem::temp_directory_path() / ("vostrel-sound-bench-" + std::to_string(::getpid())))
  {
    std::filesystem::create_directories(mFolder / "data" / "startup");
    WriteTone((mFolder / "data" / "startup" / "tone.wav").string(), Tone().Seconds(30.0));
    WriteTone((mFolder / "data" / "startup" / "music.flac").string(), Tone().Seconds(60.0).Stereo().Flac());
    FileSystem::Initialize(FileSystem::eClient, mFolder.string() + "/");
    mSettings.SetString("One Shot Sound Channels", "32");
    mSettings.SetString("Software Sound Channels", "64");
    for (const char* key : {"Ambient Volume", "Effects Volume", "Music Volume", "Voice Volume"})
      mSettings.SetString(key, "1");
    mSound = std::make_unique<SoundManager>(mSettings);
    // Set before Initialize, so code reached from there through the global already finds this
    // manager.
    gSound = mSound.get();
    mSound->Initialize(mSettings);
    // Both records play the same tone.wav and differ only in name and m2D; Flat() and Spatial()
    // look them up by these names.
    for (bool flat : {true, false})
    {
      auto* record = new SoundFile();
      record->mSoundName = flat ? "flat" : "spatial";
      record->mFileName = "tone.wav";
      record->m2D = flat;
      mSound->AddSound(record);
    }
  }
  // Teardown runs in reverse: the global is cleared before the manager dies, and the files are
  // deleted only once the manager and the file system are gone.
  ~SoundFixture()
  {
    gSound = nullptr;
    mSound.reset();
    FileSystem::Shutdown();
    std::filesystem::remove_all(mFolder);
  }

  SoundFile* Flat() { return mSound->GetSound("flat"); }
  SoundFile* Spatial() { return mSound->GetSound("spatial"); }

  std::filesystem::path mFolder;
  SettingsFile mSettings;
  std::unique_ptr<SoundManager> mSound;
};

// Target: p95 under 500 microseconds a frame.
void BM_UpdateWithPlayingVoices(benchmark::State& state)
{
  // Declared first so that it is destroyed last: the sound objects go before their owners, and
  // both go while the sound manager still exists.
  SoundFixture fixture;
  ObjectManager manager;
  std::vector<std::unique_ptr<Object>> owners;
  std::vector<std::unique_ptr<SoundObject>> sounds;
  for (int i = 0; i < 256; ++i)
  {
    owners.push_back(std::make_unique<Object>(manager, 0));
    owners.back()->mModelView.mPos = Fpt3(float(i), 5, 0);
    // One unit a second along y, matching the loop below, which moves each owner 0.016 units per
    // 0.016 s update.
    owners.back()->mSpeed = Fpt3(0, 1, 0);
    sounds.push_back(std::make_unique<SoundObject>());
    sounds.back()->mOwner.Set(ObjectRef::eObject, owners.back().get());
    // Each of the 256 loops adds its own reference to the one shared record before playing it.
    fixture.Spatial()->AddRef();
    sounds.back()->PlaySoundLoop(fixture.Spatial(), false);
  }
  for (int i = 0; i < 64; ++i)
    fixture.mSound->PlayOneShotSound(fixture.Spatial(), Fpt3(float(i), 0, 10), Fpt3(1, 0, 0));
  Matrix camera;
  std::vector<double> frames;
  for (auto _ : state)
  {
    // The camera and owners move before the clock is read, so every update sees new positions but
    // p95_us covers Update alone. The benchmark's own reported time includes the moves.
    camera.mPos.mX += 0.1f;
    for (const std::unique_ptr<Object>& owner : owners)
      owner->mModelView.mPos.mY += 0.016f;
    auto start = std::chrono::steady_clock::now();
    fixture.mSound->Update(0.016f, camera);
    frames.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["voices"] = fixture.mSound->System().ActiveVoices();
  state.counters["tracked"] = static_cast<double>(fixture.mSound->TrackedSoundObjects().size());
  state.counters["p95_us"] = Percentile95(frames);
}
BENCHMARK(BM_UpdateWithPlayingVoices)->Unit(benchmark::kMicrosecond);

// Target: under 20 microseconds, also once every voice is busy and one must be taken.
void BM_OneShotStart(benchmark::State& state)
{
  SoundFixture fixture;
  SoundFile* sound = fixture.Flat();
  // Nothing stops the 30 s tones or updates the manager between starts, so voices pile up and
  // later iterations measure the case where one must be taken.
  for (auto _ : state)
    benchmark::DoNotOptimize(fixture.mSound->PlayOneShotSound2D(sound));
  state.counters["voices"] = fixture.mSound->System().ActiveVoices();
}
BENCHMARK(BM_OneShotStart)->Unit(benchmark::kMicrosecond);

// Target: a frame's update with a music stream playing costs under 100 microseconds more on
// average than one without (frames come every 4 ms, so the stream refills as it plays).
void BM_UpdateStreamingMusic(benchmark::State& state)
{
  SoundFixture fixture;
  // Argument 0 is the baseline without music, 1 streams it; the target is the difference between
  // the two averages.
  bool music = state.range(0) != 0;
  SoundSample* track = nullptr;
  // Declared after the fixture, so the channel is destroyed while the sound system still exists.
  SoundChannel channel;
  if (music)
  {
    std::string reason;
    fixture.mSound->System().CreateSound((fixture.mFolder / "data" / "startup" / "music.flac").string(),
                                         eSound2D | eSoundStream, track, reason);
    channel.PlayMusic(track);
  }
  Matrix camera;
  for (auto _ : state)
  {
    // The sleep lets real time pass for the stream and matches the 0.004 s given to Update; it
    // stays outside the measured span.
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    auto start = std::chrono::steady_clock::now();
    fixture.mSound->Update(0.004f, camera);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // Stays 0 for the baseline; 1 shows that the track was still playing after the last frame.
  state.counters["playing"] = music && channel.IsPlaying();
}
// Manual time keeps the 4 ms sleep out of the result. The count is fixed because the library would
// otherwise repeat such short frames until enough measured time added up, sleeping each time; 1500
// frames sleep about 6 s, well within the 60 s track.
BENCHMARK(BM_UpdateStreamingMusic)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1500)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
