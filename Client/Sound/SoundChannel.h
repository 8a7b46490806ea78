#pragma once
// A voice that the game follows: the one-shot pool's slots, a sound object's channel, the music
// channel, the local player's loops. Each play starts a voice of the definition paused, puts it
// in its group and then sets it going (or leaves it paused). A voice that is gone (stolen for a
// more important sound, ended, released) turns the channel invalid without a log line; any other
// failure is logged by FModErrorCheck and returned. Starting a channel that still plays leaves
// the older voice playing, unfollowed. Destroying a valid channel stops its voice. Needs gSound;
// main thread only.

#include "Platform/Sound/SoundMode.h"
#include "Shared/Foundation/Fpt3.h"

class SoundFile;
class SoundSample;

class SoundChannel
{
public:
  SoundChannel() = default;
  ~SoundChannel();
  SoundChannel(const SoundChannel&) = delete;
  SoundChannel& operator=(const SoundChannel&) = delete;

  // Flat, effects group.
  int Play(SoundFile* sound, bool paused);
  // Flat loop in the effects group, left paused for SetPaused.
  int PlayLoop(SoundFile* sound);
  // Speech: voice group, at once.
  int PlayVoice(SoundFile* sound);
  int Play3D(SoundFile* sound, Fpt3 position, Fpt3 velocity, bool paused);
  int Play3DLoop(SoundFile* sound, Fpt3 position, Fpt3 velocity, bool paused);
  // The same in the ambient group (the world's own sounds, such as the sea).
  int PlayAmbient3DLoop(SoundFile* sound, Fpt3 position, Fpt3 velocity, bool paused);
  // A music stream in the music group, at once; every failure is logged, a gone voice too.
  int PlayMusic(SoundSample* sound);

  int SetPaused(bool paused);
  // Flips pause; for the music keys.
  int TogglePaused();
  // False when invalid or on any failure; a paused voice is playing.
  bool IsPlaying();
  int Set3DAttributes(Fpt3 position, Fpt3 velocity);
  int SetLoopCount(int count);
  // 0..1 under the group's gain.
  int SetVolume(float volume);
  // Hz: the sound plays at frequency / its sample rate of its own speed.
  int SetFrequency(float frequency);
  void Stop();

  bool mValidChannel = false;
  VoiceHandle mVoice;

private:
  // Starts the definition's sound paused in the group; false, with the result to return, when
  // nothing more is to be done (no sound, a failure, or a voice already gone).
  bool Begin(SoundFile* sound, int group, int& result);
  // 0 for success; a gone voice invalidates the channel and is 0 too; others are logged (-1).
  int Check(int result);
  int Play3DLoopIn(int group, SoundFile* sound, Fpt3 position, Fpt3 velocity, bool paused);
};
