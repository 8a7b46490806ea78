/*
 * Loads sound definitions, plays them as one-shots and mixes the four groups each frame. AddSound
 * fills the table that the name lookups search, and the play calls hand a definition to the next
 * channel of a ring. Update moves the tracked objects, ramps the volumes, passes them to the
 * groups, then places the listener and updates the sound system. Speech works through two flags:
 * while mVoicePending is set the ramps head for the volumes during speech, and mVoiceReady tells
 * when all three have arrived. Initialize has to succeed first, since it opens the output and
 * creates the groups the voices are put in.
 */
#include "Client/Sound/SoundManager.h"

#include "Client/Sound/SoundChannel.h"
#include "Client/Sound/SoundFile.h"
#include "Client/Sound/SoundObject.h"
#include "Platform/Sound/SoundResult.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Foundation/TextHelpers.h"

#include <algorithm>
#include <cmath>

SoundManager* gSound = nullptr;

namespace
{
// A volume setting: 0..1, anything that is not a number reads as 0.
float VolumeSetting(const SettingsFile& settings, const char* key)
{
  float value = settings.GetFloat(key);
  // The finite test is needed because std::clamp lets NaN through. Infinity reads as 0 too, while
  // 1.7 becomes 1 and -0.2 becomes 0.
  return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}
} // namespace

int FModErrorCheck(int result)
{
  if (result == eSoundOk)
    return 0;
  LOG_ERROR(std::string("Fmod Error: ") + SoundResultText(result) + ":" + std::to_string(result));
  return -1;
}

SoundManager::SoundManager(const SettingsFile& settings)
    : mSystem(std::make_unique<SoundSystem>())
{
  // A ring needs a slot: fewer than one would leave the one-shots nowhere to play.
  int slots = std::max(settings.GetInt("One Shot Sound Channels"), 1);
  for (int i = 0; i < slots; ++i)
    mOneShots.push_back(std::make_unique<SoundChannel>());
}

SoundManager::~SoundManager()
{
  Release();
}

int SoundManager::Initialize(const SettingsFile& settings)
{
  mSystem->SetSoftwareChannels(settings.GetInt("Software Sound Channels"));
  int result = mSystem->Init();
  // An output buffer failure gets one more try with Init(true); any other failure, or a second
  // one, ends in -1.
  if (result == eSoundOutputBuffer)
    result = mSystem->Init(true);
  if (FModErrorCheck(result) < 0)
    return -1;
  LOG_DETAIL("Sound: " + mSystem->Description());
  if (FModErrorCheck(mSystem->Set3DSettings(kDopplerScale, kDistanceFactor, kRolloffScale)) < 0)
    return -1;
  for (int& group : mGroups)
  {
    if (FModErrorCheck(mSystem->CreateChannelGroup(group)) < 0)
      return -1;
  }
  mAmbientVolume = VolumeSetting(settings, "Ambient Volume");
  mEffectsVolume = VolumeSetting(settings, "Effects Volume");
  mMusicVolume = VolumeSetting(settings, "Music Volume");
  mAmbientVolumeDuringVoice = VolumeSetting(settings, "Ambient Volume During Voice");
  mEffectsVolumeDuringVoice = VolumeSetting(settings, "Effects Volume During Voice");
  mMusicVolumeDuringVoice = VolumeSetting(settings, "Music Volume During Voice");
  mVoiceVolume = VolumeSetting(settings, "Voice Volume");
  // The ramped values start at their targets, so the volumes do not fade in from 0.
  mCurrentAmbientVolume = mAmbientVolume;
  mCurrentEffectsVolume = mEffectsVolume;
  mCurrentMusicVolume = mMusicVolume;
  // The order must match the Group enum, because the loop uses the group number as the index.
  const float volumes[kGroupCount] = {mCurrentAmbientVolume, mCurrentEffectsVolume, mCurrentMusicVolume, mVoiceVolume};
  for (int group = 0; group < kGroupCount; ++group)
  {
    if (FModErrorCheck(mSystem->SetGroupVolume(mGroups[group], volumes[group])) < 0)
      return -1;
  }
  return 0;
}

void SoundManager::AddSound(SoundFile* file)
{
  if (!file)
  {
    LOG_ERROR("Attempted to add a null sound");
    return;
  }
  auto sound = std::make_unique<SoundFile>(*file);
  // The copy has to be taken before this reset, and the handle goes last because Release may drop
  // the last reference to the record.
  file->SetDefaults();
  file->Release();
  // GetSound lowers the name it is asked for and then compares exactly, so a key stored with
  // capitals would not be found.
  sound->mSoundName = ToLower(sound->mSoundName);
  LoadSound(*sound);
  // LoadSound returns nothing, so a null mSound is the sign of failure; the copy is then destroyed
  // on return.
  if (sound->mSound)
    mSounds.push_back(std::move(sound));
}

