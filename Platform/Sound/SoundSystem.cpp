/*
 * Runs a pool of voices over one OpenAL device and hands out handles to them. PlaySound picks a
 * slot through ChooseVoice, starts its voice and returns the slot's index with its current
 * generation; later calls resolve that handle through Find, which tells a live voice from a stolen
 * or ended one. Code that stops a voice in a living pool must also retire its slot, or old handles
 * would reach the next sound played there. Init must come before any play, since it creates the
 * slots, and Update has to run regularly to refill streams and notice endings.
 */
#include "Platform/Sound/SoundSystem.h"

#include "Platform/Sound/SoundResult.h"
#include "Platform/Sound/SoundVoice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

namespace
{
// Metres per second in air; scaled by the world's units per metre.
constexpr float kSpeedOfSound = 343.3f;

bool Finite(Fpt3 v)
{
  return std::isfinite(v.mX) && std::isfinite(v.mY) && std::isfinite(v.mZ);
}

ALCdevice* Device(void* device)
{
  return static_cast<ALCdevice*>(device);
}
} // namespace

// A voice and the generations that tell its handles apart: a handle names the voice while its
// generation is current; the generation moves on whenever the voice stops.
struct SoundSystem::Slot
{
  explicit Slot(unsigned source) : mVoice(source) {}
  SoundVoice mVoice;
  // The voice plays through this source but does not delete it; Close does. 0 marks a silent
  // voice.
  unsigned mSource = 0;
  uint32_t mGeneration = 1;
  // Generations start at 1, so 0 means that no theft has happened in this slot yet.
  uint32_t mStolenGeneration = 0;

  void Retire() { ++mGeneration; }
};

SoundSystem::SoundSystem() = default;

SoundSystem::~SoundSystem()
{
  Close();
}

void SoundSystem::SetSoftwareChannels(int count)
{
  mVoiceLimit = std::max(count, kMinVoices);
}

int SoundSystem::Init(bool plainStereo)
{
  // A second Init starts afresh: sounds and groups made before it are freed, so their pointers and
  // indexes must not be used again.
  Close();
  mLastUpdate = std::chrono::steady_clock::now();
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device)
  {
    mSilentReason = "no output device could be opened";
    CreateVoices();
    return eSoundOk;
  }
  // Attribute pairs, ended by a 0.
  ALCint plain[] = {ALC_HRTF_SOFT, ALC_FALSE, 0};
  ALCcontext* context = alcCreateContext(device, plainStereo ? plain : nullptr);
  if (!context || !alcMakeContextCurrent(context))
  {
    if (context)
      alcDestroyContext(context);
    alcCloseDevice(device);
    // The first refusal goes back to the caller, who can retry with plainStereo. A refusal of
    // plain stereo as well ends in silent running instead of an error.
    if (!plainStereo)
      return eSoundOutputBuffer;
    mSilentReason = "the output device refused its output format";
    CreateVoices();
    return eSoundOk;
  }
  mDevice = device;
  mContext = context;
  // This is context state, so it can be set only once the context is current. The clamped model is
  // what makes the minimum and maximum distances of a sound take effect.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  CreateVoices();
  return eSoundOk;
}

// Fills the pool up to mVoiceLimit. Without a device every slot gets source 0. With one, the loop
// stops at the first source OpenAL will not give, so the pool can be smaller than asked, and
// VoiceCapacity reports the real size.
void SoundSystem::CreateVoices()
{
  mVoices.clear();
  if (mDevice)
    alGetError();
  for (int i = 0; i < mVoiceLimit; ++i)
  {
    ALuint source = 0;
    if (mDevice)
    {
      alGenSources(1, &source);
      if (alGetError() != AL_NO_ERROR)
        break;
    }
    mVoices.push_back(std::make_unique<Slot>(source));
    mVoices.back()->mSource = source;
  }
}

// The order matters. Voices stop first, because they point into the sounds and hold their buffers;
// sources and sounds go next, while the context that owns their OpenAL objects is still current;
// the context follows, and the device is last. A second call finds nothing left to free.
void SoundSystem::Close()
{
  for (auto& slot : mVoices)
  {
    slot->mVoice.Stop();
    if (slot->mSource)
      alDeleteSources(1, &slot->mSource);
  }
  mVoices.clear();
  mSounds.clear();
  mGroupGains.clear();
  if (mContext)
  {
    // A context must not be current when it is destroyed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(mContext));
  }
  if (mDevice)
    alcCloseDevice(Device(mDevice));
  mContext = nullptr;
  mDevice = nullptr;
}

