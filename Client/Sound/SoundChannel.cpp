/*
 * Starts single voices on the sound system and steers them afterwards through one handle and a
 * validity flag. The play methods for sound definitions go through Begin, which starts the voice
 * paused and puts it in its group, so position and loop mode can be set before anything is heard;
 * PlayMusic does these steps itself. The setters do nothing and return 0 on an invalid channel,
 * and otherwise pass their result through Check, which clears the flag once the voice is gone. The
 * flag can therefore change in the middle of a method, so those with several steps test it again
 * before going on.
 */
#include "Client/Sound/SoundChannel.h"

#include "Client/Sound/SoundFile.h"
#include "Client/Sound/SoundManager.h"
#include "Platform/Sound/SoundResult.h"
#include "Platform/Sound/SoundSystem.h"
#include "Shared/Foundation/ErrorLog.h"

SoundChannel::~SoundChannel()
{
  if (mValidChannel)
    Stop();
}

bool SoundChannel::Begin(SoundFile* sound, int group, int& result)
{
  // This is the answer for a missing sound; the later steps overwrite it.
  result = -1;
  if (!sound || !sound->mSound)
  {
    LOG_DETAIL("Attempted to play Null sound");
    return false;
  }
  SoundSystem& system = gSound->System();
  VoiceHandle voice;
  result = FModErrorCheck(system.PlaySound(sound->mSound, true, voice));
  if (result < 0)
    return false;
  // The channel takes the new voice only after a successful start, so a failed one leaves the
  // voice it followed before in place.
  mVoice = voice;
  mValidChannel = true;
  result = Check(system.SetVoiceGroup(mVoice, gSound->Group(group)));
  // A voice lost during the group call gives result 0 with the flag cleared, so the caller stops
  // early and reports success.
  return result == 0 && mValidChannel;
}

int SoundChannel::Check(int result)
{
  if (result == eSoundVoiceStolen || result == eSoundInvalidHandle)
  {
    // The old handle stays in mVoice; the flag alone decides whether it may be used.
    mValidChannel = false;
    return 0;
  }
  return FModErrorCheck(result);
}

int SoundChannel::Play(SoundFile* sound, bool paused)
{
  int result = 0;
  if (!Begin(sound, SoundManager::eEffects, result))
    return result;
  return Check(gSound->System().SetPaused(mVoice, paused));
}

int SoundChannel::PlayLoop(SoundFile* sound)
{
  int result = 0;
  if (!Begin(sound, SoundManager::eEffects, result))
    return result;
  return Check(gSound->System().SetMode(mVoice, eSound2D | eSoundLoop));
}

int SoundChannel::PlayVoice(SoundFile* sound)
{
  int result = 0;
  if (!Begin(sound, SoundManager::eVoice, result))
    return result;
  return Check(gSound->System().SetPaused(mVoice, false));
}

int SoundChannel::Play3D(SoundFile* sound, Fpt3 position, Fpt3 velocity, bool paused)
{
  int result = 0;
  if (!Begin(sound, SoundManager::eEffects, result))
    return result;
  result = Check(gSound->System().Set3DAttributes(mVoice, position, velocity));
  // For a paused start nothing is left to do, as Begin already left the voice paused.
  if (result < 0 || !mValidChannel || paused)
    return result;
  return Check(gSound->System().SetPaused(mVoice, false));
}

int SoundChannel::Play3DLoop(SoundFile* sound, Fpt3 position, Fpt3 velocity, bool paused)
{
  return Play3DLoopIn(SoundManager::eEffects, sound, position, velocity, paused);
}

int SoundChannel::PlayAmbient3DLoop(SoundFile* sound, Fpt3 position, Fpt3 velocity, bool paused)
{
  return Play3DLoopIn(SoundManager::eAmbient, sound, position, velocity, paused);
}

int SoundChannel::Play3DLoopIn(int group, SoundFile* sound, Fpt3 position, Fpt3 velocity, bool paused)
{
  int result = 0;
  if (!Begin(sound, group, result))
    return result;
  SoundSystem& system = gSound->System();
  result = Check(system.Set3DAttributes(mVoice, position, velocity));
  if (result < 0 || !mValidChannel)
    return result;
  result = Check(system.SetMode(mVoice, eSound3D | eSoundLoop));
  if (result < 0 || !mValidChannel || paused)
    return result;
  return Check(system.SetPaused(mVoice, false));
}

int SoundChannel::PlayMusic(SoundSample* sound)
{
  SoundSystem& system = gSound->System();
  VoiceHandle voice;
  if (int result = FModErrorCheck(system.PlaySound(sound, true, voice)); result < 0)
    return result;
  mVoice = voice;
  mValidChannel = true;
  // FModErrorCheck does not touch mValidChannel, so after a failure here the channel still follows
  // the paused voice until Stop ends it or a later call finds it gone.
  if (int result = FModErrorCheck(system.SetVoiceGroup(mVoice, gSound->Group(SoundManager::eMusic))); result < 0)
    return result;
  return FModErrorCheck(system.SetPaused(mVoice, false));
}

int SoundChannel::SetPaused(bool paused)
{
  if (!mValidChannel)
    return 0;
  return Check(gSound->System().SetPaused(mVoice, paused));
}

int SoundChannel::TogglePaused()
{
  if (!mValidChannel)
    return 0;
  bool paused = false;
  // The pause state is read from the sound system, as the channel keeps no copy of its own.
  int result = Check(gSound->System().GetPaused(mVoice, paused));
  if (result < 0 || !mValidChannel)
    return result;
  return Check(gSound->System().SetPaused(mVoice, !paused));
}

bool SoundChannel::IsPlaying()
{
  if (!mValidChannel)
    return false;
  bool playing = false;
  // The raw result is tested instead of going through Check, so a failure here answers false
  // without a log line.
  int result = gSound->System().IsPlaying(mVoice, playing);
  if (result == eSoundVoiceStolen || result == eSoundInvalidHandle)
    mValidChannel = false;
  return result == eSoundOk && playing;
}

int SoundChannel::Set3DAttributes(Fpt3 position, Fpt3 velocity)
{
  if (!mValidChannel)
    return 0;
  return Check(gSound->System().Set3DAttributes(mVoice, position, velocity));
}

int SoundChannel::SetLoopCount(int count)
{
  if (!mValidChannel)
    return 0;
  return Check(gSound->System().SetLoopCount(mVoice, count));
}

int SoundChannel::SetVolume(float volume)
{
  if (!mValidChannel)
    return 0;
  return Check(gSound->System().SetVolume(mVoice, volume));
}

int SoundChannel::SetFrequency(float frequency)
{
  if (!mValidChannel)
    return 0;
  return Check(gSound->System().SetFrequency(mVoice, frequency));
}

void SoundChannel::Stop()
{
  if (!mValidChannel)
    return;
  // With gSound already null there is no system to ask, and only the handle and the flag are
  // reset.
  if (gSound)
    gSound->System().Stop(mVoice);
  mVoice = VoiceHandle{};
  mValidChannel = false;
}