void SoundManager::LoadSound(SoundFile& sound)
{
  std::string path = sound.mFileName;
  FileSystem::ResolvePath(path);
  uint32_t mode = sound.m2D ? eSound2D : eSound3D;
  std::string reason;
  int result = mSystem->CreateSound(path, mode, sound.mSound, reason);
  if (FModErrorCheck(result) < 0)
  {
    LOG_ERROR("Could not load file: " + sound.mFileName + " (" + reason + ")");
    return;
  }
  SoundSample& sample = *sound.mSound;
  // From here on the sound is loaded, and a setting that fails is logged without dropping the
  // definition.
  FModErrorCheck(sample.Set3DMinMaxDistance(sound.mMinDist, sound.mMaxDist));
  FModErrorCheck(sample.SetVariations(sound.mFreqencyVar, sound.mVolumeVar, sound.mPanVar));
  float frequency = 0.0f;
  FModErrorCheck(sample.GetDefaults(frequency));
  // The factor scales the file's own rate: 1.5 on a 44100 Hz file gives a default of 66150 Hz.
  FModErrorCheck(sample.SetDefaults(frequency * sound.mFreqency, sound.mVolume, sound.mPan, int(sound.mPriority)));
  if (sound.mLoopStart != 0 || sound.mLoopEnd != 0)
    FModErrorCheck(sample.SetLoopPoints(sound.mLoopStart, sound.mLoopEnd));
}

SoundFile* SoundManager::GetSound(const std::string& name)
{
  std::string key = ToLower(name);
  for (const auto& sound : mSounds)
  {
    if (sound->mSoundName == key)
      return sound.get();
  }
  LOG_ERROR("Attempted to load invalid sound: " + name);
  return nullptr;
}

SoundFile* SoundManager::GetSoundIfNamed(const std::string& name)
{
  return name.empty() ? nullptr : GetSound(name);
}

SoundFile* SoundManager::ScriptGetSound(const std::string& name)
{
  SoundFile* sound = GetSound(name);
  // A handle returned to a script carries a reference that the script later releases. Without this
  // one, that release would take away a reference the table relies on.
  if (sound)
    sound->AddRef();
  return sound;
}

int SoundManager::PlayOneShot(SoundFile* sound, bool flat, Fpt3 position, Fpt3 velocity)
{
  SoundChannel& channel = *mOneShots[mNextOneShot];
  int result = flat ? channel.Play(sound, false) : channel.Play3D(sound, position, velocity, false);
  // The ring advances only after a successful play, so a null sound or a failed start leaves the
  // slot to the next call. With 4 slots the index runs 0, 1, 2, 3, 0.
  if (result < 0)
    return result;
  // The voice that last used the slot plays on, unfollowed.
  mNextOneShot = (mNextOneShot + 1) % unsigned(mOneShots.size());
  return 0;
}

int SoundManager::PlayOneShotSound(SoundFile* sound, Fpt3 position, Fpt3 velocity)
{
  if (!sound)
  {
    LOG_DETAIL("Attempted to play Null sound");
    return -1;
  }
  if (sound->m2D)
  {
    LOG_DETAIL("Attempted to play 2d sound as 3d");
    return -1;
  }
  return PlayOneShot(sound, false, position, velocity);
}

int SoundManager::PlayOneShotSound2D(SoundFile* sound)
{
  if (!sound)
  {
    LOG_DETAIL("Attempted to play Null sound");
    return -1;
  }
  if (!sound->m2D)
  {
    LOG_DETAIL("Attempted to play 3d sound as 2d");
    return -1;
  }
  return PlayOneShot(sound, true, Fpt3(), Fpt3());
}

void SoundManager::PlayNamedSound2D(const std::string& name) { PlayOneShotSound2D(GetSound(name)); }

void SoundManager::ReceiveSound3D(const UserMessages::Sound3DPacket& message)
{
  SoundFile* sound = GetSound(message.mName);
  if (!sound)
  {
    // GetSound has already logged an error for the name; this line adds that the server asked for
    // it.
    LOG_DETAIL("Server requested playing of invalid sound: " + message.mName);
    return;
  }
  PlayOneShotSound(sound, message.mPosition, message.mVelocity);
}