std::string SoundSystem::Description() const
{
  if (!mDevice)
    return "no sound output (" + mSilentReason + "): sound is silent";
  const ALCchar* name = alcGetString(Device(mDevice), ALC_ALL_DEVICES_SPECIFIER);
  return std::string("OpenAL ") + alGetString(AL_VERSION) + " on \"" + (name ? name : "unknown device") + "\", " +
         std::to_string(mVoices.size()) + " voices";
}

int SoundSystem::Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
  if (!std::isfinite(dopplerScale) || !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale) ||
      dopplerScale < 0.0f || distanceFactor <= 0.0f || rolloffScale < 0.0f)
    return eSoundInvalidParameter;
  // Read when a voice starts or changes mode, so voices already playing keep their old falloff
  // until then.
  mRolloff = rolloffScale;
  if (mDevice)
  {
    alDopplerFactor(dopplerScale);
    // With 100 units per metre the speed of sound becomes 34330 units per second, which keeps
    // Doppler shifts right for velocities given in world units.
    alSpeedOfSound(kSpeedOfSound * distanceFactor);
  }
  return eSoundOk;
}

int SoundSystem::CreateChannelGroup(int& group)
{
  // Groups are not removed before Close, so an index stays valid until then.
  group = int(mGroupGains.size());
  mGroupGains.push_back(1.0f);
  return eSoundOk;
}

int SoundSystem::SetGroupVolume(int group, float volume)
{
  if (group < 0 || group >= int(mGroupGains.size()))
    return eSoundInvalidParameter;
  // Infinity, like NaN, counts as 0 here and is not clamped to 1.
  float gain = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
  if (gain == mGroupGains[size_t(group)])
    return eSoundOk;
  mGroupGains[size_t(group)] = gain;
  for (auto& slot : mVoices)
  {
    if (slot->mVoice.IsActive() && slot->mVoice.Group() == group)
      slot->mVoice.SetGroupGain(gain);
  }
  return eSoundOk;
}

float SoundSystem::GroupVolume(int group) const
{
  return group >= 0 && group < int(mGroupGains.size()) ? mGroupGains[size_t(group)] : 0.0f;
}

int SoundSystem::CreateSound(const std::string& path, uint32_t mode, SoundSample*& sound, std::string& reason)
{
  sound = nullptr;
  // The constructor is private and open to this class as a friend; std::make_unique could not call
  // it. If loading fails, the pointer frees the half-loaded sample.
  std::unique_ptr<SoundSample> sample(new SoundSample());
  if (int result = sample->Load(path, mode, mDevice != nullptr, reason); result != eSoundOk)
    return result;
  sound = sample.get();
  mSounds.push_back(std::move(sample));
  return eSoundOk;
}

int SoundSystem::ReleaseSound(SoundSample* sound)
{
  // Only addresses are compared, so a null or unknown pointer is refused without being read.
  auto found = std::find_if(mSounds.begin(), mSounds.end(), [sound](const auto& s) { return s.get() == sound; });
  if (found == mSounds.end())
    return eSoundInvalidParameter;
  for (auto& slot : mVoices)
  {
    if (slot->mVoice.Sample() == sound)
    {
      // Voices hold a plain pointer to the sample, and its buffer cannot be deleted while
      // attached, so both must be let go before the erase below.
      slot->mVoice.Stop();
      slot->Retire();
    }
  }
  mSounds.erase(found);
  return eSoundOk;
}

// Draws evenly from -range to +range with a xorshift generator, whose state stays nonzero once it
// starts nonzero. For a range of 100, a state of UINT32_MAX gives +100 and one near the middle
// gives about 0. A range of 0 leaves the state untouched.
float SoundSystem::DrawVariation(float range)
{
  if (range == 0.0f)
    return 0.0f;
  mRandomState ^= mRandomState << 13;
  mRandomState ^= mRandomState >> 17;
  mRandomState ^= mRandomState << 5;
  return (float(mRandomState) / float(UINT32_MAX) * 2.0f - 1.0f) * range;
}

