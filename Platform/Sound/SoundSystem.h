#pragma once
// The game's sound output: one device, channel groups (a gain each, multiplied into every voice
// of the group), sounds made from files (decoded whole, or streamed in pieces while they play),
// a fixed number of voices that play them flat or in 3-D against one listener, and Update once a
// frame. Every call answers a SoundResult number (SoundResult.h).
//
// Without a usable output device the system runs silent: Init succeeds, sounds still load (so
// bad files are still refused), voices keep their state and end when their sound would have, and
// nothing is heard. Coordinates are the game's (left-handed, any unit); distances in 3-D fall off
// with the inverse distance between a sound's minimum and maximum distance.
//
// Voices are capped at the software channel count; a play over the cap takes the voice of the
// least important sound (highest priority number, oldest first) unless every voice plays a more
// important one, and calls through the taken voice's handle answer eSoundVoiceStolen.
//
// One system at a time per process (the output's context is process-wide). Main thread only.

#include "Platform/Sound/SoundMode.h"
#include "Platform/Sound/SoundSample.h"
#include "Shared/Foundation/Fpt3.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SoundVoice;

class SoundSystem
{
public:
  static constexpr int kMinVoices = 32;

  SoundSystem();
  // Closes the system when it is open.
  ~SoundSystem();
  SoundSystem(const SoundSystem&) = delete;
  SoundSystem& operator=(const SoundSystem&) = delete;

  // Voices to allow; below kMinVoices means kMinVoices. Before Init.
  void SetSoftwareChannels(int count);
  // Opens the default output device. plainStereo asks for plain stereo output (no head-related
  // filtering), the retry after eSoundOutputBuffer. No device to open is not a failure: the
  // system runs silent and SilentReason says why.
  int Init(bool plainStereo = false);
  // Stops every voice, frees every sound and closes the device.
  void Close();

  bool IsSilent() const { return !mDevice; }
  const std::string& SilentReason() const { return mSilentReason; }
  // The library's version and the device's name, for the log.
  std::string Description() const;
  int VoiceCapacity() const { return int(mVoices.size()); }

  // Doppler scale, world units per metre, and the scale of the distance falloff.
  int Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
  // A new group at gain 1; its index in `group`.
  int CreateChannelGroup(int& group);
  // Gain 0..1 (clamped; not a number counts as 0).
  int SetGroupVolume(int group, float volume);
  float GroupVolume(int group) const;

  // Loads a file. eSoundFileUnreadable or eSoundFileTooLarge, with the reason, refuse it and
  // leave `sound` null.
  int CreateSound(const std::string& path, uint32_t mode, SoundSample*& sound, std::string& reason);
  // Stops every voice that plays the sound, then frees it.
  int ReleaseSound(SoundSample* sound);

  // Starts a voice of the sound with its defaults and variations, in no group.
  int PlaySound(SoundSample* sound, bool paused, VoiceHandle& voice);
  int SetVoiceGroup(VoiceHandle voice, int group);
  int SetPaused(VoiceHandle voice, bool paused);
  int GetPaused(VoiceHandle voice, bool& paused);
  int Set3DAttributes(VoiceHandle voice, Fpt3 position, Fpt3 velocity);
  // Volume 0..1 (clamped) under the group's gain; not a number is eSoundInvalidParameter.
  int SetVolume(VoiceHandle voice, float volume);
  int GetVolume(VoiceHandle voice, float& volume);
  // Frequency in Hz, above 0 (the output's pitch range limits what is heard); anything else is
  // eSoundInvalidParameter and changes nothing.
  int SetFrequency(VoiceHandle voice, float frequency);
  int GetFrequency(VoiceHandle voice, float& frequency);
  // eSound2D or eSound3D, with or without eSoundLoop.
  int SetMode(VoiceHandle voice, uint32_t mode);
  int SetLoopCount(VoiceHandle voice, int count);
  // Paused voices are playing.
  int IsPlaying(VoiceHandle voice, bool& playing);
  int Stop(VoiceHandle voice);
  // Voices playing now.
  int ActiveVoices() const;

  // Listener position, velocity (units per second) and orientation.
  int SetListener(Fpt3 position, Fpt3 velocity, Fpt3 forward, Fpt3 up);
  // Refills streams, counts loops and frees the voices that have ended.
  int Update();

private:
  // The voice the handle names, or null with the answer for a voice that is gone.
  SoundVoice* Find(VoiceHandle voice, int& result);
  // Applies a change to the voice the handle names when the value is valid: the handle's answer
  // for a voice that is gone, eSoundInvalidParameter for a bad value.
  template <class Apply>
  int ApplyChecked(VoiceHandle voice, bool valid, Apply&& apply);
  // A free voice, or the one to take; VoiceHandle::kNone when every voice is more important.
  uint32_t ChooseVoice(int priority);
  void CreateVoices();
  float DrawVariation(float range);

  struct Slot;
  void* mDevice = nullptr;
  void* mContext = nullptr;
  std::string mSilentReason;
  int mVoiceLimit = kMinVoices;
  float mRolloff = 1.0f;
  std::vector<float> mGroupGains;
  std::vector<std::unique_ptr<Slot>> mVoices;
  std::vector<std::unique_ptr<SoundSample>> mSounds;
  uint64_t mPlayOrder = 0;
  uint32_t mRandomState = 0x2545F491u;
  std::chrono::steady_clock::time_point mLastUpdate;
};