void SoundManager::ReceiveSound2D(const UserMessages::Sound2DPacket& message)
{
  SoundFile* sound = GetSound(message.mName);
  if (!sound)
  {
    LOG_DETAIL("Server requested playing of invalid 2D sound: " + message.mName);
    return;
  }
  PlayOneShotSound2D(sound);
}

void SoundManager::TrackSoundObject(SoundObject* object)
{
  if (std::find(mTracked.begin(), mTracked.end(), object) == mTracked.end())
    mTracked.push_back(object);
}

void SoundManager::UntrackSoundObject(SoundObject* object)
{
  auto found = std::find(mTracked.begin(), mTracked.end(), object);
  // An object that is not listed is ignored, so untracking twice is harmless. Otherwise the last
  // entry fills the gap, which changes the order of the list.
  if (found == mTracked.end())
    return;
  *found = mTracked.back();
  mTracked.pop_back();
}

void SoundManager::ClearSounds()
{
  // Releasing a sound stops its voices first: a buffer cannot go while a voice plays it.
  for (auto& sound : mSounds)
    mSystem->ReleaseSound(sound->mSound);
  // Pointers that GetSound returned earlier are invalid from here on.
  mSounds.clear();
}

bool SoundManager::Ramp(float& current, float normal, float duringVoice, float dt) const
{
  float target = mVoicePending ? duringVoice : normal;
  // The rate covers the distance between the two volumes in about a second: for 0.8 and 0.2 it is
  // 0.6, so a dt of 0.05 moves 0.03. Equal volumes would give 0, hence the minimum. After a change
  // of options the rate is 1, as the current volume may lie far outside that span.
  float rate = mVolumesChanged ? 1.0f : std::max(std::abs(duringVoice - normal), kMinRampRate);
  float step = dt * rate;
  // Limiting the step to the target keeps a long frame from overshooting and swinging back.
  if (current < target)
    current = std::min(current + step, target);
  else if (current > target)
    current = std::max(current - step, target);
  // Arrival is judged with a tolerance, so it can be true a little early; later frames still close
  // the rest.
  return std::abs(double(current) - double(target)) <= kArrivedDistance;
}

int SoundManager::Update(float dt, const Matrix& camera)
{
  // The list must not change while this loop runs, since adding or removing an entry would break
  // the iteration.
  for (SoundObject* object : mTracked)
    object->UpdatePosition();
  // The three results are stored separately because chaining the calls with && would skip the
  // later ramps while an earlier one is still moving.
  bool ambient = Ramp(mCurrentAmbientVolume, mAmbientVolume, mAmbientVolumeDuringVoice, dt);
  bool effects = Ramp(mCurrentEffectsVolume, mEffectsVolume, mEffectsVolumeDuringVoice, dt);
  bool music = Ramp(mCurrentMusicVolume, mMusicVolume, mMusicVolumeDuringVoice, dt);
  bool arrived = ambient && effects && music;
  mVoiceReady = arrived && mVoicePending;
  // The fast rate lasts until all three volumes have arrived; clearing the flag sooner would slow
  // down the ones still moving.
  if (mVolumesChanged && arrived)
    mVolumesChanged = false;
  const float volumes[kGroupCount] = {mCurrentAmbientVolume, mCurrentEffectsVolume, mCurrentMusicVolume, mVoiceVolume};
  for (int group = 0; group < kGroupCount; ++group)
  {
    // A failure here ends the frame before the listener and the sound system are updated, whereas
    // failures of those two are only logged.
    if (int result = FModErrorCheck(mSystem->SetGroupVolume(mGroups[group], volumes[group])); result < 0)
      return result;
  }
  UpdateListener(dt, camera);
  FModErrorCheck(mSystem->Update());
  return 0;
}

// The listener's velocity is the camera's movement over the frame's time (none for a frame of
// no time), so the Doppler shift follows how fast the camera really moves.
void SoundManager::UpdateListener(float dt, const Matrix& camera)
{
  Fpt3 position = camera.mPos;
  // This needs the previous position, so the new one is stored afterwards. A move of 0.5 units in
  // 0.02 s gives 25 units per second.
  mListenerVelocity = dt > 0.0f ? (position - mListenerPosition) * (1.0f / dt) : Fpt3();
  mListenerPosition = position;
  FModErrorCheck(mSystem->SetListener(position, mListenerVelocity, camera.mForward, camera.mUp));
}

void SoundManager::Release()
{
  // The destructor calls this too, so it may run twice; the second time the table is already empty
  // and the channels are invalid.
  if (!mSystem)
    return;
  ClearSounds();
  for (auto& channel : mOneShots)
    channel->Stop();
  // Closing comes last because releasing the sounds and stopping the voices both go through the
  // system.
  mSystem->Close();
}