// Looks for an idle voice first, then for one whose sound has just ended, and only then for one to
// take. The index returned in the last case still has an active voice, which PlaySound must stop.
uint32_t SoundSystem::ChooseVoice(int priority)
{
  for (uint32_t i = 0; i < mVoices.size(); ++i)
  {
    if (!mVoices[i]->mVoice.IsActive())
      return i;
  }
  // Voices that ended since the last update are free too.
  for (uint32_t i = 0; i < mVoices.size(); ++i)
  {
    // Zero elapsed time checks for the end without moving a silent voice's clock forward.
    if (!mVoices[i]->mVoice.Update(0.0))
    {
      mVoices[i]->Retire();
      return i;
    }
  }
  uint32_t victim = VoiceHandle::kNone;
  for (uint32_t i = 0; i < mVoices.size(); ++i)
  {
    const SoundVoice& voice = mVoices[i]->mVoice;
    // A higher number is less important, and equals may be taken. For a new sound of priority 128
    // against voices of 100, 128 (order 5), 128 (order 9) and 200, the 200 goes first; without it,
    // the 128 of order 5.
    if (voice.Priority() < priority)
      continue;
    if (victim == VoiceHandle::kNone || voice.Priority() > mVoices[victim]->mVoice.Priority() ||
        (voice.Priority() == mVoices[victim]->mVoice.Priority() && voice.Order() < mVoices[victim]->mVoice.Order()))
      victim = i;
  }
  return victim;
}

int SoundSystem::PlaySound(SoundSample* sound, bool paused, VoiceHandle& voice)
{
  voice = VoiceHandle{};
  if (!sound)
    return eSoundInvalidParameter;
  // A stream has one read position: a new play takes it from the voice that had it.
  if (sound->IsStream() && sound->mVoiceCount > 0)
    for (auto& slot : mVoices)
    {
      if (slot->mVoice.Sample() == sound)
      {
        // Retired without being marked as stolen, so the old handle answers eSoundInvalidHandle.
        slot->mVoice.Stop();
        slot->Retire();
      }
    }
  uint32_t index = ChooseVoice(sound->Priority());
  if (index == VoiceHandle::kNone)
    return eSoundNoFreeVoice;
  Slot& slot = *mVoices[index];
  if (slot.mVoice.IsActive())
  {
    slot.mVoice.Stop();
    // Must be recorded before Retire moves the number on. If generation 4 is stolen, the slot goes
    // to 5 and handle 4 answers eSoundVoiceStolen. Only the latest theft is remembered, so handle
    // 3 answers eSoundInvalidHandle.
    slot.mStolenGeneration = slot.mGeneration;
    slot.Retire();
  }
  SoundVoice::Start start;
  // A variation wider than the default could go to zero or below; the floor of 1 Hz keeps the
  // pitch positive.
  start.mFrequency = std::max(sound->mFrequency + DrawVariation(sound->FrequencyVariation()), 1.0f);
  start.mVolume = std::clamp(sound->Volume() + DrawVariation(sound->VolumeVariation()), 0.0f, 1.0f);
  start.mPan = std::clamp(sound->Pan() + DrawVariation(sound->PanVariation()), -1.0f, 1.0f);
  start.mPriority = sound->Priority();
  start.mPaused = paused;
  slot.mVoice.Play(*sound, start, 1.0f, mRolloff, ++mPlayOrder);
  voice = VoiceHandle{index, slot.mGeneration};
  return eSoundOk;
}

SoundVoice* SoundSystem::Find(VoiceHandle voice, int& result)
{
  if (voice.mIndex >= mVoices.size())
  {
    result = eSoundInvalidHandle;
    return nullptr;
  }
  Slot& slot = *mVoices[voice.mIndex];
  // The generation alone is not enough: the voice must also still be active.
  if (voice.mGeneration == slot.mGeneration && slot.mVoice.IsActive())
  {
    result = eSoundOk;
    return &slot.mVoice;
  }
  result = voice.mGeneration == slot.mStolenGeneration ? eSoundVoiceStolen : eSoundInvalidHandle;
  return nullptr;
}

int SoundSystem::SetVoiceGroup(VoiceHandle voice, int group)
{
  int result = eSoundOk;
  SoundVoice* found = Find(voice, result);
  if (!found)
    return result;
  if (group < 0 || group >= int(mGroupGains.size()))
    return eSoundInvalidParameter;
  found->SetGroup(group, mGroupGains[size_t(group)]);
  return eSoundOk;
}

int SoundSystem::SetPaused(VoiceHandle voice, bool paused)
{
  int result = eSoundOk;
  if (SoundVoice* found = Find(voice, result))
    found->SetPaused(paused);
  return result;
}

int SoundSystem::GetPaused(VoiceHandle voice, bool& paused)
{
  int result = eSoundOk;
  SoundVoice* found = Find(voice, result);
  paused = found && found->IsPaused();
  return result;
}

int SoundSystem::Set3DAttributes(VoiceHandle voice, Fpt3 position, Fpt3 velocity)
{
  int result = eSoundOk;
  SoundVoice* found = Find(voice, result);
  if (!found)
    return result;
  if (!Finite(position) || !Finite(velocity))
    return eSoundInvalidParameter;
  found->Set3DAttributes(position, velocity);
  return eSoundOk;
}

// The handle is checked before the value, so a voice that is gone gives its own answer even when
// the value is bad too.
template <class Apply>
int SoundSystem::ApplyChecked(VoiceHandle voice, bool valid, Apply&& apply)
{
  int result = eSoundOk;
  SoundVoice* found = Find(voice, result);
  if (!found)
    return result;
  if (!valid)
    return eSoundInvalidParameter;
  apply(*found);
  return eSoundOk;
}

int SoundSystem::SetVolume(VoiceHandle voice, float volume)
{
  return ApplyChecked(voice, std::isfinite(volume), [volume](SoundVoice& found) { found.SetVolume(volume); });
}

int SoundSystem::GetVolume(VoiceHandle voice, float& volume)
{
  int result = eSoundOk;
  SoundVoice* found = Find(voice, result);
  volume = found ? found->Volume() : 0.0f;
  return result;
}

int SoundSystem::SetFrequency(VoiceHandle voice, float frequency)
{
  return ApplyChecked(voice, frequency > 0.0f && std::isfinite(frequency),
                      [frequency](SoundVoice& found) { found.SetFrequency(frequency); });
}

int SoundSystem::GetFrequency(VoiceHandle voice, float& frequency)
{
  int result = eSoundOk;
  SoundVoice* found = Find(voice, result);
  frequency = found ? found->Frequency() : 0.0f;
  return result;
}

int SoundSystem::SetMode(VoiceHandle voice, uint32_t mode)
{
  int result = eSoundOk;
  if (SoundVoice* found = Find(voice, result))
    found->SetMode(mode, mRolloff);
  return result;
}

int SoundSystem::SetLoopCount(VoiceHandle voice, int count)
{
  int result = eSoundOk;
  if (SoundVoice* found = Find(voice, result))
    found->SetLoopCount(count);
  return result;
}

int SoundSystem::IsPlaying(VoiceHandle voice, bool& playing)
{
  playing = false;
  int result = eSoundOk;
  SoundVoice* found = Find(voice, result);
  if (!found)
    return result;
  // Asks the voice itself, so an ending is noticed here without waiting for the next Update. The
  // slot is then retired at once, as Update would do.
  if (!found->Update(0.0))
  {
    mVoices[voice.mIndex]->Retire();
    return eSoundInvalidHandle;
  }
  playing = true;
  return eSoundOk;
}

int SoundSystem::Stop(VoiceHandle voice)
{
  int result = eSoundOk;
  SoundVoice* found = Find(voice, result);
  if (!found)
    return result;
  found->Stop();
  mVoices[voice.mIndex]->Retire();
  return eSoundOk;
}

int SoundSystem::ActiveVoices() const
{
  return int(std::count_if(mVoices.begin(), mVoices.end(), [](const auto& slot) { return slot->mVoice.IsActive(); }));
}

int SoundSystem::SetListener(Fpt3 position, Fpt3 velocity, Fpt3 forward, Fpt3 up)
{
  // Checked before the device, so silent running refuses the same values.
  if (!Finite(position) || !Finite(velocity) || !Finite(forward) || !Finite(up))
    return eSoundInvalidParameter;
  if (!mDevice)
    return eSoundOk;
  // Mirrored in x, as the voices are (SoundVoice).
  ALfloat orientation[6] = {-forward.mX, forward.mY, forward.mZ, -up.mX, up.mY, up.mZ};
  alListener3f(AL_POSITION, -position.mX, position.mY, position.mZ);
  alListener3f(AL_VELOCITY, -velocity.mX, velocity.mY, velocity.mZ);
  alListenerfv(AL_ORIENTATION, orientation);
  return eSoundOk;
}

int SoundSystem::Update()
{
  auto now = std::chrono::steady_clock::now();
  // Only silent voices count this time down; the others ask OpenAL for their state.
  double elapsed = std::chrono::duration<double>(now - mLastUpdate).count();
  mLastUpdate = now;
  for (auto& slot : mVoices)
  {
    // The IsActive test keeps idle slots from being retired again on each frame.
    if (slot->mVoice.IsActive() && !slot->mVoice.Update(elapsed))
      slot->Retire();
  }
  return eSoundOk;
}
